#pragma once

#include <memory>
#include <string>

#include "App/Kit/AppScreen.h"
#include "LiveVideo/cloudApiRequest/cloudApiRequest.h"

class LivePlayerController;

namespace platform {
class Timer;
class View;
}  // namespace platform

// One camera live ("ruvu"): asks the cloud for the stream's address, plays it in a player of
// its own inside a 16:9 box, turns full-screen in landscape for a signed-in user, keeps a
// favourite flag per video id, and shares an invitation. The player stops when the screen
// disappears or is destroyed, so no sound, download or drawing outlives it.
class shipinzhiboViewController : public AppScreen<shipinzhiboViewController>, public CloudRequestDelegate {
public:
    static constexpr const char* kClassName = "shipinzhiboViewController";
    static constexpr int kDescriptionTag = 995, kLoadingLabelTag = 998, kSpinnerTag = 999;
    static constexpr double kLoadingCheckSeconds = 5.0, kLandscapeBarSeconds = 3.0;

    using AppScreen::AppScreen;
    ~shipinzhiboViewController() override;

    // A new player, its view with a shadow.
    static std::shared_ptr<LivePlayerController> sharePlayer();

    // Set by the camera list before the push.
    std::string id, deviceid, uk, miaoshuStr, picImage;
    bool isyouke = false;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotate() const override { return !isyouke; }

    void clickBtPlay();
    void clickBtshoucang();
    void fenxiangBtnClick();
    void orientationChanged();
    void backtoliebiao();
    void hengpingNavBarAppear();
    void hengpingNavBardisAppear();
    void touchesBegan(const platform::TouchSet& touches, const platform::Event* event) override;

    void apiRequestDidFinishLoadWithResult(const platform::Json& result) override;
    void apiRequestDidFailLoadWithError(const CloudFailure& error) override;

    std::shared_ptr<LivePlayerController> cbPlayer() const { return cbPlayer_; }
    const std::string& liveUrl() const { return liveUrl_; }
    platform::Rect rcPlayer() const { return rcPlayer_; }
    bool isFavourite() const;
    bool landscape() const { return landscape_; }
    std::shared_ptr<platform::View> hengpingNav() const { return hengpingNav_; }
    std::shared_ptr<platform::View> rightToolbar() const { return rightToolbar_; }
    std::shared_ptr<platform::Button> favouriteButton() const { return button1_; }

private:
    // Through the app's services: the application delegate decides the orientations.
    void allowLandscape(bool on);
    void SetUI();
    void buildLandscapeBar(double width);
    void onPlay();
    void onComplete();
    void onDecoderError();
    void onNoSound();
    void scrollTimer();
    void applicationWillEnterForeground();
    void favouriteAnswered(bool removal, const backend::BackendAnswer& answer);
    void showFavourite(bool on);
    void stopLoadingIndicator();
    void stopPlayer();
    std::string favouriteKey() const { return "shipinshoucang" + id; }

    std::string power_;
    std::shared_ptr<cloudApiRequest> cloud_;
    std::shared_ptr<LivePlayerController> cbPlayer_;
    std::string liveUrl_;
    platform::Rect rcPlayer_;
    std::shared_ptr<platform::View> hengpingNav_;
    std::shared_ptr<platform::Timer> hengpingNavBartimer_;
    std::shared_ptr<platform::Timer> myTimer_;
    std::shared_ptr<platform::View> rightToolbar_;
    std::shared_ptr<platform::Button> button1_;
    std::shared_ptr<platform::Button> shoucangBtn_;
    bool landscape_ = false;
    bool sharing_ = false;
};
