/*
 * Shows three storyboard scenes as tabs and names them with labels laid over the tab bar. One
 * table drives both: setBar makes the screens and ww the labels, joined by tag and not by
 * position. Each layout pass clears titles the screens have given their items and places the
 * labels again from the bar's current frame. A tab choice arrives through the delegate call and
 * only changes label colours.
 */
#include "App/CampusCorner/xinxiaoyuanyijiaoViewController.h"

#include "App/Kit/ViewSpecs.h"
#include "App/UIHelpers/CustomUI.h"
#include "App/UIHelpers/ScreenParts.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/NibRegistry.h"

using namespace platform;

namespace {

constexpr const char* kMenuStoryboard = "Main_iPhone";
constexpr const char* kGrey = "#999999";

struct Tab {
    int tag;
    const char* scene;
    const char* caption;
};
constexpr Tab kTabs[] = {{1, xinxiaoyuanyijiaoViewController::kChatRooms, "聊天室"},
                         {2, xinxiaoyuanyijiaoViewController::kSwapBoard, "换换吧"},
                         {3, xinxiaoyuanyijiaoViewController::kForum, "育儿吧"}};
// Keeps label tags apart from item tags: tab 2 has the label tagged 102.
constexpr int kLabelTagOffset = 100;

}  // namespace

void xinxiaoyuanyijiaoViewController::viewDidLoad() {
    TabBarController::viewDidLoad();
    view()->setBackgroundColor(Color::white());
    automaticallyAdjustsScrollViewInsets = false;
    styleThemeTitleBar(*this);
    if (auto nav = navigationController()) nav->navigationBar()->barTintColor = Color::white();
    // The menu button and the right swipe both slide the menu.
    installMenuToggle();
    setTitle("聊天室");
    setBar();
    ww();
    // The link is weak, so the controller doesn't keep itself alive.
    delegate = weakSelf();
    setTitle("校园一角");
}

void xinxiaoyuanyijiaoViewController::setBar() {
    std::vector<std::shared_ptr<ViewController>> screens;
    for (const auto& tab : kTabs) {
        auto screen = NibRegistry::shared().instantiateViewController(kMenuStoryboard, tab.scene);
        // A scene that can't be made is left out. Its label stays, and the other tabs still match
        // theirs because the match goes by tag.
        if (!screen) continue;
        // Replaces the whole item, which leaves a tag with no title or image.
        screen->tabBarItem() = TabBarItem{.tag = tab.tag};
        screens.push_back(std::move(screen));
    }
    setViewControllers(std::move(screens));
}

void xinxiaoyuanyijiaoViewController::ww() {
    for (const auto& tab : kTabs) {
        // Tab 1 starts green here, since the first tab is shown without a delegate call to colour
        // it. The zero origin is temporary: placeLabels sets the real frame.
        auto caption = addLabel(*view(), {.frame = {0, 0, 80, 30}, .text = tab.caption, .fontSize = 15,
                                          .color = tab.tag == 1 ? kThemeGreen : kGrey,
                                          .alignment = TextAlignment::center, .tag = tab.tag + kLabelTagOffset});
        caption->setBackgroundColor(Color::clear());
        labels_.push_back(caption);
    }
    for (int i = 0; i < 2; ++i) separators_.push_back(addLine(*view(), {.frame = {0, 0, 1, 25}, .color = "#e6e6e6"}));
    placeLabels();
}

// The middle label on the bar's centre, the others at x 30 and 210 level with it, a separator
// 5 points either side of the middle one.
void xinxiaoyuanyijiaoViewController::placeLabels() {
    // A layout pass can come before ww has made the labels, and indexing the empty vectors would
    // then be out of bounds.
    if (labels_.size() != 3) return;
    const Rect bar = tabBar()->frame();
    auto& middle = labels_[1];
    middle->setCenter({bar.midX(), bar.midY()});
    // Read only after the middle label is centred, because the other labels and the separators
    // take their height from it. On a bar 320 wide that label spans x 120 to 200, so the
    // separators stand at 115 and 205.
    const double top = middle->frame().minY();
    labels_[0]->setFrame({30, top, 80, 30});
    labels_[2]->setFrame({210, top, 80, 30});
    separators_[0]->setFrame({middle->frame().minX() - 5, top + 3, 1, 25});
    separators_[1]->setFrame({middle->frame().maxX() + 5, top + 3, 1, 25});
    // The labels and the bar share a parent view, so they must be in front of it to be seen.
    for (auto& caption : labels_) view()->bringSubviewToFront(caption);
    for (auto& line : separators_) view()->bringSubviewToFront(line);
}

void xinxiaoyuanyijiaoViewController::viewDidLayoutSubviews() {
    TabBarController::viewDidLayoutSubviews();
    keepItemsBare();
    placeLabels();
}

// A tab's screen that sets its title also titles its tab item; the labels name the tabs, so the
// items stay without text under them.
void xinxiaoyuanyijiaoViewController::keepItemsBare() {
    bool changed = false;
    for (const auto& screen : viewControllers()) {
        if (screen->tabBarItem().title.empty()) continue;
        screen->tabBarItem().title.clear();
        changed = true;
    }
    // Rebuilds only when a title was cleared, so an ordinary layout pass doesn't recreate the
    // bar's contents.
    if (changed) tabBar()->rebuild();
}

void xinxiaoyuanyijiaoViewController::didSelectViewController(TabBarController&, ViewController& controller) {
    recolour(controller.tabBarItem().tag);
}

// Sets the colour of each label, so the earlier choice needn't be remembered: tag 3 turns 103
// green and the rest grey.
void xinxiaoyuanyijiaoViewController::recolour(int selectedTag) {
    for (auto& caption : labels_)
        caption->setTextColor(CustomUI::hexStringToColor(caption->tag() == selectedTag + kLabelTagOffset ? kThemeGreen : kGrey));
}

// Takes the label's tag, not the tab's; an unknown tag, or a call before the view has loaded,
// gives null.
std::shared_ptr<Label> xinxiaoyuanyijiaoViewController::label(int tag) const {
    for (const auto& caption : labels_)
        if (caption->tag() == tag) return caption;
    return nullptr;
}
