#pragma once
// What the app's web-page screens share.

#include <memory>

namespace platform {
class WebView;
}

// A web view filling the screen below the 64-point top bar.
std::shared_ptr<platform::WebView> makeWebViewBelowBar();

// The report of a page that failed to load: an alert without a title, "加载失败" and "确定",
// which only closes it. Each failure shows its own.
void showLoadFailedAlert();
