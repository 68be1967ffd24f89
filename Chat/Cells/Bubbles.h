#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Chat/Cells/MessageRow.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/View.h"

// The bubbles of the message rows, one view per body kind. A bubble is made once with its cell
// (zero frame) and shows every later row of the same side and kind: setRow refreshes what it
// shows, sizeThatFits answers the size rule of BubbleSizes.h, and a tap sends the kind's router
// event.
namespace chatui {

class BubbleView : public platform::View {
public:
    BubbleView();
    std::string className() const override { return "BubbleView"; }

    virtual void setRow(const MessageRow& row);
    const MessageRow& row() const { return row_; }
    platform::Size sizeThatFits(platform::Size size) const override;
    const std::shared_ptr<platform::ImageView>& backImageView() const { return backImageView_; }

    // What a tap at the point (bubble coordinates) does.
    virtual void tapped(platform::Point point);

protected:
    void send(const char* eventName, std::map<std::string, std::string> extra = {});
    platform::Rect contentFrame() const;
    virtual bool isRobot() const { return false; }

private:
    MessageRow row_;
    std::shared_ptr<platform::ImageView> backImageView_;
};

// A text with its links (or a robot's menu choices) underlined in blue; a tap on one of them,
// past its first character, sends the link's or the choice's event.
class TextBubbleView : public BubbleView {
public:
    TextBubbleView();
    std::string className() const override { return "TextBubbleView"; }

    struct Match {
        enum class Kind { link, choice };
        Kind kind = Kind::link;
        std::size_t location = 0;  // UTF-16
        std::size_t length = 0;
        std::string value;         // the link's URL or the choice's text
    };

    void setRow(const MessageRow& row) override;
    void layoutSubviews() override;
    void tapped(platform::Point point) override;

    const std::shared_ptr<platform::Label>& textLabel() const { return textLabel_; }
    const std::vector<Match>& matches() const { return matches_; }
    // The UTF-16 index of the character under the point (bubble coordinates), from the layout the
    // label draws; nothing off the text.
    std::optional<std::size_t> characterIndexAtPoint(platform::Point point) const;
    // Links and choices in blue, the one holding the index (if any) in gray.
    void highlightLinks(std::optional<std::size_t> index);

protected:
    virtual std::vector<Match> findMatches(const MessageRow& row, const std::string& text) const;

private:
    std::shared_ptr<platform::Label> textLabel_;
    std::vector<Match> matches_;
    std::string text_;
};

// In the robot conversation: a menu message shows its title and entries, the entries as choices.
class RobotTextBubbleView : public TextBubbleView {
public:
    std::string className() const override { return "RobotTextBubbleView"; }

protected:
    bool isRobot() const override { return true; }
    std::vector<Match> findMatches(const MessageRow& row, const std::string& text) const override;
};

class ImageBubbleView : public BubbleView {
public:
    ImageBubbleView();
    std::string className() const override { return "ImageBubbleView"; }
    void setRow(const MessageRow& row) override;
    void layoutSubviews() override;
    void tapped(platform::Point point) override;
    const std::shared_ptr<platform::ImageView>& imageView() const { return imageView_; }

private:
    std::shared_ptr<platform::ImageView> imageView_;
};

class VideoBubbleView : public ImageBubbleView {
public:
    VideoBubbleView();
    std::string className() const override { return "VideoBubbleView"; }
    void layoutSubviews() override;
    void tapped(platform::Point point) override;
    const std::shared_ptr<platform::Button>& videoPlayButton() const { return playButton_; }

private:
    std::shared_ptr<platform::Button> playButton_;
};

class AudioBubbleView : public BubbleView {
public:
    AudioBubbleView();
    std::string className() const override { return "AudioBubbleView"; }
    void setRow(const MessageRow& row) override;
    void layoutSubviews() override;
    void tapped(platform::Point point) override;

    void startAudioAnimation();
    void stopAudioAnimation();

    const std::shared_ptr<platform::ImageView>& animationView() const { return animationView_; }
    const std::shared_ptr<platform::Label>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<platform::View>& unplayedDot() const { return unplayedDot_; }

private:
    std::shared_ptr<platform::ImageView> animationView_;
    std::shared_ptr<platform::Label> timeLabel_;
    std::shared_ptr<platform::View> unplayedDot_;
};

class LocationBubbleView : public BubbleView {
public:
    LocationBubbleView();
    std::string className() const override { return "LocationBubbleView"; }
    void setRow(const MessageRow& row) override;
    void layoutSubviews() override;
    void tapped(platform::Point point) override;
    const std::shared_ptr<platform::ImageView>& locationImageView() const { return locationImageView_; }
    const std::shared_ptr<platform::Label>& addressLabel() const { return addressLabel_; }

private:
    std::shared_ptr<platform::ImageView> locationImageView_;
    std::shared_ptr<platform::Label> addressLabel_;
};

// The names of the voice bubble's animation frames on each side.
std::vector<std::string> audioFrameNames(bool isSender);

// A new bubble for the row's kind (robot: the robot's text bubble); null for files and commands.
std::shared_ptr<BubbleView> makeBubble(const MessageRow& row, bool robotConversation);

}  // namespace chatui
