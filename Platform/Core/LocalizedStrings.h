#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Something wrong in a string table file, with its 1-based line.
struct StringsProblem {
    std::size_t line = 0;
    std::string message;
    bool operator==(const StringsProblem&) const = default;
};

struct StringsFile {
    std::map<std::string, std::string, std::less<>> entries;
    std::vector<StringsProblem> problems;
};

// Parses a string table in the classic form
//     /* comment */  // comment
//     "key" = "value";
//     unquoted_key = "value";
//     "key";                      (the value is the key)
// Strings take the escapes \" \\ \n \t \r \' \a \b \f \v, octal \NNN and \UXXXX / \uXXXX
// (UTF-16 units; a surrogate pair makes one character); another escaped character stands for
// itself. The bytes may be UTF-8 (with or without a byte order mark) or UTF-16 with a byte
// order mark.
//
// The parser loads what it can and reports the rest: a malformed entry is recorded with its line
// and skipped up to the next ";", and parsing goes on after it; an unterminated string or
// comment ends the file there. Invalid UTF-8 is repaired (U+FFFD) and reported. A key given
// twice keeps its last value and is reported.
StringsFile parseStringsFile(std::string_view bytes);

// Localised texts: table name ("Localizable", "QKInternationalization"...) -> key -> text, read
// from <resources>/<language>.lproj/<table>.strings the first time a table is asked for.
// A missing file, key or table gives the key itself. Thread-safe.
class LocalizedStrings {
public:
    static constexpr std::string_view kDefaultTable = "Localizable";
    static constexpr std::string_view kDefaultLanguage = "zh-Hans";

    // An empty resources path means the app's resources (Bundle::resourcesPath(), read at each
    // load, so a test that moves the resources sees its own tables).
    explicit LocalizedStrings(std::string resourcesPath = {},
                              std::string language = std::string(kDefaultLanguage));
    ~LocalizedStrings();
    LocalizedStrings(const LocalizedStrings&) = delete;
    LocalizedStrings& operator=(const LocalizedStrings&) = delete;

    // The app's tables, in the app's resources and the default language.
    static LocalizedStrings& main();

    // The text of `key`, or the key itself when there is none.
    std::string string(std::string_view key, std::string_view table = kDefaultTable) const;
    // The text of `key`; when there is none, `fallback`, or the key when `fallback` is empty.
    std::string stringOr(std::string_view key, std::string_view fallback,
                         std::string_view table = kDefaultTable) const;
    std::optional<std::string> lookup(std::string_view key,
                                      std::string_view table = kDefaultTable) const;

    // What went wrong loading `table` (a missing file is one problem at line 0).
    std::vector<StringsProblem> problems(std::string_view table = kDefaultTable) const;

    std::string language() const;
    void setLanguage(std::string language);
    // Forgets every loaded table; the next look-up reads the files again.
    void reload();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// LocalizedStrings::main().string(key, table).
inline std::string localizedString(std::string_view key,
                                   std::string_view table = LocalizedStrings::kDefaultTable) {
    return LocalizedStrings::main().string(key, table);
}

}  // namespace platform
