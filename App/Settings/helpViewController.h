#pragma once

#include <memory>

#include "App/Kit/AppScreen.h"
#include "Platform/UI/WebView.h"

// The help page the side menu pushes: one HTML text from the backend (`getHelpAndFeedback`)
// in a web view. Main thread only.
class helpViewController : public AppScreen<helpViewController>, public platform::WebViewDelegate {
public:
    static constexpr const char* kClassName = "helpViewController";
    using AppScreen::AppScreen;

    void viewDidLoad() override;
    // The page's web view, made on first use below the top bar with every data detector on.
    const std::shared_ptr<platform::WebView>& webView();
    void setWebView(std::shared_ptr<platform::WebView> view) { webView_ = std::move(view); }

    // A page reached from the help text that fails to load is reported.
    void didFailLoad(platform::WebView& webView, const std::string& error) override;

private:
    void didAnswer(const backend::BackendAnswer& answer);
    std::shared_ptr<platform::WebView> webView_;
};
