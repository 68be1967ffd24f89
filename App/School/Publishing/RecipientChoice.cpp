/*
 * Turns two address books into titled sections of entries and records the choice as a list of keys
 * per section. The constructor decides what a key is: a name for the head, a student's user id for
 * a teacher. The toggles and the "all chosen" test work on keys alone and need not know the mode,
 * while summary() and recipientIds() branch on it to turn keys back into text and ids.
 */
#include "App/School/Publishing/RecipientChoice.h"

#include <algorithm>

#include "App/Backend/Answers.h"

using platform::Json;

namespace {

// Drops whatever is not an object, so the code after it reads fields from records only:
// [1,"x",null] becomes an empty list.
Json recordsOf(const Json& book) {
    Json records = Json::array();
    if (!book.is_array()) return records;
    for (const auto& record : book)
        if (record.is_object()) records.push_back(record);
    return records;
}

std::string field(const Json& record, const char* key) { return answers::fieldText(record, key); }

}  // namespace

RecipientChoice::RecipientChoice(Mode mode, const Json& students, const Json& teachers)
    : mode_(mode), students_(recordsOf(students)), teachers_(recordsOf(teachers)) {
    if (mode_ == Mode::head) {
        Section staff{.title = "幼儿园老师"}, parents{.title = "幼儿园家长"};
        for (const auto& teacher : teachers_) {
            const auto name = field(teacher, "student_name");
            // The name is also the key, so two teachers of one name share a choice: picking either
            // row marks both.
            staff.entries.push_back({name, name});
            const auto klass = field(teacher, "class_name");
            // Several teachers may share a class, and each class is listed once. The classes come
            // from the teachers' records, so a class without a teacher is not offered.
            if (!contains(parents, klass)) parents.entries.push_back({klass, klass});
        }
        sections_ = {std::move(staff), std::move(parents)};
    } else {
        for (const auto& student : students_) {
            const auto klass = field(student, "class_name");
            auto section = std::find_if(sections_.begin(), sections_.end(),
                                        [&](const Section& s) { return s.title == klass; });
            // Insertion may move the vector's storage, so the iterator is taken from insert() and
            // not reused from the search.
            if (section == sections_.end()) section = sections_.insert(sections_.end(), Section{.title = klass});
            section->entries.push_back({field(student, "student_name"), field(student, "user_id")});
        }
    }
    // `names` runs parallel to `entries`: the row count and row text come from one, the key from
    // the other, so both must keep the same order and length.
    for (auto& section : sections_)
        for (const auto& entry : section.entries) section.names.push_back(entry.name);
}

bool RecipientChoice::contains(const Section& section, const std::string& key) const {
    return std::any_of(section.entries.begin(), section.entries.end(), [&](const Entry& e) { return e.key == key; });
}

// An index out of range throws std::out_of_range, here and in toggle().
bool RecipientChoice::isChosen(std::size_t section, std::size_t row) const {
    const auto& s = sections_.at(section);
    return std::find(s.chosen.begin(), s.chosen.end(), s.entries.at(row).key) != s.chosen.end();
}

void RecipientChoice::toggle(std::size_t section, std::size_t row) {
    auto& s = sections_.at(section);
    // The reference points into `entries`, not `chosen`, so it stays valid while `chosen` changes.
    const auto& key = s.entries.at(row).key;
    auto at = std::find(s.chosen.begin(), s.chosen.end(), key);
    if (at != s.chosen.end()) s.chosen.erase(at);
    else s.chosen.push_back(key);
}

bool RecipientChoice::isAllChosen(std::size_t section) const {
    const auto& s = sections_.at(section);
    return std::all_of(s.entries.begin(), s.entries.end(), [&](const Entry& e) {
        return std::find(s.chosen.begin(), s.chosen.end(), e.key) != s.chosen.end();
    });
}

void RecipientChoice::toggleAll(std::size_t section) {
    auto& s = sections_.at(section);
    const bool all = isAllChosen(section);
    s.chosen.clear();
    if (all) return;
    // A repeated key is stored once. With two rows named 王老师, a second copy would survive
    // toggle(), which erases one, and the name would stay chosen.
    for (const auto& entry : s.entries)
        if (std::find(s.chosen.begin(), s.chosen.end(), entry.key) == s.chosen.end()) s.chosen.push_back(entry.key);
}

std::string RecipientChoice::summary() const {
    std::string text;
    if (mode_ == Mode::head) {
        // Keys are names in this mode, so they are printed directly, teachers before classes and
        // each in the order chosen.
        for (const auto& section : sections_)
            for (const auto& key : section.chosen) text += key + ",";
    } else {
        for (std::size_t i = 0; i < sections_.size(); ++i) {
            const auto& s = sections_[i];
            if (s.chosen.empty()) continue;
            text += s.title;
            if (isAllChosen(i)) {
                text += ",";
                continue;
            }
            text += "(";
            // Walks the entries rather than the chosen keys, which gives the names in book order
            // whatever the order of tapping.
            for (const auto& entry : s.entries)
                if (std::find(s.chosen.begin(), s.chosen.end(), entry.key) != s.chosen.end()) text += entry.name + ",";
            // The last comma becomes the bracket: "小一班(刘欣怡," turns into "小一班(刘欣怡)". There is at
            // least one name, since chosen keys come from the entries.
            text.back() = ')';
            text += ",";
        }
    }
    // Nothing chosen ends here, because pop_back() on an empty string is undefined.
    if (text.empty()) return text;
    text.pop_back();
    return text + "。";
}

std::vector<std::string> RecipientChoice::recipientIds() const {
    std::vector<std::string> ids;
    // A teacher's keys are already user ids, so they are joined section by section, in the order
    // chosen.
    if (mode_ == Mode::teacher) {
        for (const auto& section : sections_) ids.insert(ids.end(), section.chosen.begin(), section.chosen.end());
        return ids;
    }
    auto chosen = [](const Section& s, const std::string& key) {
        return std::find(s.chosen.begin(), s.chosen.end(), key) != s.chosen.end();
    };
    // The constructor puts staff at 0 and parents at 1 in this mode. Students' ids still come
    // first, each book in its own order.
    for (const auto& student : students_)
        if (chosen(sections_[1], field(student, "class_name"))) ids.push_back(field(student, "user_id"));
    for (const auto& teacher : teachers_)
        if (chosen(sections_[0], field(teacher, "student_name"))) ids.push_back(field(teacher, "user_id"));
    return ids;
}
