#pragma once
// The confirmation panel shown before one of the user's own posts is deleted: "确定删除这条消息吗？"
// above "取消" (tag 1) and "确定" (tag 2). The sheet only reports the tapped button; the screen
// that showed it removes it. Main thread only.

#include <memory>

#include "Platform/UI/Controls.h"

namespace platform {
class ViewController;
}

class deleteActionSheetDelegate {
public:
    virtual ~deleteActionSheetDelegate() = default;
    virtual void ClickControlAction(platform::Button& /*button*/) {}
};

class deleteActionSheet : public platform::View {
public:
    static constexpr int kCancelTag = 1;
    static constexpr int kConfirmTag = 2;
    static constexpr int kDimViewTag = 998;
    static constexpr int kSheetTag = 997;
    static constexpr double kFadeSeconds = 0.3;

    using View::View;
    std::string className() const override { return "deleteActionSheet"; }

    // Held weakly: the screen that shows the sheet outlives it.
    std::weak_ptr<deleteActionSheetDelegate> delegate;

    // The panel is built when the sheet first reaches a window, as the platform draws it.
    void didMoveToWindow() override;
    void ClickControlAction(platform::Button& button);

private:
    void build();
    bool built_ = false;
};

// The presenting sequence every user of the sheet follows: a black dim view (tag 998) and the
// sheet (tag 997), both with the frame of the screen's view, on its navigation controller's
// view, fading in over 0.3 s to alphas 0.3 and 1.
std::shared_ptr<deleteActionSheet> presentDeleteSheet(platform::ViewController& screen,
                                                      std::weak_ptr<deleteActionSheetDelegate> delegate);
// The dismissing sequence: the dim view and the sheet leave the navigation controller's view.
// True when the tapped button was "确定".
bool dismissDeleteSheet(platform::ViewController& screen, const platform::Button& tapped);
