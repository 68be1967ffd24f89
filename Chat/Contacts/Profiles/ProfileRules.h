#pragma once
// The profile store's decisions, pure.

#include <optional>
#include <string>

#include "Platform/Graphics/Geometry.h"

struct UserProfileEntity;

// Where a picture is drawn to fill `target`: scaled by the larger of the two factors, centred
// on the axis that overflows (a negative origin crops the overflow evenly on both sides).
platform::Rect scalingAndCroppingRect(platform::Size picture, platform::Size target);

// The nickname of the profile when it has one, else the user name itself.
std::string profileNickname(const std::optional<UserProfileEntity>& profile, const std::string& username);
