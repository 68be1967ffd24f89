#pragma once

#include <cstdint>

// Network state reported by didConnectionStateChanged.
enum QKConnectionState : int {
    QKConnectionConnected = 0,     // the network is back
    QKConnectionDisconnected = 1,  // the network is gone
};

// The chat manager's login state.
enum QKLoginState : std::int64_t {
    QKLoginStateNotLoggedIn = 0,
    QKLoginStateFetchingToken = 1,
    QKLoginStateOpeningDatabase = 2,
    QKLoginStateFetchingIgnoredGroups = 3,
    QKLoginStateConnecting = 4,
    QKLoginStateBindingDevice = 5,
    QKLoginStateLoggedIn = 6,
    QKLoginStateLoggingOff = 7,
    QKLoginStateCountedAsLoggedIn = 8,
};

// Kinds of network the device manager tells apart.
enum QKNetworkType : int {
    QKNetworkTypeNone = 0,
    QKNetworkTypeWiFi = 1,
    QKNetworkType2G = 2,
    QKNetworkType3G = 3,
    QKNetworkType4G = 4,
};
