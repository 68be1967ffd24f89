/*
 * Drives the head's letter screen against the simulator and checks read marks, opening of rows,
 * voice notes and who may see letters. Letters are first written through the backend as another
 * user, then open() logs in, pushes the screen and waits for its list request. After that the
 * tests call the screen's row methods directly and look at freshly built cells, so a check sees
 * the current row state and not an old view.
 */
#include "App/Community/Mailbox/xinxinxiangViewController.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "App/Community/Common/DeviceFlags.h"
#include "App/Community/Voice/VoiceNoteRecorder.h"
#include "Platform/Core/Json.h"
#include "Platform/Media/AudioDevice.h"
#include "Platform/Media/AudioRecorder.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Screenshot.h"
#include "Platform/UI/Window.h"
#include "Testing/AppScreens/AppScreenTest.h"

using namespace platform;

namespace {

class MailboxTest : public apptest::AppScreenTest {
protected:
    // A letter written by `user` straight into the simulator.
    void write(const std::string& user, const std::string& content, const std::string& files) {
        // The backend takes the letter as a JSON array serialized into one string parameter, here
        // with a single record in it.
        const Json record = {{"files", files}, {"content", content}};
        ASSERT_EQ(answerAs(user, "addXinXiang", {{"hfb", json::serialize(Json::array({record}))}}).value("msg", ""), "Success");
    }
    void open() {
        logInAs("13800000001");
        list = std::make_shared<xinxinxiangViewController>(services);
        nav = showInNavigation(std::make_shared<ViewController>());
        // Counted before the push: its request may reach the simulator before the push returns.
        const auto before = sim.requests("getXinXiang").size();
        nav->pushViewController(list, false);
        waitForRequests("getXinXiang", before + 1);
        driver().wait(0.6);  // the HUD fades out
    }
    std::shared_ptr<LetterCell> cell(std::size_t row) {
        return std::dynamic_pointer_cast<LetterCell>(list->tableView()->cellForRowAtIndexPath({0, row}));
    }
    // Each call asks the screen for the row's cell again, so the view must not be kept across a
    // tap: the next call may return another one.
    std::shared_ptr<View> tagged(std::size_t row, int tag) { return cell(row)->contentView()->viewWithTag(tag); }
    void tapRow(std::size_t row) {
        list->didSelectRowAtIndexPath(*list->tableView(), {0, row});
        driver().wait(0.4);
    }

    media::ScopedAudioInput microphone{media::GeneratedAudioInput::tone(440, 0.5)};
    media::ScopedVirtualAudioDevice speaker;
    std::shared_ptr<xinxinxiangViewController> list;
    std::shared_ptr<NavigationController> nav;
};

// Two hundred characters overflow one line, so opening the row must make it taller than the closed
// 75. The files text "(null)" has to count as no note.
TEST_F(MailboxTest, ATapMarksTheLetterReadAndOpensOrClosesIt) {
    write("13900000001", std::string(200, 'x'), "(null)");
    open();
    EXPECT_EQ(list->title(), "园长信箱");
    ASSERT_EQ(list->rows().size(), 1u);
    EXPECT_EQ(tagged(0, 1)->backgroundColor(), Color::red());
    EXPECT_EQ(std::dynamic_pointer_cast<Label>(tagged(0, 3))->text(), "发布人:张小明");
    EXPECT_EQ(tagged(0, 5)->alpha(), 0);  // no note
    EXPECT_EQ(list->heightForRowAtIndexPath(*list->tableView(), {0, 0}), 75);
    tapRow(0);
    EXPECT_TRUE(community::letterRead.isSet(list->rows()[0].id));
    EXPECT_TRUE(list->isExpanded(0));
    EXPECT_GT(list->heightForRowAtIndexPath(*list->tableView(), {0, 0}), 75);
    EXPECT_EQ(std::dynamic_pointer_cast<Label>(tagged(0, 2))->numberOfLines(), 0);
    tapRow(0);
    EXPECT_FALSE(list->isExpanded(0));
    // Closing the row does not undo the read mark, so the dot stays clear.
    EXPECT_EQ(tagged(0, 1)->backgroundColor(), Color::clear());
    // A refresh starts every row closed.
    tapRow(0);
    list->refreshHeader()->beginRefreshing();
    // open() caused the first request, so the refresh is the second.
    waitForRequests("getXinXiang", 2);
    EXPECT_FALSE(list->isExpanded(0));
}

TEST_F(MailboxTest, OnlyNotesOfItsOwnFormPlay) {
    logInAs("13900000001");
    auto recorder = std::make_shared<voice::VoiceNoteRecorder>();
    ASSERT_TRUE(recorder->begin());
    // A recording of just over two seconds is later shown as 3", so the part second counts as a
    // whole one.
    driver().wait(2.1);
    std::optional<bool> uploaded;
    recorder->finish([&](const voice::VoiceNoteRecorder::Outcome& o) { uploaded = o.ok; });
    ASSERT_TRUE(driver().waitUntil([&] { return uploaded.has_value(); }));
    ASSERT_TRUE(*uploaded);
    write("13900000001", "https 开头", "https://h/a.mp3-3");
    write("13900000001", "没有秒数", "http://h/a.mp3");
    write("13900000001", "有录音", recorder->reference().value());
    open();
    // The rows run opposite to the writing order: row 0 is the real recording, row 1 the address
    // without seconds, row 2 the one ending in "-3".
    ASSERT_EQ(list->rows().size(), 3u);  // newest first
    EXPECT_EQ(tagged(0, 5)->alpha(), 1);
    EXPECT_EQ(tagged(1, 5)->alpha(), 0);
    EXPECT_EQ(tagged(2, 5)->alpha(), 1);

    list->bofangluyin(0);
    EXPECT_FALSE(tagged(0, 6)->isHidden());
    // A note can be the playing one before its sound has started, and the seconds checked below
    // count only from the start. Waiting 1.05 s from there takes the label from 3" to 2".
    ASSERT_TRUE(driver().waitUntil([&] { return list->playback().playing() && list->playback().playing()->started; }));
    driver().wait(1.05);
    EXPECT_EQ(std::dynamic_pointer_cast<Label>(tagged(0, 7))->text(), "2\"");
    if (const char* dir = std::getenv("APP_SCREENSHOT_DIR")) screenshot(*driver().window(), std::string(dir) + "/mailbox.png", 2);
    tapRow(1);  // a row tap stops the note and gives its seconds back
    EXPECT_FALSE(list->playback().playing());
    EXPECT_TRUE(tagged(0, 6)->isHidden());
    EXPECT_EQ(std::dynamic_pointer_cast<Label>(tagged(0, 7))->text(), "3\"");

    // This row has a well-formed reference, so its button shows, but the sound cannot be fetched:
    // the screen must say so and hide the progress again.
    list->bofangluyin(2);
    driver().wait(0.2);
    EXPECT_TRUE(toastShown("无法播放"));
    EXPECT_TRUE(tagged(2, 6)->isHidden());
}

// The letter exists on the simulator, so the empty list comes from the account that asks and not
// from an empty mailbox.
TEST_F(MailboxTest, OnlyTheHeadReadsTheMailbox) {
    write("13900000001", "园长好", "(null)");
    logInAs("13800000002");
    list = std::make_shared<xinxinxiangViewController>(services);
    nav = showInNavigation(list);
    waitForRequests("getXinXiang");
    EXPECT_TRUE(list->rows().empty());
}

}  // namespace
