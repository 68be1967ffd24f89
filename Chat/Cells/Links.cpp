/*
 * Finds links in message text and gates which of them may be opened. The text is converted to
 * UTF-16 and cut into runs of link characters, and each run yields at most one link. Inside a run,
 * web and mailto prefixes are tried at every word start, and a bare address is looked for only
 * when none of them matched. Opening is a separate step that checks the scheme again before it
 * calls the opener.
 */
#include "Chat/Cells/Links.h"

#include <algorithm>
#include <cctype>

#include "Platform/Core/Text.h"
#include "Platform/Device/URLOpener.h"

namespace chatui::links {

namespace {

bool isLinkCharacter(char16_t c) { return c > 0x20 && c < 0x7f && c != '<' && c != '>' && c != '"'; }
// The range check must come before the cast: U+4E61 cut to one byte is 0x61, which would pass as
// the letter 'a'.
bool isAlnum(char16_t c) { return c < 0x80 && std::isalnum(static_cast<unsigned char>(c)); }
bool isAlpha(char16_t c) { return c < 0x80 && std::isalpha(static_cast<unsigned char>(c)); }
bool isLocalCharacter(char16_t c) { return isAlnum(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-'; }
bool isDomainCharacter(char16_t c) { return isAlnum(c) || c == '.' || c == '-'; }

char16_t lower(char16_t c) { return c < 0x80 ? char16_t(std::tolower(static_cast<unsigned char>(c))) : c; }

// The prefix must be given in lower case, since only the text is lowered. The position must not
// exceed the text's length, or the unsigned subtraction wraps.
bool startsWithAnyCase(const std::u16string& s, std::size_t at, std::string_view prefix) {
    if (s.size() - at < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lower(s[at + i]) != char16_t(prefix[i])) return false;
    return true;
}

// Narrowing loses nothing here because callers pass ranges inside a run of link characters, all
// below 0x7f.
std::string ascii(const std::u16string& s, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) out += char(s[i]);
    return out;
}

// Drops trailing punctuation that ends a sentence rather than the link.
std::size_t trimmedEnd(const std::u16string& s, std::size_t from, std::size_t end) {
    auto opens = [&](std::size_t stop) { return std::find(s.begin() + long(from), s.begin() + long(stop), u'(') != s.begin() + long(stop); };
    while (end > from) {
        char16_t c = s[end - 1];
        bool sentence = c == '.' || c == ',' || c == ';' || c == ':' || c == '!' || c == '?' || c == '\'';
        if (sentence || (c == ')' && !opens(end - 1))) --end;
        else break;
    }
    return end;
}

// An e-mail address exactly filling [from, to).
bool isEmail(const std::u16string& s, std::size_t from, std::size_t to) {
    // Splits at the first '@'. A second one falls into the domain part and is refused there, as it
    // is no domain character.
    auto at = std::find(s.begin() + long(from), s.begin() + long(to), u'@');
    if (at == s.begin() + long(to)) return false;
    std::size_t a = std::size_t(at - s.begin());
    if (a == from || s[from] == '.' || s[a - 1] == '.') return false;
    for (std::size_t i = from; i < a; ++i)
        if (!isLocalCharacter(s[i])) return false;
    // Zero can stand for "no dot", because a dot in the domain always lies after the '@' and so at
    // a higher index.
    std::size_t lastDot = 0;
    for (std::size_t i = a + 1; i < to; ++i) {
        if (!isDomainCharacter(s[i])) return false;
        if (s[i] == '.') {
            // Refuses an empty domain part, as in "x@.com" or "x@y..com".
            if (i == a + 1 || s[i - 1] == '.') return false;
            lastDot = i;
        }
    }
    if (lastDot == 0 || to - lastDot - 1 < 2) return false;
    return std::all_of(s.begin() + long(lastDot + 1), s.begin() + long(to), isAlpha);
}

// The link inside one run of link characters [from, to), if any.
std::optional<Link> linkInRun(const std::u16string& s, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
        bool wordStart = i == from || !isAlnum(s[i - 1]);
        if (!wordStart) continue;
        for (std::string_view scheme : {"https://", "http://"}) {
            if (!startsWithAnyCase(s, i, scheme)) continue;
            std::size_t end = trimmedEnd(s, i, to);
            if (end > i + scheme.size()) return Link{i, end - i, ascii(s, i, end)};
        }
        if (startsWithAnyCase(s, i, "mailto:")) {
            std::size_t end = trimmedEnd(s, i, to);
            if (isEmail(s, i + 7, end)) return Link{i, end - i, ascii(s, i, end)};
        }
        if (startsWithAnyCase(s, i, "www.")) {
            std::size_t end = trimmedEnd(s, i, to);
            auto host = std::find_if(s.begin() + long(i + 4), s.begin() + long(end), [](char16_t c) { return !isDomainCharacter(c); });
            std::size_t hostEnd = std::size_t(host - s.begin());
            // "www." then a name, a dot and more: "www.a.cn", not "www.cn" or "www..cn".
            auto named = [&] {
                if (hostEnd < i + 7 || s[i + 4] == '.' || s[hostEnd - 1] == '.') return false;
                return std::find(s.begin() + long(i + 5), s.begin() + long(hostEnd), u'.') != s.begin() + long(hostEnd);
            };
            // The link runs to the trimmed end, path included, though only the host was checked.
            // The added scheme is needed for the URL to pass isOpenablePeerLink.
            if (named()) return Link{i, end - i, "http://" + ascii(s, i, end)};
        }
    }
    // An address: the local part starts after the last character that cannot belong to it.
    auto at = std::find(s.begin() + long(from), s.begin() + long(to), u'@');
    if (at == s.begin() + long(to)) return std::nullopt;
    // Walks outwards from the '@' in both directions, so other link characters around an address,
    // such as a bracket before it or a slash after it, stay outside the range.
    std::size_t start = std::size_t(at - s.begin());
    while (start > from && isLocalCharacter(s[start - 1])) --start;
    while (start < to && s[start] == '.') ++start;
    std::size_t end = trimmedEnd(s, start, to);
    std::size_t domainEnd = std::size_t(at - s.begin()) + 1;
    while (domainEnd < end && isDomainCharacter(s[domainEnd])) ++domainEnd;
    while (domainEnd > start && s[domainEnd - 1] == '.') --domainEnd;
    if (isEmail(s, start, domainEnd)) return Link{start, domainEnd - start, "mailto:" + ascii(s, start, domainEnd)};
    return std::nullopt;
}

}  // namespace

std::vector<Link> findLinks(const std::string& text) {
    std::u16string s = platform::toUtf16(text);
    std::vector<Link> found;
    std::size_t i = 0;
    while (i < s.size()) {
        // Both halves of a surrogate pair lie above 0x7f, so an emoji ends a run and counts as two
        // units in later locations.
        if (!isLinkCharacter(s[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < s.size() && isLinkCharacter(s[end])) ++end;
        if (auto link = linkInRun(s, i, end)) found.push_back(std::move(*link));
        // Moves past the whole run, which holds at least one character, so the loop always
        // advances.
        i = end;
    }
    return found;
}

bool indexTapsRange(std::size_t index, std::size_t location, std::size_t length) {
    // Both bounds are strict: a range at 4 of length 3 takes 5 and 6, and a range of length 1
    // takes nothing.
    return index > location && index < location + length;
}

bool isOpenablePeerLink(const std::string& url) {
    auto colon = url.find(':');
    // Text without a colon has no scheme and is refused, the empty string included.
    if (colon == std::string::npos) return false;
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return scheme == "http" || scheme == "https" || scheme == "mailto";
}

bool openPeerLink(const std::string& url, platform::URLOpener& opener) {
    if (!isOpenablePeerLink(url)) return false;
    // False can also come from the opener, which may turn down a URL whose scheme passed here.
    return opener.open(url);
}

}  // namespace chatui::links
