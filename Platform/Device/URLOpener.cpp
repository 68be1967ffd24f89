#include "Platform/Device/URLOpener.h"

#include "Platform/UI/Application.h"
#include "Platform/UI/URLPolicy.h"

namespace platform {

URLOpener& URLOpener::shared() {
    static URLOpener opener;
    return opener;
}

bool URLOpener::open(const std::string& url) {
    auto opened = urlpolicy::openableURL(url);
    requests_.push_back({url, opened.value_or(""), opened.has_value()});
    if (!opened) return false;
    return launcher ? launcher(*opened) : true;
}

void URLOpener::installAsApplicationHandler() {
    Application::shared().urlHandler = [](const std::string& url) { return URLOpener::shared().open(url); };
}

void URLOpener::reset() {
    requests_.clear();
    launcher = nullptr;
}

}  // namespace platform
