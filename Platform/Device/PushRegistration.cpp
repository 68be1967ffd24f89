/*
 * Answers a push registration later on the main queue, with either a token or a failure.
 */
#include "Platform/Device/PushRegistration.h"

#include "Platform/Core/DispatchQueue.h"
#include "Platform/UI/Application.h"

namespace platform {

PushRegistration& PushRegistration::shared() {
    static PushRegistration registration;
    return registration;
}

void PushRegistration::registerForRemoteNotifications() {
    ++registrations_;
    Application::shared().registerForRemoteNotifications();
    // Copies fix the answer at request time, so changing the token or failure before the queue
    // runs affects only later registrations.
    auto token = deviceToken;
    auto fail = failure;
    registered_ = !fail.has_value();
    DispatchQueue::main()->async([token, fail] {
        auto& app = Application::shared();
        if (fail) {
            if (auto d = app.delegate()) d->didFailToRegisterForRemoteNotifications(app, *fail);
        } else {
            app.deliverDeviceToken(token);
        }
    });
}

}  // namespace platform
