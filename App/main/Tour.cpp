/*
 * Assembles the headless tour as a list of UI scripts, some with a step to run beforehand, and
 * picks the parts that one shard runs. State carries over from part to part: the main road leaves
 * the app logged in for the area parts, and the takeover road ends that login. Their places at the
 * front and the end of the list are therefore fixed.
 */
#include "App/main/Tour.h"

#include "App/main/OtherDevice.h"
#include "App/main/tour/ShellTour.h"
#include "App/main/tour/SchoolRecordsTour.h"
#include "App/main/tour/CameraTour.h"
#include "App/main/tour/ChatGroupListTour.h"
#include "App/main/tour/ChatContactsTour.h"
#include "App/main/tour/ChatGroupsTour.h"
#include "App/main/tour/ChatConversationTour.h"
#include "App/main/tour/SchoolNoticesTour.h"
#include "App/main/tour/CommunityTour.h"
#include "App/main/tour/ChatChatroomsTour.h"
#include "App/main/tour/CommunityVoiceTour.h"
#include "App/main/tour/ChatProfilesTour.h"
#include "App/main/tour/TourSteps.h"

namespace {

// Each raw string ends with a line break, so the inserted pieces start on lines of their own. The
// guest detour has to return to the login screen, because tourLogIn() carries on from there.
std::string mainRoad() {
    return R"(# The app's main road.
wait 0.5
screenshot tour-01-welcome.png
wait 3.5
screenshot tour-02-guide.png
swipe label=guide left
wait 1
swipe label=guide left
wait 1
screenshot tour-03-guide-last.png
tap text="进入禾萌"
wait 1.5
screenshot tour-04-login.png
)" + cameraGuestDetour() +
           tourLogIn(kTourUser, kTourPassword) +
           R"(screenshot tour-05-after-login.png
# The side menu, from the home screen's menu button; its home row closes it again.
)" + tourOpenMenu() +
           R"(screenshot tour-06-menu.png
tap text="首页"
wait 1
)";
}

std::string takeoverRoad() {
    return R"(# Another device has logged the account in: the home row's requests meet the takeover.
)" + tourOpenMenu() +
           R"(tap text="首页"
wait-text "您的账号在异地登录" timeout=10
screenshot tour-07-takeover.png
wait 2
screenshot tour-08-login-again.png
dump tour-tree.txt
)";
}

// Uses the account that mainRoad() logs in, as the takeover can only be met when both devices
// share it. It has to run before takeoverRoad(), whose script waits for the resulting message.
bool otherDeviceLogsIn(std::string* error) {
    return loginFromAnotherDevice(kTourUser, kTourPassword, 10, error);
}

}  // namespace

std::vector<TourPart> kindergartenTour() {
    return {
        {"tour", mainRoad(), nullptr},
        // Each area adds its part here, in the order a visitor would walk the app.
        {"shell screens", shellTour(), nullptr},
        schoolNoticesTour(),
        {"school records", schoolRecordsTour(), nullptr},
        cameraTour(),
        communityTour(),
        communityVoiceTour(),
        // The chat screens, one part per area:
        // group list and member list
        chatGroupListTour(),
        // conversation
        chatConversationTour(),
        // contacts, robots and settings
        chatContactsTour(),
        // profiles and applications
        chatProfilesTour(),
        // groups
        chatGroupsTour(),
        // public groups and chatrooms
        chatChatroomsTour(),
        {"tour (after the takeover)", takeoverRoad(), otherDeviceLogsIn},
    };
}

std::vector<TourPart> tourShard(const std::vector<TourPart>& tour, std::size_t index, std::size_t count) {
    // A count of 0 ends here too, since no index is below it; the loop below would otherwise step
    // by 0 and not end.
    if (tour.empty() || index >= count) return {};
    std::vector<TourPart> shard{tour.front()};
    // Area parts start at position 1. With 14 parts, index 1 and count 3 give positions 2, 5, 8
    // and 11 after the main road; index 0 gives 1, 4, 7, 10 and 13, the last being the takeover
    // road.
    for (std::size_t part = 1 + index; part < tour.size(); part += count) shard.push_back(tour[part]);
    return shard;
}
