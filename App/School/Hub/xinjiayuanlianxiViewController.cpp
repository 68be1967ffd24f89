/*
 * Puts a banner strip above a two-column grid of buttons and pushes the screen that belongs to a
 * tapped button. Loading lays the grid out first and then requests the slides; the answer arrives
 * in showSlides, which hands pictures and titles to addRulvoView to build the banner. A tap runs
 * separately from that: btnClick asks screenForButton for a target by the button's tag and the
 * stored role. The tag is the only link between the button table and the target.
 */
#include "App/School/Hub/xinjiayuanlianxiViewController.h"

#include "App/Kit/AppKeys.h"
#include "App/Kit/ViewSpecs.h"
#include "App/School/Homework/xinzuoyeViewController.h"
#include "App/School/Notices/xntongzhiViewController.h"
#include "App/UIHelpers/CustomUI.h"
#include "App/UIHelpers/ScreenParts.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/Gesture.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/NibRegistry.h"
#include "Platform/UI/Screen.h"

using namespace platform;

namespace {

struct HubButton {
    int tag;
    const char* title;
    const char* colour;
};
// The order here sets the place in the grid, while the tag picks the target in screenForButton.
// Moving an entry is harmless; a changed tag needs the matching case there.
constexpr HubButton kButtons[] = {
    {1, "通知", "#ff8505"}, {2, "作业", "#00bae6"}, {3, "家长嘱托", "#2dc80e"}, {4, "园长信箱", "#f99e67"}};

// A screen of the family community, from the scene registered under its class name.
std::shared_ptr<ViewController> communityScreen(const std::string& className) {
    return NibRegistry::shared().instantiateViewController(className, className);
}

// Unlike communityScreen, the class name and the scene name differ here, because the composer
// class is registered under a scene of its own for this use.
std::shared_ptr<ViewController> letterToTheHead() {
    return NibRegistry::shared().instantiateViewController(xinjiayuanlianxiViewController::kLetterComposer,
                                                           xinjiayuanlianxiViewController::kLetterScene);
}

}  // namespace

void xinjiayuanlianxiViewController::viewDidLoad() {
    AppScreen::viewDidLoad();
    view()->setBackgroundColor(CustomUI::hexStringToColor("#f4f4f4"));
    styleThemeTitleBar(*this);
    const double width = Screen::main().bounds().width();
    const double top = 64 + kBannerHeight + 15;
    // Two columns share the width with three gaps of 15: on a width of 320 a button is (320 - 45)
    // / 2 = 137.5 wide and 82.5 high.
    const double side = (width - 45) / 2;
    for (std::size_t i = 0; i < std::size(kButtons); ++i) {
        const auto& spec = kButtons[i];
        // i % 2 is the column and i / 2 the row. On a width of 320 the fourth button (i = 3) lands
        // at x = 15 + 152.5 = 167.5 and y = 239 + 97.5 = 336.5.
        const Rect frame{15 + double(i % 2) * (side + 15), top + double(i / 2) * (side * 0.6 + 15), side, side * 0.6};
        auto button = addButton(*view(), {.frame = frame,
                                          .title = spec.title,
                                          .titleColor = "#ffffff",
                                          .fontSize = 19,
                                          .background = spec.colour,
                                          .cornerRadius = 8,
                                          .tag = spec.tag});
        onTap(*button, &xinjiayuanlianxiViewController::btnClick);
    }
    getAd();
}

void xinjiayuanlianxiViewController::getAd() {
    request({.action = "getSlides", .parameters = {{"typ", "2"}}, .showHud = true}, answers::slides,
            &xinjiayuanlianxiViewController::showSlides);
}

void xinjiayuanlianxiViewController::showSlides(const std::vector<answers::Slide>& slides) {
    std::vector<std::string> images, titles;
    for (const auto& slide : slides) {
        // Both lists grow together, so images[i] and titles[i] belong to the same slide.
        images.push_back(slide.pic_url);
        titles.push_back(slide.title);
    }
    addRulvoView(images, titles);
    hideHud();
}

void xinjiayuanlianxiViewController::addRulvoView(const std::vector<std::string>& images,
                                                  const std::vector<std::string>& titles) {
    // The old banner goes first, so a repeated call replaces it instead of stacking a second one
    // on top.
    if (banner_) banner_->removeFromSuperview();
    const Rect frame{0, 64, Screen::main().bounds().width(), kBannerHeight};
    if (images.size() >= 2) {
        auto carousel = RulvoView::create(frame, images, titles);
        carousel->delegate = std::static_pointer_cast<RulvoViewDelegate>(self());
        banner_ = carousel;
    } else {
        // One slide (or none) is a still picture that ignores taps.
        auto still = std::make_shared<ImageView>(frame);
        still->setContentMode(ContentMode::scaleAspectFill);
        // Aspect fill may draw beyond the frame; without clipping a tall picture would run over
        // the buttons, which start 15 points below.
        still->setClipsToBounds(true);
        still->setBackgroundColor(CustomUI::hexStringToColor("#dddddd"));
        // With no slides the grey background alone fills the strip.
        if (!images.empty()) still->setImageURL(images.front());
        still->setUserInteractionEnabled(false);
        still->addGestureRecognizer(std::make_shared<TapGestureRecognizer>());
        banner_ = still;
    }
    view()->addSubview(banner_);
}

std::shared_ptr<ViewController> xinjiayuanlianxiViewController::screenForButton(int tag) const {
    // Read on each call, so a role stored after this screen was loaded counts from the next tap.
    const std::string role = infolist::power();
    switch (tag) {
        case 1: return std::make_shared<xntongzhiViewController>(services());
        case 2: return std::make_shared<xinzuoyeViewController>(services());
        case 3: return communityScreen("xinxhutuoViewController");
        // Roles "0" and "1" write a letter; another value, including the empty string that power()
        // gives when nothing is stored, leads to the mailbox.
        case 4: return role == "0" || role == "1" ? letterToTheHead() : communityScreen("xinxinxiangViewController");
        default: return nullptr;
    }
}

void xinjiayuanlianxiViewController::btnClick(Button& button) {
    auto next = screenForButton(button.tag());
    if (!next) return;
    // The tab screen's item is the one the pushed screen's back button shows.
    ViewController* host = parentViewController() ? parentViewController().get() : this;
    pushWithBareBackButton(*host, std::move(next));
}
