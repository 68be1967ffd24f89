#include "App/main/Tour.h"

std::string kindergartenTour() {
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
type tag=101 "13900000001"
type tag=102 "123456"
tap text="登录"
wait 3
screenshot tour-05-after-login.png
dump tour-tree.txt
)";
}
