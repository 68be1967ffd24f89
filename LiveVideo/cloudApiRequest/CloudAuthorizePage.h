#pragma once

#include <functional>
#include <memory>
#include <string>

// The cloud's OAuth authorisation page in a view that is never shown: it loads the page with
// the stored login cookie, follows the redirects itself and asks `shouldStartLoad` before each
// address, as a web view asks its delegate. Only HTTPS addresses are loaded; a custom-scheme
// address (the redirect address) is only asked about. Main thread only; the page keeps itself
// alive while it loads.
class CloudAuthorizePage : public std::enable_shared_from_this<CloudAuthorizePage> {
public:
    struct Callbacks {
        std::function<bool(const std::string& url)> shouldStartLoad;
        std::function<void(const std::string& error)> didFailLoad;
        // The page loaded and asked for nothing further.
        std::function<void()> didFinishLoad;
    };

    CloudAuthorizePage(Callbacks callbacks, std::string cookieHeader, double timeoutSeconds);
    void load(const std::string& url);
    // Ends the page: nothing more is asked or reported.
    void close();

private:
    void step(const std::string& url, int hops);

    Callbacks callbacks_;
    std::string cookieHeader_;
    double timeoutSeconds_;
    bool closed_ = false;
};

// The parameters of an address's fragment, or of its query when it has none, decoded.
std::vector<std::pair<std::string, std::string>> addressParameters(const std::string& url);
