#pragma once
// The rows of a letter-sectioned list (contacts, blacklist, the choice lists): one section per
// title of an indexed collation, each row in the section of its section text, and the table's
// index of the titles that hold rows. A value: a screen builds a new one and swaps it in on the
// main thread, so the table never reads a half-built list.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Core/IndexedCollation.h"
#include "Platform/Core/Text.h"
#include "Platform/UI/TableView.h"

namespace chatui {

inline constexpr double kLetterHeaderHeight = 22;

// The upper-cased first character of a name's pinyin (a Latin name's own first letter; a name
// without pinyin gives nothing, which the collation files under "#").
std::string pinyinSectionText(const std::string& name);

// A letter section's header: gray 0.88, the title in a clear label at (10, 0), 100 × 22.
std::shared_ptr<platform::View> letterSectionHeader(const std::string& title, double width);

template <class Row>
struct SectionedListSource {
    using TextOf = std::function<std::string(const Row&)>;
    // How the rows of one section are ordered.
    enum class Within { givenOrder, bySectionText };

    std::vector<std::string> titles;          // every title of the collation, in its order
    std::vector<std::vector<Row>> groups;     // one per title

    // Files each row under the collation section of its upper-cased section text. bySectionText
    // orders a section by that text, keeping the given order where it is the same.
    static SectionedListSource file(const std::vector<Row>& rows, const TextOf& sectionText,
                                    const platform::IndexedCollation& collation,
                                    Within within = Within::givenOrder) {
        SectionedListSource source{collation.sectionTitles(), {}};
        source.groups.resize(source.titles.size());
        std::vector<std::vector<std::string>> texts(source.titles.size());
        for (const auto& row : rows) {
            auto text = platform::uppercased(sectionText(row));
            const auto section = collation.sectionForString(text);
            source.groups[section].push_back(row);
            texts[section].push_back(std::move(text));
        }
        if (within == Within::bySectionText)
            for (std::size_t s = 0; s < source.groups.size(); ++s)
                source.groups[s] = inOrder(source.groups[s], texts[s]);
        return source;
    }
    // The contact lists' rule: by the pinyin of the row's display name, ordered by its letter.
    static SectionedListSource byPinyin(const std::vector<Row>& rows, const TextOf& displayName,
                                        const platform::IndexedCollation& collation) {
        return file(
            rows, [&](const Row& row) { return pinyinSectionText(displayName(row)); }, collation,
            Within::bySectionText);
    }

    // Orders every section again, keeping the present order of rows `before` finds equal.
    void sortWithin(const std::function<bool(const Row&, const Row&)>& before) {
        for (auto& group : groups) std::stable_sort(group.begin(), group.end(), before);
    }

    bool holdsRows(std::size_t section) const {
        return section < groups.size() && !groups[section].empty();
    }
    std::size_t rowCount(std::size_t section) const {
        return section < groups.size() ? groups[section].size() : 0;
    }
    const Row& rowAt(const platform::IndexPath& path) const { return groups.at(path.section).at(path.row); }
    // The path of the first row that `matches`, in section order.
    std::optional<platform::IndexPath> pathOf(const std::function<bool(const Row&)>& matches) const {
        for (std::size_t s = 0; s < groups.size(); ++s)
            for (std::size_t r = 0; r < groups[s].size(); ++r)
                if (matches(groups[s][r])) return platform::IndexPath{s, r};
        return std::nullopt;
    }

    // The table's index: the titles of the sections that hold rows (every title with `all`).
    std::vector<std::string> indexTitles(bool all = false) const {
        std::vector<std::string> index;
        for (std::size_t i = 0; i < groups.size(); ++i)
            if (all || !groups[i].empty()) index.push_back(titles[i]);
        return index;
    }
    // The section of an index title, when it holds rows.
    std::optional<std::size_t> groupOfTitle(const std::string& title) const {
        for (std::size_t i = 0; i < titles.size(); ++i)
            if (titles[i] == title && !groups[i].empty()) return i;
        return std::nullopt;
    }

    // A section's header and its height: a letter header over a section that holds rows (over
    // every section with `all`), nothing over an empty one.
    double headerHeight(std::size_t section, bool all = false) const {
        return (all ? section < titles.size() : holdsRows(section)) ? kLetterHeaderHeight : 0;
    }
    std::shared_ptr<platform::View> headerView(std::size_t section, double width, bool all = false) const {
        return headerHeight(section, all) > 0 ? letterSectionHeader(titles[section], width) : nullptr;
    }

private:
    static std::vector<Row> inOrder(const std::vector<Row>& rows, const std::vector<std::string>& texts) {
        std::vector<std::size_t> order(rows.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return texts[a] < texts[b]; });
        std::vector<Row> sorted;
        sorted.reserve(rows.size());
        for (auto i : order) sorted.push_back(rows[i]);
        return sorted;
    }
};

}  // namespace chatui
