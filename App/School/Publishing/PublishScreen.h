#pragma once
// The body of the two publishing screens (a notice, a homework item): a form of the kind's
// own fields, a text with its placeholder and a strip of up to three photos; "发布" uploads the
// photos when there are any, then sends the kind's record. Only "Success" closes the screen:
// a refusal, an answer that is not an object, or a failed upload or transfer says "发布失败"
// (the toast bar's error style) and keeps everything typed and picked. A publishing `Kind`
// states what differs:
//
//     struct Kind {
//         static constexpr const char* kClassName, kTitle, kAction;
//         static constexpr bool kRefusalIsError;  // the refusal's toast in the error style
//         struct Form { ... };   // the kind's own views and state
//         static double buildForm(Screen&, Form&);  // adds them; answers the y below them
//         // Before any upload: the toast text that stops publishing, or nothing.
//         static std::optional<std::string> refusal(Form&, const std::string& content);
//         // The `hfb` record with the uploaded photos' addresses, or the toast text that stops.
//         static std::variant<std::string, Refused> record(Form&, const std::string& content, const std::string& files);
//     };

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "App/Backend/FileUpload.h"
#include "App/Kit/AppKeys.h"
#include "App/Kit/AppScreen.h"
#include "App/Kit/ViewSpecs.h"
#include "App/School/Publishing/PhotoStrip.h"
#include "App/UIHelpers/CustomUI.h"
#include "App/UIHelpers/ToastBar.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/TextInput.h"

namespace publishing {

inline constexpr const char* kFailed = "发布失败";
inline constexpr const char* kPlaceholder = "请输入通知内容...";
inline constexpr double kJpegQuality = 0.5;

// A toast text that stops publishing, as a kind's record answers it.
struct Refused {
    std::string toast;
};

}  // namespace publishing

template <class Kind>
class PublishScreen : public AppScreen<PublishScreen<Kind>>, public platform::TextViewDelegate {
    using Base = AppScreen<PublishScreen<Kind>>;

public:
    static constexpr const char* kClassName = Kind::kClassName;
    using Form = typename Kind::Form;
    using Base::Base;

    void viewDidLoad() override {
        Base::viewDidLoad();
        auto root = this->view();
        root->setBackgroundColor(CustomUI::hexStringToColor("#f4f4f4"));
        this->setTitle(Kind::kTitle);
        saveBtn_ = makeButton({.frame = {0, 0, 60, 44}, .title = "发布", .titleColor = "#f99e67"});
        this->onTap(*saveBtn_, &PublishScreen::publish);
        this->navigationItem().setRightBarButtonItem(platform::BarButtonItem::withCustomView(saveBtn_));

        const double width = platform::Screen::main().bounds().width();
        const double top = Kind::buildForm(*this, form_);
        contentTV_ = std::make_shared<platform::TextView>(platform::Rect{10, top + 10, width - 20, 150});
        contentTV_->font = platform::Font::systemFont(15);
        contentTV_->setBackgroundColor(platform::Color::white());
        contentTV_->setAccessibilityLabel("content");
        contentTV_->setDelegate(std::static_pointer_cast<platform::TextViewDelegate>(
            std::static_pointer_cast<PublishScreen>(this->sharedController())));
        root->addSubview(contentTV_);
        zhanweilabel_ = addLabel(*contentTV_, {.frame = {5, 5, 150, 20},
                                               .text = publishing::kPlaceholder,
                                               .fontSize = 14,
                                               .color = "#999999"});
        strip_ = PhotoStrip::make(this->sharedController(),
                                  {10, contentTV_->frame().maxY() + 10, width - 20, PhotoStrip::kCellSide});
        root->addSubview(strip_->zhaopianCollectView());
    }

    // The placeholder shows only while the text is empty and not being edited.
    bool shouldBeginEditing(platform::TextView& textView) override {
        if (textView.text().empty()) zhanweilabel_->removeFromSuperview();
        return true;
    }
    bool shouldEndEditing(platform::TextView& textView) override {
        if (textView.text().empty()) textView.addSubview(zhanweilabel_);
        return true;
    }

    // "发布".
    void publish() {
        if (auto refusal = Kind::refusal(form_, contentTV_->text())) {
            if (Kind::kRefusalIsError) showErrorToastBar(*refusal);
            else showLogoToastBar(*refusal);
            return;
        }
        this->view()->endEditing(true);
        fileStr_.clear();
        // Only photos still in the strip go up: once they are all removed after a failed
        // upload, the text goes alone rather than meeting the upload's refusal again.
        isUpPic_ = !strip_->infoArr().empty();
        if (isUpPic_) upload();
        else sendRecord();
    }

    Form& form() { return form_; }
    std::shared_ptr<platform::TextView> contentTV() const { return contentTV_; }
    std::shared_ptr<platform::Button> saveBtn() const { return saveBtn_; }
    std::shared_ptr<PhotoStrip> photoStrip() const { return strip_; }
    bool isUpPic() const { return isUpPic_; }

private:
    // Each photo as a JPEG part "参数1", "参数2" ... named "test.jpg", in the order picked.
    void upload() {
        this->showHudInView(this->view(), std::nullopt);
        saveBtn_->setEnabled(false);
        std::vector<platform::MultipartPart> parts;
        const auto& photos = strip_->infoArr();
        for (std::size_t i = 0; i < photos.size(); ++i) {
            const auto jpeg = photos[i].jpegData(publishing::kJpegQuality);
            parts.push_back(platform::MultipartPart::fileBytes("参数" + std::to_string(i + 1), "test.jpg", "image/jpg",
                                                               std::string(jpeg.begin(), jpeg.end())));
        }
        // The answer keeps the screen alive until it has been handled.
        backend::uploadFiles(std::move(parts),
                             [keep = this->sharedController(), uploaded = this->bind(&PublishScreen::uploaded)](
                                 const std::optional<std::vector<std::string>>& files) { uploaded(files); },
                             this->services()->backendClient);
    }

    void uploaded(const std::optional<std::vector<std::string>>& files) {
        // An answer without the addresses would send the text without its photos: a failure.
        if (!files) {
            fail();
            return;
        }
        this->hideHud();
        fileStr_.clear();
        for (const auto& file : *files) fileStr_ += (fileStr_.empty() ? "" : "|") + file;
        isUpPic_ = false;
        sendRecord();
    }

    void sendRecord() {
        auto record = Kind::record(form_, contentTV_->text(), fileStr_);
        if (auto* refused = std::get_if<publishing::Refused>(&record)) {
            this->hideHud();
            saveBtn_->setEnabled(true);
            if (!refused->toast.empty()) showLogoToastBar(refused->toast);
            return;
        }
        saveBtn_->setEnabled(false);
        backend::BackendCall call{.action = Kind::kAction,
                                  .parameters = {{"hfb", std::get<std::string>(record)}},
                                  .failure = backend::FailureForm::hide,
                                  .showHud = true};
        call.onFailure = this->bind(&PublishScreen::fail);
        call.onNonObject = this->bind(&PublishScreen::fail);
        this->request(std::move(call), &PublishScreen::published);
    }

    void published(const backend::BackendAnswer& answer) {
        if (answer.msg != "Success") {
            fail();
            return;
        }
        this->hideHud();
        if (auto navigation = this->navigationController()) navigation->popViewController(true);
    }

    void fail() {
        this->hideHud();
        saveBtn_->setEnabled(true);
        showErrorToastBar(publishing::kFailed);
    }

    Form form_;
    std::shared_ptr<platform::Button> saveBtn_;
    std::shared_ptr<platform::TextView> contentTV_;
    std::shared_ptr<platform::Label> zhanweilabel_;
    std::shared_ptr<PhotoStrip> strip_;
    std::string fileStr_;
    bool isUpPic_ = false;
};
