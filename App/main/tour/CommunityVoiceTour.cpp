/*
 * Writes a scripted run through the photo wall and the voice instructions as lines of text
 * commands, and pairs it with a setup function that prepares the device. Three functions write one
 * act each, and the acts are joined in an order that matters: the parent opens the album the
 * teacher filled, and the teacher waits for the sentence the parent sent. Each act switches
 * accounts first, which needs the home screen, so the act before it has to end there.
 */
#include "App/main/tour/CommunityVoiceTour.h"

#include "App/main/tour/TourSteps.h"
#include "Platform/Device/PhotoLibrary.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Media/AudioRecorder.h"

namespace {

constexpr const char* kTeacher = "13800000002";
constexpr const char* kPassword = "123456";

// Pads a step below ten with a zero so that the pictures sort in the order they were taken: step 1
// named "class-albums" gives "community-voice-01-class-albums.png". The numbers run from 1 to 18
// across the three acts, so a new picture in the middle moves the later ones.
std::string shot(int step, const std::string& name) {
    return "screenshot community-voice-" + std::string(step < 10 ? "0" : "") + std::to_string(step) + "-" + name + ".png\n";
}

// The instructions list loads only when pulled: a pull until `text` shows.
std::string pullList(const std::string& text) {
    // The finger moves 300 points down in 0.6 seconds, then the script gives the list up to 20
    // seconds to show the text.
    return "drag from=160,150 to=160,450 seconds=0.6\nwait-text \"" + text + "\" timeout=20\nwait 1\n";
}

// From a root screen of the menu back to the home screen.
std::string toHome() { return tourMenuRow("首页"); }

// The two photos are ticked by position, and the next tap looks for a button reading "已选2张" (two
// selected), so the upload starts only if both ticks were counted. It needs the two pictures that
// photosAndVoice saves beforehand.
std::string teacherUploads() {
    return "# The teacher picks the class and puts two photos of the library into its album.\n" +
           tourSwitchTo(kTeacher, kPassword) + tourMenuRow("照片墙") + "wait-text \"选择班级\" timeout=10\n" +
           shot(1, "class-albums") + "tap text=\"选择班级\"\nwait 1\n" + shot(2, "class-picker") +
           "tap text=\"小一班\"\nwait-text \"春游\" timeout=10\nwait 1\n" + shot(3, "albums-of-class") +
           "tap text=\"春游\"\nwait 2\n" + shot(4, "album-photos") + "tap text=\"添加\"\nwait 1\n" +
           shot(5, "add-sheet") + "tap text=\"相册\"\nwait 2\n" + shot(6, "picker-albums") +
           "tap at=160,184\nwait 2\ntap at=52,120\nwait 0.5\ntap at=267,120\nwait 0.5\n" + shot(7, "picker-ticked") +
           "tap text=\"已选2张\"\nwait-text \"照片上传成功\" timeout=20\n" + shot(8, "uploaded") + "wait 3\n" +
           shot(9, "album-reloaded") + "tap label=Back\nwait 1\n" + toHome();
}

// The sentence typed here is also what the pull waits for and what teacherAnswers looks for, so
// all three places must change together. The two-second press on holdToTalk records from the input
// that photosAndVoice makes sure of.
std::string parentViewsAndRecords() {
    return "# The parent sees the photos, then records an instruction for the teachers.\n" +
           tourSwitchTo(kTourUser, kPassword) + tourMenuRow("照片墙") + "wait-text \"春游\" timeout=10\nwait 1\n" +
           shot(10, "parent-albums") + "tap text=\"春游\"\nwait 3\n" + shot(11, "parent-album-photos") +
           "tap at=80,144\nwait 2\n" + shot(12, "parent-photo-viewer") + "tap at=160,284\nwait 1\n" +
           "tap label=Back\nwait 1\n" + toHome() + tourOpenMenu() + "tap text=\"信息岛\"\nwait 2\n" +
           "tap text=\"家长嘱托\"\nwait 2\n" + shot(13, "instructions") + "tap text=\"添加\"\nwait 1\n" +
           "tap at=160,135\ntype \"下午请提醒宝宝多喝水。\"\nlongpress label=holdToTalk seconds=2\nwait 3\n" +
           shot(14, "instruction-recorded") + "tap text=\"确认\"\nwait 3\n" + pullList("下午请提醒宝宝多喝水。") +
           shot(15, "instruction-sent") + "tap label=Back\nwait 1\n" + tourOpenMenu() + "tap text=\"首页\"\nwait 2\n";
}

// Waits for the parent's sentence before replying, then pulls until the reply shows. The last step
// logs in as the tour parent again, so the part leaves that account on the home screen.
std::string teacherAnswers() {
    return "# The teacher answers it.\n" + tourSwitchTo(kTeacher, kPassword) + tourOpenMenu() +
           "tap text=\"信息岛\"\nwait 2\ntap text=\"家长嘱托\"\nwait-text \"下午请提醒宝宝多喝水。\" timeout=10\nwait 1\n" +
           shot(16, "teacher-instructions") + "tap label=\"回复\"\nwait 1\ntap at=160,135\ntype \"好的，会提醒的。\"\n" +
           shot(17, "teacher-reply") + "tap text=\"确认\"\nwait 3\n" + pullList("好的，会提醒的。") +
           shot(18, "teacher-answered") + "tap label=Back\nwait 1\n" + tourOpenMenu() + "tap text=\"首页\"\nwait 2\n" +
           tourSwitchTo(kTourUser, kPassword);
}

// Two photos in the device's library, and a voice to record where the machine has no
// microphone.
bool photosAndVoice(std::string* error) {
    // Stops at the first picture that cannot be saved and writes the reason through `error`, which
    // must therefore not be null.
    for (const char* name : {"30.jpg", "60.jpg"}) {
        if (!platform::PhotoLibrary::shared().saveImage(platform::Image::named(name))) {
            *error = "the photo library takes no pictures";
            return false;
        }
    }
    // An input that is already there is kept; the generated tone fills in only when there is none.
    if (!platform::media::AudioInput::shared()) platform::media::AudioInput::setShared(platform::media::GeneratedAudioInput::tone(440, 0.5));
    return true;
}

}  // namespace

TourPart communityVoiceTour() {
    // The setup function is handed over without being called here, while the script text is
    // already complete.
    return {"community voice", teacherUploads() + parentViewsAndRecords() + teacherAnswers(), photosAndVoice};
}
