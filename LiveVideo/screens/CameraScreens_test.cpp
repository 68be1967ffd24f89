#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "Platform/UI/DropDownMenu.h"

#include "App/Backend/parameter_Dict.h"
#include "LiveVideo/cloudApiRequest/CloudRequest.h"
#include "LiveVideo/player/LiveAudioManager.h"
#include "LiveVideo/player/LivePlayerController.h"
#include "LiveVideo/screens/bbonlioneViewController.h"
#include "LiveVideo/screens/shipinzhiboViewController.h"
#include "Platform/Core/Bundle.h"
#include "Platform/Core/Clock.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/Device/SharingService.h"
#include "Platform/Media/AudioDevice.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/ScrollView.h"
#include "Testing/AppScreens/AppScreenTest.h"
#include "Testing/CameraCloudSim/CameraCloudSim.h"
#include "Testing/LivePeers/NginxRtmpFixture.h"
#include "Testing/testkit/SourceTree.h"

using namespace platform;

namespace {

TEST(CameraListModelTest, ItemsNeedTextKeysLongerThanEightCharacters) {
    auto list = *json::parse(R"([
        {"id":1,"share_id":"s1","uk":"123456789","count":5},
        {"id":2,"share_id":"s2","uk":"12345678"},
        {"id":3,"share_id":7,"uk":"123456789"},
        {"id":4,"share_id":"s4","uk":123456789},
        "not an item"])");
    auto items = cameralist::items(list);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].id, "1");
    EXPECT_EQ(items[0].count, "5");
    EXPECT_EQ(cameralist::lookupRequest(items), (Json{{"list", {{{"shareid", "s1"}, {"uk", "123456789"}}}}}));
}

TEST(CameraListModelTest, RepliesJoinTheirItemsByShareIdWhateverTheirOrder) {
    std::vector<CameraItem> sent = {{"1", "s1", "111111111", "10"}, {"2", "s2", "222222222", "20"}};
    auto reply = *json::parse(R"({"list":[
        {"shareid":"s2","description":"二","status":1},
        {"shareid":"never-sent","description":"?","status":1},
        {"shareid":"s1","description":"一","thumbnail":"https://t/1.jpg"}]})");
    auto records = cameralist::join(sent, reply);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].item.id, "2");
    EXPECT_EQ(records[0].item.count, "20");
    EXPECT_TRUE(records[0].online);
    EXPECT_EQ(records[1].description, "一");
    EXPECT_FALSE(records[1].online);  // no status
    EXPECT_TRUE(cameralist::join(sent, Json::array()).empty());
}

TEST(CameraListModelTest, PublicPagesAndViewCounts) {
    auto page = cameralist::publicPage(*json::parse(R"([{"video_list":[{"id":1},{"info":"more"}]}])"));
    EXPECT_EQ(page.list.size(), 1u);
    EXPECT_TRUE(page.isMore);
    EXPECT_FALSE(cameralist::publicPage(*json::parse(R"([{"video_list":[{"id":1}]}])")).isMore);
    EXPECT_TRUE(cameralist::publicPage(*json::parse(R"({"video_list":[]})")).list.empty());
    const std::pair<const char*, const char*> counts[] = {
        {"9999", "9999"}, {"10000", "1.0万"}, {"12345", "1.2万"}, {"123456", "12.3万"}, {"0", "0"}};
    for (const auto& [count, text] : counts) EXPECT_EQ(cameralist::viewCountText(count), text);
}

// The seed's cameras in the cloud, online but the second class's.
std::vector<cameracloudsim::Camera> seedCameras(const std::string& stream) {
    const auto folder = testkit::sourceTreePath("Testing/CameraCloudSim/seed");
    auto seed = json::parse(*files::readFile((folder / "cameras.json").string()));
    auto cameras = cameracloudsim::CameraCloudSim::camerasFromSeed(*seed, "rtmp://unused", folder.string());
    for (auto& c : cameras) c.stream = stream;
    return cameras;
}

class CameraScreenTest : public apptest::AppScreenTest {
protected:
    CameraScreenTest() : cloud(seedCameras("rtmp://127.0.0.1:1/live/none")) {}

    void logInAs(const std::string& user, const std::string& power, const std::string& klass) {
        auto parameters = UserDefaults::standard()->dictionaryForKey("GeneralParameters");
        parameters["un"] = user;
        parameters["up"] = "123456";
        parameters["li"] = klass;
        parameters["hi"] = "1";
        parameters["po"] = power;
        UserDefaults::standard()->setObject(parameters, "GeneralParameters");
        UserDefaults::standard()->setString(power, "power");
        UserDefaults::standard()->setString(user, "user_id");
    }
    void open(bool guest) {
        list = std::make_shared<bbonlioneViewController>(services);
        list->setIsYouke(guest);
        nav = showInNavigation(std::make_shared<ViewController>());
        nav->pushViewController(list, false);
        driver().settle();
    }
    bool waitForCameras(std::size_t n) {
        return driver().waitUntil([&] { return list->cameras().size() == n && !hudUp(*list); });
    }
    std::vector<std::string> shownIds() const {
        std::vector<std::string> ids;
        for (const auto& c : list->cameras()) ids.push_back(c.item.id);
        return ids;
    }
    std::vector<cameracloudsim::Request> metaRequests() {
        std::vector<cameracloudsim::Request> out;
        for (const auto& r : cloud->requests())
            if (r.param("method") == "meta") out.push_back(r);
        return out;
    }

    cameracloudsim::ScopedCameraCloud cloud;
    std::shared_ptr<bbonlioneViewController> list;
    std::shared_ptr<NavigationController> nav;
};

TEST_F(CameraScreenTest, AParentSeesTheClassCamerasEachWithItsOwnCloudEntry) {
    logInAs("13900000001", "0", "11");
    cloud->setMetaShuffle(true, {});  // the cloud answers in another order
    open(false);
    waitForRequests("getSlides");
    waitForRequests("getYeyVideo");
    ASSERT_TRUE(waitForCameras(2));
    EXPECT_EQ(list->tag(), bbonlioneViewController::kKindergartenTab);
    EXPECT_EQ(list->title(), "ruvu");
    // The camera whose user key has 8 characters is never asked about.
    auto sent = json::parse(*metaRequests().at(0).param("param"));
    EXPECT_EQ((*sent)["list"].size(), 2u);
    EXPECT_EQ(shownIds(), (std::vector<std::string>{"502", "501"}));
    // Each count and state stays with its camera although the reply came reversed.
    EXPECT_EQ(list->cameras()[0].item.count, "9999");
    EXPECT_EQ(list->cameras()[1].item.count, "12345");
    EXPECT_EQ(list->collectionView()->numberOfItemsInSection(0), 3u);  // the banner first
    EXPECT_TRUE(driver().isTextShown("1.2万"));
    EXPECT_TRUE(driver().isTextShown("在线"));
    EXPECT_TRUE(driver().isTextShown("幼儿园"));
    EXPECT_TRUE(driver().isTextShown("收藏夹"));

    // Another tab with no cameras: the toast, an empty grid.
    list->titleBtnClik(bbonlioneViewController::kFavouritesTab);
    waitForRequests("getCollVideo");
    EXPECT_TRUE(toastShown("暂无视频"));
    EXPECT_TRUE(list->cameras().empty());
}

// The cloud's pictures come from a server whose authority only the cloud's trust setting
// names (the simulator's own): each camera shows its thumbnail, not the placeholder.
TEST_F(CameraScreenTest, ThumbnailsLoadThroughTheCloudsTrustStore) {
    logInAs("13900000001", "0", "11");
    open(false);
    ASSERT_TRUE(waitForCameras(2));
    auto thumbnailsShown = [&] {
        std::size_t shown = 0;
        std::vector<std::shared_ptr<View>> views{list->collectionView()};
        while (!views.empty()) {
            auto view = views.back();
            views.pop_back();
            views.insert(views.end(), view->subviews().begin(), view->subviews().end());
            if (auto button = std::dynamic_pointer_cast<Button>(view))
                shown += button->currentBackgroundImage().size() == Size{270, 170};
        }
        return shown;
    };
    EXPECT_TRUE(driver().waitUntil([&] { return thumbnailsShown() == 2; })) << thumbnailsShown();
    std::set<std::string> fetched;
    for (const auto& r : cloud->requests())
        if (r.path.rfind("/thumbnails/", 0) == 0) fetched.insert(r.path);
    EXPECT_EQ(fetched.size(), 2u);
}

TEST_F(CameraScreenTest, AGuestPagesThePublicCamerasAndEachPageJoinsTheOnesShown) {
    sim.state().setPageSize(1);
    cloud->setMetaShuffle(false, {"never-sent"});
    open(true);
    EXPECT_EQ(list->title(), "游客访问");
    waitForRequests("getGongVideo");
    ASSERT_TRUE(waitForCameras(1));
    EXPECT_EQ(sentParameter("getGongVideo", 0, "cup"), "1");
    EXPECT_TRUE(list->isMore());
    EXPECT_EQ(list->collectionView()->numberOfItemsInSection(0), 1u);  // no banner for a guest
    EXPECT_TRUE(driver().isTextShown("返回登录"));
    EXPECT_FALSE(driver().isTextShown("收藏夹"));

    list->footer()->beginRefreshing();
    waitForRequests("getGongVideo", 2);
    ASSERT_TRUE(waitForCameras(2));
    EXPECT_EQ(sentParameter("getGongVideo", 1, "cup"), "2");
    EXPECT_EQ(shownIds(), (std::vector<std::string>{"502", "504"}));
    EXPECT_TRUE(list->cameras()[0].online);
    EXPECT_EQ(list->cameras()[1].description, "阳光幼儿园大门");
    EXPECT_EQ(list->collectionView()->numberOfItemsInSection(0), 2u);
    EXPECT_FALSE(list->isMore());

    // Without a trailer the footer ends at once.
    list->footer()->beginRefreshing();
    settle();
    EXPECT_EQ(sim.requests("getGongVideo").size(), 2u);
    EXPECT_FALSE(list->footer()->isRefreshing());
}

TEST_F(CameraScreenTest, AnOfflineCameraOnlyToastsAnOnlineOneOpensItsLiveScreen) {
    logInAs("13900000001", "0", "11");
    auto cameras = seedCameras("rtmp://127.0.0.1:1/live/none");
    cameras[0].status = 0;  // 大一班教室 offline
    cloud->setCameras(cameras);
    open(false);
    waitForRequests("getYeyVideo");
    ASSERT_TRUE(waitForCameras(2));
    const auto offline = list->cameras()[0].online ? 1u : 0u;
    EXPECT_EQ(list->cameras()[offline].item.id, "501");
    EXPECT_TRUE(driver().isTextShown("离线"));
    list->shipinBtnClick(offline == 0 ? 1 : 0);
    waitForRequests("addVideoCount");
    EXPECT_EQ(sentParameter("addVideoCount", 0, "pid"), "502");
    auto live = std::dynamic_pointer_cast<shipinzhiboViewController>(nav->topViewController());
    ASSERT_TRUE(live);
    EXPECT_EQ(live->deviceid, "b2e1d4c3f6a85d32");
    EXPECT_EQ(live->uk, "3296154871");
    EXPECT_FALSE(live->isyouke);
    nav->popViewController(false);
    driver().settle();

    list->buzaixianshipinBtnClick();
    EXPECT_TRUE(toastShown("视频离线中,请稍后观看!"));
}

TEST_F(CameraScreenTest, AHeadPicksAClassBeforeAnyCamerasShow) {
    logInAs("13800000001", "2", "");
    open(false);
    waitForRequests("getClasses");
    settle();
    EXPECT_TRUE(list->cameras().empty());
    EXPECT_FALSE(list->tabButton(bbonlioneViewController::kFavouritesTab));
    EXPECT_EQ(sim.requests("getYeyVideo").size(), 0u);
    auto menu = list->classMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(list->navigationItem().titleView(), menu);
    EXPECT_EQ(menu->titleButton()->currentTitle(), "选择班级");
    EXPECT_EQ(menu->bounds().width(), 190);
    ASSERT_TRUE(driver().tap(menu->titleButton()));
    ASSERT_TRUE(driver().tapText("小一班"));
    waitForRequests("getYeyVideo");
    EXPECT_EQ(menu->titleButton()->currentTitle(), "小一班");
    EXPECT_EQ(sentParameter("getYeyVideo", 0, "li"), "11");
    ASSERT_TRUE(waitForCameras(2));
    // The public tab puts the plain title back, with the list closed.
    ASSERT_TRUE(driver().tap(menu->titleButton()));
    list->titleBtnClik(bbonlioneViewController::kPublicTab);
    waitForRequests("getGongVideo");
    EXPECT_EQ(list->title(), "公共视频");
    EXPECT_FALSE(menu->isOpen());
    EXPECT_EQ(list->navigationItem().titleView(), nullptr);
}

// The live screen against nginx-rtmp fed by the ffmpeg tool.
class LiveCameraTest : public CameraScreenTest {
protected:
    void SetUp() override {
        if (const auto why = livepeers::NginxRtmpFixture::unavailableReason(); !why.empty()) GTEST_SKIP() << why;
        std::string why;
        ASSERT_TRUE(nginx.start({}, &why)) << why;
        cloud->setCameras(seedCameras(nginx.url()));
    }
    std::shared_ptr<shipinzhiboViewController> openLive(bool guest) {
        auto live = std::make_shared<shipinzhiboViewController>(services);
        live->id = "502";
        live->deviceid = "b2e1d4c3f6a85d32";
        live->uk = "3296154871";
        live->miaoshuStr = "户外活动场";
        live->isyouke = guest;
        nav = showInNavigation(std::make_shared<ViewController>());
        nav->pushViewController(live, false);
        driver().settle();
        return live;
    }
    // The player reads a real server: its clock has to keep pace with real time.
    bool inRealTime(const std::function<bool()>& done, double seconds) {
        using clock = std::chrono::steady_clock;
        const auto end = clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (clock::now() > end) return false;
            const auto start = clock::now();
            pumpUntil([&] { return clock::now() - start > std::chrono::milliseconds(10); });
            driver().wait(std::chrono::duration<double>(clock::now() - start).count());
        }
        return true;
    }
    // This process's TCP connections to `port` (its sockets' inodes in the kernel's table).
    static std::size_t connectionsTo(int port) {
        std::set<std::string> inodes;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            auto target = std::filesystem::read_symlink(entry.path(), error).string();
            if (!error && target.rfind("socket:[", 0) == 0) inodes.insert(target.substr(8, target.size() - 9));
        }
        std::istringstream table(files::readFile("/proc/self/net/tcp").value_or(""));
        std::string line;
        std::getline(table, line);
        std::size_t n = 0;
        char remotePort[8];
        std::snprintf(remotePort, sizeof remotePort, ":%04X", port);
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            if (state == "01" && remote.ends_with(remotePort) && inodes.count(inode)) ++n;
        }
        return n;
    }
    media::ScopedVirtualAudioDevice audio;
    livepeers::NginxRtmpFixture nginx;
};

TEST_F(LiveCameraTest, PlaysTheCameraAndLeavesNothingBehindWhenLeft) {
    logInAs("13900000001", "0", "11");
    auto live = openLive(false);
    ASSERT_TRUE(inRealTime([&] { return live->cbPlayer()->isPreparedToPlay(); }, 30))
        << live->liveUrl() << " toasts: " << ::testing::PrintToString(toastBars());
    EXPECT_EQ(live->liveUrl(), nginx.url());
    ASSERT_TRUE(inRealTime([&] { return live->cbPlayer()->moviePosition() > 0.2; }, 30));
    EXPECT_FALSE(driver().isTextShown("拼命加载中..."));
    EXPECT_TRUE(Application::shared().idleTimerDisabled);
    EXPECT_EQ(connectionsTo(nginx.port()), 1u);
    EXPECT_TRUE(LiveAudioManager::audioManager()->playing());
    EXPECT_EQ(live->rcPlayer().size.height, static_cast<double>(static_cast<long>(live->view()->frame().size.width * 9 / 16)));

    // Landscape for a signed-in user, then back.
    Application::shared().rotateDevice(1u << 3);
    driver().settle();
    EXPECT_TRUE(live->landscape());
    EXPECT_TRUE(live->hengpingNav()->superview());
    Application::shared().rotateDevice(1u << 1);
    driver().settle();
    EXPECT_FALSE(live->landscape());
    EXPECT_EQ(live->cbPlayer()->view()->frame(), live->rcPlayer());

    // Sharing pauses the picture and the closed sheet resumes it.
    live->fenxiangBtnClick();
    EXPECT_FALSE(live->cbPlayer()->playing());
    auto sheet = UIRecorder::shared().visibleActionSheet();
    ASSERT_TRUE(sheet);
    sheet->clickButton(sheet->cancelButtonIndex());
    EXPECT_TRUE(live->cbPlayer()->playing());

    // Leaving the screen ends the stream while the screen itself still lives: no read loop,
    // connection or sound goes on after it.
    auto player = live->cbPlayer();
    nav->popViewController(false);
    driver().settle();
    EXPECT_TRUE(inRealTime([&] { return !player->decoder() && !player->playing(); }, 10));
    EXPECT_EQ(connectionsTo(nginx.port()), 0u);
    EXPECT_FALSE(LiveAudioManager::audioManager()->playing());
    live.reset();
}

// The cloud's token signs only the ask for a stream's address. A token that expires while a
// camera plays stops nothing; the next ask carries it, the cloud refuses it as expired, and the
// screen keeps its loading state until the slow-loading hint, as for any failed ask. With the
// renewed token the camera plays again.
TEST_F(LiveCameraTest, ATokenThatExpiresDuringPlayStopsNothingAndTheRenewedOnePlaysAgain) {
    logInAs("13900000001", "0", "11");
    auto signInToCloud = [&] {
        auto [access, refresh] = cloud->issueTokens();
        CloudSession::store({access, refresh, Clock::shared().secondsSince1970() + 3600});
        return access;
    };
    auto lastLiveplayToken = [&] {
        std::string token;
        for (const auto& r : cloud->requests())
            if (r.param("method") == "liveplay") token = r.param("access_token").value_or("(none)");
        return token;
    };
    auto leave = [&](std::shared_ptr<shipinzhiboViewController>& live) {
        nav->popViewController(false);
        driver().settle();
        live.reset();
    };

    const auto first = signInToCloud();
    auto live = openLive(false);
    ASSERT_TRUE(inRealTime([&] { return live->cbPlayer()->moviePosition() > 0.2; }, 30));
    EXPECT_EQ(lastLiveplayToken(), first);
    cloud->expireTokens();
    const double position = live->cbPlayer()->moviePosition();
    ASSERT_TRUE(inRealTime([&] { return live->cbPlayer()->moviePosition() > position + 1; }, 30));
    EXPECT_TRUE(live->cbPlayer()->playing());
    EXPECT_EQ(connectionsTo(nginx.port()), 1u);
    EXPECT_FALSE(toastShown("视频加载失败"));
    leave(live);

    cloud->clearLog();
    live = openLive(false);
    // In step with real time, so the cloud's answer has long arrived when the hint shows.
    ASSERT_TRUE(inRealTime([&] { return toastShown("先干点别的"); }, 20));
    EXPECT_EQ(lastLiveplayToken(), first);
    EXPECT_EQ(live->liveUrl(), "");
    EXPECT_EQ(connectionsTo(nginx.port()), 0u);
    leave(live);

    const auto renewed = signInToCloud();
    live = openLive(false);
    ASSERT_TRUE(inRealTime([&] { return live->cbPlayer()->moviePosition() > 0.2; }, 30));
    EXPECT_EQ(lastLiveplayToken(), renewed);
    EXPECT_EQ(live->liveUrl(), nginx.url());
    leave(live);
}

TEST_F(LiveCameraTest, FavouritesFollowTheLocalFlagAndTheBackendsAnswer) {
    logInAs("13900000001", "0", "11");
    auto live = openLive(false);
    EXPECT_FALSE(live->isFavourite());
    live->clickBtshoucang();
    waitForRequests("addVideoColl");
    EXPECT_EQ(sentParameter("addVideoColl", 0, "pid"), "502");
    EXPECT_TRUE(live->isFavourite());
    EXPECT_TRUE(toastShown("收藏成功"));
    live->clickBtshoucang();
    waitForRequests("delVideoColl");
    EXPECT_EQ(sentParameter("delVideoColl", 0, "hfb"), "[502]");
    EXPECT_FALSE(live->isFavourite());
    EXPECT_EQ(UserDefaults::standard()->stringForKey("shipinshoucang502"), "0");
}

TEST_F(LiveCameraTest, AGuestHasNoToolbarAndAStreamThatCannotOpenEndsTheSpinner) {
    auto cameras = seedCameras("rtmp://127.0.0.1:1/live/none");
    cloud->setCameras(cameras);
    auto live = openLive(true);
    EXPECT_FALSE(live->navigationItem().rightBarButtonItem());
    ASSERT_TRUE(inRealTime([&] { return toastShown("视频加载失败"); }, 30));
    EXPECT_FALSE(driver().isTextShown("拼命加载中..."));
    Application::shared().rotateDevice(1u << 3);
    driver().settle();
    EXPECT_FALSE(live->landscape());
}

}  // namespace
