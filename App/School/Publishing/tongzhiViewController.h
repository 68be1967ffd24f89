#pragma once
// Notice publishing for staff: a title, a text, up to three photos and the recipients chosen
// in the panel of the "发布到" field; sent as the `addTongZhi` form.

#include "App/School/Publishing/PublishScreen.h"
#include "App/School/Publishing/RecipientsChooser.h"

struct NoticePublishing {
    static constexpr const char* kClassName = "tongzhiViewController";
    static constexpr const char* kTitle = "发布通知";
    static constexpr const char* kAction = "addTongZhi";
    // A missing title, content or recipient is said in the error style.
    static constexpr bool kRefusalIsError = true;
    // Longest title, in UTF-16 units, once its spaces are gone.
    static constexpr std::size_t kTitleLimit = 20;

    struct Form {
        std::shared_ptr<platform::TextField> titleTF;
        std::shared_ptr<platform::TextField> fasongdaoTF;
        std::shared_ptr<RecipientsChooser> chooser;
    };
    static double buildForm(platform::ViewController& screen, Form& form);
    static std::optional<std::string> refusal(Form& form, const std::string& content);
    static std::variant<std::string, publishing::Refused> record(Form& form, const std::string& content,
                                                                 const std::string& files);
};

class tongzhiViewController : public PublishScreen<NoticePublishing> {
public:
    using PublishScreen::PublishScreen;
    // The kind of publication; 1, a notice, is the only one.
    int typ() const { return typ_; }
    void setTyp(int typ) { typ_ = typ; }

private:
    int typ_ = 1;
};
