/*
 * Draws the recording overlay and keeps its level meter in step with the touch. Touch-down starts
 * a repeating timer on the main queue; each tick reads the level, maps it to a picture name and
 * swaps the picture if the name changed. Both touch-up calls and the destructor stop the timer,
 * while the drag calls change just the hint and leave the meter running.
 */
#include "Chat/Input/DXRecordView.h"

#include "Chat/Input/VoiceMeterRules.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/Core/Timer.h"
#include "Platform/UI/Controls.h"

namespace chatui {

using platform::Color;

DXRecordView::DXRecordView(const platform::Rect& frame) : View(frame) {
    const double w = frame.width();
    const double h = frame.height();
    auto background = std::make_shared<platform::View>(bounds());
    background->setBackgroundColor(Color::gray());
    background->layer().cornerRadius = 5;
    background->setClipsToBounds(true);
    background->setAlpha(0.6);
    addSubview(background);

    // The meter reaches down to h - 10 and the hint starts at h - 30, so they overlap by 20
    // points; the hint is added after the meter for that reason.
    meterView_ = std::make_shared<platform::ImageView>(platform::Rect{10, 0, w - 20, h - 10});
    addSubview(meterView_);
    showMeterImage(voiceMeterImageName(0));

    hintLabel_ = std::make_shared<platform::Label>(platform::Rect{5, h - 30, w - 10, 25});
    hintLabel_->setTextAlignment(platform::TextAlignment::center);
    hintLabel_->setFont(platform::Font::systemFont(13));
    hintLabel_->setTextColor(Color::white());
    hintLabel_->layer().cornerRadius = 5;
    hintLabel_->layer().borderColor = Color::red().withAlpha(0.5);
    hintLabel_->setClipsToBounds(true);
    addSubview(hintLabel_);
    showHint(false);
}

DXRecordView::~DXRecordView() {
    stopMetering();
}

void DXRecordView::showHint(bool releaseCancels) {
    hintLabel_->setText(platform::localizedString(releaseCancels
                                                      ? "message.toolBar.record.loosenCancel"
                                                      : "message.toolBar.record.upCancel"));
    hintLabel_->setBackgroundColor(releaseCancels ? Color::red() : Color::clear());
}

void DXRecordView::showMeterImage(std::string name) {
    // An unchanged name skips the image lookup, which would otherwise run on every tick.
    if (name == meterImageName_) return;
    meterView_->setImage(platform::Image::named(name));
    meterImageName_ = std::move(name);
}

void DXRecordView::stopMetering() {
    if (timer_) timer_->invalidate();
    timer_ = nullptr;
}

void DXRecordView::recordButtonTouchDown() {
    // The last touch may have ended with the cancel hint showing, as touch-up leaves the hint
    // alone.
    showHint(false);
    // A second touch-down would otherwise replace a running timer without invalidating it.
    stopMetering();
    // Weak, so that the timer's closure does not keep the overlay alive.
    std::weak_ptr<DXRecordView> weakSelf = std::static_pointer_cast<DXRecordView>(sharedView());
    timer_ = platform::Timer::scheduled(
        platform::seconds(kVoiceMeterInterval), true,
        [weakSelf](platform::Timer&) {
            if (auto self = weakSelf.lock()) self->setVoiceImage();
        },
        platform::DispatchQueue::main());
}

void DXRecordView::recordButtonTouchUpInside() {
    stopMetering();
}
void DXRecordView::recordButtonTouchUpOutside() {
    stopMetering();
}
void DXRecordView::recordButtonDragInside() {
    showHint(false);
}
void DXRecordView::recordButtonDragOutside() {
    showHint(true);
}

void DXRecordView::setVoiceImage() {
    // Calling an empty std::function would throw, so a missing source counts as level 0.
    showMeterImage(voiceMeterImageName(levelSource ? levelSource() : 0));
}

}  // namespace chatui
