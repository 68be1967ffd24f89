/*
 * A single scan for forbidden characters decides whether the id passes.
 */
#include "ChatService/Groups/StringGroupId.h"

bool isValidGroupId(std::string_view text) {
    return !text.empty() && text.find_first_of(" @#_\t/") == std::string_view::npos;
}
