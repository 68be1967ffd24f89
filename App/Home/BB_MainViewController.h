#pragma once
// The home screen: presents the login screen on its first appearance after launch; once logged
// in it loads the banner, the newest platform notice and the kindergarten pages in a chain of
// backend requests. The screen of side-menu row 1.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "App/Backend/Answers.h"
#include "App/Kit/RulvoView.h"
#include "App/Menu/MenuRootScreen.h"
#include "Platform/UI/WebView.h"

namespace platform {
class ScrollView;
class Button;
}  // namespace platform

class BB_MainViewController : public MenuRootScreen<BB_MainViewController>,
                              public platform::WebViewDelegate,
                              public RulvoViewDelegate {
public:
    static constexpr const char* kClassName = "BB_MainViewController";
    static constexpr int kNoticeCardTag = 888;
    static constexpr int kFirstTabTag = 234;

    using MenuRootScreen::MenuRootScreen;
    ~BB_MainViewController() override;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    void showUserLoginVC();
    void getaddata();
    void getgonggaodata();
    void bottomBtnClick(platform::Button& button);
    void gonggaoBtnClick();
    void touchestap();

    // Page height from the measured body height B, the fitting height F and the content height
    // C; C stands in when B is not positive or the ratio is not finite, F when C is missing too.
    static std::int64_t pageHeight(double bodyHeight, double fittingHeight, double contentHeight);

    const std::vector<std::string>& adArr() const { return adArr_; }
    const std::vector<std::string>& titleArr() const { return titleArr_; }
    std::int64_t jiluWebViewTop() const { return jiluWebViewTop_; }
    std::shared_ptr<platform::ScrollView> basiSC_VC() const { return scroll_; }
    std::shared_ptr<platform::WebView> web_View() const { return webView_; }
    std::shared_ptr<RulvoView> banner() const { return banner_; }
    const std::string& htmlstr() const { return htmlstr_; }

    // Web view delegate (the measuring view).
    void didFinishLoad(platform::WebView& webView) override;
    void didFailLoad(platform::WebView& webView, const std::string& error) override;
    // Tapping a slide does nothing.
    void RulvoViewDidClicked(std::uint64_t index) override;

private:
    void showSlides(const std::vector<answers::Slide>& slides);
    void showNotice(const std::optional<answers::NoticeCard>& notice);
    void showTabPage(const std::string& content);
    void SetUI1();
    void SetUI2();
    void buildNoticeCard(const answers::NoticeCard& notice);
    void buildBottomBar();
    void removeOverlay();

    std::vector<std::string> adArr_;
    std::vector<std::string> titleArr_;
    platform::Size gonggao_LblSize_{0, 0};
    std::shared_ptr<platform::WebView> webView_;
    std::shared_ptr<platform::WebView> measuring_;
    std::shared_ptr<platform::ScrollView> scroll_;
    std::int64_t jiluWebViewTop_ = 160;
    std::shared_ptr<platform::View> backview_;
    std::string htmlstr_;
    std::int64_t i_ = 0;
    std::shared_ptr<RulvoView> banner_;
    std::shared_ptr<platform::View> noticeCard_;
    std::shared_ptr<platform::View> bottomBar_;
    std::vector<std::shared_ptr<platform::Button>> tabs_;
};
