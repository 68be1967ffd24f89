#pragma once
// The kids' saying composer: step one takes the text, step two shows it over a picture in the
// square window (one of twenty built-in pictures, or the user's own photo through the cropper),
// lets the user move and zoom the picture, and publishes: the square under the window as a
// JPEG to the upload endpoint, then `addQiuShi`. On success the stack returns to its root.

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "App/Community/Common/PicturePostScreen.h"
#include "App/Community/Tongyanquyu/PictureWindow.h"
#include "Platform/UI/PagedFlowView.h"
#include "Platform/UI/TextInput.h"

namespace platform {
class Button;
class ImageView;
class PanGestureRecognizer;
class PinchGestureRecognizer;
}  // namespace platform
class shadowLbl;

class addTongyanquyuViewController : public AppScreen<addTongyanquyuViewController>,
                                     public platform::TextViewDelegate {
public:
    static constexpr const char* kClassName = "addTongyanquyuViewController";
    static constexpr int kTextViewTag = 999;
    static constexpr const char* kPlaceholder = "说点什么吧,我们有自动配图呦";
    using AppScreen::AppScreen;

    void viewDidLoad() override;
    void nexttap();
    bool shouldBeginEditing(platform::TextView& textView) override;
    bool shouldEndEditing(platform::TextView& textView) override;
    void touchesBegan(const platform::TouchSet& touches, const platform::Event* event) override;
    std::shared_ptr<platform::Label> placeholder() const { return zhanweilabel_; }

private:
    void SetUI();
    std::shared_ptr<platform::TextView> textView_;
    std::shared_ptr<platform::Label> zhanweilabel_;
};

class addtongyanquyunestViewController : public PicturePostScreen<addtongyanquyunestViewController>,
                                         public platform::PagedFlowViewDataSource,
                                         public platform::PagedFlowViewDelegate {
public:
    static constexpr const char* kClassName = "addtongyanquyunestViewController";
    static constexpr int kBuiltInPictures = 20;
    static constexpr int kFirstPictureNumber = 13;
    static constexpr double kJpegQuality = 0.5;
    static constexpr const char* kArea = "石家庄";
    static constexpr double kLabelTop = 110;
    static constexpr double kLabelTopOverFlow = 150;

    addtongyanquyunestViewController(AppServicesPtr services, std::string contentStr);

    void viewDidLoad() override;
    void publishtap();
    void huantuBtnClick();
    void xiangceBtnClick();
    // The square under the window, cut from the picture at its own resolution.
    platform::Image getSubImage() const;

    // The built-in pictures' numbers, in the order they were drawn ("%d.jpg").
    const std::vector<int>& pictureNumbers() const { return numbers_; }
    const platform::Image& originalImage() const { return originalImage_; }
    const picturewindow::Window& window() const { return window_; }
    const platform::Rect& latestFrame() const { return latestFrame_; }
    std::shared_ptr<platform::ImageView> pictureView() const { return showImgView_; }
    std::shared_ptr<platform::PagedFlowView> flowView() const { return flowView_; }
    bool isFlowViewShown() const { return flowViewExist_; }
    std::shared_ptr<shadowLbl> contentLabel() const { return contentLbl_; }
    std::shared_ptr<platform::Button> publishButton() const { return publish_; }

    // The cover flow of the built-in pictures.
    std::size_t numberOfPagesInFlowView(platform::PagedFlowView&) override;
    platform::Size sizeForPageInFlowView(platform::PagedFlowView&) override;
    std::shared_ptr<platform::View> cellForPageAtIndex(platform::PagedFlowView&, std::size_t index) override;
    void didReloadPage(platform::PagedFlowView&, platform::View& page, std::size_t index) override;
    void didTapPage(platform::PagedFlowView&, std::size_t index) override;

protected:
    void published() override;

private:
    void drawBuiltInPictures();
    void initView();
    void clearPicture();
    void showPicture(platform::Image picture);
    void initControlBtn();
    void pinchView(platform::GestureRecognizer& recognizer);
    void panView(platform::GestureRecognizer& recognizer);
    void settle(platform::Rect frame);
    void moveLabelTop(double top);

    std::string contentStr_;
    picturewindow::Window window_;
    platform::Image originalImage_;
    std::vector<int> numbers_;
    std::vector<platform::Image> imageArray_;
    std::shared_ptr<platform::ImageView> showImgView_;
    std::vector<std::shared_ptr<platform::View>> overlayView_;  // the veil, around the window
    std::shared_ptr<platform::View> ratioView_;
    std::shared_ptr<shadowLbl> contentLbl_;
    std::shared_ptr<platform::PagedFlowView> flowView_;
    bool flowViewExist_ = false;
    std::shared_ptr<platform::Button> publish_;
    platform::Rect oldFrame_, largeFrame_, latestFrame_;
    platform::Rect pinchStartFrame_;
};
