#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "App/Backend/Answers.h"
#include "App/Community/Instructions/ListNotePlayback.h"
#include "App/Kit/ModelCell.h"

namespace platform {
class Button;
class Label;
class Slider;
}  // namespace platform

// One parents' instruction: the time, the sender's avatar and name, the voice note, the text,
// the teacher's reply button and the replies under it, each with its note and text. A reused
// row is rebuilt whole, since the number of replies differs from row to row.
class InstructionCell : public ModelCell<answers::Instruction> {
public:
    static constexpr const char* kReuseIdentifier = "zhutuo";
    // Slots of a row's notes: the instruction's own, then 1000 + i for reply i.
    static constexpr int kOwnNote = 0;
    static constexpr int kReplyNote = 1000;

    using ModelCell::ModelCell;
    void configure(const answers::Instruction& instruction) override;
    static double height(const answers::Instruction& instruction, double width);
    // Whether a note reference makes a play button.
    static bool hasOwnNote(const answers::Instruction& instruction);
    static bool hasReplyNote(const answers::InstructionReply& reply);

    // What the screen sets before the cell shows.
    std::function<void(int slot)> onPlay;
    std::function<void()> onReply;
    bool showsReplyButton = false;
    int replyButtonTag = 0;  // the row's index + 1
    // The reply button's picture: the icon font's speech bubble.
    static constexpr const char* kReplyGlyph = "\uE603";
    // The countdown and progress beside the note that plays, or none.
    void showPlayback(const ListNotePlayback::Playing* playing);

private:
    std::map<int, std::shared_ptr<platform::Button>> noteButtons_;
    std::shared_ptr<platform::Label> secondsLabel_;
    std::shared_ptr<platform::Slider> progress_;
};

struct InstructionList : BackendListTraits {
    static constexpr const char* kClassName = "xinxhutuoViewController";
    static constexpr const char* kAction = "getZhuTuo";
    static constexpr bool kHudOnFirstPage = true;
    using Cell = InstructionCell;
    static answers::Instruction parseRow(const platform::Json& element) { return answers::instruction(element); }
    static platform::Json ownKeys() { return platform::Json::object(); }
    static void setUp(platform::ViewController& screen, platform::TableView& table);
};

// "家长嘱托": parents add instructions ("添加"), teachers answer them (each row's reply
// button), everyone plays their voice notes.
class xinxhutuoViewController : public NoteListScreen<InstructionList> {
public:
    using NoteListScreen::NoteListScreen;
    void viewDidLoad() override;
    platform::TableViewCellPtr cellForRowAtIndexPath(platform::TableView& table,
                                                     const platform::IndexPath& indexPath) override;

    void publishNewInfo();
    void huifuBtnClick(std::size_t row);
    void bofangluyin(std::size_t row, int slot);

private:
    std::string power_;
};
