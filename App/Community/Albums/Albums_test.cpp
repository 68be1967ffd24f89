// The photo wall, the album lists and an album's photos against the simulator: what each role
// sees and may change, uploads, and deletes that only stay deleted on "Success".
#include "App/Community/Albums/AlbumScreens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "App/Community/PhotoPicker/DPPhotoPicker.h"
#include "App/UIHelpers/CustomUI.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Device/PhotoLibrary.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/PhotoBrowser.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/TextInput.h"
#include "Platform/UI/Window.h"
#include "Testing/AppScreens/AppScreenTest.h"

using namespace platform;

namespace {

// Three accounts, one for each role the screens tell apart. The teacher is the one that gets the
// add button and the long-press delete; the head picks a class in the same way but changes
// nothing.
constexpr const char* kParent = "13900000001";
constexpr const char* kTeacher = "13800000002";
constexpr const char* kHead = "13800000001";

// Each test drives real screens and compares them with what the simulator recorded. The usual
// order is logInAs(), then showList() or openPhotos(), then a call on the screen, then settle() or
// waitForRequests() before the checks.
class AlbumTest : public apptest::AppScreenTest {
protected:
    // Puts a fresh list in a new navigation controller and returns once its opening requests are
    // answered, so a caller can read the records straight away.
    template <class Screen>
    std::shared_ptr<Screen> showList() {
        auto list = std::make_shared<Screen>(services);
        nav = showInNavigation(list);
        settle();
        driver().wait(0.6);
        return list;
    }
    // The three fields are what an opening list would fill in, and they are set before the screen
    // is shown because its first request already needs the album's id. The default class "11" is
    // the id the teacher's first class has.
    std::shared_ptr<banjixiangceViewController> openPhotos(const std::string& aid, const std::string& classId = "11") {
        auto photos = std::make_shared<banjixiangceViewController>(services);
        photos->xiangcemingzi = "春游";
        photos->aid = aid;
        photos->banjiid = classId;
        nav = showInNavigation(photos);
        settle();
        driver().wait(0.6);
        return photos;
    }
    // Dismissed sheets may still be found in the view tree, so only visible ones count. Tests rely
    // on the size being exactly 0 or 1.
    std::vector<std::shared_ptr<ActionSheet>> sheets() {
        std::vector<std::shared_ptr<ActionSheet>> shown;
        for (const auto& view : driver().findAll([](const View& v) { return v.className() == "ActionSheet"; }))
            if (auto sheet = std::dynamic_pointer_cast<ActionSheet>(view); sheet && sheet->isVisible()) shown.push_back(sheet);
        return shown;
    }
    // Gives null when no alert is up; callers that go on to use the result must have opened one
    // first.
    std::shared_ptr<AlertView> alert() {
        for (const auto& view : driver().findAll([](const View& v) { return v.className() == "AlertView"; }))
            if (auto shown = std::dynamic_pointer_cast<AlertView>(view); shown && shown->isVisible()) return shown;
        return nullptr;
    }
    // Answers the one sheet shown with the button titled `title`.
    void answerSheet(const std::string& title) {
        // A failed ASSERT in a helper leaves the helper and not the test, so the caller runs on
        // after the failure is recorded.
        auto shown = sheets();
        ASSERT_EQ(shown.size(), 1u);
        for (int i = 0; i < int(shown[0]->numberOfButtons()); ++i) {
            if (shown[0]->buttonTitleAtIndex(i) == title) {
                shown[0]->clickButton(i);
                // The answer to whatever the button sent has arrived by the time this returns. A
                // test that wants the state before the answer must click the button itself.
                settle();
                driver().wait(0.6);
                return;
            }
        }
        ADD_FAILURE() << "no button " << title;
    }
    // Reads the simulator's own records and not the screen, which shows whether a delete really
    // reached the backend.
    Json statePhotos() { return sim.state().snapshot().value("albumPhotos", Json::array()); }
    Json stateAlbums() { return sim.state().snapshot().value("albums", Json::array()); }
    // Keeps the list's order, so comparing the result checks the sequence as well as the contents.
    static std::vector<std::string> names(const std::vector<answers::Album>& albums) {
        std::vector<std::string> out;
        for (const auto& a : albums) out.push_back(a.name);
        return out;
    }
    static std::vector<std::string> ids(const std::vector<answers::AlbumPhoto>& photos) {
        std::vector<std::string> out;
        for (const auto& p : photos) out.push_back(p.id);
        return out;
    }
    // A point in the grid's own coordinates, as the press methods expect. For a 148 × 148 photo it
    // lies 74 points right of and below the cell's origin.
    static Point centreOfItem(CollectionView& grid, std::size_t index) {
        const Rect frame = grid.frameForItem({0, index});
        return {frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2};
    }

    // The controller of the screen shown last; each showList() or openPhotos() replaces it. Pushed
    // and presented screens are looked up through it.
    std::shared_ptr<NavigationController> nav;
};

// Who sees what and who may change it, on both lists.
TEST_F(AlbumTest, TheRoleMatrix) {
    struct Case {
        const char* user;
        const char* title;                     // the class list's before any pick
        std::vector<std::string> classAlbums;  // after picking the first class (staff)
        bool adds;                             // "添加" and the long-press delete on both lists
        std::size_t strip;                     // children's albums at the bottom
    };
    // The parent's row starts with the own child's album and then the class's. Staff get just the
    // picked class's albums, and the strip is filled for the teacher alone.
    const Case cases[] = {
        {kParent, "照片墙", {"张小明", "春游"}, false, 0},
        {kTeacher, "", {"春游"}, true, 2},
        {kHead, "", {"春游"}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        logInAs(c.user);
        auto classes = showList<banjiliebiaoViewController>();
        EXPECT_EQ(classes->title(), c.title);
        const bool parent = std::string(c.user) == kParent;
        // Even the teacher has no add button yet: it comes with the picked class, since a new
        // album must belong to one.
        if (!parent) {
            EXPECT_TRUE(classes->albumRecords().empty()) << "staff see nothing before a pick";
            ASSERT_EQ(classes->classes().size(), 2u);
            EXPECT_EQ(classes->navigationItem().rightBarButtonItem(), nullptr);
            classes->pickClass(0);
            settle();
        }
        EXPECT_EQ(names(classes->albumRecords()), c.classAlbums);
        EXPECT_EQ(classes->navigationItem().rightBarButtonItem() != nullptr, c.adds);
        EXPECT_EQ(classes->strip().size(), c.strip);
        if (c.strip) {
            // Each child's album takes 78 points, with 8 more for the margin: the teacher's two
            // make 2 × 78 + 8 = 164.
            EXPECT_EQ(classes->bottomStrip()->contentSize().width, double(c.strip) * 78 + 8);
        }
        // Presses the last album, which for the parent is the class's "春游" at index 1 and not the
        // child's own. The list must not be empty here, as size() - 1 would wrap around.
        classes->pressAlbumAt(centreOfItem(*classes->collectionView(), classes->albumRecords().size() - 1));
        EXPECT_EQ(sheets().size(), c.adds ? 1u : 0u);
        // Closes the sheet, or the next count of sheets would include it.
        if (c.adds) answerSheet("取消");

        auto campus = showList<xiaoyuanliebiaoViewController>();
        EXPECT_EQ(campus->title(), "照片墙");
        EXPECT_EQ(names(campus->albumRecords()), (std::vector<std::string>{"运动会", "六一儿童节"}));
        EXPECT_EQ(campus->navigationItem().rightBarButtonItem() != nullptr, c.adds);

        // Album 301 holds the single photo 401, which every role may look at; only the button and
        // the press differ.
        auto photos = openPhotos("301");
        EXPECT_EQ(ids(photos->photos()), std::vector<std::string>{"401"});
        EXPECT_EQ(photos->navigationItem().rightBarButtonItem() != nullptr, c.adds);
        photos->pressPhotoAt(centreOfItem(*photos->collectionView(), 0));
        EXPECT_EQ(sheets().size(), c.adds ? 1u : 0u);
        if (c.adds) answerSheet("取消");
        // The next account starts with no requests on record.
        sim.clearRequests();
    }
}

TEST_F(AlbumTest, TheParentsOwnAlbumComesFirstAndOpensWithTheChildsName) {
    logInAs(kParent);
    auto list = showList<banjiliebiaoViewController>();
    // Two requests with the same action, told apart by `typ`: "1" fetches the child's own album
    // and "2" the class's. No `cid` goes out, because a parent never picks a class.
    EXPECT_EQ(actions(), (std::vector<std::string>{"getClassAlbums", "getClassAlbums"}));
    EXPECT_EQ(sentParameter("getClassAlbums", 0, "typ"), "1");
    EXPECT_EQ(sentParameter("getClassAlbums", 1, "typ"), "2");
    EXPECT_EQ(sentParameter("getClassAlbums", 1, "cid"), "<absent>");
    ASSERT_FALSE(list->albumRecords().empty());
    list->didSelectItemAtIndexPath(*list->collectionView(), {0, 0});
    driver().wait(0.6);
    auto photos = std::dynamic_pointer_cast<banjixiangceViewController>(nav->topViewController());
    ASSERT_NE(photos, nullptr);
    // The child's name becomes the title, and the class id is "0" since no class was picked.
    EXPECT_EQ(photos->xiangcemingzi, "张小明");
    EXPECT_EQ(photos->aid, "k501");
    EXPECT_EQ(photos->banjiid, "0");
    settle();
    EXPECT_EQ(ids(photos->photos()), std::vector<std::string>{"403"});

    // Empty answers: the toast, and a pull again adds nothing twice.
    sim.scriptFault("getClassAlbums", {.kind = backendsim::Fault::Kind::emptyResult, .count = 4});
    // The opening of a parent's list takes two answers, as seen above, so four empty ones also
    // cover the pull that follows.
    auto empty = showList<banjiliebiaoViewController>();
    EXPECT_TRUE(toastShown("暂无班级相册"));
    driver().pullToRefresh(empty->collectionView());
    settle();
    EXPECT_TRUE(empty->albumRecords().empty());
}

// A staff account without classes has no picker, and a pull sends nothing.
TEST_F(AlbumTest, WithoutClassesStaffGetNoPickerAndAPullSendsNothing) {
    logInAs(kTeacher);
    // An empty class list is a valid answer and not an error, so the screen has to say so in its
    // title and leave out the menu.
    sim.scriptFault("getClasses", {.kind = backendsim::Fault::Kind::emptyResult});
    auto list = showList<banjiliebiaoViewController>();
    EXPECT_EQ(list->title(), "暂无班级");
    EXPECT_EQ(list->navigationItem().titleView(), nullptr);
    // With no class there is nothing to ask for, yet the header must still be stopped. Otherwise
    // it would keep spinning, as no answer will come to end it.
    driver().pullToRefresh(list->collectionView());
    settle();
    EXPECT_TRUE(sim.requests("getClassAlbums").empty());
    EXPECT_FALSE(list->refreshHeader()->isRefreshing());
    EXPECT_FALSE(hudUp(*list));
}

// The photos screen names the picked class by its id, which its upload sends as `class_id`;
// the picker's photos go up in one request, in the order ticked, and the list reloads.
TEST_F(AlbumTest, TheTeachersUploadNamesTheClassAndShowsTheNewPhotos) {
    // The photo library is shared by the whole process, so it is reset before use, pointed at a
    // folder of this test's own and reset again at the end.
    const auto folder = root.path() + "/photos";
    files::createDirectories(folder);
    for (int i = 0; i < 3; ++i) Image::filled({40.0 + i, 30}, Color{0.2 * i, 0.5, 0.1, 1}).writePng(folder + "/p" + std::to_string(i) + ".png");
    PhotoLibrary::shared().reset();
    PhotoLibrary::shared().setFolder(folder);
    logInAs(kTeacher);
    auto list = showList<banjiliebiaoViewController>();
    list->pickClass(0);
    settle();
    // Goes through the list and not openPhotos(), because the class id handed to the photos screen
    // is what is being checked.
    list->openAlbum(list->albumRecords().at(0));
    driver().wait(0.6);
    auto photos = std::dynamic_pointer_cast<banjixiangceViewController>(nav->topViewController());
    ASSERT_NE(photos, nullptr);
    EXPECT_EQ(photos->banjiid, "11");
    settle();

    photos->tianjiaxiangpian();
    ASSERT_EQ(sheets().size(), 1u);
    EXPECT_EQ(sheets()[0]->title, "添加照片");
    EXPECT_EQ(sheets()[0]->tagValue, banjixiangceViewController::kAddSheetTag);
    answerSheet("相册");
    // The picker comes in a navigation controller of its own, presented over `nav`, with the list
    // of photo groups at its root.
    auto picker = std::dynamic_pointer_cast<NavigationController>(nav->presentedViewController());
    ASSERT_NE(picker, nullptr);
    auto groups = std::dynamic_pointer_cast<DPPhotoGroupViewController>(picker->viewControllers().at(0));
    ASSERT_NE(groups, nullptr);
    EXPECT_EQ(groups->maxSelectionCount, 9);
    // Calls the picker's result method directly. The widths 40, 41 and 42 mark the pictures, since
    // a size survives JPEG compression exactly while a colour may not.
    groups->didSelectPhotos({Image::filled({40, 30}, Color{1, 0, 0, 1}), Image::filled({41, 30}, Color{0, 1, 0, 1}),
                             Image::filled({42, 30}, Color{0, 0, 1, 1})});
    waitForRequests("UploadClassAlbum");
    // The first getClassAlbum was the opening of the album, so the second is the reload after the
    // upload.
    waitForRequests("getClassAlbum", 2);
    const auto upload = sim.requests("UploadClassAlbum").at(0);
    EXPECT_EQ(upload.path, "/api/UploadClassAlbum.do");
    // Four text fields and then one part for each of the three pictures.
    ASSERT_EQ(upload.parts.size(), 7u);
    const std::vector<std::pair<std::string, std::string>> fields = {
        {"school_id", "1"}, {"class_id", "11"}, {"register_name", kTeacher}, {"album_id", "301"}};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(upload.parts[i].name, fields[i].first);
        EXPECT_EQ(upload.parts[i].data, fields[i].second);
    }
    // All picture parts share one field name and one file name, so only the decoded width can
    // prove the order: part 4 must be 40 wide, part 5 41 and part 6 42.
    for (std::size_t i = 4; i < 7; ++i) {
        EXPECT_EQ(upload.parts[i].name, "uploadimg");
        EXPECT_EQ(upload.parts[i].fileName, "asdf.jpg");
        EXPECT_EQ(upload.parts[i].contentType, "image/jpg");
        const auto& bytes = upload.parts[i].data;
        const auto decoded = Image::decode({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
        EXPECT_EQ(decoded.size().width, 40.0 + double(i - 4)) << "in the order chosen";
    }
    EXPECT_TRUE(toastShown("照片上传成功"));
    // One photo was there and three were added. New ones come first, which leaves 401 at the end.
    EXPECT_EQ(photos->photos().size(), 4u);
    EXPECT_EQ(photos->photos().back().id, "401");

    // A refused upload: the HUD goes, nothing is said, nothing reloads.
    sim.scriptFault("UploadClassAlbum", {.kind = backendsim::Fault::Kind::status500});
    photos->uploadPhotos({Image::filled({40, 30}, Color{1, 1, 0, 1})});
    waitForRequests("UploadClassAlbum", 2);
    driver().wait(0.6);
    // Still the opening and the one reload: a failed upload must not fetch the list again.
    EXPECT_EQ(sim.requests("getClassAlbum").size(), 2u);
    EXPECT_FALSE(hudUp(*nav));
    PhotoLibrary::shared().reset();
}

// The photo leaves the grid at once; only "Success" keeps it gone, anything else puts it back
// where it was with "删除失败". The delete sends only the signed query.
TEST_F(AlbumTest, ADeleteStaysOnlyOnSuccessAndOtherwiseComesBack) {
    // Each case on an album of its own: a scripted answer does not keep the simulator from
    // deleting.
    struct Case {
        const char* name;
        const char* album;
        const char* photo;
        std::optional<backendsim::Fault> fault;
        bool deleted;
        const char* toast;
    };
    // A refusal and a failed transfer take different paths through the answer but must end alike,
    // with the photo back. The last case has no fault and gets the simulator's real answer.
    const Case cases[] = {
        {"refused", "311", "402", backendsim::Fault{.kind = backendsim::Fault::Kind::message, .text = "Failure"}, false,
         "删除失败"},
        {"transfer failed", "k501", "403", backendsim::Fault{.kind = backendsim::Fault::Kind::status500}, false, "删除失败"},
        {"deleted", "301", "401", std::nullopt, true, "删除相册成功"},
    };
    logInAs(kTeacher);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto photos = openPhotos(c.album);
        const auto before = ids(photos->photos());
        // One photo per album means that item 0 is surely the case's photo.
        ASSERT_EQ(before.size(), 1u);
        // Scripted before the press so that this delete is the request that meets the fault.
        if (c.fault) sim.scriptFault("deleteClassAlbum", *c.fault);
        photos->pressPhotoAt(centreOfItem(*photos->collectionView(), 0));
        ASSERT_EQ(sheets().size(), 1u);
        EXPECT_EQ(sheets()[0]->title, "确定删除照片");
        // Clicked here and not through answerSheet(), which would wait for the answer and so miss
        // the moment when the photo is gone but nothing is confirmed.
        sheets()[0]->clickButton(sheets()[0]->destructiveButtonIndex());
        EXPECT_TRUE(photos->photos().empty()) << "gone before the answer";
        settle();
        driver().wait(0.6);
        EXPECT_EQ(photos->photos().empty(), c.deleted);
        // Asks the grid as well as the rows, since putting a photo back without reloading the grid
        // would leave the two out of step.
        EXPECT_EQ(photos->collectionView()->numberOfItemsInSection(0), c.deleted ? 0u : 1u);
        EXPECT_TRUE(toastShown(c.toast));
        EXPECT_FALSE(hudUp(*photos));
        const auto sent = sim.requests("deleteClassAlbum").back();
        // The id travels as a list of one, for example "[402]", in the parameter `hfb`.
        EXPECT_EQ(sent.parameters.end() != std::find_if(sent.parameters.begin(), sent.parameters.end(),
                                                       [&](const auto& p) { return p.first == "hfb" && p.second == "[" + std::string(c.photo) + "]"; }),
                  true);
        // Fails on a key outside these five, which would mean that a field had slipped into the
        // query unsigned.
        for (const auto& [key, value] : sent.queryFields)
            EXPECT_TRUE(key == "action" || key == "data" || key == "format" || key == "pv" || key == "secret") << key;
        if (c.deleted) {
            // Only checked for the real delete, because after a scripted fault the simulator's
            // state says nothing about the answer. The quotes in the search keep 401 from matching
            // inside a longer number.
            EXPECT_EQ(statePhotos().dump().find("\"401\""), std::string::npos);
        }
    }
}

// Albums the same way; a press off every album and the sheet's "取消" change nothing.
TEST_F(AlbumTest, AnAlbumDeleteFollowsTheAnswerAndPressesOffAnAlbumDoNothing) {
    logInAs(kTeacher);
    auto list = showList<banjiliebiaoViewController>();
    list->pickClass(0);
    settle();
    ASSERT_EQ(names(list->albumRecords()), std::vector<std::string>{"春游"});
    // A point outside the only cell, so there is no album to ask about.
    list->pressAlbumAt({300, 400});
    EXPECT_TRUE(sheets().empty());
    list->pressAlbumAt(centreOfItem(*list->collectionView(), 0));
    ASSERT_EQ(sheets().size(), 1u);
    EXPECT_EQ(sheets()[0]->title, "确定删除春游相册");
    answerSheet("取消");
    EXPECT_EQ(list->albumRecords().size(), 1u);
    EXPECT_TRUE(sim.requests("deleteAlbum").empty());

    // Another teacher's class: the backend refuses, and the album comes back.
    list->pickClass(1);
    // Picking another class fetches its albums, so the list has to settle before it is read.
    settle();
    ASSERT_EQ(names(list->albumRecords()), std::vector<std::string>{"手工课"});
    list->pressAlbumAt(centreOfItem(*list->collectionView(), 0));
    answerSheet("确定");
    // answerSheet() has waited for the refusal, so this sees the album after it was put back and
    // not the moment it was gone.
    EXPECT_EQ(names(list->albumRecords()), std::vector<std::string>{"手工课"});
    EXPECT_TRUE(toastShown("删除失败"));
    EXPECT_FALSE(hudUp(*list));
    EXPECT_NE(stateAlbums().dump().find("\"302\""), std::string::npos);

    // Back to the teacher's own class, where the same steps succeed and the album stays away.
    list->pickClass(0);
    settle();
    list->pressAlbumAt(centreOfItem(*list->collectionView(), 0));
    answerSheet("确定");
    EXPECT_TRUE(list->albumRecords().empty());
    EXPECT_TRUE(toastShown("删除相册成功"));
    EXPECT_EQ(stateAlbums().dump().find("\"301\""), std::string::npos);
    EXPECT_EQ(statePhotos().dump().find("\"401\""), std::string::npos) << "its photos go with it";
}

TEST_F(AlbumTest, AddingAnAlbumNeedsANameAndShowsItAfterTheRefetch) {
    logInAs(kTeacher);
    auto campus = showList<xiaoyuanliebiaoViewController>();
    campus->tianjiaxiangce();
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->title, "请输入新建校园相册的名称");
    // Button 0 confirms with the field still empty; the name is checked on the screen, so no
    // request goes out.
    alert()->clickButton(0);
    settle();
    EXPECT_TRUE(sim.requests("addClassAlbum").empty());

    campus->tianjiaxiangce();
    alert()->textField()->setText("毕业典礼");
    alert()->clickButton(0);
    // The new album is not inserted by hand. It shows up with the second getClassAlbums, the first
    // being the opening of the list.
    waitForRequests("getClassAlbums", 2);
    driver().wait(0.6);
    EXPECT_EQ(sentParameter("addClassAlbum", 0, "typ"), "3");
    EXPECT_EQ(sentParameter("addClassAlbum", 0, "anm"), "毕业典礼");
    EXPECT_EQ(names(campus->albumRecords()), (std::vector<std::string>{"毕业典礼", "运动会", "六一儿童节"}));
    EXPECT_FALSE(hudUp(*campus));
}

TEST_F(AlbumTest, PhotosComeThirtyAPageUntilTheTrailerIsGone) {
    logInAs(kTeacher);
    // Builds a page of 31 entries: thirty photos and a trailer whose `info` is "more". The trailer
    // announces another page and must not become a cell, so the grid shows 30.
    Json first = Json::array();
    for (int i = 0; i < 30; ++i) first.push_back({{"id", std::to_string(i)}, {"pic_url", ""}});
    first.push_back({{"info", "more"}});
    sim.scriptFault("getClassAlbum", {.kind = backendsim::Fault::Kind::body,
                                      .text = Json{{"msg", "Success"}, {"result", first}}.dump()});
    auto photos = openPhotos("301");
    EXPECT_EQ(sentParameter("getClassAlbum", 0, "ls"), "30");
    EXPECT_EQ(sentParameter("getClassAlbum", 0, "cup"), "1");
    EXPECT_EQ(photos->collectionView()->numberOfItemsInSection(0), 30u);
    EXPECT_TRUE(photos->isMore());
    sim.scriptFault("getClassAlbum", {.kind = backendsim::Fault::Kind::body,
                                      .text = R"({"msg":"Success","result":[{"id":"30","pic_url":""}]})"});
    // The second page holds one photo and no trailer, which makes 30 + 1 = 31 cells and ends the
    // paging.
    photos->loadMoreFooter()->beginRefreshing();
    waitForRequests("getClassAlbum", 2);
    EXPECT_EQ(sentParameter("getClassAlbum", 1, "cup"), "2");
    EXPECT_EQ(photos->collectionView()->numberOfItemsInSection(0), 31u);
    EXPECT_FALSE(photos->isMore());
    // Pulling again after the last page must send nothing, so the count stays at two requests.
    photos->loadMoreFooter()->beginRefreshing();
    settle();
    EXPECT_EQ(sim.requests("getClassAlbum").size(), 2u);

    // The browser gets the photos of both pages and starts at the one tapped, not at the first.
    photos->didSelectItemAtIndexPath(*photos->collectionView(), {0, 4});
    driver().wait(0.6);
    auto browser = std::dynamic_pointer_cast<PhotoBrowser>(nav->presentedViewController());
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->photos().size(), 31u);
    EXPECT_EQ(browser->currentIndex(), 4u);
}

// The children's day album of the seed holds 36 photos: thirty, then the last six on the pull
// for more, in the seed's order.
TEST_F(AlbumTest, TheSeedsFestivalAlbumPagesThroughItsPhotos) {
    logInAs(kParent);
    auto photos = openPhotos("312", "");
    std::vector<std::string> seeded;
    // Ids 404 to 439 make 36: the first page ends at 433, and 434 to 439 come with the second.
    for (int id = 404; id < 440; ++id) seeded.push_back(std::to_string(id));
    EXPECT_EQ(ids(photos->photos()), std::vector<std::string>(seeded.begin(), seeded.begin() + 30));
    EXPECT_TRUE(photos->isMore());
    photos->loadMoreFooter()->beginRefreshing();
    waitForRequests("getClassAlbum", 2);
    settle();
    EXPECT_EQ(sentParameter("getClassAlbum", 1, "cup"), "2");
    // Compares the whole list, so a page that replaced the first one or repeated a photo would
    // fail.
    EXPECT_EQ(ids(photos->photos()), seeded);
    EXPECT_FALSE(photos->isMore());
}

// The captions follow the chosen tab and go while an album's photos are shown.
TEST_F(AlbumTest, ThePhotoWallsCaptionsFollowTheTabsAndHideOverAnAlbum) {
    logInAs(kParent);
    auto wall = std::make_shared<ZhaopianqiangViewController>(services);
    nav = showInNavigation(wall);
    settle();
    driver().wait(0.6);
    // Looks the label up afresh on each call; a missing tag gives null.
    auto caption = [&](int tag) { return std::dynamic_pointer_cast<Label>(wall->view()->viewWithTag(tag)); };
    const auto green = CustomUI::hexStringToColor("#2dc80e");
    const auto grey = CustomUI::hexStringToColor("#999999");
    EXPECT_EQ(caption(ZhaopianqiangViewController::kClassCaptionTag)->text(), "班级相册");
    EXPECT_EQ(caption(ZhaopianqiangViewController::kClassCaptionTag)->textColor(), green);
    wall->tapTab(1);
    settle();
    EXPECT_EQ(caption(ZhaopianqiangViewController::kCampusCaptionTag)->textColor(), green);
    EXPECT_EQ(caption(ZhaopianqiangViewController::kClassCaptionTag)->textColor(), grey);

    // Each tab has its own navigation controller inside the wall, so the album is pushed and
    // popped there and not on `nav`.
    auto campusNav = std::dynamic_pointer_cast<NavigationController>(wall->viewControllers().at(1));
    auto campus = std::dynamic_pointer_cast<xiaoyuanliebiaoViewController>(campusNav->viewControllers().at(0));
    ASSERT_FALSE(campus->albumRecords().empty());
    campus->openAlbum(campus->albumRecords()[0]);
    driver().wait(0.6);
    // The captions are labels drawn over the tab bar, so hiding the bar alone would leave them
    // floating above the photos. Both must go, and both must return after the pop.
    EXPECT_EQ(caption(ZhaopianqiangViewController::kCampusCaptionTag)->alpha(), 0);
    EXPECT_TRUE(wall->tabBar()->isHidden());
    campusNav->popViewController(false);
    driver().wait(0.6);
    EXPECT_EQ(caption(ZhaopianqiangViewController::kCampusCaptionTag)->alpha(), 1);
    EXPECT_FALSE(wall->tabBar()->isHidden());
    // The opened album's photo request was not waited for above; this lets it finish before the
    // fixture is torn down.
    settle();
}

}  // namespace
