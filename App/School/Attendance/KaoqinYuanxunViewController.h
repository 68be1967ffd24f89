#pragma once
// The side menu's "考勤及园讯": a tab bar controller with the attendance tab and the class
// address book that fits the role, its captions drawn over the tab bar.

#include <memory>

#include "App/Menu/MenuRootScreen.h"
#include "Platform/UI/TabBarController.h"

namespace platform {
class Label;
}

class KaoqinYuanxunViewController : public MenuRootScreen<KaoqinYuanxunViewController, platform::TabBarController>,
                                    public platform::TabBarControllerDelegate {
public:
    static constexpr const char* kClassName = "KaoqinYuanxunViewController";
    static constexpr int kAttendanceCaptionTag = 2001, kAddressBookCaptionTag = 2002;

    using MenuRootScreen::MenuRootScreen;

    void viewDidLoad() override;
    void setBar();
    void ww();

    void didSelectViewController(platform::TabBarController& tabs, platform::ViewController& controller) override;
    // As `tabBar:didSelectItem:`: each caption green when it belongs to the item of `tag`.
    void tabBarDidSelectItem(int tag);
};
