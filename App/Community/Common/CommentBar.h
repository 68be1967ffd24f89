#pragma once
// The comment bar of a detail screen: a text view and "确定" along the bottom, riding on the
// keyboard while it is up. One bar per screen, reused by every tap on the comment button; it
// hides below the screen's real height when the keyboard goes away by a scroll of the table.
// Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "Platform/UI/TextInput.h"
#include "Platform/UI/View.h"

namespace platform {
class Button;
class Notification;
}  // namespace platform

class CommentBar : public platform::View, public platform::TextViewDelegate {
public:
    static constexpr double kHeight = 40;
    static constexpr double kMaximumTextHeight = 70;
    static constexpr double kGrowthStep = 14;

    // `textX` and `rightMargin`: where the text view starts and how much room it leaves at the
    // right (the two boards place it apart).
    static std::shared_ptr<CommentBar> create(double textX, double rightMargin, std::function<void()> send);
    CommentBar();
    ~CommentBar() override;
    std::string className() const override { return "CommentBar"; }

    // Onto `parent` (once) at the bottom, the keyboard up for the text view.
    void open(platform::View& parent);
    // The keyboard down and the bar below the screen's bottom.
    void hide();
    bool isOpen() const;
    std::string text() const;
    void clear();
    std::shared_ptr<platform::TextView> textView() const { return text_; }
    std::shared_ptr<platform::Button> sendButton() const { return send_; }

    void didChange(platform::TextView& textView) override;

private:
    void keyboardMoved(const platform::Notification& notification, bool showing);
    void placeSendButton();
    double screenHeight() const;

    std::shared_ptr<platform::TextView> text_;
    std::shared_ptr<platform::Button> send_;
    std::function<void()> onSend_;
};
