#pragma once

#include <memory>
#include <string>

#include "App/Kit/AppScreen.h"
#include "Platform/UI/WebView.h"

namespace platform {
class Button;
class ImageView;
class Label;
class View;
}  // namespace platform

// The about page: the app's picture, the build version and the button to the maker's web site.
class ludraViewController : public AppScreen<ludraViewController> {
public:
    static constexpr const char* kClassName = "ludraViewController";
    using AppScreen::AppScreen;

    void viewDidLoad() override;
    // The web-site button: pushes the maker's site.
    void guanwang();

    // "V " and the build version (`CFBundleVersion` of the app's information dictionary).
    static std::string versionText();

    std::shared_ptr<platform::ImageView> imageView;
    std::shared_ptr<platform::View> separatorTop;
    std::shared_ptr<platform::View> separatorBottom;
    std::shared_ptr<platform::Button> guanwangBtn;
    std::shared_ptr<platform::Label> ludraguanwang;
    std::shared_ptr<platform::Label> babenhaoLbl;

private:
    void layOut();
};

// The maker's web site (the deployment setting `app.makerSite`) in a web view; every failed
// load, also of a page reached from inside the site, is reported.
class ludraguanwangViewController : public AppScreen<ludraguanwangViewController>, public platform::WebViewDelegate {
public:
    static constexpr const char* kClassName = "ludraguanwangViewController";
    using AppScreen::AppScreen;

    void viewDidLoad() override;
    void didFailLoad(platform::WebView& webView, const std::string& error) override;

    std::shared_ptr<platform::WebView> webView;
};
