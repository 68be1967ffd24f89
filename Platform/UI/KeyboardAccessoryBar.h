#pragma once
// The bar an input puts on the keyboard (its inputAccessoryView): previous and next move the
// focus along the bar's responders, done ends editing. Each button is enabled only where it
// has something to do; the delegate hears of every press after the bar did its part.

#include <memory>
#include <vector>

#include "Platform/UI/Controls.h"
#include "Platform/UI/View.h"

namespace platform {

class KeyboardAccessoryBar;

class KeyboardAccessoryBarDelegate {
public:
    virtual ~KeyboardAccessoryBarDelegate() = default;
    virtual void keyboardAccessoryBarDidPressDone(KeyboardAccessoryBar& /*bar*/) {}
    // `responder` has the focus now.
    virtual void keyboardAccessoryBarDidMove(KeyboardAccessoryBar& /*bar*/, Responder& /*responder*/) {}
};

class KeyboardAccessoryBar : public View {
public:
    static constexpr double kHeight = 44;
    // Screen-wide, kHeight high; the buttons are laid out for the screen's width.
    static std::shared_ptr<KeyboardAccessoryBar> create();
    KeyboardAccessoryBar();

    std::string className() const override { return "KeyboardAccessoryBar"; }

    // The inputs the bar moves between, in order (held weakly).
    void setResponders(const std::vector<std::shared_ptr<Responder>>& responders);
    std::weak_ptr<KeyboardAccessoryBarDelegate> delegate;

    void previous();
    void next();
    void done();

    const std::shared_ptr<Button>& previousButton() const { return previous_; }
    const std::shared_ptr<Button>& nextButton() const { return next_; }
    const std::shared_ptr<Button>& doneButton() const { return done_; }

    void layoutSubviews() override;

private:
    // The responder with the focus, or -1.
    int focused() const;
    void moveBy(int step);
    void updateButtons();

    std::vector<std::weak_ptr<Responder>> responders_;
    std::shared_ptr<Button> previous_, next_, done_;
};

}  // namespace platform
