/*
 * Plays one camera's live stream and handles the controls around it. viewDidLoad makes the player
 * and subscribes to its notifications before SetUI requests the stream address, since the
 * request's loading views are placed by the player's frame. The cloud reply hands the address to
 * the player, and the prepared notification then clears the loading views and permits landscape
 * for users who are not guests. Orientation changes swap the boxed picture for a full-screen one
 * with a sliding bar. Leaving the screen drops the observers and stops the stream.
 */
#include "LiveVideo/screens/shipinzhiboViewController.h"

#include <algorithm>

#include "App/Backend/Hfb.h"
#include "App/Kit/ViewSpecs.h"
#include "App/UIHelpers/ScreenParts.h"
#include "LiveVideo/player/LiveAudioManager.h"
#include "LiveVideo/player/LivePlayerController.h"
#include "Platform/Core/Bundle.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/Core/Log.h"
#include "Platform/Core/NotificationCenter.h"
#include "Platform/Core/Timer.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/Device/SharingService.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/View.h"

using namespace platform;

namespace {

// Bit positions as deviceOrientation() returns them, so a mask of 8 (1 << 3) is kLandscapeLeft.
// Other positions have no constant, and orientationChanged leaves the layout alone for them.
constexpr unsigned kPortrait = 1, kLandscapeLeft = 3, kLandscapeRight = 4;

std::shared_ptr<log::Logger> logger() { return log::logger("liveCamera"); }

void toast(const std::string& text, double seconds) {
    Toast::showBar(text, Image::named("logo_"), Toast::Style::normal, nullptr, seconds);
}

// The device orientation (1 portrait, 3 and 4 landscape) from the platform's orientation bit.
unsigned deviceOrientation() {
    const unsigned mask = Application::shared().deviceOrientation;
    // Only a mask with exactly one bit among the lowest eight matches. No bit, or several at once,
    // falls through to 0, which callers treat as no usable orientation.
    for (unsigned value = 0; value < 8; ++value)
        if (mask == (1u << value)) return value;
    return 0;
}

std::shared_ptr<Button> imageButton(const Rect& frame, const char* image) {
    auto button = Button::withType(Button::Type::custom);
    button->setFrame(frame);
    button->setImage(Image::named(image));
    return button;
}

}  // namespace

std::shared_ptr<LivePlayerController> shipinzhiboViewController::sharePlayer() {
    auto player = LivePlayerController::create();
    auto& layer = player->view()->layer();
    // Without an offset the shadow spreads evenly around the picture instead of falling to one
    // side.
    layer.shadowOffset = {0, 0};
    layer.shadowOpacity = 0.6;
    layer.shadowColor = Color::black();
    return player;
}

// Covers a screen destroyed without having disappeared, or before its view was loaded, hence the
// null checks. It also gives back the idle timer that onPlay switched off.
shipinzhiboViewController::~shipinzhiboViewController() {
    stopPlayer();
    liveUrl_.clear();
    Application::shared().idleTimerDisabled = false;
    if (hengpingNavBartimer_) hengpingNavBartimer_->invalidate();
    if (myTimer_) myTimer_->invalidate();
}

// Runs from viewDidDisappear and again from the destructor, and the player is still null if
// viewDidLoad never ran.
void shipinzhiboViewController::stopPlayer() {
    if (cbPlayer_) cbPlayer_->stop();
}

void shipinzhiboViewController::viewDidLoad() {
    AppScreen::viewDidLoad();
    view()->setBackgroundColor(Color::white());
    setTitle("ruvu");
    power_ = UserDefaults::standard()->stringForKey("power").value_or("");
    cloud_ = cloudApiRequest::create();
    cbPlayer_ = sharePlayer();
    // Index 0 keeps the picture beneath the spinner and labels that are added later.
    view()->insertSubviewAt(cbPlayer_->view(), 0);
    const auto frame = view()->frame();
    const double w = frame.size.width;
    // 9 * 0.0625 is 9/16, and the cast drops the fraction: a width of 375 gives 210.9375, so 210.
    // In a view 667 high at y 0, the box then starts at (667 - 210) * 0.5 = 228.5, cut to 228.
    // rcPlayer_ keeps this frame so that orientationChanged can restore it in portrait.
    const double h = static_cast<double>(static_cast<long>(w * 9 * 0.0625));
    rcPlayer_ = {0, static_cast<double>(static_cast<long>(((frame.size.height - frame.origin.y) - h) * 0.5)), w, h};
    cbPlayer_->view()->setFrame(rcPlayer_);
    // The player's observers are in place before SetUI starts loading, so an early notification is
    // not missed.
    observe(kLivePlayerLoadDidPreparedNotification, &shipinzhiboViewController::onPlay);
    observe(kLivePlayerPlaybackDidFinishNotification, &shipinzhiboViewController::onComplete);
    observe(kLivePlayerDecoderErrorNotification, &shipinzhiboViewController::onDecoderError);
    observe(kLivePlayerNoSoundNotification, &shipinzhiboViewController::onNoSound);
    SetUI();
    if (!isyouke) observe(DeviceOrientationDidChangeNotification, &shipinzhiboViewController::orientationChanged);
}

void shipinzhiboViewController::SetUI() {
    const double w = Screen::main().bounds().size.width, h = Screen::main().bounds().size.height;
    addLabel(*view(), {.frame = {0, 100, w, 30}, .text = miaoshuStr, .color = "#999999",
                       .alignment = TextAlignment::center, .tag = kDescriptionTag});
    // Needs the player's frame, which is set in viewDidLoad, and starts the address request before
    // the buttons are built.
    clickBtPlay();

    const char* star = isFavourite() ? "lr_header_collectpress" : "lr_header_collect";
    button1_ = imageButton({0, 0, 44, 44}, star);
    onTap(*button1_, &shipinzhiboViewController::clickBtshoucang);
    auto share = imageButton({44, 0, 44, 44}, "lr_header_share");
    onTap(*share, &shipinzhiboViewController::fenxiangBtnClick);
    // Two buttons of 44 make the width of 88. The toolbar is built even when it is not shown,
    // because viewWillDisappear uses it without a null check.
    rightToolbar_ = std::make_shared<View>(Rect{w - 88, 0, 88, 44});
    rightToolbar_->addSubview(button1_);
    rightToolbar_->addSubview(share);
    if (!isyouke && power_ != "2") navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(rightToolbar_));

    // The landscape bar: as wide as the screen is high.
    buildLandscapeBar(std::max(w, h));
}

// Builds the bar but does not attach it; orientationChanged adds it to the view. A rebuild removes
// the earlier bar first, so two never overlap, and reads the stored favourite flag again so the
// new star is current.
void shipinzhiboViewController::buildLandscapeBar(double width) {
    const bool favourite = isFavourite();
    if (hengpingNav_) hengpingNav_->removeFromSuperview();
    // y = -44 places the bar just above the top edge, from where hengpingNavBarAppear slides it
    // down to 0.
    hengpingNav_ = std::make_shared<View>(Rect{0, -44, width, 44});
    hengpingNav_->setBackgroundColor(Color{0, 0, 0, 0.5});
    auto back = imageButton({0, 0, 44, 44}, "lr_header_back");
    onTap(*back, &shipinzhiboViewController::backtoliebiao);
    hengpingNav_->addSubview(back);
    // shoucangBtn_ exists only for this value of power_, so code that touches it tests for null.
    // With a width of 667 the star starts at 567 and the share button at 617, ending 6 points
    // before the edge.
    if (power_ == "0") {
        shoucangBtn_ = imageButton({width - 100, 0, 44, 44}, favourite ? "lr_header_collectpress" : "lr_header_collect");
        onTap(*shoucangBtn_, &shipinzhiboViewController::clickBtshoucang);
        hengpingNav_->addSubview(shoucangBtn_);
        auto landscapeShare = imageButton({width - 50, 0, 44, 44}, "lr_header_share");
        onTap(*landscapeShare, &shipinzhiboViewController::fenxiangBtnClick);
        hengpingNav_->addSubview(landscapeShare);
    }
    addLabel(*hengpingNav_, {.frame = {(width - 180) / 2, 7, 180, 30}, .text = miaoshuStr, .color = "#999999",
                             .alignment = TextAlignment::center});
}

void shipinzhiboViewController::clickBtPlay() {
    auto playerView = cbPlayer_->view();
    auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorView::Style::whiteLarge);
    const auto size = spinner->sizeThatFits({});
    // Centres the spinner on the height of the picture; the view is not a child of the player, so
    // the player's own y is added.
    spinner->setFrame({100, playerView->frame().origin.y + (playerView->frame().size.height - size.height) / 2,
                       size.width, size.height});
    // The spinner and its label are kept in no field; stopLoadingIndicator finds them again by
    // tag.
    spinner->setTag(kSpinnerTag);
    view()->addSubview(spinner);
    spinner->startAnimating();
    // Subtracting 10, half the label's height, lines up the two centres: a spinner 40 high at y
    // 100 puts the label at 110, and both centre on 120.
    auto label = addLabel(*view(), {.frame = {spinner->frame().origin.x + spinner->frame().size.width + 20,
                                              spinner->frame().origin.y - 10 + size.height / 2, 200, 20},
                                    .text = "拼命加载中...", .color = "#ffffff", .tag = kLoadingLabelTag});
    // The answer comes back through the two apiRequestDid... methods below.
    cloud_->getLiveUrl(deviceid, uk, std::static_pointer_cast<CloudRequestDelegate>(self()));
    // A repeated call cancels the earlier check, so at most one is pending.
    if (myTimer_) myTimer_->invalidate();
    myTimer_ = Timer::scheduled(seconds(kLoadingCheckSeconds), false, bind(&shipinzhiboViewController::scrollTimer));
}

// Address and autoplay are set before preparation begins. The loading views stay until the player
// posts its prepared notification, which runs onPlay.
void shipinzhiboViewController::apiRequestDidFinishLoadWithResult(const Json& result) {
    liveUrl_ = json::string(result, "url").value_or("");
    cbPlayer_->setContentURL(liveUrl_);
    cbPlayer_->setShouldAutoplay(true);
    cbPlayer_->prepareToPlayWithParameters();
}

void shipinzhiboViewController::apiRequestDidFailLoadWithError(const CloudFailure& error) {
    // A reply from the cloud carries its own error_code, logged as JSON null when the field is
    // absent; other kinds of failure have only the code in the error itself.
    if (error.kind == CloudFailure::Kind::reply) {
        logger()->info("error_code = {}", json::describe(error.reply.value("error_code", Json())));
    } else {
        logger()->info("nserror = {}", error.code);
    }
}

// One check after five seconds: a player still in its initial state brings up a toast, but the
// loading is not cancelled. The timer has fired by then, so its pointer is simply dropped.
void shipinzhiboViewController::scrollTimer() {
    myTimer_.reset();
    if (cbPlayer_->playbackState() == LivePlayerController::kStateMade) toast("先干点别的", 3.0);
}

void shipinzhiboViewController::stopLoadingIndicator() {
    // The lookup returns a plain view, and stopAnimating needs the indicator type. When the views
    // are already gone both lookups give null and nothing happens, so repeated calls do no harm.
    if (auto spinner = std::dynamic_pointer_cast<ActivityIndicatorView>(view()->viewWithTag(kSpinnerTag))) {
        spinner->stopAnimating();
        spinner->removeFromSuperview();
    }
    if (auto label = view()->viewWithTag(kLoadingLabelTag)) label->removeFromSuperview();
}

void shipinzhiboViewController::allowLandscape(bool on) {
    // The service's callback may be unset, in which case the orientations stay as they are.
    if (services()->setOrientations) services()->setOrientations(on);
}

// Keeps the display awake while the stream runs, until the destructor resets it. Landscape is
// granted only now, which fits orientationChanged ignoring rotations while the player is in its
// initial state.
void shipinzhiboViewController::onPlay() {
    Application::shared().idleTimerDisabled = true;
    allowLandscape(!isyouke);
    stopLoadingIndicator();
}

// Any finish notification counts as a failure here, whatever ended the playback, and takes the
// user back. onDecoderError shows the same toast but stays on the screen.
void shipinzhiboViewController::onComplete() {
    toast("视频加载失败", 1.0);
    if (auto nav = navigationController()) nav->popViewController(true);
    logger()->info("on complete");
}

// A stream that cannot be opened ends the loading with the failure toast instead of leaving the
// spinner turning.
void shipinzhiboViewController::onDecoderError() {
    stopLoadingIndicator();
    toast("视频加载失败", 1.0);
}

// The picture plays on; the person learns why it is silent.
void shipinzhiboViewController::onNoSound() { toast("没有可用的声音输出,视频无声播放", 2.0); }

// favouriteAnswered stores "1" or "0" as text under the same key, and this reads it as a number.
// The answer is the locally stored flag, not a question to the server.
bool shipinzhiboViewController::isFavourite() const {
    return UserDefaults::standard()->integerForKey(favouriteKey()) != 0;
}

void shipinzhiboViewController::clickBtshoucang() {
    // The direction is fixed when the request is sent and travels with the callback, so the answer
    // is applied to what was asked even if the flag has changed meanwhile.
    const bool removal = isFavourite();
    backend::BackendCall call{.showHud = false};
    if (removal) {
        call.action = "delVideoColl";
        // Removal takes a bracketed list, so id 12 is sent as "[12]", while adding takes the bare
        // id.
        call.parameters = {{"hfb", "[" + id + "]"}};
    } else {
        call.action = "addVideoColl";
        call.parameters = {{"pid", id}};
    }
    // The weak reference lets the screen be destroyed while the request is running; a late answer
    // is then ignored.
    call.onAnswer = [weak = weakSelf(), removal](const backend::BackendAnswer& answer) {
        if (auto self = weak.lock()) self->favouriteAnswered(removal, answer);
    };
    send(std::move(call));
}

void shipinzhiboViewController::favouriteAnswered(bool removal, const backend::BackendAnswer& answer) {
    // Stars and stored flag change only after the server confirms, so a refusal leaves both as
    // they were.
    if (answer.msg != "Success") return;
    toast(removal ? "取消收藏成功" : "收藏成功", 1.0);
    showFavourite(!removal);
    auto defaults = UserDefaults::standard();
    defaults->setString(removal ? "0" : "1", favouriteKey());
    defaults->synchronize();
}

// Keeps the portrait and landscape stars in step; the landscape one may not exist.
void shipinzhiboViewController::showFavourite(bool on) {
    const auto picture = Image::named(on ? "lr_header_collectpress" : "lr_header_collect");
    if (button1_) button1_->setImage(picture);
    if (shoucangBtn_) shoucangBtn_->setImage(picture);
}

void shipinzhiboViewController::fenxiangBtnClick() {
    // Paused while the sheet is open. The callback resumes playback after every outcome,
    // cancelling included, provided the screen still exists.
    cbPlayer_->pause();
    SharingService::Content content;
    content.text = "禾萌，关爱宝宝成长每一天！";
    content.defaultText = "默认内容";
    content.imagePath = Bundle::pathForResource("fenxiang@2x", "png").value_or("");
    content.title = "禾萌";
    content.url = DeploymentSettings::string("app.sharing.liveLink").value_or("");
    content.description = "禾萌消息";
    content.mediaType = 2;
    sharing_ = true;
    SharingService::shared().showShareActionSheet(
        view(), content, [weak = weakSelf()](SharingService::Outcome outcome, const std::string& error) {
            auto self = weak.lock();
            if (!self) return;
            self->sharing_ = false;
            if (outcome == SharingService::Outcome::success) {
                logger()->info("{}", localizedString("TEXT_ShARE_SUC"));
            } else if (outcome == SharingService::Outcome::fail) {
                logger()->info("{} ({})", localizedString("TEXT_ShARE_FAI"), error);
            }
            // The live picture goes on once the sheet has closed.
            if (self->cbPlayer_) self->cbPlayer_->play();
        });
}

void shipinzhiboViewController::orientationChanged() {
    // Guests have no landscape, and before the stream has got going there is no picture to
    // enlarge.
    if (isyouke || cbPlayer_->playbackState() == LivePlayerController::kStateMade) return;
    const auto orientation = deviceOrientation();
    const auto screen = Screen::main().bounds().size;
    auto description = view()->viewWithTag(kDescriptionTag);
    auto nav = navigationController();
    if (orientation == kLandscapeLeft || orientation == kLandscapeRight) {
        landscape_ = true;
        const Rect full{0, 0, screen.width, screen.height};
        // The transform is cleared before the frame is set, because a frame is only meaningful
        // under the identity transform.
        cbPlayer_->view()->setTransform(AffineTransform::identity());
        view()->setBounds(full);
        cbPlayer_->view()->setFrame(full);
        if (nav) nav->setNavigationBarHidden(true, true);
        // The bar spans the screen as it reports itself now.
        if (hengpingNav_->frame().size.width != full.size.width) buildLandscapeBar(full.size.width);
        // Added after the player is resized, and needed again after a rebuild, since the new bar
        // belongs to no view yet.
        view()->addSubview(hengpingNav_);
        hengpingNavBarAppear();
        if (description) description->setAlpha(0);
    } else if (orientation == kPortrait) {
        landscape_ = false;
        if (nav) nav->setNavigationBarHidden(false, true);
        hengpingNav_->removeFromSuperview();
        cbPlayer_->view()->setTransform(AffineTransform::identity());
        view()->setBounds({0, 0, screen.width, screen.height});
        cbPlayer_->view()->setFrame(rcPlayer_);
        // Stops the pending hide, which would otherwise animate a bar that is no longer on screen.
        if (hengpingNavBartimer_) hengpingNavBartimer_->invalidate();
        hengpingNavBartimer_.reset();
        if (description) description->setAlpha(1);
    }
}

// Slides the bar in and restarts the three-second countdown to hiding it. The animation holds its
// own reference to the bar, so replacing hengpingNav_ midway does not affect it.
void shipinzhiboViewController::hengpingNavBarAppear() {
    if (hengpingNavBartimer_) hengpingNavBartimer_->invalidate();
    hengpingNavBartimer_ =
        Timer::scheduled(seconds(kLandscapeBarSeconds), false, bind(&shipinzhiboViewController::hengpingNavBardisAppear));
    View::animate(0.3, [bar = hengpingNav_] {
        auto f = bar->frame();
        bar->setFrame({f.origin.x, 0, f.size.width, f.size.height});
    });
}

void shipinzhiboViewController::hengpingNavBardisAppear() {
    View::animate(0.3, [bar = hengpingNav_] {
        auto f = bar->frame();
        bar->setFrame({f.origin.x, -44, f.size.width, f.size.height});
    });
    if (hengpingNavBartimer_) hengpingNavBartimer_->invalidate();
    // A null timer is the sign that the bar is hidden; touchesBegan relies on it.
    hengpingNavBartimer_.reset();
}

void shipinzhiboViewController::touchesBegan(const TouchSet& touches, const Event* event) {
    AppScreen::touchesBegan(touches, event);
    // A touch brings back a hidden bar, but does not prolong one that is still showing.
    if (landscape_ && !hengpingNavBartimer_) hengpingNavBarAppear();
}

void shipinzhiboViewController::backtoliebiao() {
    hengpingNav_->removeFromSuperview();
    if (auto nav = navigationController()) {
        // The navigation bar belongs to the whole stack and was hidden for landscape, so it must
        // return before the previous screen shows.
        nav->setNavigationBarHidden(false, true);
        nav->popViewController(true);
    }
}

void shipinzhiboViewController::viewWillAppear(bool animated) {
    AppScreen::viewWillAppear(animated);
    styleThemeTitleBar(*this);
    observe(ApplicationWillEnterForegroundNotification, &shipinzhiboViewController::applicationWillEnterForeground);
}

// Returning from the background leaves the screen instead of resuming; the pop leads through the
// disappearance methods, which stop the stream.
void shipinzhiboViewController::applicationWillEnterForeground() {
    if (auto nav = navigationController()) nav->popViewController(true);
}

void shipinzhiboViewController::viewWillDisappear(bool animated) {
    AppScreen::viewWillDisappear(animated);
    // Otherwise the slow-loading toast could appear over the next screen.
    if (myTimer_) myTimer_->invalidate();
    myTimer_.reset();
    rightToolbar_->removeFromSuperview();
    if (button1_) button1_->removeFromSuperview();
    if (shoucangBtn_) shoucangBtn_->removeFromSuperview();
    // Takes back the permission given in onPlay, so landscape does not carry over to other
    // screens.
    allowLandscape(false);
}

void shipinzhiboViewController::viewDidDisappear(bool animated) {
    AppScreen::viewDidDisappear(animated);
    // Observers go before the player stops, so a finish notification caused by stopping cannot
    // reach onComplete and pop another screen.
    NotificationCenter::defaultCenter().removeObserver(this);
    // Leaving the live view ends the stream: no sound, download or drawing goes on unseen.
    stopPlayer();
}
