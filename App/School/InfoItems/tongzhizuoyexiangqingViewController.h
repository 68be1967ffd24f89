#pragma once
// The detail of one notice or homework item: its title, its text and its pictures, each
// picture opening the full-screen photo browser, which zooms from it.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "App/Backend/Answers.h"
#include "App/Kit/AppScreen.h"
#include "Platform/Core/Json.h"

namespace platform {
class ImageView;
class Label;
class ScrollView;
}  // namespace platform

class tongzhizuoyexiangqingViewController : public AppScreen<tongzhizuoyexiangqingViewController> {
public:
    static constexpr const char* kClassName = "tongzhizuoyexiangqingViewController";
    static constexpr double kPictureWidth = 280, kPictureHeight = 240, kPictureStep = 260;
    using AppScreen::AppScreen;

    // The item shown; its `title` and `content` are read.
    answers::Notice lastDic;
    // The item's attachments as CustomUI::getNewbaobeiqiushiInfo splits them; only "jpg" is read.
    std::optional<platform::Json> picDic;

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;
    // A picture's button: the browser at that picture (the button's tag less 1).
    void picBtnClick(platform::Button& button);
    void networkImageShow(std::size_t index);

    std::shared_ptr<platform::Label> titleLbl() const { return titleLbl_; }
    std::shared_ptr<platform::ScrollView> scrollerview() const { return scrollerview_; }
    const std::vector<std::string>& pictureAddresses() const { return arr_; }

private:
    void layOutText();
    void layOutPictures();

    std::shared_ptr<platform::ScrollView> scrollerview_;
    std::shared_ptr<platform::Label> titleLbl_;
    std::shared_ptr<platform::Label> text_;
    std::vector<std::string> arr_;
};
