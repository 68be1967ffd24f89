/*
 * Shows the letters to the head as rows that open and close on a tap, with a red dot on unread
 * ones and a play button for a voice note. The cell makes its views once in the constructor, and
 * configure refills all of them for each letter, so nothing of the previous row stays visible.
 * Which rows are open is kept by the screen as row numbers in expanded_; the height and the cell's
 * layout both read it and must agree. A tap marks the letter as read, flips its row and stops
 * playback before reloading it.
 */
#include "App/Community/Mailbox/xinxinxiangViewController.h"

#include "App/Community/Common/CommunityTime.h"
#include "App/Community/Common/DeviceFlags.h"
#include "App/Community/Voice/VoiceNoteReference.h"
#include "App/Kit/ViewSpecs.h"
#include "App/UIHelpers/CustomUI.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Screen.h"

using namespace platform;

namespace {

constexpr const char* kGreen = "#2dc80e";
// Used both for measuring and for the label, so the wrapped text fits the height computed for it.
// Being fixed, it makes height independent of the width passed in.
constexpr double kTextWidth = 230;

}  // namespace

bool LetterCell::isPlayable(const answers::Letter& letter) {
    return letter.files && letter.files->starts_with("http") && letter.files->find(".mp3-") != std::string::npos;
}

// An open row whose text measures 54 gets 54 + 55 + 5 = 114. A text under 20 stays at 75, the
// closed height, so opening a short letter doesn't change the row.
double LetterCell::height(const answers::Letter& letter, double, bool expanded) {
    if (!expanded) return 75;
    const double h = measureText(letter.content, Font::systemFont(15), kTextWidth).height;
    return h < 20 ? 75 : h + 55 + 5;
}

LetterCell::LetterCell(Style style, std::string reuseIdentifier) : ModelCell(style, std::move(reuseIdentifier)) {
    selectionStyle = SelectionStyle::none;
    setBackgroundColor(Color::white());
    const double w = Screen::main().bounds().size.width;
    auto content = contentView();
    dot_ = addLine(*content, {.frame = {10, 12, 8, 8}, .color = "#ff0000"});
    dot_->setTag(1);
    dot_->layer().cornerRadius = 4;
    writer_ = addLabel(*content, {.frame = {25, 6, 150, 20}, .fontSize = 14, .color = "#f99e67", .tag = 3});
    time_ = addLabel(*content, {.frame = {w - 120, 6, 110, 20}, .fontSize = 12, .color = "#999999",
                                .alignment = TextAlignment::right, .tag = 4});
    text_ = addLabel(*content, {.frame = {25, 32, kTextWidth, 20}, .fontSize = 15, .color = "#999999", .tag = 2});
    play_ = addButton(*content, {.frame = {w - 55, 28, 40, 40}, .backgroundImage = "bofanganniupic", .tag = 5});
    play_->addAction(ControlEvent::touchUpInside, [this](Control&) {
        if (onPlay) onPlay();
    }, this);
    progress_ = std::make_shared<Slider>();
    progress_->setTag(6);
    // The slider only displays progress: it takes no touches, and its thumb is made clear below.
    progress_->setUserInteractionEnabled(false);
    progress_->minimumTrackTintColor = CustomUI::hexStringToColor(kGreen);
    progress_->thumbTintColor = Color::clear();
    content->addSubview(progress_);
    seconds_ = addLabel(*content, {.frame = {0, 0, 40, 20}, .fontSize = 13, .color = kGreen, .tag = 7});
}

void LetterCell::configure(const answers::Letter& letter) {
    dot_->setBackgroundColor(community::letterRead.isSet(letter.id) ? Color::clear() : Color::red());
    text_->setText(letter.content);
    text_->setNumberOfLines(expanded ? 0 : 1);
    // Takes the text's share back out of the row height: 114 - 55 = 59 for a text measured at 54,
    // and 75 - 55 = 20 for a short one. The width of 0 is fine because height doesn't use it.
    const double textHeight = expanded ? std::max(20.0, height(letter, 0, true) - 55) : 20;
    text_->setFrame({25, 32, kTextWidth, textHeight});
    writer_->setText(letter.student_name ? "发布人:" + *letter.student_name : "");
    time_->setText(letter.thistime ? community::shortTime(*letter.thistime) : "");
    const bool playable = isPlayable(letter);
    // Both properties are set for every letter, as a reused cell may come from a row with the
    // opposite state.
    play_->setAlpha(playable ? 1 : 0);
    play_->setUserInteractionEnabled(playable);
    const auto parsed = playable ? voice::parseReference(*letter.files) : std::nullopt;
    secondsText_ = parsed ? parsed->seconds : "";
    // The bar ends one point above the row's bottom: 32 + 20 + 2 + 20 = 74 of 75 when closed, 32 +
    // 59 + 2 + 20 = 113 of 114 in the open example.
    const double barY = 32 + textHeight + 2;
    progress_->setFrame({25, barY, 190, 20});
    seconds_->setFrame({225, barY, 40, 20});
    // Comes after secondsText_ is set, because showPlayback reads it when nothing plays. The
    // caller then shows the real playback state.
    showPlayback(nullptr);
}

void LetterCell::showPlayback(const ListNotePlayback::Playing* playing) {
    progress_->setHidden(!playing);
    seconds_->setHidden(!playing);
    progress_->setValue(playing ? playing->fraction : 0);
    seconds_->setText(voice::secondsTitle(playing ? playing->seconds : secondsText_));
}

void LetterList::setUp(ViewController& screen, TableView& table) {
    screen.setTitle("园长信箱");
    screen.view()->setBackgroundColor(CustomUI::hexStringToColor("#f4f4f4"));
    table.setBackgroundColor(Color::clear());
    if (auto navigation = screen.navigationController())
        navigation->navigationBar()->setItemTintColor(CustomUI::hexStringToColor(kGreen));
}

void xinxinxiangViewController::firstPageShown() {
    // The set holds row numbers, not letter ids. After a new first page the same number can mean
    // another letter, which would otherwise appear open.
    expanded_.clear();
    notes().stop();
}

TableViewCellPtr xinxinxiangViewController::cellForRowAtIndexPath(TableView& table, const IndexPath& indexPath) {
    auto cell = std::static_pointer_cast<LetterCell>(table.dequeueReusableCell(LetterCell::kReuseIdentifier, indexPath));
    const auto* letter = modelAt(indexPath);
    if (!letter) return cell;
    auto weak = weakAs<xinxinxiangViewController>();
    const std::size_t row = indexPath.row;
    // Must be set before configure, which uses it for the line count and the text's height.
    cell->expanded = isExpanded(row);
    cell->onPlay = [weak, row] {
        if (auto self = weak.lock()) self->bofangluyin(row);
    };
    cell->configure(*letter);
    cell->showPlayback(playingIn(row));
    return cell;
}

double xinxinxiangViewController::heightForRowAtIndexPath(TableView& table, const IndexPath& indexPath) {
    const auto* letter = modelAt(indexPath);
    return letter ? LetterCell::height(*letter, table.bounds().size.width, isExpanded(indexPath.row)) : 0;
}

void xinxinxiangViewController::didSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath) {
    const auto* letter = modelAt(indexPath);
    if (!letter) return;
    // Stored by letter id, so the dot stays off wherever the letter later stands in the list; the
    // reload below redraws it.
    community::letterRead.set(letter->id, true);
    // erase returns 0 when the row wasn't open, and only then is it inserted, so each tap flips
    // the state.
    if (!expanded_.erase(indexPath.row)) expanded_.insert(indexPath.row);
    // Takes no row, so a tap on one letter also ends a note started from another.
    notes().stop();
    table.reloadRows({indexPath}, TableView::RowAnimation::fade);
}

void xinxinxiangViewController::bofangluyin(std::size_t row) {
    if (row >= rows().size()) return;
    // A letter has at most one note, hence the fixed slot 0.
    notes().play(row, 0, rows()[row].files.value_or(""));
}
