#pragma once
// The side menu's "考勤及园讯": a tab bar controller with the attendance tab and the class
// address book that fits the role, its captions drawn over the tab bar.

#include <memory>

#include "App/Kit/AppServices.h"
#include "Platform/UI/TabBarController.h"

namespace platform {
class Label;
}

class KaoqinYuanxunViewController : public platform::TabBarController, public platform::TabBarControllerDelegate {
public:
    static constexpr const char* kClassName = "KaoqinYuanxunViewController";
    static constexpr int kAttendanceCaptionTag = 2001, kAddressBookCaptionTag = 2002;

    explicit KaoqinYuanxunViewController(AppServicesPtr services = nullptr);
    std::string className() const override { return kClassName; }

    void viewDidLoad() override;
    void setBar();
    void ww();
    void toLeft();
    void handleSwipeFromLeft() { toLeft(); }

    void didSelectViewController(platform::TabBarController& tabs, platform::ViewController& controller) override;
    // As `tabBar:didSelectItem:`: each caption green when it belongs to the item of `tag`.
    void tabBarDidSelectItem(int tag);

private:
    AppServicesPtr services_;
};
