/*
 * Builds a script of two sections, the sayings with a teacher's comment and the swap board with
 * the forum, and a setup that stocks the photo library. Both sections end on the tour parent's
 * home screen; the first switches back from the teacher to get there. The swap post picks "photo
 * 1" and "photo 2" from the library, so the setup has to save two pictures first.
 */
#include "App/main/tour/CommunityTour.h"

#include "App/main/tour/TourSteps.h"
#include "Platform/Device/PhotoLibrary.h"
#include "Platform/Graphics/Image.h"

namespace {

constexpr const char* kTeacher = "13800000002";
constexpr const char* kTeacherPassword = "123456";

// The menu's row `title`, once the menu shows it.
std::string toHome() { return tourMenuRow("首页"); }

// From the swap-board publishing screen: its add cell at `at`, then the library's photo `n`.
std::string addLibraryPhoto(const std::string& at, int n) {
    // For "160,237" and 1 this taps the cell at that point, opens the album and taps "photo 1".
    // The swap post then calls it with "237,237", 77 points to the right, so its two calls must
    // stay in that order.
    return "tap at=" + at + "\nwait 1\ntap text=\"相册\"\nwait 2\ntap label=\"photo " + std::to_string(n) + "\"\nwait 1\n";
}

std::string sayings() {
    // In the raw strings each line break ends a step. The closing parenthesis stands on a line of
    // its own so that whatever is appended next starts on a fresh line.
    return "# Kids' sayings: the parent posts one over a built-in picture.\n" + tourMenuRow("童言趣语") +
           R"(wait-text "妈妈，月亮跟着我们回家，它是不是也饿了？" timeout=10
screenshot community-01-sayings.png
tap label=addSaying
wait 1
type "宝宝说：星星是天空的小灯笼。" label=sayingText
screenshot community-02-saying-text.png
tap text="下一步"
wait-text "换图" timeout=10
wait 1
screenshot community-03-saying-picture.png
tap tag=702
wait 1
swipe left label=coverFlow
wait 1
screenshot community-04-cover-flow.png
tap label=coverFlow
wait 1
screenshot community-05-picture-chosen.png
tap text="发布"
wait-text "全部" timeout=20
pull label=alltongyanqyyuViewController
wait-text "宝宝说：星星是天空的小灯笼。" timeout=10
wait 1
screenshot community-06-saying-posted.png
)" + toHome() +
           "# A teacher comments on it.\n" + tourSwitchTo(kTeacher, kTeacherPassword) + tourMenuRow("童言趣语") +
           R"(wait-text "宝宝说：星星是天空的小灯笼。" timeout=10
tap at=160,300
wait 3
tap label=comment
wait 1
type "说得真好！"
tap text="确定"
wait-text "说得真好！" timeout=10
wait 1
screenshot community-07-teacher-comment.png
tap label=Back
wait 1
)" + toHome() + tourSwitchTo(kTourUser, kTourPassword);
}

std::string swapBoardAndForum() {
    // After publishing, the list is pulled to reload it before the script waits for the new text.
    return "# The swap board: a post with two photos of the device's library.\n" + tourMenuRow("校园一角") +
           R"(wait-text "换换吧" timeout=10
tap text="换换吧"
wait-text "九成新儿童自行车，换一套绘本。" timeout=10
screenshot community-08-swap-wall.png
tap text="参与"
wait 1
screenshot community-09-swap-join.png
tap label=publishSwap
wait 1
type "九成新绘本一套，想换一盒拼图。" label=swapText
)" + addLibraryPhoto("160,237", 1) + addLibraryPhoto("237,237", 2) +
           R"(screenshot community-10-swap-publish.png
tap text="发布"
wait 5
wait-text "参与" timeout=40
pull label=xinhuanhuanbaViewController
wait-text "九成新绘本一套，想换一盒拼图。" timeout=10
wait 1
screenshot community-11-swap-posted.png
tap at=160,150
wait 2
screenshot community-12-swap-detail.png
tap label=Back
wait 1
# The parenting forum and one of its articles.
tap text="育儿吧"
wait-text "宝宝挑食怎么办" timeout=10
screenshot community-13-forum.png
tap text="宝宝挑食怎么办"
wait 3
screenshot community-14-forum-article.png
tap label=Back
wait 1
)" + toHome();
}

// The device's library holds two pictures to choose from.
bool libraryHasPhotos(std::string* error) {
    for (const char* name : {"20.jpg", "45.jpg"}) {
        // The first picture that cannot be saved ends the setup with an error, as the script needs
        // both.
        if (!platform::PhotoLibrary::shared().saveImage(platform::Image::named(name))) {
            *error = "the photo library takes no pictures";
            return false;
        }
    }
    return true;
}

}  // namespace

TourPart communityTour() { return {"community", sayings() + swapBoardAndForum(), libraryHasPhotos}; }
