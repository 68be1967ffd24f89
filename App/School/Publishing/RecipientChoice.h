#pragma once
// Who a notice goes to, chosen from the class address books the login stored: the head
// chooses teachers by name and classes by name (the parents of every student of a chosen
// class); a teacher chooses single students, one section per class in order of first
// appearance. Pure data: the chooser panel shows it.

#include <string>
#include <vector>

#include "Platform/Core/Json.h"

class RecipientChoice {
public:
    enum class Mode { head, teacher };
    // `students` and `teachers`: the stored books (`ClassStongxunlu`, `ClassTtongxunlu`);
    // anything but a list of records reads as an empty book.
    RecipientChoice(Mode mode, const platform::Json& students, const platform::Json& teachers);

    Mode mode() const { return mode_; }
    std::size_t numberOfSections() const { return sections_.size(); }
    const std::string& sectionTitle(std::size_t section) const { return sections_.at(section).title; }
    std::size_t numberOfEntries(std::size_t section) const { return sections_.at(section).names.size(); }
    const std::string& entryName(std::size_t section, std::size_t row) const { return sections_.at(section).names.at(row); }

    bool isChosen(std::size_t section, std::size_t row) const;
    void toggle(std::size_t section, std::size_t row);
    // Every entry chosen (also for an empty section: 0 of 0).
    bool isAllChosen(std::size_t section) const;
    // All chosen: none; otherwise: all, in section order.
    void toggleAll(std::size_t section);

    bool isExpanded(std::size_t section) const { return sections_.at(section).expanded; }
    void toggleExpanded(std::size_t section) { sections_.at(section).expanded = !sections_.at(section).expanded; }

    // The text of the "发布到" field: "小一班。", "小一班(张小明,刘欣怡)。", "王老师,小一班。"; empty
    // when nothing is chosen.
    std::string summary() const;
    // The recipients' user ids; a recipient listed twice in the books is sent twice.
    std::vector<std::string> recipientIds() const;

private:
    struct Entry {
        std::string name;
        std::string key;  // what the choice records: a student's id, a teacher's or a class's name
    };
    struct Section {
        std::string title;
        std::vector<std::string> names;
        std::vector<Entry> entries;
        std::vector<std::string> chosen;  // keys, in the order chosen
        bool expanded = false;
    };
    bool contains(const Section& section, const std::string& key) const;

    Mode mode_;
    platform::Json students_;
    platform::Json teachers_;
    std::vector<Section> sections_;
};
