#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Platform/UI/URLPolicy.h"

namespace platform {

// Opens addresses for the app: checks the address policy (URLPolicy.h), records every request
// (tests read them), and passes allowed ones to the launcher. There is no launcher by default: an allowed address
// counts as opened. Main thread.
class URLOpener {
public:
    static URLOpener& shared();

    struct Request {
        std::string url;        // as asked
        std::string opened;     // as handed on; empty when refused
        bool allowed = false;
    };
    bool canOpen(const std::string& url) const { return urlpolicy::openableURL(url).has_value(); }
    bool open(const std::string& url);
    const std::vector<Request>& requests() const { return requests_; }

    // Receives normalised, allowed addresses only; answers whether they were opened.
    std::function<bool(const std::string& url)> launcher;

    // Routes the application's openURL through this opener.
    void installAsApplicationHandler();
    // The phone's dialling prompt for a tel or telprompt address (as handed on): the number,
    // "Call" and "Cancel", both of which only close it here. False for other addresses.
    static bool showDiallingPrompt(const std::string& url);
    void reset();

private:
    std::vector<Request> requests_;
};

}  // namespace platform
