#pragma once

#include <string>
#include <string_view>

namespace platform::xml {

// Escapes character data and attribute values (quoted with either quote): & < > " ' become
// entities, every other byte stays as it is.
void appendEscaped(std::string& out, std::string_view text);
std::string escaped(std::string_view text);

}  // namespace platform::xml
