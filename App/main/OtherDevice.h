#pragma once

#include <string>

// A second phone of the same account, for the tour's takeover road: it logs the account in to
// the backend with a device and login stamp of its own, so from then on the backend answers
// this app's requests with "UserStatusIsSame". Runs the main run loop until the backend
// answered (at most `timeoutSeconds`); the error names what went wrong. Main thread.
bool loginFromAnotherDevice(const std::string& user, const std::string& password, double timeoutSeconds,
                            std::string* error);
