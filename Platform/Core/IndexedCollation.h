#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The letter sections of a sorted list in one locale, as a phone's address book shows them: the
// locale's index letters (A to Z for Latin and Chinese locales) followed by "#", which holds
// every text that falls under no letter (digits, symbols, other scripts). Immutable and safe to
// share between threads.
class IndexedCollation {
public:
    // An empty locale id means the process default (defaultLocaleId()).
    explicit IndexedCollation(std::string_view localeId = {});
    ~IndexedCollation();
    IndexedCollation(IndexedCollation&&) noexcept;
    IndexedCollation& operator=(IndexedCollation&&) noexcept;

    // The collation of the process default locale.
    static IndexedCollation current() { return IndexedCollation(); }

    const std::vector<std::string>& sectionTitles() const;
    const std::vector<std::string>& sectionIndexTitles() const { return sectionTitles(); }
    // The section of a text: of its letter, without regard to case or accents; the "#" section for
    // an empty text or one that begins under no letter.
    std::size_t sectionForString(std::string_view text) const;
    // The index of the "#" section (the last).
    std::size_t otherSection() const { return sectionTitles().size() - 1; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
