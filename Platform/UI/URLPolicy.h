#pragma once

#include <optional>
#include <string>

namespace platform {

// Which addresses the app may hand to the system: web addresses (http, https), a mail address
// (mailto with one plain address, nothing after it) and, for dialling, tel/telprompt with a phone
// number only. Addresses come from peers (links in
// messages, backend answers), so anything else is refused; nothing is ever run through a shell.
namespace urlpolicy {

// A phone number as dialled: digits with an optional leading "+"; "-", spaces and
// parentheses are dropped. Empty when the text is not a phone number.
std::optional<std::string> normalizedPhoneNumber(const std::string& text);

// The address as it will be opened ("tel:+86 (10) 1234" gives "tel:+86101234"), or empty when
// the policy refuses it.
std::optional<std::string> openableURL(const std::string& url);

}  // namespace urlpolicy
}  // namespace platform
