/*
 * Draws the list of parents' instructions and routes its touches: adding an instruction, answering
 * one and playing the voice notes of a row. For each row cellForRowAtIndexPath sets the flags and
 * callbacks, lets configure build the views and then lets showPlayback add the countdown. That
 * order matters, because configure reads the flags and showPlayback looks up the buttons configure
 * made. A touch comes back as a row and a slot number, which bofangluyin turns into a note
 * reference again. height and configure add up the same vertical steps separately, so a change to
 * one needs the same change in the other.
 */
#include "App/Community/Instructions/xinxhutuoViewController.h"

#include "App/Community/Common/CommunityTime.h"
#include "App/Community/Instructions/MessageComposer.h"
#include "App/Community/Voice/VoiceNoteReference.h"
#include "App/Kit/AppKeys.h"
#include "App/Kit/ViewSpecs.h"
#include "App/UIHelpers/CustomUI.h"
#include "App/UIHelpers/ScreenParts.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Screen.h"

using namespace platform;

namespace {

constexpr const char* kGreen = "#2dc80e";

// A reference counts as absent when it is missing, empty or contains "null" anywhere, so "(null)"
// is turned down too. After a true result callers may dereference the optional.
bool hasText(const std::optional<std::string>& files) {
    return files && !files->empty() && files->find("null") == std::string::npos;
}

double textHeight(const std::string& text, double fontSize, double width) {
    return measureText(text, Font::systemFont(fontSize), width).height;
}

std::string secondsOf(const std::string& files) {
    const auto parsed = voice::parseReference(files);
    return parsed ? parsed->seconds : "";
}

}  // namespace

// Asks for the ".mp3-" mark on top of usable text. A reference ending in "a.mp3" passes hasText
// but fails here: the row keeps the note's 40 points and gets no button.
bool InstructionCell::hasOwnNote(const answers::Instruction& instruction) {
    return hasText(instruction.files) && instruction.files->find(".mp3-") != std::string::npos;
}

bool InstructionCell::hasReplyNote(const answers::InstructionReply& reply) {
    // A reply that reserves the room but ends in "mp3" carries no seconds to play.
    return reply.files && reply.files->starts_with("http") && !reply.files->ends_with("mp3");
}

// Must equal the y that configure ends with. Take an own note, a text measured at 40 and one reply
// with a text measured at 20 and no note: 120 + 60 + 50 + 40 + 10 = 280. configure gets there by
// 110 + 60 + 10 + 10 + 40 + 40 + 10 = 280.
double InstructionCell::height(const answers::Instruction& item, double width) {
    double h = hasText(item.files) ? 120 : 80;
    if (!item.content.empty()) h += textHeight(item.content, 17, width - 80) + 20;
    if (!item.replies.empty()) {
        for (const auto& reply : item.replies) {
            h += 50;
            // Counts the space for every "http" reference, even one that hasReplyNote turns down;
            // configure moves y by the same test.
            if (reply.files && reply.files->starts_with("http")) h += 40;
            if (!reply.content.empty()) h += textHeight(reply.content, 15, width - 100) + 20;
        }
        h += 10;
    }
    return h;
}

void InstructionCell::configure(const answers::Instruction& item) {
    auto content = contentView();
    // A copy: each removal changes the content view's own list.
    const auto children = content->subviews();
    for (const auto& child : children) child->removeFromSuperview();
    // The map and the two pointers still refer to the previous row's views. Left as they are,
    // showPlayback could place its bar beside a button that is no longer in the cell.
    noteButtons_.clear();
    secondsLabel_.reset();
    progress_.reset();
    selectionStyle = SelectionStyle::none;
    const double w = Screen::main().bounds().size.width;
    auto avatar = [&](double x, double y, const std::optional<std::string>& url) {
        auto image = addImage(*content, {.frame = {x, y, 50, 50}, .image = "huisemorentu", .cornerRadius = 25, .clips = true});
        if (url && url->starts_with("http://")) image->setImageURL(*url, Image::named("huisemorentu"));
    };
    auto noteButton = [&](Rect frame, int slot, const std::string& files) {
        auto button = addButton(*content, {.frame = frame, .title = voice::secondsTitle(secondsOf(files)), .titleColor = kGreen,
                                           .fontSize = 13, .backgroundImage = "bofanganniupic", .cornerRadius = 20, .tag = slot});
        button->setTitle("");
        button->addAction(ControlEvent::touchUpInside, [this, slot](Control&) {
            if (onPlay) onPlay(slot);
        }, this);
        noteButtons_[slot] = button;
    };

    addLabel(*content, {.frame = {0, 5, w, 20}, .text = item.thistime ? community::shortTime(*item.thistime) : "", .fontSize = 12,
                        .color = "#666666", .alignment = TextAlignment::center});
    avatar(10, 30, item.logo);
    addLabel(*content, {.frame = {70, 35, 150, 25}, .text = item.student_name.value_or(""), .fontSize = 15, .color = "#f99e67"});
    double y = 70;
    if (hasOwnNote(item)) {
        noteButton({60, 70, 40, 40}, kOwnNote, *item.files);
        y = 110;
    } else if (hasText(item.files)) {
        // There is a reference but no button for it; y still skips the 40 points that height has
        // counted.
        y = 110;
    }
    if (!item.content.empty()) {
        const double height = textHeight(item.content, 17, w - 80) + 20;
        addLabel(*content, {.frame = {60, y, w - 80, height}, .text = item.content, .fontSize = 17, .color = "#666666",
                            .lines = 0, .tag = 999});
        y += height;
    }
    if (showsReplyButton) {
        auto reply = addButton(*content, {.frame = {270, 40, 30, 30}, .title = kReplyGlyph, .titleColor = "#000000",
                                          .fontName = "iconfont", .fontSize = 30, .tag = replyButtonTag});
        reply->setAccessibilityLabel("回复");  // what the picture means
        reply->addAction(ControlEvent::touchUpInside, [this](Control&) {
            if (onReply) onReply();
        }, this);
    }
    y += 10;
    if (!item.replies.empty()) {
        y += 10;
        for (std::size_t i = 0; i < item.replies.size(); ++i) {
            const auto& reply = item.replies[i];
            avatar(w - 60, y, reply.rlogo);
            y += 40;
            if (reply.files && reply.files->starts_with("http")) {
                // The slot carries the reply's index, so the third reply's button reports 1002.
                if (hasReplyNote(reply)) noteButton({w - 100, y, 40, 40}, kReplyNote + static_cast<int>(i), *reply.files);
                y += 40;
            }
            if (!reply.content.empty()) {
                // Measured at 15 points although the label draws at 14. height measures at 15 as
                // well, and the two must stay alike or the rows below shift against the row's
                // height.
                const double height = textHeight(reply.content, 15, w - 100) + 20;
                addLabel(*content, {.frame = {40, y, w - 100, height}, .text = reply.content, .fontSize = 14, .color = "#ff0000",
                                    .alignment = TextAlignment::right, .lines = 0});
                y += height;
            }
            y += 10;
        }
    }
    // Here y equals the row's height, so the line fills the last point of the row.
    addLine(*content, {.frame = {0, y - 1, w, 1}, .color = "#e6e6e6"});
}

// First removes what the previous call drew, so repeated calls during playback don't pile up bars
// and labels. Null, or a slot that has no button in this row, leaves the cell without a countdown.
void InstructionCell::showPlayback(const ListNotePlayback::Playing* playing) {
    for (auto& [slot, button] : noteButtons_) button->setTitle("");
    if (secondsLabel_) secondsLabel_->removeFromSuperview();
    if (progress_) progress_->removeFromSuperview();
    secondsLabel_.reset();
    progress_.reset();
    if (!playing) return;
    const auto found = noteButtons_.find(playing->slot);
    if (found == noteButtons_.end()) return;
    const Rect button = found->second->frame();
    const bool own = playing->slot == kOwnNote;
    // The own note's button is on the left, so its bar runs to the right: button at 60 and 40
    // wide, bar from 120 to 290, seconds at 295. A reply's button is on the right, so its bar ends
    // 20 points before it: on a 375-point screen the button is at 275, the bar runs from 85 to 255
    // and the seconds stand at 10.
    const double sliderX = own ? button.origin.x + button.size.width + 20 : button.origin.x - 20 - 170;
    const double labelX = own ? button.origin.x + button.size.width + 195 : 10;
    progress_ = std::make_shared<Slider>();
    progress_->setFrame({sliderX, button.origin.y + 10, 170, 20});
    progress_->setUserInteractionEnabled(false);
    progress_->minimumTrackTintColor = CustomUI::hexStringToColor(kGreen);
    progress_->thumbTintColor = Color::clear();
    progress_->setValue(playing->fraction);
    contentView()->addSubview(progress_);
    secondsLabel_ = addLabel(*contentView(), {.frame = {labelX, button.origin.y + 10, 30, 20},
                                              .text = voice::secondsTitle(playing->seconds), .fontSize = 13, .color = kGreen});
}

void InstructionList::setUp(ViewController& screen, TableView& table) {
    screen.setTitle("家长嘱托");
    screen.view()->setBackgroundColor(Color::white());
    table.setBackgroundColor(Color::clear());
    if (auto navigation = screen.navigationController())
        navigation->navigationBar()->setItemTintColor(CustomUI::hexStringToColor(kGreen));
}

void xinxhutuoViewController::viewDidLoad() {
    // "0" brings the add item below, "1" brings the reply buttons in cellForRowAtIndexPath; any
    // other value, or none stored, brings neither. It is read before the base class sets up the
    // list, so rows can rely on it.
    power_ = UserDefaults::standard()->stringForKey(userDefault::power).value_or("");
    auto weak = weakAs<xinxhutuoViewController>();
    if (power_ == "0") {
        auto add = BarButtonItem::withTitle("添加", [weak](BarButtonItem&) {
            if (auto self = weak.lock()) self->publishNewInfo();
        });
        add->tintColor = CustomUI::hexStringToColor("#f99e67");
        navigationItem().setRightBarButtonItem(add);
    }
    NoteListScreen::viewDidLoad();
}

TableViewCellPtr xinxhutuoViewController::cellForRowAtIndexPath(TableView& table, const IndexPath& indexPath) {
    auto cell = std::static_pointer_cast<InstructionCell>(table.dequeueReusableCell(InstructionCell::kReuseIdentifier, indexPath));
    const auto* item = modelAt(indexPath);
    if (!item) return cell;
    auto weak = weakAs<xinxhutuoViewController>();
    const std::size_t row = indexPath.row;
    cell->showsReplyButton = power_ == "1";
    cell->replyButtonTag = static_cast<int>(row) + 1;
    // Set again for every row, since a reused cell still carries the callbacks of the row it
    // showed before. They hold the screen weakly, so a cell doesn't keep it alive.
    cell->onPlay = [weak, row](int slot) {
        if (auto self = weak.lock()) self->bofangluyin(row, slot);
    };
    cell->onReply = [weak, row] {
        if (auto self = weak.lock()) self->huifuBtnClick(row);
    };
    cell->configure(*item);
    // configure has just removed any countdown, so a row that is rebuilt while its note plays gets
    // it back here.
    cell->showPlayback(playingIn(row));
    return cell;
}

void xinxhutuoViewController::publishNewInfo() {
    auto composer = std::make_shared<addZhutuoViewController>(services());
    composer->setTyp(3);
    pushWithBareBackButton(*this, composer);
}

void xinxhutuoViewController::huifuBtnClick(std::size_t row) {
    // The row number was stored when the cell was filled; the list may have become shorter before
    // the touch.
    if (row >= rows().size()) return;
    const auto& item = rows()[row];
    auto reply = std::make_shared<HuifuzhutuoViewController>(services());
    reply->setTyp(1);
    reply->setHuifuid(item.id);
    reply->setHuifujiazhang("回复" + item.student_name.value_or("") + "家长");
    pushWithBareBackButton(*this, reply);
}

void xinxhutuoViewController::bofangluyin(std::size_t row, int slot) {
    if (row >= rows().size()) return;
    const auto& item = rows()[row];
    // For the own note's slot 0 this wraps to a huge number, which does no harm because that slot
    // is picked first below. Slot 1002 gives reply 2; an index past the replies gives no
    // reference, and play receives an empty string.
    const std::size_t reply = static_cast<std::size_t>(slot - InstructionCell::kReplyNote);
    const auto files = slot == InstructionCell::kOwnNote ? item.files
                       : reply < item.replies.size() ? item.replies[reply].files
                                                     : std::nullopt;
    notes().play(row, slot, files.value_or(""));
}
