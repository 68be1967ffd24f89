/*
 * Writes the UI script that walks through the public groups and then the chatrooms, as one tour
 * part. Both halves open their first screen by class name and close what they opened, so the
 * second starts where the first did. The raw strings end with a line break, which the appended
 * back steps need to stand on lines of their own.
 */
#include "App/main/tour/ChatChatroomsTour.h"

namespace {

// The navigation bar's back button.
constexpr const char* kBack = "tap at=30,42\nwait 1\n";

// The text "群主" serves as the sign of the detail screen: waiting for it means the detail has
// loaded, waiting until it is gone means joining has closed the screen. The scroll by -20000
// exceeds the 3 × 2600 scrolled down before, so the list is at its top when it is pulled. The two
// closing back steps leave the last group's detail and the list.
std::string publicGroups() {
    return std::string(R"(# Public groups: pages of 50 as the last row shows, to the end of the list.
open PublicGroupListViewController
wait-text "小太阳家长群 1" timeout=20
wait 1
screenshot chatrooms-01-public-groups.png
scroll label=PublicGroupListViewController by=0,2600
wait 2
scroll label=PublicGroupListViewController by=0,2600
wait 2
scroll label=PublicGroupListViewController by=0,2600
wait-text "没有更多了" timeout=20
wait 1
screenshot chatrooms-02-public-groups-end.png
# Pulled down: the first page again. A group beyond it is found by its id on the server.
scroll label=PublicGroupListViewController by=0,-20000
wait 1
pull label=PublicGroupListViewController
wait-gone "加载数据..." timeout=20
wait 1
tap text="搜索"
type "pub116"
return
wait-text "小熊猫家长群 12" timeout=20
wait 1
screenshot chatrooms-03-found-by-id.png
tap text="小熊猫家长群 12"
wait-text "群主" timeout=20
wait 1
screenshot chatrooms-04-public-group-detail.png
tap text="加入群组"
wait-gone "群主" timeout=20
wait 1
# Joined, the group's detail says so.
tap text="小熊猫家长群 12"
wait-text "已加入" timeout=20
wait 1
screenshot chatrooms-05-joined.png
tap at=30,42
wait 1
tap text="取消"
wait 1
# A group that needs its owner's approval: the parent applies with a few words.
tap text="向日葵家长群 1"
wait-text "群主" timeout=20
wait 1
tap text="加入群组"
wait-text "说点什么" timeout=10
type "我是小明的妈妈"
wait 0.5
screenshot chatrooms-05a-applying.png
tap text="确定"
wait-text "申请已发送" timeout=20
wait 0.7
screenshot chatrooms-05b-applied.png
wait 2
)") + kBack + kBack;
}

// Four screens are opened on top of each other: the joined chatrooms, the server's list, the
// chatroom and its detail. The four back steps at the end match them, so a further screen in this
// script needs a further step.
std::string chatrooms() {
    return std::string(R"(# The chatrooms joined once, and from their entry row the server's chatrooms.
open MyChatroomListViewController
wait-text "聊天室列表" timeout=10
wait 1
screenshot chatrooms-06-my-chatrooms.png
tap text="聊天室列表"
wait-text "家长大厅" timeout=20
wait 1
screenshot chatrooms-07-chatroom-list.png
tap text="家长大厅"
wait 2
screenshot chatrooms-08-chatroom.png
# Its detail from the conversation's button: the occupants, the id, the description and the count.
tap label=group_detail
wait-text "聊天室ID" timeout=20
wait 1
screenshot chatrooms-09-chatroom-detail.png
)") + kBack + kBack + kBack + kBack;
}

}  // namespace

TourPart chatChatroomsTour() { return {"public groups and chatrooms", publicGroups() + chatrooms(), nullptr}; }
