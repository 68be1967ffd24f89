#pragma once

#include <memory>
#include <string>

#include "Platform/UI/View.h"

namespace platform {
class Button;
}

namespace chatui {

class DXChatBarMoreView;

// The conversation screen's side of the more panel.
class DXChatBarMoreViewDelegate {
public:
    virtual ~DXChatBarMoreViewDelegate() = default;
    virtual void moreViewTakePicAction(DXChatBarMoreView& moreView) = 0;
    virtual void moreViewPhotoAction(DXChatBarMoreView& moreView) = 0;
    virtual void moreViewLocationAction(DXChatBarMoreView& moreView) = 0;
    virtual void moreViewAudioCallAction(DXChatBarMoreView& moreView) = 0;
    virtual void moreViewVideoCallAction(DXChatBarMoreView& moreView) = 0;
};

// The panel below the toolbar with the album and camera buttons, 80 points high. The location,
// video and call buttons are declared for the protocol's other choices, which this panel never
// offers, so they stay null.
class DXChatBarMoreView : public platform::View {
public:
    // The layout is the same for every type.
    static std::shared_ptr<DXChatBarMoreView> create(const platform::Rect& frame, int type);
    explicit DXChatBarMoreView(const platform::Rect& frame);
    std::string className() const override { return "DXChatBarMoreView"; }

    std::weak_ptr<DXChatBarMoreViewDelegate> delegate;
    std::shared_ptr<platform::Button> photoButton;
    std::shared_ptr<platform::Button> takePicButton;
    std::shared_ptr<platform::Button> locationButton;
    std::shared_ptr<platform::Button> videoButton;
    std::shared_ptr<platform::Button> audioCallButton;
    std::shared_ptr<platform::Button> videoCallButton;

    void photoAction();
    void takePicAction();
    void locationAction();
    void takeAudioCallAction();
    void takeVideoCallAction();

private:
    void setupSubviewsForType(int type);
};

}  // namespace chatui
