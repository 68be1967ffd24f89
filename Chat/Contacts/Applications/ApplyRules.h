#pragma once
// The applications screen's decisions, pure.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "Chat/Contacts/Applications/InvitationManager.h"
#include "Platform/Core/Json.h"
#include "Platform/Graphics/Geometry.h"

// The record of an application the chat glue hands over ({"username", "applyStyle",
// "applyMessage", "groupId", "groupname"}), received by `loginUser`; none without an applicant.
std::optional<ApplyEntity> applyFromDictionary(const platform::Json& apply, const std::string& loginUser);

// The listed record the application repeats: a friend request from the same applicant, a
// group application of the same style from the same applicant to the same group. The search
// runs from the last row to the first, as the list is shown.
std::optional<std::size_t> repeatedApplication(const std::vector<ApplyEntity>& rows, const ApplyEntity& apply);

// A row's title key or text and its picture.
struct ApplyRowLook {
    std::string title;  // the applicant for a friend request, else the key "title.groupApply"
    bool titleIsKey = false;
    std::string picture;
};
ApplyRowLook applyRowLook(const ApplyEntity& apply);

// The row height for the wrapped height of its reason (0 for none).
double applyRowHeight(double reasonHeight);

// A cell's frames in a content view of `content` size.
struct ApplyCellFrames {
    platform::Rect add, refuse, bottomLine, title, content;
};
ApplyCellFrames applyCellFrames(platform::Size content, double pictureRight, bool hasContent);
