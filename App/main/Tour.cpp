#include "App/main/Tour.h"

std::string kindergartenTour() {
    return std::string(R"(# The app's main road.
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
type tag=101 ")") + kTourUser + R"("
type tag=102 ")" + kTourPassword + R"("
tap text="登录"
wait 3
screenshot tour-05-after-login.png
# The side menu, from the home screen's menu button.
tap at=22,42
wait 1
screenshot tour-06-menu.png
)";
}

std::string kindergartenTourAfterTakeover() {
    return R"(# Another device has logged the account in: the home row's requests meet the takeover.
tap text="首页"
wait-text "您的账号在异地登录" timeout=10
screenshot tour-07-takeover.png
wait 2
screenshot tour-08-login-again.png
dump tour-tree.txt
)";
}
