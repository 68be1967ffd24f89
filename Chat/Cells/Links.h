#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class URLOpener;
}

// Links in message texts. Ranges count UTF-16 units, as the text layout that draws and
// hit-tests the text does.
//
// The rule set: a link is made of printable ASCII characters other than spaces, '<', '>' and
// '"' (any other character, CJK included, ends it), with trailing '.', ',', ';', ':', '!', '?'
// and quotes left out, and a trailing ')' left out unless the link holds a '('. It is
//  - a web address: "http://" or "https://" (any case) and at least one character more;
//  - a "www." host at the start of a word, with a further dot-separated part ("www.a.cn"), opened
//    as "http://" + the text;
//  - an e-mail address, local@domain with a dot in the domain and two or more letters at its
//    end, alone or after "mailto:", opened as "mailto:" + the address.
namespace chatui::links {

struct Link {
    std::size_t location = 0;
    std::size_t length = 0;
    std::string url;
    friend bool operator==(const Link&, const Link&) = default;
};

std::vector<Link> findLinks(const std::string& text);

// A tap at the character index counts for a range when it lies after the range's first
// character and inside the range: a tap on the first character selects nothing.
bool indexTapsRange(std::size_t index, std::size_t location, std::size_t length);

// Links from peers open only as web addresses and e-mail: http, https or mailto.
bool isOpenablePeerLink(const std::string& url);
// Opens a link tapped in a message through the opener (never a shell); false when refused.
bool openPeerLink(const std::string& url, platform::URLOpener& opener);

}  // namespace chatui::links
