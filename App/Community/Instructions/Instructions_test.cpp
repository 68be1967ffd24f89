// The instruction and letter composer, the reply screen and the instructions list against the
// simulator, with a microphone that hears a tone on the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "App/Community/Instructions/MessageComposer.h"
#include "App/Community/Instructions/xinxhutuoViewController.h"
#include "App/Community/Voice/VoiceNoteReference.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Media/AudioDevice.h"
#include "Platform/Media/AudioPlayer.h"
#include "Platform/Media/AudioRecorder.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Screenshot.h"
#include "Platform/UI/Window.h"
#include "Testing/AppScreens/AppScreenTest.h"

using namespace platform;

namespace {

// With APP_SCREENSHOT_DIR set, the window as a person sees it, for a look.
void snapshot(platform::UIDriver& driver, const std::string& name) {
    // With the variable unset, getenv gives null and nothing is drawn or written. The slash is
    // added here, so the folder is given without one.
    if (const char* dir = std::getenv("APP_SCREENSHOT_DIR")) screenshot(*driver.window(), std::string(dir) + "/" + name, 2);
}

// Gives each test a fresh pair of simulated audio devices and the steps the tests share: pushing a
// screen, typing, recording and sending.
class VoiceScreenTest : public apptest::AppScreenTest {
protected:
    // The instruction records of the simulator, newest first.
    Json instructions() { return sim.state().snapshot().value("instructions", Json::array()); }
    // The index counts the requests of this one action, so a test that has sent several passes the
    // count less one to read the latest. An hfb that does not parse comes back as a null Json.
    Json sentHfb(const std::string& action, std::size_t index = 0) {
        return json::parse(sentParameter(action, index, "hfb")).value_or(Json());
    }
    // Puts the screen on top of an empty root controller. A screen that closes itself after
    // sending needs something below it to return to, and the tests detect the closing by the
    // change of the top controller.
    template <class Screen>
    std::shared_ptr<Screen> push(std::shared_ptr<Screen> screen) {
        nav = showInNavigation(std::make_shared<ViewController>());
        nav->pushViewController(screen, false);
        driver().settle();
        return screen;
    }
    // A failed ASSERT in a helper leaves only the helper; the calling test goes on with its next
    // line.
    void type(MessageComposerScreen& screen, const std::string& text) {
        ASSERT_TRUE(driver().tap(screen.contentTV()));
        ASSERT_TRUE(driver().type(text));
    }
    // Holds the microphone for `seconds`, lifts the finger on it and waits for the upload.
    void record(MessageComposerScreen& screen, double seconds) {
        // Counted before the press, because the upload starts as soon as the finger lifts. For a
        // second note the count is 1 and the wait is for 2, so the first upload cannot satisfy it.
        const auto uploads = sim.requests("uploadFile").size();
        ASSERT_TRUE(driver().longPress(screen.holdButton(), seconds));
        waitForRequests("uploadFile", uploads + 1);
        driver().wait(0.6);  // the HUD fades out
    }
    // Works for the screens whose button reads "确认"; the older reply screen has "保存" and is tapped
    // directly by its test.
    void send() {
        ASSERT_TRUE(driver().tapText("确认"));
        settle();
        driver().wait(0.6);  // the HUD fades out
    }

    // Members are destroyed in reverse order, so nav lets go of its screens before the speaker and
    // the microphone are taken away.
    media::ScopedAudioInput microphone{media::GeneratedAudioInput::tone(440, 0.5)};
    media::ScopedVirtualAudioDevice speaker;
    std::shared_ptr<NavigationController> nav;
};

// Runs one composer class through its forms and checks texts, layout, keyboard bar and the record
// that reaches the backend.
TEST_F(VoiceScreenTest, TheComposerFollowsItsTyp) {
    struct Case {
        long typ;
        const char* user;
        const char* title;
        const char* placeholder;
        const char* action;
    };
    // The last two cases differ only in the user, which shows that the form depends on typ and not
    // on who is signed in.
    const Case cases[] = {
        {3, "13900000001", "添加家长嘱托", "为了更贴心的照顾宝宝，请输入嘱托...", "addZhuTuo"},
        {4, "13900000001", "添加院长信箱", "留言给院长...", "addXinXiang"},
        {4, "13800000002", "添加院长信箱", "留言给院长...", "addXinXiang"},
    };
    for (const auto& c : cases) {
        logInAs(c.user);
        auto composer = std::make_shared<addZhutuoViewController>(services);
        composer->setTyp(c.typ);
        push(composer);
        EXPECT_EQ(composer->title(), c.title);
        EXPECT_TRUE(driver().isTextShown(c.placeholder)) << c.typ;
        snapshot(driver(), "composer-" + std::to_string(c.typ) + ".png");
        // The hold button is the icon font's microphone, pulled down and left by its insets.
        const auto hold = composer->holdButton();
        // The numbers repeat those in addHoldControl, so a change of layout there has to be made
        // here as well.
        EXPECT_EQ(hold->frame(), (Rect{10, 230, 70, 70}));
        EXPECT_EQ(hold->titleLabel()->text(), MessageComposerScreen::kHoldGlyph);
        EXPECT_EQ(hold->titleLabel()->font().familyName(), "iconfont");
        EXPECT_EQ(hold->titleLabel()->font().pointSize(), 100);
        EXPECT_EQ(hold->titleEdgeInsets, EdgeInsets(0, -15, -20, 0));
        // Quotes, a line break and "&" stay text: the backend reads back exactly what was typed.
        const std::string typed = "多穿\"衣服\"\n& 喝水";
        type(*composer, typed);
        // While typing, the keyboard's bar stands on the keys; its done ends the typing.
        ASSERT_TRUE(composer->contentTV()->isFirstResponder());
        auto bar = std::dynamic_pointer_cast<KeyboardAccessoryBar>(composer->contentTV()->inputAccessoryView);
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(driver().isTextShown("完成"));
        snapshot(driver(), "composer-" + std::to_string(c.typ) + "-typing.png");
        driver().tap(bar->doneButton());
        EXPECT_FALSE(composer->contentTV()->isFirstResponder());
        send();
        // addXinXiang is sent by the second and the third case. In the third the count is 2, so
        // index 1 is read; index 0 would be the record of the case before.
        const auto hfb = sentHfb(c.action, sim.requests(c.action).size() - 1);
        EXPECT_EQ(hfb[0]["content"], typed) << c.action;
        // The member is not left out when there is no note: it carries the text "(null)".
        EXPECT_EQ(hfb[0]["files"], "(null)");  // no note recorded
        EXPECT_NE(nav->topViewController(), composer) << "a sent message closes its screen";
    }
}

// Follows a note from the microphone through the upload to the stored instruction.
TEST_F(VoiceScreenTest, ANoteRecordedOnTheComposerTravelsWithTheInstruction) {
    logInAs("13900000001");
    auto composer = std::make_shared<addZhutuoViewController>(services);
    composer->setTyp(3);
    push(composer);
    // The play button is made only after a first successful upload, so it is absent here and
    // present after the recording.
    EXPECT_EQ(composer->yinpinBtn(), nullptr);
    record(*composer, 1.6);
    ASSERT_NE(composer->yinpinBtn(), nullptr);
    EXPECT_FALSE(hudUp(*composer));
    record(*composer, 3.2);  // a second note replaces the first
    const auto second = composer->recorder()->reference().value();
    // The number after the hyphen is the length in whole seconds, counted up: a hold of 3.2
    // seconds gives 4.
    EXPECT_TRUE(second.ends_with(".mp3-4")) << second;
    type(*composer, "午睡前喝水");
    snapshot(driver(), "instruction-composer.png");
    send();
    ASSERT_EQ(instructions().size(), 1u);
    EXPECT_EQ(instructions()[0]["files"], second);
    EXPECT_EQ(instructions()[0]["content"], "午睡前喝水");
}

// A lift outside the button reaches touchLost, which cancels, while a lift inside would finish the
// recording and upload it.
TEST_F(VoiceScreenTest, ALiftOutsideTheButtonDropsTheRecording) {
    logInAs("13900000001");
    auto composer = push(std::make_shared<addZhutuoViewController>(services));
    // The button's frame is relative to its parent, while the drag needs the place in the window,
    // hence the conversion with a null target.
    const auto button = composer->holdButton()->convertRectTo(composer->holdButton()->bounds(), nullptr);
    // The button is 70 points high, so its edge lies 35 below the middle and a lift 200 below is
    // clearly outside.
    driver().drag({button.midX(), button.midY()}, {button.midX(), button.midY() + 200}, 1.0);
    EXPECT_FALSE(composer->recorder()->isRecording());
    // The check below is for an absence, so an upload started by mistake is first given time to
    // show up.
    driver().wait(2);
    settle();
    EXPECT_TRUE(sim.requests("uploadFile").empty());
    EXPECT_EQ(composer->yinpinBtn(), nullptr);
}

TEST_F(VoiceScreenTest, ARefusedOrFailedSendKeepsTheMessageAndSaysSo) {
    logInAs("13900000001");
    // One fault is an answer whose message is not "Success", the other a server error. Both have
    // to end in the same toast, with the HUD gone.
    const backendsim::Fault faults[] = {{.kind = backendsim::Fault::Kind::message, .text = "Failure"},
                                        {.kind = backendsim::Fault::Kind::status500}};
    auto composer = std::make_shared<addZhutuoViewController>(services);
    composer->setTyp(3);
    push(composer);
    record(*composer, 1.2);
    // Kept for comparison: neither failed send may clear or replace the uploaded note.
    const auto note = composer->recorder()->reference();
    type(*composer, "明天请假");
    for (const auto& fault : faults) {
        sim.scriptFault("addZhuTuo", fault);
        send();
        driver().wait(0.5);
        EXPECT_EQ(nav->topViewController(), composer);
        EXPECT_FALSE(hudUp(*composer));
        EXPECT_TRUE(toastShown("发送失败"));
        EXPECT_EQ(composer->contentTV()->text(), "明天请假");
        EXPECT_EQ(composer->recorder()->reference(), note);
    }
    // The same composer sends a third time with nothing typed or recorded anew, so this proves
    // that the message outlived both failures.
    sim.clearFaults();
    send();
    EXPECT_NE(nav->topViewController(), composer);
    EXPECT_EQ(instructions()[0]["files"], note.value());
}

TEST_F(VoiceScreenTest, AnEmptyTextIsNotSent) {
    logInAs("13900000001");
    auto composer = std::make_shared<addZhutuoViewController>(services);
    composer->setTyp(3);
    push(composer);
    record(*composer, 1.0);  // a note alone does not make an instruction
    // The send stops at the check for an empty text, which comes before the HUD is shown and the
    // request is made. That is why neither may be seen below.
    send();
    EXPECT_TRUE(toastShown("请输入文字"));
    EXPECT_TRUE(sim.requests("addZhuTuo").empty());
    EXPECT_FALSE(hudUp(*composer));
}

// A parent's instruction has to exist first, because the reply is attached to it by id.
TEST_F(VoiceScreenTest, ATeacherAnswersWithANoteAlone) {
    logInAs("13900000001");
    auto composer = std::make_shared<addZhutuoViewController>(services);
    composer->setTyp(3);
    push(composer);
    type(*composer, "请多喝水");
    send();
    // The records come newest first, so index 0 is the instruction just sent.
    const auto id = instructions()[0].value("id", "");

    logInAs("13800000002");
    auto reply = std::make_shared<HuifuzhutuoViewController>(services);
    reply->setTyp(1);
    reply->setHuifuid(id);
    reply->setHuifujiazhang("回复张小明家长");
    push(reply);
    EXPECT_EQ(reply->title(), "回复张小明家长");
    EXPECT_TRUE(driver().isTextShown("为了更贴心的照顾宝宝，请输入回复..."));
    send();  // neither a text nor a note: nothing is sent, without a word
    // The reply forms set no hint for an empty text, so this send returns before any toast, HUD or
    // request.
    EXPECT_TRUE(sim.requests("addReZhuTuo").empty());
    EXPECT_FALSE(hudUp(*reply));
    record(*reply, 1.0);
    snapshot(driver(), "instruction-reply.png");
    send();
    const auto hfb = sentHfb("addReZhuTuo");
    EXPECT_EQ(hfb[0]["content"], "");
    EXPECT_EQ(hfb[0]["zhutuo_id"], id);
    // Position 2 means that files is the first member: the text starts with an opening brace at 0
    // and a quote at 1. Comparing parsed values would not reveal the order.
    EXPECT_EQ(json::serialize(hfb[0]).find("files"), 2u);  // the record's members in order: files, content, id
    const auto replies = instructions()[0]["rezhutuo"];
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0]["files"], reply->recorder()->reference().value());
}

// The older reply screen: its own look, notes at 8 kHz, and a message only with a text.
TEST_F(VoiceScreenTest, TheOlderReplyScreenSendsATextWithItsNote) {
    logInAs("13800000002");
    auto reply = std::make_shared<huifuHZutuoViewController>(services);
    reply->setTyp(2);  // a letter to the head
    // The test looks for this id in the request that was sent, not in a stored letter.
    reply->setHuifuid("57");
    push(reply);
    EXPECT_EQ(reply->title(), "");
    EXPECT_TRUE(driver().isTextShown("说点什么吧..."));
    EXPECT_EQ(reply->contentTV()->frame(), (Rect{20, 120, 280, 100}));
    EXPECT_EQ(reply->contentTV()->layer().cornerRadius, 6);
    EXPECT_EQ(reply->contentTV()->inputAccessoryView, nullptr);  // this screen has no keyboard bar
    EXPECT_EQ(reply->holdButton()->tag(), huifuHZutuoViewController::kHoldButtonTag);
    EXPECT_EQ(reply->holdButton()->titleForState(ControlState::highlighted), "松开上传");

    record(*reply, 1.0);
    snapshot(driver(), "older-reply.png");
    const auto reference = reply->recorder()->reference().value();
    ASSERT_NE(reply->yinpinBtn(), nullptr);
    EXPECT_EQ(reply->yinpinBtn()->frame(), (Rect{20, 250, 50, 20}));
    // Both sides use secondsTitle, so this checks that the idle button shows the length of this
    // note, not how the text is laid out.
    EXPECT_EQ(reply->yinpinBtn()->titleForState(ControlState::normal), voice::secondsTitle(voice::parseReference(reference)->seconds));
    const auto parts = sim.requests("uploadFile").back().parts;
    // An upload has several parts; the one with a file name carries the recording.
    const auto file = std::find_if(parts.begin(), parts.end(), [](const auto& part) { return !part.fileName.empty(); });
    ASSERT_NE(file, parts.end());
    const auto& note = file->data;
    // The decoder takes a path, so the uploaded bytes are first written to a file.
    const std::string notePath = AppFolders::temporary() + "/older-reply-note.mp3";
    // The write gives back something that counts as true when it fails, hence the negated check.
    ASSERT_FALSE(files::writeFileAtomically(notePath, note));
    const auto decoded = media::decodeAudioFile(notePath);
    ASSERT_TRUE(decoded);
    // Shows that the recordingRate of the form went all the way into the encoded file.
    EXPECT_EQ(decoded->sampleRate, 8000u);

    ASSERT_TRUE(driver().tapText("保存"));  // a note without a text is not sent
    settle();
    EXPECT_TRUE(sim.requests("addReXinXiang").empty());
    // Unlike the composer for new instructions, this form has no hint, so the refusal stays
    // silent.
    EXPECT_FALSE(toastShown("请输入文字"));
    type(*reply, "收到，谢谢");
    ASSERT_TRUE(driver().tapText("保存"));
    settle();
    // Index 0 is the message with the text, since the attempt before it sent no request.
    const auto hfb = sentHfb("addReXinXiang");
    EXPECT_EQ(hfb[0]["content"], "收到，谢谢");
    EXPECT_EQ(hfb[0]["files"], reference);
    EXPECT_EQ(hfb[0]["xinxiang_id"], "57");
}

// The list's rows as the seed and the composers wrote them.
class InstructionListTest : public VoiceScreenTest {
protected:
    // Stores a record directly through the backend as the given user, without a screen. The record
    // is wrapped in an array of one, the same shape the composers send.
    void write(const std::string& user, const char* action, const Json& record) {
        const auto answer = answerAs(user, action, {{"hfb", json::serialize(Json::array({record}))}});
        ASSERT_EQ(answer.value("msg", ""), "Success") << action;
    }
    // Signs the user in and leaves the new screen in list, where cell() looks for it; calling it
    // again replaces the earlier screen.
    std::shared_ptr<xinxhutuoViewController> open(const std::string& user) {
        logInAs(user);
        // Counted before the push, which sends the list's request.
        const auto before = sim.requests("getZhuTuo").size();
        list = push(std::make_shared<xinxhutuoViewController>(services));
        waitForRequests("getZhuTuo", before + 1);
        driver().wait(0.6);  // the HUD fades out
        return list;
    }
    // Gives null when the table has no cell for the row or the cell is of another type.
    std::shared_ptr<InstructionCell> cell(std::size_t row) {
        return std::dynamic_pointer_cast<InstructionCell>(list->tableView()->cellForRowAtIndexPath({0, row}));
    }
    std::shared_ptr<xinxhutuoViewController> list;
};

// A plain TEST has no fixture, so it sets up the app folders and the UI environment itself.
TEST(InstructionCellTest, RowHeightsFollowNoteTextAndReplies) {
    ScopedAppRoot root;
    ScopedUITestEnvironment env;
    auto parse = [](const char* text) { return answers::instruction(json::parse(text).value()); };
    struct Case {
        const char* record;
        double height;
    };
    // An empty row is 80 high and its own note adds 40. A reply adds 50, its note another 40, and
    // rows with replies 10 more, so the last case is 80 + 50 + 40 + 10 = 180. An empty files and
    // "(null)" both count as no note.
    const Case cases[] = {
        {R"j({"files":"http://h/a.mp3-3"})j", 120},
        {R"j({"files":"(null)"})j", 80},
        {R"j({"files":""})j", 80},
        {R"j({"files":"(null)","rezhutuo":[{"files":"(null)"}]})j", 80 + 50 + 10},
        {R"j({"files":"(null)","rezhutuo":[{"files":"http://h/b.mp3"}]})j", 80 + 50 + 40 + 10},
    };
    for (const auto& c : cases) EXPECT_EQ(InstructionCell::height(parse(c.record), 320), c.height) << c.record;
    // The height of text depends on the font, so only a lower bound is checked; without text the
    // same record gives 80.
    EXPECT_GT(InstructionCell::height(parse(R"j({"files":"(null)","content":"午睡"})j"), 320), 100);
    EXPECT_TRUE(InstructionCell::hasReplyNote(parse(R"j({"rezhutuo":[{"files":"http://h/b.mp3-2"}]})j").replies[0]));
    // Without the seconds at its end the reference does not count as a reply note here, although
    // the height above still makes room for it.
    EXPECT_FALSE(InstructionCell::hasReplyNote(parse(R"j({"rezhutuo":[{"files":"http://h/b.mp3"}]})j").replies[0]));
}

// Takes the list through three accounts: the first may add, the second may reply and the third may
// do neither.
TEST_F(InstructionListTest, EachRoleSeesItsOwnControls) {
    // A row has to exist, or the missing reply button would prove nothing for the accounts that
    // may not reply.
    write("13900000001", "addZhuTuo", {{"files", "(null)"}, {"content", "请多喝水"}});
    struct Case {
        const char* user;
        bool add, reply;
    };
    const Case cases[] = {{"13900000001", true, false}, {"13800000002", false, true}, {"13800000001", false, false}};
    for (const auto& c : cases) {
        open(c.user);
        EXPECT_EQ(list->title(), "家长嘱托");
        EXPECT_EQ(list->navigationItem().rightBarButtonItem() != nullptr, c.add) << c.user;
        ASSERT_EQ(list->rows().size(), 1u) << c.user;
        EXPECT_EQ(driver().isTextShown(InstructionCell::kReplyGlyph), c.reply) << c.user;
        EXPECT_TRUE(driver().isTextShown("请多喝水"));
    }
    // The teacher's reply button opens the reply screen for that row.
    open("13800000002");
    snapshot(driver(), "instructions-teacher.png");
    // The search goes down through the subviews, so the button is found inside its cell.
    auto replyButton = std::dynamic_pointer_cast<Button>(list->tableView()->viewWithTag(1));  // row 0
    ASSERT_TRUE(replyButton);
    EXPECT_EQ(replyButton->frame(), (Rect{270, 40, 30, 30}));
    EXPECT_EQ(replyButton->titleLabel()->font().familyName(), "iconfont");
    ASSERT_TRUE(driver().tapText(InstructionCell::kReplyGlyph));
    driver().wait(0.5);
    auto reply = std::dynamic_pointer_cast<HuifuzhutuoViewController>(nav->topViewController());
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->title(), "回复张小明家长");
}

// A row rebuilt after a pull shows what the new answer holds, once: nothing of the row before
// stays behind.
TEST_F(InstructionListTest, ARebuiltRowShowsItsInstructionOnce) {
    write("13900000001", "addZhuTuo", {{"files", "(null)"}, {"content", "请多喝水"}});
    open("13800000002");
    ASSERT_EQ(list->rows().size(), 1u);
    // Written while the list is open and newest first, so after the pull row 0 has to change from
    // the old instruction to this one.
    write("13900000001", "addZhuTuo", {{"files", "(null)"}, {"content", "午睡盖好被子"}});
    driver().pullToRefresh(list->tableView());
    settle();
    driver().wait(0.6);
    ASSERT_EQ(list->rows().size(), 2u);
    // Collects the labels directly on the cell's content view, leaving out empty ones. A label
    // left from the earlier row would show up as the old text or as a count of 2.
    auto texts = [&](std::size_t row) {
        std::vector<std::string> shown;
        for (const auto& view : cell(row)->contentView()->subviews())
            if (auto label = std::dynamic_pointer_cast<Label>(view); label && !label->text().empty()) shown.push_back(label->text());
        return shown;
    };
    const auto first = texts(0);
    EXPECT_EQ(std::count(first.begin(), first.end(), "午睡盖好被子"), 1);
    EXPECT_EQ(std::count(first.begin(), first.end(), "请多喝水"), 0);
    EXPECT_EQ(std::count(first.begin(), first.end(), "张小明"), 1);
}

TEST_F(InstructionListTest, NotesPlayOneAtATimeAndAFailureSaysSo) {
    // Real notes of the simulator: two uploads through the composer.
    logInAs("13900000001");
    // Uploading through the composer gives references whose files can really be downloaded, which
    // a made-up reference would not.
    auto composer = std::make_shared<addZhutuoViewController>(services);
    composer->setTyp(3);
    push(composer);
    record(*composer, 2.1);
    type(*composer, "第一条");
    send();
    auto second = std::make_shared<addZhutuoViewController>(services);
    second->setTyp(3);
    push(second);
    record(*second, 2.1);
    type(*second, "第二条");
    send();
    // The reference is well formed, so its 3 seconds are read, but its file cannot be fetched.
    // This row serves for the failure at the end.
    write("13900000001", "addZhuTuo", {{"files", "https://elsewhere/x.mp3-3"}, {"content", "第三条"}});

    open("13900000001");
    ASSERT_EQ(list->rows().size(), 3u);  // newest first: 第三条, 第二条, 第一条
    list->bofangluyin(1, InstructionCell::kOwnNote);
    // Waiting for playing() alone would be too early: it is set as soon as play is called, while
    // started turns true only once the download is done.
    ASSERT_TRUE(driver().waitUntil([&] { return list->playback().playing() && list->playback().playing()->started; }));
    // The hold of 2.1 seconds was stored as 3, so the countdown starts at 3 and reads 2 after a
    // little over a second.
    EXPECT_TRUE(driver().isTextShown("3\""));
    driver().wait(1.05);
    snapshot(driver(), "instructions-playing.png");
    EXPECT_TRUE(driver().isTextShown("2\""));
    list->bofangluyin(2, InstructionCell::kOwnNote);  // the first one stops
    // A new play begins with started false, so the state of the note before cannot end this wait.
    ASSERT_TRUE(driver().waitUntil([&] { return list->playback().playing() && list->playback().playing()->started; }));
    EXPECT_EQ(list->playback().playing()->row, 2u);
    // Longer than the 3 seconds the note is counted for, so it ends by itself.
    driver().wait(4);
    EXPECT_FALSE(list->playback().playing());  // ended: the countdown and its label are gone
    EXPECT_FALSE(driver().isTextShown("0\""));

    list->bofangluyin(0, InstructionCell::kOwnNote);
    driver().wait(0.2);
    EXPECT_TRUE(toastShown("无法播放"));
    // A failure clears the playing state before the toast appears, so the row is back to normal by
    // now.
    EXPECT_FALSE(list->playback().playing());
}

}  // namespace
