#pragma once

#include <memory>
#include <vector>

#include "App/Menu/MenuRootScreen.h"
#include "Platform/UI/TabBarController.h"

namespace platform {
class Label;
}

// The campus corner ("校园一角"), the app's road into chat: three tabs, the class chat rooms,
// the swap board and the parenting forum. The tab items carry neither title nor image; labels
// laid over the bar name them and show the chosen one in the theme green. A side-menu root,
// shown inside a navigation controller. Main thread only.
class xinxiaoyuanyijiaoViewController
    : public MenuRootScreen<xinxiaoyuanyijiaoViewController, platform::TabBarController>,
      public platform::TabBarControllerDelegate {
public:
    static constexpr const char* kClassName = "xinxiaoyuanyijiaoViewController";
    // The scenes of the menu's storyboard that the tabs show, in order.
    static constexpr const char* kChatRooms = "GroupListViewController";
    static constexpr const char* kSwapBoard = "xinhuanhuanbaViewController";
    static constexpr const char* kForum = "yuerbaViewController";

    using MenuRootScreen::MenuRootScreen;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    // Recolours the labels for the chosen tab.
    void didSelectViewController(platform::TabBarController& tabs, platform::ViewController& controller) override;

    // The labels over the tab bar, tags 101 to 103.
    std::shared_ptr<platform::Label> label(int tag) const;

private:
    void setBar();
    void ww();
    void placeLabels();
    void keepItemsBare();
    void recolour(int selectedTag);
    std::vector<std::shared_ptr<platform::Label>> labels_;
    std::vector<std::shared_ptr<platform::View>> separators_;
};
