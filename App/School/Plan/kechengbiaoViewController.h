#pragma once
// The editor of one teaching-plan entry (a weekday or the month): the text is published with
// `addJiHuaInfo`; a published entry reloads the plan and closes the editor, a refused or failed
// one keeps the text on screen with "发布失败".

#include <memory>
#include <optional>
#include <string>

#include "App/Kit/AppScreen.h"
#include "Platform/Graphics/Image.h"

namespace platform {
class ImageView;
class Label;
class TextView;
}  // namespace platform

class kechengbiaoViewController : public AppScreen<kechengbiaoViewController> {
public:
    static constexpr const char* kClassName = "kechengbiaoViewController";
    using AppScreen::AppScreen;

    std::string Etext, Ctext;
    std::optional<std::string> conLbl;
    platform::Image backimage;
    std::string type, schoolid, classid;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void publishNewInfo();
    void back();

    std::shared_ptr<platform::TextView> contentTV() const { return contentTV_; }
    bool isPublishEnabled() const;

private:
    void published(const backend::BackendAnswer& answer);
    void failed();

    std::shared_ptr<platform::ImageView> backImage_;
    std::shared_ptr<platform::Label> EWeekdayLbl_, CWeekdayLbl_;
    std::shared_ptr<platform::TextView> contentTV_;
    std::shared_ptr<platform::BarButtonItem> publish_;
};
