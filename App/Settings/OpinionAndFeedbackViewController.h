#pragma once

#include <memory>

#include "App/Kit/AppScreen.h"
#include "App/Settings/FeedbackCounter.h"
#include "Platform/UI/TextInput.h"

namespace platform {
class Button;
class Label;
}  // namespace platform

// Opinions and feedback: a text of at most 100 characters with a live counter, sent as
// `upHelpAndFeedback`. Main thread only.
class OpinionAndFeedbackViewController : public AppScreen<OpinionAndFeedbackViewController>,
                                         public platform::TextViewDelegate {
public:
    static constexpr const char* kClassName = "OpinionAndFeedbackViewController";
    static constexpr int kCounterTag = 11;
    using AppScreen::AppScreen;

    void viewDidLoad() override;
    void touchesBegan(const platform::TouchSet& touches, const platform::Event* event) override;

    void saveBtnClick();

    // Text view delegate: the placeholder and the counter.
    void didBeginEditing(platform::TextView& textView) override;
    void didEndEditing(platform::TextView& textView) override;
    void didChange(platform::TextView& textView) override;

    std::shared_ptr<platform::TextView> TextView;
    std::shared_ptr<platform::Label> zhanweilabel;
    std::shared_ptr<platform::Button> saveBtn;
    FeedbackCounter counter;

private:
    void SetUI();
    std::shared_ptr<platform::Label> counterLabel();
    void didAnswer(const backend::BackendAnswer& answer);
    void sent();
    void enableSubmit();
};
