#pragma once

#include <memory>
#include <set>
#include <string>

#include "App/Backend/Answers.h"
#include "App/Community/Instructions/ListNotePlayback.h"
#include "App/Kit/ModelCell.h"

namespace platform {
class Button;
class Label;
class Slider;
}  // namespace platform

// One letter to the head, its views by tag: 1 the unread dot, 2 the text (one line unless
// expanded), 3 the writer, 4 the time, 5 the play button (shown for a note), 6 the progress
// and 7 the seconds (shown while the note plays).
class LetterCell : public ModelCell<answers::Letter> {
public:
    static constexpr const char* kReuseIdentifier = "ZuoyetongzhixinxiangcellTableViewCell";
    LetterCell(Style style, std::string reuseIdentifier);
    void configure(const answers::Letter& letter) override;
    static double height(const answers::Letter& letter, double width) { return height(letter, width, false); }
    static double height(const answers::Letter& letter, double width, bool expanded);
    static bool isPlayable(const answers::Letter& letter);

    // What the screen sets before the cell shows.
    bool expanded = false;
    std::function<void()> onPlay;
    void showPlayback(const ListNotePlayback::Playing* playing);

private:
    std::shared_ptr<platform::View> dot_;
    std::shared_ptr<platform::Label> text_, writer_, time_, seconds_;
    std::shared_ptr<platform::Button> play_;
    std::shared_ptr<platform::Slider> progress_;
    std::string secondsText_;
};

struct LetterList : BackendListTraits {
    static constexpr const char* kClassName = "xinxinxiangViewController";
    static constexpr const char* kAction = "getXinXiang";
    static constexpr bool kHudOnFirstPage = true;
    using Cell = LetterCell;
    static answers::Letter parseRow(const platform::Json& element) { return answers::letter(element); }
    static platform::Json ownKeys() { return platform::Json::object(); }
    static void setUp(platform::ViewController& screen, platform::TableView& table);
};

// "园长信箱": the head reads the letters parents and teachers wrote. A tap marks a letter read
// on this device and opens or closes its whole text; a letter's voice note plays in its row.
class xinxinxiangViewController : public NoteListScreen<LetterList> {
public:
    using NoteListScreen::NoteListScreen;
    platform::TableViewCellPtr cellForRowAtIndexPath(platform::TableView& table,
                                                     const platform::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(platform::TableView& table, const platform::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& indexPath) override;

    void bofangluyin(std::size_t row);
    bool isExpanded(std::size_t row) const { return expanded_.count(row) != 0; }

protected:
    void firstPageShown() override;

private:
    std::set<std::size_t> expanded_;
};
