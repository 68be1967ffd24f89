#pragma once

// The dynamic value type without the full JSON header; include "Platform/Core/Json.h" where
// values are built or read.
#include <nlohmann/json_fwd.hpp>

namespace platform {

// Dictionaries keep their insertion order: it is visible in answers, payloads and descriptions.
using Json = nlohmann::ordered_json;

}  // namespace platform
