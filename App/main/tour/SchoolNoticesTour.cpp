/*
 * Produces the script of a notice and a homework going from teacher to parent, together with a
 * setup function that puts one picture into the photo library. The script runs as one chain: the
 * teacher publishes, the parent finds and opens the same notice, then the teacher returns to
 * publish homework and delete it. Each change of account goes through the home screen, so backHome
 * precedes each switch after the first. The picture has to be in the library before the script
 * runs, because the notice form picks "photo 1" from it.
 */
#include "App/main/tour/SchoolNoticesTour.h"

#include <filesystem>

#include "App/main/tour/TourSteps.h"
#include "Platform/Core/Bundle.h"
#include "Platform/Device/PhotoLibrary.h"

namespace {

constexpr const char* kTeacher = "13800000002";

// From the home screen to the info island's hub, then one of its buttons.
std::string openHubButton(const std::string& button) {
    // Must start on the home screen, since the first tap expects the menu button there. The button
    // is found by the title it shows, such as "通知" or "作业".
    return tourOpenMenu() + "tap text=\"信息岛\"\nwait 2\ntap text=\"" + button + "\"\nwait 2\n";
}

// Back from a list of the hub to the home screen.
std::string backHome() { return "tap at=22,42\nwait 1\n" + tourOpenMenu() + "tap text=\"首页\"\nwait 2\n"; }

// The album the notice's picture is picked from: one of the app's pictures.
bool putPictureInTheAlbum(std::string* error) {
    // The lookup can come back empty, which is why the result is tested before it is dereferenced
    // below.
    auto picture = platform::Bundle::pathForResource("pic2@2x", "png", "images");
    const auto folder = platform::PhotoLibrary::shared().folder();
    // With an error code passed in, the file system calls report failures through it instead of
    // throwing.
    std::error_code failed;
    // A folder that already exists is no error here, so repeated runs pass this step.
    std::filesystem::create_directories(folder, failed);
    // Overwriting lets a later run replace the tour.png of an earlier one instead of failing on
    // it. The copy sets `failed` anew, but a folder that could not be made still shows up, since
    // the copy into it fails too.
    if (picture) std::filesystem::copy_file(*picture, folder + "/tour.png", std::filesystem::copy_options::overwrite_existing, failed);
    // A missing picture and a failed copy give the same message, which names the folder. `error`
    // is written only on failure and must not be null then.
    if (!picture || failed) *error = "cannot put a picture into the photo library at " + folder;
    return picture && !failed;
}

}  // namespace

TourPart schoolNoticesTour() {
    // The texts typed on the teacher's side are looked up again later, so they must stay in step.
    // The notice is typed as "春游 通知" and tapped in the parent's list as "班级通知：春游通知", with a prefix
    // and without the space; the homework sentence is typed once and then long-pressed word for
    // word. After each publishing the script waits and pulls the list before taking its picture.
    std::string script = "# The teacher publishes a notice with a picture to two parents.\n" +
                         tourSwitchTo(kTeacher, kTourPassword) + tourOpenMenu() +
                         "tap text=\"信息岛\"\nwait 2\nscreenshot tour-school-01-hub.png\n"
                         "tap text=\"通知\"\nwait 2\nscreenshot tour-school-02-notices.png\n"
                         "tap label=\"publish\"\nwait 1\n"
                         "tap label=\"title\"\ntype \"春游 通知\"\n"
                         "tap label=\"content\"\ntype \"周五上午去公园春游，请带水壶和帽子。🌸\"\n"
                         "tap label=\"recipients\"\nwait 1\ntap text=\"小一班\"\nwait 1\n"
                         "tap text=\"张小明\"\ntap text=\"刘欣怡\"\nwait 0.5\nscreenshot tour-school-03-recipients.png\n"
                         "tap text=\"确定\"\nwait 1\n"
                         "tap label=\"add photo\"\nwait 1\ntap text=\"相册\"\nwait 1\ntap label=\"photo 1\"\nwait 2\n"
                         "screenshot tour-school-04-notice-form.png\n"
                         "tap text=\"发布\"\nwait 6\npull label=\"list\"\nwait 3\nscreenshot tour-school-05-published.png\n" +
                         backHome() +
                         "# The parent sees it, opens it and its picture.\n" + tourSwitchTo(kTourUser, kTourPassword) +
                         openHubButton("通知") + "screenshot tour-school-06-parent-notices.png\n"
                         "tap text=\"班级通知：春游通知\"\nwait 2\nscreenshot tour-school-07-detail.png\n"
                         "tap label=\"picture 1\"\nwait 2\nscreenshot tour-school-08-picture.png\n"
                         "tap at=160,300\nwait 2\n"
                         "tap at=22,42\nwait 1\n" +
                         backHome() +
                         "# The teacher publishes homework and deletes it again.\n" +
                         tourSwitchTo(kTeacher, kTourPassword) + openHubButton("作业") +
                         "screenshot tour-school-09-homework-list.png\n"
                         "tap label=\"publish\"\nwait 1\n"
                         "tap label=\"content\"\ntype \"和爸爸妈妈一起读一本绘本，明天分享。\"\n"
                         "screenshot tour-school-10-homework-form.png\n"
                         "tap text=\"发布\"\nwait 6\npull label=\"list\"\nwait 3\nscreenshot tour-school-11-homework.png\n"
                         "longpress text=\"和爸爸妈妈一起读一本绘本，明天分享。\" seconds=1\nwait 1\n"
                         "screenshot tour-school-12-delete.png\n"
                         "tap text=\"删除\"\nwait 2\nscreenshot tour-school-13-deleted.png\n" +
                         backHome() + tourSwitchTo(kTourUser, kTourPassword);
    // The finished text is moved into the result, so `script` must not be read after this.
    return {"school notices", std::move(script), putPictureInTheAlbum};
}
