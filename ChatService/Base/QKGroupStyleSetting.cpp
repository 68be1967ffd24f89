#include "ChatService/Base/QKGroupStyleSetting.h"

#include <algorithm>

// Clamps a requested size, unlike setGroupMaxUsersCount, which differs only in case: 2000 becomes
// 500.
void QKGroupStyleSetting::setgroupMaxUsersCount(std::int64_t count) {
    groupMaxUsersCount_ = std::clamp<std::int64_t>(count, 3, 500);
}
