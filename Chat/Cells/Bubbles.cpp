/*
 * Draws the body of a chat message and turns taps on it into router events. A factory picks the
 * view for the kind of body; setRow then fills it, bubbles::bubbleSize gives its size, and
 * layoutSubviews places the parts inside the content frame. The base class owns the background,
 * the tap recognizer and the current row, and subclasses add their own views and replace the tap
 * handling. Bubbles can be given a new row later, so setRow has to reset whatever the previous
 * message left behind. Events carry the message's id and go out through one shared send method.
 */
#include "Chat/Cells/Bubbles.h"

#include <algorithm>
#include <array>

#include "Chat/Cells/BubbleSizes.h"
#include "Chat/Cells/Links.h"
#include "Chat/Cells/RouterEvents.h"
#include "Chat/Text/RobotMenu.h"
#include "Platform/Core/Text.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/UI/Gesture.h"

namespace chatui {

using platform::Color;
using platform::Image;
using platform::Point;
using platform::Rect;
using platform::Size;

// Base --------------------------------------------------------------------------------------------

BubbleView::BubbleView() : View(Rect{0, 0, 0, 0}) {
    // The background picture gives the bubble its shape, so the view itself must stay clear around
    // it.
    setBackgroundColor(Color::clear());
    backImageView_ = std::make_shared<platform::ImageView>();
    // The bubble starts with an empty frame; the flexible sides let the background follow when it
    // gets its real size.
    backImageView_->setAutoresizingMask(platform::AutoresizingMask::flexibleWidth | platform::AutoresizingMask::flexibleHeight);
    backImageView_->setUserInteractionEnabled(true);
    backImageView_->setMultipleTouchEnabled(true);
    addSubview(backImageView_);
    // One recognizer serves all kinds of bubble: it passes the point in the bubble's own
    // coordinates to tapped(), which the subclasses override.
    auto tap = std::make_shared<platform::TapGestureRecognizer>();
    // The recognizer lives in this view, so it never outlives it.
    tap->addTarget([this](platform::GestureRecognizer& g) { tapped(g.locationInView(this)); });
    addGestureRecognizer(tap);
}

// Subclasses call this first, because the stored row decides the side, the size and the id that
// events carry.
void BubbleView::setRow(const MessageRow& row) {
    row_ = row;
    backImageView_->setImage(row.isSender ? Image::named("chat_sender_bg").stretchable(5, 35)
                                          : Image::named("chat_receiver_bg").stretchable(35, 35));
    setNeedsLayout();
}

// The offered size is ignored: the row alone decides, by the same function that can be asked
// without a view.
Size BubbleView::sizeThatFits(Size) const { return bubbles::bubbleSize(row_, isRobot()); }

// Depends on the present bounds, so it is meaningful once the bubble has its size, as in
// layoutSubviews.
Rect BubbleView::contentFrame() const { return bubbles::contentFrame(bounds().size, row_.isSender); }

void BubbleView::tapped(Point) { send(router::kRouterEventChatCellBubbleTapEventName); }

// `extra` is a copy, so adding the id leaves the caller's map alone. The id is written last and
// replaces an entry with the same key.
void BubbleView::send(const char* eventName, std::map<std::string, std::string> extra) {
    extra[router::kMessageKey] = row_.messageId;
    routerEvent(eventName, extra);
}

// Text --------------------------------------------------------------------------------------------

TextBubbleView::TextBubbleView() {
    // Font, wrapping and spacing repeat bubbles::textStyle(), and the number of lines is
    // unlimited. The label must break lines exactly where the measuring did, or text would be cut
    // off.
    textLabel_ = std::make_shared<platform::Label>();
    textLabel_->setNumberOfLines(0);
    textLabel_->setLineBreakMode(platform::LineBreakMode::charWrap);
    textLabel_->setFont(bubbles::textFont());
    textLabel_->setLineSpacing(0);
    textLabel_->setBackgroundColor(Color::clear());
    // The label takes no touches itself; the recognizer of the bubble handles them and works out
    // the character that was hit.
    textLabel_->setUserInteractionEnabled(false);
    textLabel_->setMultipleTouchEnabled(false);
    addSubview(textLabel_);
}

// Each link becomes a range of the text plus the address to open. RobotTextBubbleView replaces
// this step to find menu entries instead.
std::vector<TextBubbleView::Match> TextBubbleView::findMatches(const MessageRow&, const std::string& text) const {
    std::vector<Match> found;
    for (auto& link : links::findLinks(text)) found.push_back({Match::Kind::link, link.location, link.length, link.url});
    return found;
}

// The order matters: the text depends on the row, the matches on the text, and the highlighting
// reads both stored results.
void TextBubbleView::setRow(const MessageRow& row) {
    BubbleView::setRow(row);
    text_ = bubbles::bubbleText(row, isRobot());
    matches_ = findMatches(row, text_);
    highlightLinks(std::nullopt);
}

// Without an index all matches are blue; with one, the match under it turns gray. The runs are
// built anew and set along with the text, so no earlier colour remains.
void TextBubbleView::highlightLinks(std::optional<std::size_t> index) {
    platform::AttributedRuns runs;
    for (const Match& m : matches_) {
        bool pressed = index && links::indexTapsRange(*index, m.location, m.length);
        platform::TextRun run;
        run.location = m.location;
        run.length = m.length;
        run.color = pressed ? Color::gray() : Color::blue();
        run.underline = platform::UnderlineStyle::single;
        runs.push_back(run);
    }
    textLabel_->setAttributedText(text_, std::move(runs));
}

void TextBubbleView::layoutSubviews() {
    BubbleView::layoutSubviews();
    textLabel_->setFrame(contentFrame());
}

// Gives nothing for a point outside the label, so a tap on the tail or the margin hits no
// character.
std::optional<std::size_t> TextBubbleView::characterIndexAtPoint(Point point) const {
    Rect label = textLabel_->frame();
    if (!bounds().contains(point) || !label.contains(point)) return std::nullopt;
    // The layout and the vertical centring the label draws with.
    auto layout = platform::TextLayout::shared(textLabel_->textRequest(), label.size);
    // The label centres its text vertically, but the layout counts from its own top. With a label
    // 40 high and 20 of text, the text starts 10 down, and those 10 are taken off the point. Text
    // taller than the label gives no shift.
    double dy = std::max(0.0, (label.height() - layout->usedRect().height()) / 2);
    return layout->characterIndexAtPoint({point.x - label.x(), point.y - label.y() - dy});
}

// A tap on plain text sends nothing. Otherwise the first match that covers the character sends one
// event, a URL event for a link or a menu event for a choice, and the search ends.
void TextBubbleView::tapped(Point point) {
    auto index = characterIndexAtPoint(point);
    highlightLinks(std::nullopt);
    if (!index) return;
    for (const Match& m : matches_) {
        if (!links::indexTapsRange(*index, m.location, m.length)) continue;
        if (m.kind == Match::Kind::link) send(router::kRouterEventTextURLTapEventName, {{router::kURLKey, m.value}});
        else send(router::kRouterEventMenuTapEventName, {{router::kTextKey, m.value}});
        return;
    }
}

namespace {
// The entries of a robot menu ("msgtype" → "choice" → "list") as the menu shows them.
std::vector<std::string> menuEntries(const platform::Json& ext) {
    // Each level is checked for its presence and type before it is entered, so a message of
    // another shape gives an empty list instead of an error.
    std::vector<std::string> entries;
    if (!ext.is_object() || !ext.contains("msgtype")) return entries;
    const auto& type = ext["msgtype"];
    if (!type.is_object() || !type.contains("choice") || !type["choice"].is_object()) return entries;
    const auto& choice = type["choice"];
    if (!choice.contains("list") || !choice["list"].is_array()) return entries;
    // An entry that is not a string is kept as its JSON text, so the number 2 becomes "2".
    for (const auto& entry : choice["list"]) entries.push_back(entry.is_string() ? entry.get<std::string>() : entry.dump());
    return entries;
}
}  // namespace

std::vector<TextBubbleView::Match> RobotTextBubbleView::findMatches(const MessageRow& row, const std::string& text) const {
    // Messages that are no menus still get their links, even in the robot conversation.
    if (!isRobotMenuMessage(row.ext)) return TextBubbleView::findMatches(row, text);
    std::vector<Match> found;
    // Positions are counted in UTF-16 units, so both the text and the entries are converted before
    // the search. An emoji such as 😊 takes four bytes in UTF-8 but two units here, and byte
    // positions would shift the ranges after it.
    std::u16string content = platform::toUtf16(text);
    for (const std::string& entry : menuEntries(row.ext)) {
        std::u16string e = platform::toUtf16(entry);
        // An empty entry would be found at position 0 with no length, so it is left out.
        if (e.empty()) continue;
        // In "Pick\none\ntwo" the entry "one" is found at 5 and "two" at 9, each 3 long. An entry
        // that the text doesn't contain gets no range and can't be tapped.
        auto at = content.find(e);
        if (at == std::u16string::npos) continue;
        found.push_back({Match::Kind::choice, at, e.size(), entry});
    }
    return found;
}

// Image and video -----------------------------------------------------------------------------------

ImageBubbleView::ImageBubbleView() {
    imageView_ = std::make_shared<platform::ImageView>();
    addSubview(imageView_);
}

void ImageBubbleView::setRow(const MessageRow& row) {
    BubbleView::setRow(row);
    Image picture = row.isSender ? row.image : row.thumbnailImage;
    if (!picture) picture = row.image;
    if (picture) imageView_->setImage(picture);
    else imageView_->setImageURL(row.imageRemoteURL, Image::named("imageDownloadFail.png"));
}

void ImageBubbleView::layoutSubviews() {
    BubbleView::layoutSubviews();
    imageView_->setFrame(contentFrame());
}

void ImageBubbleView::tapped(Point) { send(router::kRouterEventImageBubbleTapEventName); }

VideoBubbleView::VideoBubbleView() {
    playButton_ = std::make_shared<platform::Button>(Rect{0, 0, 50, 50});
    playButton_->setBackgroundImage(Image::named("chat_video_play.png"));
    // The button reports a tap of its own kind, so the receiver can tell playing a video from
    // tapping its picture.
    playButton_->addAction(platform::ControlEvent::touchUpInside,
                           [this](platform::Control&) { send(router::kRouterEventChatCellVideoTapEventName); });
    addSubview(playButton_);
}

void VideoBubbleView::layoutSubviews() {
    ImageBubbleView::layoutSubviews();
    Size size = bounds().size;
    // Centres the button on the whole bubble, tail included: in a bubble of 141 by 136 it starts
    // at 45.5 and 43.
    playButton_->setFrame({size.width / 2 - 25, size.height / 2 - 25, 50, 50});
}

// The bubble's recognizer covers the button's area as well, so without this test one tap could
// send two events. Elsewhere the tap counts as one on an image.
void VideoBubbleView::tapped(Point point) {
    // The play button answers its own taps.
    if (playButton_->frame().contains(point)) return;
    ImageBubbleView::tapped(point);
}

// Voice -------------------------------------------------------------------------------------------

std::vector<std::string> audioFrameNames(bool isSender) {
    // The received side's names have no underscore before the number.
    static const std::array<const char*, 4> kSenderFrameImages = {"chat_sender_audio_playing_000", "chat_sender_audio_playing_001",
                                                     "chat_sender_audio_playing_002", "chat_sender_audio_playing_003"};
    // The two lists hold the frames in playing order and differ in how the names are written, so
    // one can't be derived from the other by swapping the side.
    static const std::array<const char*, 4> kReceiverFrameImages = {"chat_receiver_audio_playing000", "chat_receiver_audio_playing001",
                                                       "chat_receiver_audio_playing002", "chat_receiver_audio_playing003"};
    const auto& names = isSender ? kSenderFrameImages : kReceiverFrameImages;
    return {std::begin(names), std::end(names)};
}

namespace {
// The picture for a message at rest; setRow puts it in whether or not the message is playing.
const char* audioStillName(bool isSender) {
    return isSender ? "chat_sender_audio_playing_full" : "chat_receiver_audio_playing_full";
}
}  // namespace

AudioBubbleView::AudioBubbleView() {
    // The sizes given here and for the label and dot below are kept: layoutSubviews reads them
    // back and changes just the positions.
    animationView_ = std::make_shared<platform::ImageView>(Rect{0, 0, 25, 25});
    animationView_->animationDuration = 1.0;
    addSubview(animationView_);

    timeLabel_ = std::make_shared<platform::Label>(Rect{0, 0, 30, 15});
    timeLabel_->setFont(platform::Font::boldSystemFont(14));
    timeLabel_->setTextAlignment(platform::TextAlignment::center);
    timeLabel_->setTextColor(Color::gray());
    timeLabel_->setBackgroundColor(Color::clear());
    addSubview(timeLabel_);

    unplayedDot_ = std::make_shared<platform::View>(Rect{0, 0, 10, 10});
    unplayedDot_->setBackgroundColor(Color::red());
    // Half of the side of 10, which makes the square a circle.
    unplayedDot_->layer().cornerRadius = 5;
    unplayedDot_->setClipsToBounds(true);
    addSubview(unplayedDot_);
}

void AudioBubbleView::setRow(const MessageRow& row) {
    BubbleView::setRow(row);
    // A reused bubble never keeps the time of the message it showed before.
    timeLabel_->setText(row.time != 0 ? std::to_string(row.time) + "'" : "");
    // The dot marks a received message that has not been played yet.
    unplayedDot_->setHidden(row.isSender || row.isPlayed);
    animationView_->setImage(Image::named(audioStillName(row.isSender)));
    // The frames are replaced with each row, because a reused bubble may change from the sent to
    // the received side.
    std::vector<Image> frames;
    for (const auto& name : audioFrameNames(row.isSender)) frames.push_back(Image::named(name));
    animationView_->animationImages = std::move(frames);
    // The state comes from the row, so a playing message animates again when it scrolls back into
    // view, and a reused bubble stops the animation of the message before.
    if (row.isPlaying) startAudioAnimation();
    else stopAudioAnimation();
}

void AudioBubbleView::startAudioAnimation() { animationView_->startAnimating(); }
void AudioBubbleView::stopAudioAnimation() { animationView_->stopAnimating(); }

void AudioBubbleView::layoutSubviews() {
    BubbleView::layoutSubviews();
    Size size = bounds().size;
    Size a = animationView_->frame().size;
    Size t = timeLabel_->frame().size;
    if (row().isSender) {
        // Works from the right edge inwards. In a bubble 81 wide the icon starts at 81 - 5 - 25 -
        // 8 = 43, and the time, 30 wide with a gap of 5, starts at 8.
        double ax = size.width - bubbles::kTailWidth - a.width - bubbles::kContentInset;
        animationView_->setFrame({ax, size.height / 2 - a.height / 2, a.width, a.height});
        timeLabel_->setFrame({ax - 5 - 30, animationView_->center().y - t.height / 2, t.width, t.height});
        // The dot is hidden on sent messages, so it needs no place.
        return;
    }
    animationView_->setImage(Image::named(audioStillName(false)));
    // Here the icon follows the tail on the left: it starts at 13 and ends at 38, the time runs
    // from 48 to 78, and the dot sits at 73, 5 points above the bubble's edge. The bubble must
    // therefore not clip its subviews.
    animationView_->setFrame({bubbles::kContentInset + bubbles::kTailWidth, size.height / 2 - a.height / 2, a.width, a.height});
    double tx = animationView_->frame().maxX() + 10;
    timeLabel_->setFrame({tx, animationView_->center().y - t.height / 2, t.width, t.height});
    Size d = unplayedDot_->frame().size;
    // Straddles the bubble's top edge above the end of the time.
    unplayedDot_->setFrame({tx + t.width - d.width / 2, -d.height / 2, d.width, d.height});
}

void AudioBubbleView::tapped(Point) { send(router::kRouterEventAudioBubbleTapEventName); }

// Location ----------------------------------------------------------------------------------------

LocationBubbleView::LocationBubbleView() {
    locationImageView_ = std::make_shared<platform::ImageView>(Rect{0, 0, 95, 95});
    addSubview(locationImageView_);
    addressLabel_ = std::make_shared<platform::Label>();
    addressLabel_->setFont(bubbles::addressFont());
    addressLabel_->setTextColor(Color::white());
    addressLabel_->setNumberOfLines(0);
    addressLabel_->setBackgroundColor(Color::clear());
    // The label is a child of the picture, so its frame is counted from the picture's corner and
    // not from the bubble's.
    locationImageView_->addSubview(addressLabel_);
}

void LocationBubbleView::setRow(const MessageRow& row) {
    BubbleView::setRow(row);
    locationImageView_->setImage(Image::named("chat_location_preview").stretchable(10, 10));
    addressLabel_->setText(row.address);
}

void LocationBubbleView::layoutSubviews() {
    BubbleView::layoutSubviews();
    // The picture has to be placed first, as the label's frame is taken from its size. At the
    // minimum bubble of 116 by 111 the picture is 95 by 95, and the address gets 85 by 25 at 5 and
    // 65, leaving 5 points below.
    locationImageView_->setFrame(contentFrame());
    Size image = locationImageView_->frame().size;
    addressLabel_->setFrame({5, image.height - 30, image.width - 10, 25});
}

void LocationBubbleView::tapped(Point) { send(router::kRouterEventLocationBubbleTapEventName); }

// Factory -----------------------------------------------------------------------------------------

std::shared_ptr<BubbleView> makeBubble(const MessageRow& row, bool robotConversation) {
    // The choice must agree with bubbles::bubbleSize, which sizes the view made here. The robot
    // flag matters for text alone; the new bubble is still empty until setRow is called.
    switch (row.kind) {
        case BodyKind::text:
            if (robotConversation) return std::make_shared<RobotTextBubbleView>();
            return std::make_shared<TextBubbleView>();
        case BodyKind::image: return std::make_shared<ImageBubbleView>();
        case BodyKind::video: return std::make_shared<VideoBubbleView>();
        case BodyKind::voice: return std::make_shared<AudioBubbleView>();
        case BodyKind::location: return std::make_shared<LocationBubbleView>();
        case BodyKind::file:
        case BodyKind::command: break;
    }
    // A file or a command has no bubble, so callers have to expect null, although
    // bubbles::bubbleHeight still gives such a row 40 points.
    return nullptr;
}

}  // namespace chatui
