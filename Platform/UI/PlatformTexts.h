#pragma once

// The platform's own texts (picker, cropper, camera, dialling) in the app's language: the
// "Platform" string table, keyed by the English text, which is what shows without one.
#include <string>
#include <string_view>

#include "Platform/Core/LocalizedStrings.h"

namespace platform {

inline std::string platformText(std::string_view english) { return localizedString(english, "Platform"); }

}  // namespace platform
