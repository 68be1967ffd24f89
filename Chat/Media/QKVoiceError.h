#pragma once

#include <optional>
#include <string>

// A failure of the voice service: the code carries the meaning, the domain is the localised
// text of the error's key.
struct QKVoiceError {
    int code = 0;
    std::string key;
    std::string domain;

    static QKVoiceError make(int code, const char* key);
};

using QKVoiceResult = std::optional<QKVoiceError>;  // nullopt is success

enum QKVoiceErrorCode : int {
    QKVoiceErrorRecordTooShort = -100,
    QKVoiceErrorConversionFailed = -101,  // the file could not be converted
    QKVoiceErrorRecordStopping = -102,
    QKVoiceErrorRecordNotBegun = -103,
    QKVoiceErrorNotFound = 1010,
    QKVoiceErrorInitFailed = 1035,        // recorder, player or audio session
    QKVoiceErrorPlayFailed = 1037,
};
