/*
 * Checks each address against the policy, logs the request and hands the normalised form to the
 * launcher. It can also serve as the application's URL handler, and it shows the dialling prompt.
 */
#include "Platform/Device/URLOpener.h"

#include "Platform/UI/Alerts.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/PlatformTexts.h"
#include "Platform/UI/URLPolicy.h"

namespace platform {

URLOpener& URLOpener::shared() {
    static URLOpener opener;
    return opener;
}

bool URLOpener::open(const std::string& url) {
    auto opened = urlpolicy::openableURL(url);
    // Logged before the refusal returns, so refused requests appear too, with an empty opened
    // field.
    requests_.push_back({url, opened.value_or(""), opened.has_value()});
    if (!opened) return false;
    return launcher ? launcher(*opened) : true;
}

void URLOpener::installAsApplicationHandler() {
    Application::shared().urlHandler = [](const std::string& url) { return URLOpener::shared().open(url); };
}

bool URLOpener::showDiallingPrompt(const std::string& url) {
    const auto colon = url.find(':');
    if (colon == std::string::npos) return false;
    const std::string scheme = url.substr(0, colon);
    if (scheme != "tel" && scheme != "telprompt") return false;
    // The title is whatever follows the first colon: "tel:13800000000" shows "13800000000".
    auto prompt = std::make_shared<AlertView>(url.substr(colon + 1), "", platformText("Cancel"),
                                              std::vector<std::string>{platformText("Call")});
    prompt->show();
    return true;
}

void URLOpener::reset() {
    requests_.clear();
    launcher = nullptr;
}

}  // namespace platform
