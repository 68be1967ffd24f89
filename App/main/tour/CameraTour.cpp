#include "App/main/tour/CameraTour.h"

#include "App/main/tour/TourSteps.h"

namespace {

// The first camera's thumbnail: below the banner (160 high, from y 64) for a signed-in user,
// at the grid's top for a guest.
constexpr const char* kFirstCameraSignedIn = "tap at=82,271\n";
constexpr const char* kFirstCameraGuest = "tap at=82,121\n";
// The navigation bar's back button and the live screen's favourite star.
constexpr const char* kBack = "tap at=22,42\n";
constexpr const char* kFavourite = "tap at=254,42\n";
// After a camera's tap: the live screen's push, then until its stream plays.
constexpr const char* kUntilPlaying = "wait 1\nwait-gone \"拼命加载中...\" timeout=30\nwait 1\n";

}  // namespace

std::string cameraGuestDetour() {
    return std::string("# The guest road: the public cameras, one of them live, and back to the login screen.\n") +
           "tap text=\"先去逛逛\"\n"
           "wait-text \"在线\" timeout=30\n"
           "wait 1\n"
           "screenshot tour-04a-guest-cameras.png\n" +
           kFirstCameraGuest + kUntilPlaying +
           "screenshot tour-04b-guest-live.png\n" +
           kBack +
           "wait 1\n"
           "tap text=\"返回登录\"\n"
           "wait 1\n";
}

TourPart cameraTour() {
    const std::string script = std::string("# The cameras of the parent's class: menu row 2.\n") + tourOpenMenu() +
                               "tap text=\"ruvu\"\n"
                               "wait-text \"在线\" timeout=30\n"
                               "wait 1\n"
                               "screenshot tour-cameras-01-list.png\n" +
                               kFirstCameraSignedIn + kUntilPlaying +
                               "screenshot tour-cameras-02-live.png\n"
                               "rotate landscape-left\n"
                               "wait 1\n"
                               "screenshot tour-cameras-03-landscape.png\n"
                               "rotate portrait\n"
                               "wait 1\n" +
                               kFavourite +
                               "wait 0.5\n"
                               "screenshot tour-cameras-04-favourite.png\n"
                               "wait 2\n" +
                               kBack +
                               "wait 1\n" +
                               tourOpenMenu() +
                               "tap text=\"首页\"\n"
                               "wait 2\n"
                               "screenshot tour-cameras-05-home.png\n";
    return {"tour (cameras)", script, nullptr};
}
