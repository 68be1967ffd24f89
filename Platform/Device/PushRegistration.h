#pragma once

#include <optional>
#include <string>

namespace platform {

// The push service stand-in: registering answers, on the next turn of the main run loop,
// with the configured device token through the application delegate, or with the configured
// failure. Main thread.
class PushRegistration {
public:
    static PushRegistration& shared();

    // The token handed to the app (hex text as the app stores it).
    std::string deviceToken = "0000000000000000000000000000000000000000000000000000000000000000";
    // When set, registration fails with this text instead.
    std::optional<std::string> failure;

    // Marks the application registered and delivers the answer asynchronously.
    void registerForRemoteNotifications();
    int registrationCount() const { return registrations_; }
    void unregister() { registered_ = false; }
    bool isRegistered() const { return registered_; }

    void reset() { *this = PushRegistration(); }

private:
    int registrations_ = 0;
    bool registered_ = false;
};

}  // namespace platform
