/*
 * Shows one item in a scroll view: its title, its full text and then its pictures in a column,
 * each opening a full-screen browser when tapped. lastDic and picDic have to be set before the
 * view loads, because viewDidLoad builds everything from them. The layout runs downwards, each
 * part starting from the frame of the one above. The picture addresses end up in arr_, and an
 * index into it links picture, button and browser page.
 */
#include "App/School/InfoItems/tongzhizuoyexiangqingViewController.h"

#include "App/Kit/AppKeys.h"
#include "App/Kit/ViewSpecs.h"
#include "App/UIHelpers/CustomUI.h"
#include "App/UIHelpers/ScreenParts.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/PhotoBrowser.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/ScrollView.h"

using namespace platform;

namespace {

constexpr double kTextTop = 70;
constexpr double kTextFontSize = 14;
// Keeps picture tags (1000, 1001, ...) apart from the button tags (1, 2, ...), since
// networkImageShow searches the scroll view by tag and has to find the picture.
constexpr int kPictureTagBase = 1000;

bool isCompactScreen() {
    const auto mode = Screen::main().currentModeSize();
    return (mode.width == 640 && mode.height == 960) ||
           UserDefaults::standard()->stringForKey(userDefault::isiPad).value_or("") == "1";
}

}  // namespace

void tongzhizuoyexiangqingViewController::viewDidLoad() {
    AppScreen::viewDidLoad();
    // The scroll view already starts at 64, below the bar; an automatic inset would push the
    // content down a second time.
    automaticallyAdjustsScrollViewInsets = false;
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(false, false);
    const Rect screen = Screen::main().bounds();
    view()->setBackgroundColor(Color::white());
    scrollerview_ = std::make_shared<ScrollView>(Rect{0, 64, screen.width(), screen.height() - 64});
    view()->addSubview(scrollerview_);
    titleLbl_ = addLabel(*scrollerview_, {.frame = {20, 20, screen.width() - 40, 40}, .fontSize = 18, .lines = 2});
    if (isCompactScreen()) {
        auto frame = scrollerview_->frame();
        frame.size.height = screen.height() - 64;
        scrollerview_->setFrame(frame);
    }
    titleLbl_->setText(lastDic.title);
    titleLbl_->setTextColor(CustomUI::hexStringToColor(kThemeGreen));
    // The text has to come first, because layOutPictures reads the frame of text_ to find its top.
    layOutText();
    layOutPictures();
}

void tongzhizuoyexiangqingViewController::layOutText() {
    const double width = Screen::main().bounds().width();
    // Measured at the label's own width: measured wider, a long text would be cut off.
    const Size measured = measureText(lastDic.content, Font::systemFont(kTextFontSize), width - 40);
    text_ = addLabel(*scrollerview_, {.frame = {20, kTextTop, width - 40, measured.height + 20},
                                      .text = lastDic.content,
                                      .fontSize = kTextFontSize,
                                      .lines = 0});
}

void tongzhizuoyexiangqingViewController::layOutPictures() {
    arr_.clear();
    // Without picDic, or without a "jpg" array in it, arr_ stays empty and no picture is laid out.
    // Entries that aren't strings are dropped, so positions count within arr_: from ["a", 5, "b"],
    // "b" gets index 1, picture tag 1001 and button tag 2.
    if (picDic) {
        if (const auto* jpg = json::array(*picDic, "jpg")) {
            for (const auto& address : *jpg)
                if (address.is_string()) arr_.push_back(address.get<std::string>());
        }
    }
    // With a text measured 100 high, the label spans 70 to 190 and the first picture starts at
    // 210.
    const double top = text_->frame().maxY() + 20;
    double bottom = 0;
    for (std::size_t i = 0; i < arr_.size(); ++i) {
        const Rect frame{20, top + double(i) * kPictureStep, kPictureWidth, kPictureHeight};
        auto picture = addImage(*scrollerview_, {.frame = frame,
                                                 .contentMode = ContentMode::scaleAspectFill,
                                                 .clips = true,
                                                 .touchable = true,
                                                 .tag = kPictureTagBase + int(i)});
        picture->setBackgroundColor(Color::white());
        picture->setImageURL(arr_[i], Image::named("huidemorentu"));
        // The button fills the picture and is its subview, so the picture has to be touchable for
        // taps to arrive. Tags start at 1, which leaves 0, the usual tag of an untagged view,
        // outside the range picBtnClick accepts.
        auto button = addButton(*picture, {.frame = {0, 0, kPictureWidth, kPictureHeight}, .tag = int(i) + 1});
        button->setAccessibilityLabel("picture " + std::to_string(i + 1));
        onTap(*button, &tongzhizuoyexiangqingViewController::picBtnClick);
        bottom = frame.maxY();
    }
    const Rect screen = Screen::main().bounds();
    // `bottom` is measured inside the scroll view, so it is compared with that view's height: on a
    // screen 568 high the limit is 504, and a column ending at 600 gives a content height of 664.
    if (!arr_.empty() && bottom > screen.height() - 64) {
        scrollerview_->setContentSize({screen.width(), bottom + 64});
        scrollerview_->directionalLockEnabled = true;
        scrollerview_->bounces = true;
        scrollerview_->showsHorizontalScrollIndicator = false;
    }
}

void tongzhizuoyexiangqingViewController::picBtnClick(Button& button) {
    if (button.tag() > 0) networkImageShow(std::size_t(button.tag() - 1));
}

void tongzhizuoyexiangqingViewController::networkImageShow(std::size_t index) {
    // Guards the tag arithmetic and the browser's start page against an index beyond the
    // addresses.
    if (index >= arr_.size()) return;
    auto source = std::dynamic_pointer_cast<ImageView>(scrollerview_->viewWithTag(kPictureTagBase + int(index)));
    std::vector<PhotoBrowser::Photo> photos;
    // The browser gets the whole list, so the user can page through it from the tapped one; each
    // photo names the tapped picture as its source view.
    for (const auto& address : arr_) photos.push_back({.url = address, .sourceView = source});
    auto browser = std::make_shared<PhotoBrowser>(std::move(photos), index);
    browser->placeholder = Image::named("huidemorentu");
    presentViewController(browser, true);
}

void tongzhizuoyexiangqingViewController::viewDidDisappear(bool animated) {
    AppScreen::viewDidDisappear(animated);
    // The gesture setting belongs to the shared navigation controller, so it is switched on for
    // whichever screen comes next.
    if (auto navigation = navigationController()) navigation->interactivePopGestureEnabled = true;
}
