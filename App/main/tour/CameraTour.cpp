#include "App/main/tour/CameraTour.h"

#include "App/main/Tour.h"
#include "App/main/tour/TourSteps.h"

// The first camera's thumbnail: below the banner (160 high, from y 64) for a signed-in user,
// at the grid's top for a guest.
namespace {
constexpr const char* kFirstCameraSignedIn = "tap at=82,271\n";
constexpr const char* kFirstCameraGuest = "tap at=82,121\n";
}  // namespace

std::string cameraTour() {
    return "# The cameras: first as a guest, from the login screen.\n" + tourLogOut() +
           "tap text=\"先去逛逛\"\n"
           "wait-text \"在线\" timeout=10\n"
           "wait 1\n"
           "screenshot tour-cameras-01-guest-list.png\n" +
           kFirstCameraGuest +
           "wait 5\n"
           "screenshot tour-cameras-02-guest-live.png\n"
           "tap at=22,42\n"  // back to the list
           "wait 1\n"
           "tap text=\"返回登录\"\n"
           "wait 1\n" +
           tourLogIn(kTourUser, kTourPassword) +
           "# As the parent: menu row 2.\n" + tourOpenMenu() +
           "tap text=\"ruvu\"\n"
           "wait-text \"在线\" timeout=10\n"
           "wait 1\n"
           "screenshot tour-cameras-03-list.png\n" +
           kFirstCameraSignedIn +
           "wait 5\n"
           "screenshot tour-cameras-04-live.png\n"
           "rotate landscape-left\n"
           "wait 1\n"
           "screenshot tour-cameras-05-landscape.png\n"
           "rotate portrait\n"
           "wait 1\n"
           "tap at=254,42\n"  // the favourite star in the navigation bar
           "wait 2\n"
           "screenshot tour-cameras-06-favourite.png\n"
           "tap at=22,42\n"  // back to the list
           "wait 1\n" +
           tourOpenMenu() +
           "tap text=\"首页\"\n"
           "wait 1\n";
}
