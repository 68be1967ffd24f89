#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Platform/UI/View.h"

namespace platform {
class ImageView;
class Label;
class Timer;
}  // namespace platform

namespace chatui {

// The overlay shown while the finger holds the record button: a level meter of twenty pictures
// (VoiceMeterRules.h) looked at every 0.05 s while the touch lasts, and a hint saying how to
// cancel. The level comes from `levelSource` (0 to 1; none reads as silence), so the overlay
// knows nothing of the recorder. Main thread only; the same overlay serves every recording.
class DXRecordView : public platform::View {
public:
    explicit DXRecordView(const platform::Rect& frame);
    ~DXRecordView() override;
    std::string className() const override { return "DXRecordView"; }

    std::function<double()> levelSource;

    void recordButtonTouchDown();
    void recordButtonTouchUpInside();
    void recordButtonTouchUpOutside();
    void recordButtonDragInside();
    void recordButtonDragOutside();
    // The timer's action: shows the picture for the current level.
    void setVoiceImage();

    bool isMetering() const { return timer_ != nullptr; }
    const std::shared_ptr<platform::ImageView>& meterView() const { return meterView_; }
    const std::shared_ptr<platform::Label>& hintLabel() const { return hintLabel_; }
    // The name of the meter picture on show.
    const std::string& meterImageName() const { return meterImageName_; }

private:
    void showHint(bool releaseCancels);
    void stopMetering();
    void showMeterImage(std::string name);

    std::shared_ptr<platform::ImageView> meterView_;
    std::shared_ptr<platform::Label> hintLabel_;
    std::shared_ptr<platform::Timer> timer_;
    std::string meterImageName_;
};

}  // namespace chatui
