/*
 * Reads .strings tables of key and value pairs and answers text lookups from them.
 * parseStringsFile() first turns the bytes into UTF-8, then a Parser fills the entries and notes
 * problems with their lines, going on after a malformed entry. LocalizedStrings finds a table by
 * language and name, loads it on first use and keeps it, failed loads included. One mutex guards
 * the language and the loaded tables; setLanguage() and reload() drop the tables so that the next
 * lookup reads the files again.
 */
#include "Platform/Core/LocalizedStrings.h"

#include "Platform/Core/Bundle.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/Log.h"
#include "Platform/Core/Text.h"

#include <mutex>

namespace platform {
namespace {

// Characters allowed in a key or value without quotes. The slash is among them, so two slashes
// inside a word belong to it; they open a comment only where skipSpace() meets them, before a word
// starts.
bool isUnquotedCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("_$+/:.-").find(c) != std::string_view::npos;
}

// Decodes the file's bytes to UTF-8 text.
std::string decodeBytes(std::string_view bytes, std::vector<StringsProblem>& problems) {
    const bool littleEndian = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
    const bool bigEndian = bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF';
    if (littleEndian || bigEndian) {
        std::u16string units;
        std::size_t i = 2;
        // Stops before a lone last byte. With 5 bytes, the byte order mark takes two and one unit
        // two, i ends at 4, and the leftover byte is reported below.
        for (; i + 1 < bytes.size(); i += 2) {
            // Goes through unsigned char, as a negative char would spread its sign bits into the
            // other half. Little-endian 41 00 gives 0x0041.
            const auto a = static_cast<unsigned char>(bytes[i]);
            const auto b = static_cast<unsigned char>(bytes[i + 1]);
            units.push_back(static_cast<char16_t>(littleEndian ? (b << 8 | a) : (a << 8 | b)));
        }
        if (i < bytes.size()) problems.push_back({0, "odd number of bytes in a UTF-16 file"});
        return fromUtf16(units);
    }
    // Left in place, the mark would stand where the first key is expected and break that entry.
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    if (isValidUtf8(bytes)) return std::string(bytes);
    // Finds the first bad line for the report. Splitting at newlines works because that byte never
    // occurs inside a longer UTF-8 sequence. With a good first line and a stray FF on the second,
    // line becomes 2.
    std::size_t line = 1;
    std::size_t start = 0;
    while (start <= bytes.size()) {
        const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
        if (!isValidUtf8(bytes.substr(start, end - start))) break;
        start = end + 1;
        ++line;
    }
    problems.push_back({line, "bytes that are not UTF-8 (replaced)"});
    return repairUtf8(bytes);
}

// Keeps one position in the text and moves only forward. After a malformed entry it resumes behind
// the next semicolon; after an unterminated string or comment it stops, and the entries stored so
// far remain.
class Parser {
public:
    explicit Parser(std::string_view text, StringsFile& out) : text_(text), out_(out) {}

    void run() {
        while (true) {
            if (!skipSpace() || atEnd()) return;
            // Kept so that a repeated key is reported where its entry begins, although store()
            // runs after the semicolon.
            const std::size_t entryLine = line_;
            std::string key;
            Token token = readString(key);
            if (token == Token::fatal) return;
            if (token != Token::ok) {
                if (token == Token::none) problem(line_, "expected a key");
                if (!skipEntry()) return;
                continue;
            }
            if (!skipSpace()) return;
            // A key followed directly by a semicolon stands for itself, so "OK"; maps OK to OK.
            if (peek() == ';') {
                advance();
                store(entryLine, key, key);
                continue;
            }
            if (peek() != '=') {
                problem(line_, "expected \"=\" or \";\" after the key");
                if (!skipEntry()) return;
                continue;
            }
            advance();
            if (!skipSpace()) return;
            std::string value;
            token = readString(value);
            if (token == Token::fatal) return;
            if (token != Token::ok) {
                if (token == Token::none) problem(line_, "expected a value");
                if (!skipEntry()) return;
                continue;
            }
            if (!skipSpace()) return;
            if (peek() != ';') {
                // Skipping from here also swallows the entry that follows: in "a" = "b" "c" = "d";
                // the search for a semicolon runs past "c", and neither key is stored.
                problem(line_, "expected \";\" after the value");
                if (!skipEntry()) return;
                continue;
            }
            advance();
            store(entryLine, key, std::move(value));
        }
    }

private:
    // With none, nothing was consumed or reported. With malformed, the string was read to its
    // closing quote and its problem reported. With fatal, the text ended inside the string.
    enum class Token { ok, none, malformed, fatal };

    bool atEnd() const { return at_ >= text_.size(); }
    char peek(std::size_t ahead = 0) const {
        return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0';
    }
    // Every step forward goes through here, which keeps line_ right. There is no bounds check, so
    // callers first make sure a character is left.
    char advance() {
        const char c = text_[at_++];
        if (c == '\n') ++line_;
        return c;
    }
    void problem(std::size_t line, std::string message) {
        out_.problems.push_back({line, std::move(message)});
    }
    void store(std::size_t line, const std::string& key, std::string value) {
        const bool inserted = out_.entries.insert_or_assign(key, std::move(value)).second;
        if (!inserted) problem(line, "key \"" + key + "\" given again; the last value counts");
    }

    // Skips white space and comments. False when an unterminated comment ends the file.
    bool skipSpace() {
        while (!atEnd()) {
            const char c = peek();
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
                advance();
            } else if (c == '/' && peek(1) == '*') {
                const std::size_t startLine = line_;
                // Both opening characters are consumed before the search, so the star of the
                // opening cannot also serve in the closing mark.
                advance();
                advance();
                while (!atEnd() && !(peek() == '*' && peek(1) == '/')) advance();
                if (atEnd()) {
                    problem(startLine, "unterminated comment");
                    return false;
                }
                advance();
                advance();
            } else if (c == '/' && peek(1) == '/') {
                while (!atEnd() && peek() != '\n') advance();
            } else {
                break;
            }
        }
        return true;
    }

    // Skips the rest of a malformed entry up to and including the next ";" outside strings.
    // False when the file ends inside a string or comment.
    bool skipEntry() {
        while (!atEnd()) {
            if (!skipSpace()) return false;
            if (atEnd()) break;
            const char c = peek();
            if (c == ';') {
                advance();
                return true;
            }
            // Strings are read as a whole, so a semicolon between quotes does not end the skip.
            if (c == '"') {
                std::string ignored;
                const std::size_t before = out_.problems.size();
                if (readQuoted(ignored) == Token::fatal) return false;
                out_.problems.resize(before);  // the entry is already reported
            } else {
                advance();
            }
        }
        return true;
    }

    Token readString(std::string& value) {
        if (peek() == '"') return readQuoted(value);
        if (!isUnquotedCharacter(peek())) return Token::none;
        while (!atEnd() && isUnquotedCharacter(peek())) value.push_back(advance());
        return Token::ok;
    }

    Token readQuoted(std::string& value) {
        const std::size_t startLine = line_;
        advance();                    // opening quote
        std::u16string pendingUnits;  // \U escapes, joined so surrogate pairs combine
        // Runs before any other character is added, which keeps the order. \UD83D\UDE00 waits as
        // two units and comes out as the single character U+1F600.
        auto flushUnits = [&] {
            if (!pendingUnits.empty()) value += fromUtf16(pendingUnits);
            pendingUnits.clear();
        };
        bool malformed = false;
        while (!atEnd()) {
            const char c = advance();
            if (c == '"') {
                flushUnits();
                return malformed ? Token::malformed : Token::ok;
            }
            if (c != '\\') {
                flushUnits();
                value.push_back(c);
                continue;
            }
            if (atEnd()) break;
            const char e = advance();
            if (e == 'U' || e == 'u') {
                int unit = 0;
                int digits = 0;
                // Takes four digits at most, so in \U00e9a the final a is ordinary text.
                while (digits < 4 && hexDigitValue(peek()) >= 0) {
                    unit = unit * 16 + hexDigitValue(advance());
                    ++digits;
                }
                if (digits != 4) {
                    if (!malformed) problem(line_, "\\U escape needs four hexadecimal digits");
                    malformed = true;
                    continue;
                }
                pendingUnits.push_back(static_cast<char16_t>(unit));
                continue;
            }
            flushUnits();
            if (e >= '0' && e <= '7') {
                int code = e - '0';
                // Reads one to three octal digits: \101 gives 1, then 8, then 65, the letter A.
                // The result is a UTF-16 unit, not a raw byte, so \351 becomes U+00E9 encoded as
                // UTF-8.
                for (int i = 0; i < 2 && peek() >= '0' && peek() <= '7'; ++i)
                    code = code * 8 + (advance() - '0');
                value += fromUtf16(std::u16string(1, static_cast<char16_t>(code)));
                continue;
            }
            switch (e) {
                case 'n':
                    value.push_back('\n');
                    break;
                case 't':
                    value.push_back('\t');
                    break;
                case 'r':
                    value.push_back('\r');
                    break;
                case 'a':
                    value.push_back('\a');
                    break;
                case 'b':
                    value.push_back('\b');
                    break;
                case 'f':
                    value.push_back('\f');
                    break;
                case 'v':
                    value.push_back('\v');
                    break;
                default:
                    value.push_back(e);
                    break;  // \" \\ \' and any other character
            }
        }
        problem(startLine, "unterminated string");
        return Token::fatal;
    }

    std::string_view text_;
    StringsFile& out_;
    std::size_t at_ = 0;
    std::size_t line_ = 1;
};

}  // namespace

StringsFile parseStringsFile(std::string_view bytes) {
    StringsFile file;
    const std::string text = decodeBytes(bytes, file.problems);
    // The parser keeps only a view, so the decoded text must stay in a local that outlives it.
    Parser(text, file).run();
    return file;
}

// ---- LocalizedStrings ----

struct LocalizedStrings::State {
    struct Table {
        std::string loadedFrom;  // the file's path, to notice a moved resources folder
        StringsFile file;
    };
    mutable std::mutex mutex;
    std::string resourcesPath;
    std::string language;
    mutable std::map<std::string, Table, std::less<>> tables;

    std::string root() const {
        return resourcesPath.empty() ? Bundle::resourcesPath() : resourcesPath;
    }

    // The loaded table; the caller holds the mutex.
    const Table& table(std::string_view name) const {
        const std::string folder = language + ".lproj";
        const std::string fileName = std::string(name) + ".strings";
        // Both names become parts of a path. If either is refused, the path stays empty, no file
        // is read, and the table holds only the problem.
        const bool safe = files::isSafeFileName(folder) && files::isSafeFileName(fileName);
        const std::string path = safe ? root() + "/" + folder + "/" + fileName : std::string();
        auto found = tables.find(name);
        // A table that failed to load matches as well, so a missing file is not looked for again
        // until the path changes or the tables are cleared.
        if (found != tables.end() && found->second.loadedFrom == path) return found->second;
        Table loaded;
        loaded.loadedFrom = path;
        if (!safe) {
            loaded.file.problems.push_back({0, "not a table name: " + std::string(name)});
        } else if (auto bytes = files::readFile(path)) {
            loaded.file = parseStringsFile(*bytes);
            // Logged only on loading; later calls find the table in the cache and stay quiet.
            for (const auto& problem : loaded.file.problems) {
                log::logger("LocalizedStrings")
                    ->warn("{}:{}: {}", path, problem.line, problem.message);
            }
        } else {
            loaded.file.problems.push_back({0, "no file " + path});
        }
        // The reference points into tables and is good only until they are cleared or this entry
        // is replaced, so callers copy what they need before unlocking.
        return tables.insert_or_assign(std::string(name), std::move(loaded)).first->second;
    }
};

LocalizedStrings::LocalizedStrings(std::string resourcesPath, std::string language)
    : state_(std::make_unique<State>()) {
    state_->resourcesPath = std::move(resourcesPath);
    state_->language = std::move(language);
}

LocalizedStrings::~LocalizedStrings() = default;

LocalizedStrings& LocalizedStrings::main() {
    static LocalizedStrings instance;
    return instance;
}

// An empty optional means the key is missing, while an empty text is a found value.
std::optional<std::string> LocalizedStrings::lookup(std::string_view key,
                                                    std::string_view table) const {
    std::lock_guard lock(state_->mutex);
    const auto& entries = state_->table(table).file.entries;
    const auto found = entries.find(key);
    if (found == entries.end()) return std::nullopt;
    return found->second;
}

std::string LocalizedStrings::string(std::string_view key, std::string_view table) const {
    return stringOr(key, {}, table);
}

// Takes no lock itself, since lookup() does and one thread cannot lock a std::mutex twice. An
// empty fallback counts as none and gives the key back, which string() relies on.
std::string LocalizedStrings::stringOr(std::string_view key, std::string_view fallback,
                                       std::string_view table) const {
    if (auto text = lookup(key, table)) return *text;
    return std::string(fallback.empty() ? key : fallback);
}

std::vector<StringsProblem> LocalizedStrings::problems(std::string_view table) const {
    std::lock_guard lock(state_->mutex);
    return state_->table(table).file.problems;
}

std::string LocalizedStrings::language() const {
    std::lock_guard lock(state_->mutex);
    return state_->language;
}

void LocalizedStrings::setLanguage(std::string language) {
    std::lock_guard lock(state_->mutex);
    // Both changes happen under one lock, so no lookup sees the new language with the old tables.
    state_->language = std::move(language);
    state_->tables.clear();
}

void LocalizedStrings::reload() {
    std::lock_guard lock(state_->mutex);
    // Nothing is read here; each table loads again when it is next asked for.
    state_->tables.clear();
}

}  // namespace platform
