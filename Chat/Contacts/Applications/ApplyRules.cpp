/*
 * Turns an incoming message into an application record, finds the listed row it repeats, and works
 * out a row's look, height and frames. The functions hold no state and touch no view or store, so
 * each result depends on the arguments alone.
 */
#include "Chat/Contacts/Applications/ApplyRules.h"

std::optional<ApplyEntity> applyFromDictionary(const platform::Json& apply, const std::string& loginUser) {
    const auto applicant = platform::json::string(apply, "username").value_or("");
    if (applicant.empty()) return std::nullopt;
    // Absent fields fall back to empty text and to a friend request; any style number that is
    // present is kept as it came.
    return ApplyEntity{.applicantUsername = applicant,
                       .reason = platform::json::string(apply, "applyMessage").value_or(""),
                       .receiverUsername = loginUser,
                       .style = platform::json::integer(apply, "applyStyle").value_or(ApplyEntity::friendRequest),
                       .groupId = platform::json::string(apply, "groupId").value_or(""),
                       .groupSubject = platform::json::string(apply, "groupname").value_or("")};
}

std::optional<std::size_t> repeatedApplication(const std::vector<ApplyEntity>& rows, const ApplyEntity& apply) {
    // The test comes before the decrement: three rows give 2, 1, 0, and an empty list ends at once
    // without the unsigned index wrapping.
    for (std::size_t i = rows.size(); i-- > 0;) {
        const auto& row = rows[i];
        if (row.style != apply.style || row.applicantUsername != apply.applicantUsername) continue;
        if (apply.style == ApplyEntity::friendRequest || row.groupId == apply.groupId) return i;
    }
    return std::nullopt;
}

ApplyRowLook applyRowLook(const ApplyEntity& apply) {
    if (apply.style == ApplyEntity::friendRequest) return {apply.applicantUsername, false, "chatListCellHead"};
    return {"title.groupApply", true, "groupPrivateHeader"};
}

double applyRowHeight(double reasonHeight) {
    // The 40 points are what applyCellFrames() keeps around the reason: a reason 50 high gives a
    // row of 90 and a content frame of 50 again. At 20 both branches give 60.
    return reasonHeight > 20 ? reasonHeight + 40 : 60;
}

ApplyCellFrames applyCellFrames(platform::Size content, double pictureRight, bool hasContent) {
    const double w = content.width, h = content.height;
    ApplyCellFrames frames;
    frames.add = {w - 60, (h - 30) / 2, 50, 30};
    frames.refuse = {w - 120, (h - 30) / 2, 50, 30};
    frames.bottomLine = {0, h - 1, w, 1};
    const double titleX = pictureRight + 10;
    // The title ends where the reject button starts: 320 wide with the picture ending at 50 gives
    // x 60 and width 140.
    const double titleWidth = w - 120 - titleX;
    if (hasContent) {
        frames.title = {titleX, 10, titleWidth, 20};
        frames.content = {titleX, 30, titleWidth, h - 20 - 20};
    } else {
        frames.title = {titleX, 10, titleWidth, h - 20};
    }
    return frames;
}
