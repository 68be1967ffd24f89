/*
 * Exercises both address books against the simulated backend: the parent's grid of teachers and
 * children, and the staff list whose classes unfold one at a time. A test scripts the backend's
 * answer where it needs one, logs in, shows the screen, waits for the requests and then taps.
 * Dialling is judged by the URLs the application was asked to open. The row height and the stripe
 * colours are static functions and are checked without a screen.
 */
#include <gtest/gtest.h>

#include "App/School/AddressBook/SchoolRecordCells.h"
#include "App/School/AddressBook/TongxunluViewController.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Controls.h"
#include "Testing/AppScreens/AppScreenTest.h"

using namespace platform;

namespace {

using Kind = backendsim::Fault::Kind;

// Keeps only the URLs that were allowed, in the order they were opened, so a refused one reads the
// same as one never requested.
std::vector<std::string> opened() {
    std::vector<std::string> urls;
    for (const auto& url : Application::shared().openedURLs())
        if (url.allowed) urls.push_back(url.url);
    return urls;
}

TEST(StaffBookTest, RowHeightCountsLinesOfTwoPeople) {
    const struct {
        std::size_t teachers, children;
        // Each pair of people takes one line of 100, an odd one out takes a line too, and 60 is
        // added once. Three teachers and one child make 2 + 1 lines, hence 360; an empty class
        // still has 60.
        double height;
    } cases[] = {{3, 1, 360}, {0, 0, 60}, {0, 3, 260}, {2, 2, 260}, {1, 0, 160}};
    for (const auto& c : cases)
        EXPECT_EQ(TongxunlubanjiliebiaoViewController::rowHeight(c.teachers, c.children), c.height)
            << c.teachers << " teachers, " << c.children << " children";
    EXPECT_EQ(StripedFiguresCell::stripe(1, 0), Color::fromRGB255(223, 224, 225));
    EXPECT_EQ(StripedFiguresCell::stripe(2, 0), Color::fromRGB255(235, 236, 237));
    // The lighter grey of an even column on an even row is also the colour of an odd column on an
    // odd row, so the two patterns share one shade.
    EXPECT_EQ(StripedFiguresCell::stripe(1, 1), Color::fromRGB255(235, 236, 237));
    EXPECT_EQ(StripedFiguresCell::stripe(4, 1), Color::white());
}

// Adds nothing to the base fixture; it only gives these tests a suite name of their own.
class AddressBookTest : public apptest::AppScreenTest {};

TEST_F(AddressBookTest, AParentSeesTeachersThenChildrenAndDialsTheirPhones) {
    logInAs("13900000001");
    auto book = std::make_shared<TongxunluViewController>(services);
    showInNavigation(book);
    waitForRequests("getMailList");
    // The book's first element has two keys here, teachers and children, which gives the grid two
    // sections.
    EXPECT_EQ(book->sectioncot(), 2u);
    ASSERT_EQ(book->infoMArr_tec().size(), 1u);  // 王老师 of 小一班
    EXPECT_EQ(book->infoMArr_stu().size(), 2u);
    auto header = std::dynamic_pointer_cast<quanqinbaobaoheder>(
        book->CollectionView()->supplementaryView(CollectionElementKindSectionHeader, 1));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->caption()->text(), "小一班-小朋友通讯录");
    saveScreenshot("school-parent-address-book.png");
    book->CollectionView()->tapItem({0, 0});
    EXPECT_EQ(opened(), std::vector<std::string>{"telprompt:13800000002"});
}

TEST_F(AddressBookTest, ABookWithTeachersOnlyHasOneSectionAndOddPhonesAreNotDialled) {
    // The single key "teacher" leads to one section. The first phone has a dash and a blank in it
    // and the second is no number at all.
    sim.scriptFault("getMailList", {.kind = Kind::body,
                                    .text = R"json({"msg":"Success","result":[{"teacher":[
                                        {"student_name":"甲","user_id":"1","telephone":"138-0000 0002","logo":"x.png"},
                                        {"student_name":"乙","user_id":"2","telephone":"javascript:alert(1)"}]}]})json"});
    logInAs("13900000001");
    auto book = std::make_shared<TongxunluViewController>(services);
    showInNavigation(book);
    waitForRequests("getMailList");
    EXPECT_EQ(book->sectioncot(), 1u);
    EXPECT_EQ(book->CollectionView()->numberOfItemsInSection(0), 2u);
    book->CollectionView()->tapItem({0, 1});
    // The odd phone is tapped first, while the list of opened URLs is still empty; the tap after
    // it shows that separators are dropped from a usable number.
    EXPECT_TRUE(opened().empty());
    book->CollectionView()->tapItem({0, 0});
    EXPECT_EQ(opened(), std::vector<std::string>{"telprompt:13800000002"});
}

TEST_F(AddressBookTest, StaffOpenOneClassAtATimeAndDialTextIdsOnly) {
    // Holding the mail list back for 300 ms opens a gap in which the classes are on screen but the
    // book is not, the state the first tap below needs.
    sim.scriptFault("getMailList", {.kind = Kind::delay, .delay = std::chrono::milliseconds(300)});
    logInAs("13800000001");
    auto book = std::make_shared<TongxunlubanjiliebiaoViewController>(services);
    showInNavigation(book);
    EXPECT_TRUE(hudUp(*book));
    ASSERT_TRUE(driver().waitUntil([&] { return !book->infoArr().empty(); }));
    book->SingleTap(0);  // before the book has arrived: nothing
    EXPECT_FALSE(book->isOpen(0));
    waitForRequests("getMailList");
    // Longer than the scripted delay, so the HUD must be down by now.
    driver().wait(0.5);
    EXPECT_FALSE(hudUp(*book));
    // The order matters: the mail list is requested from the handler of the class list.
    EXPECT_EQ(actions(), (std::vector<std::string>{"getClasses", "getMailList"}));
    ASSERT_EQ(book->infoArr().size(), 2u);

    book->SingleTap(1);  // 中一班: 赵老师 and 陈浩然
    EXPECT_TRUE(book->isOpen(1));
    EXPECT_EQ(book->TableView()->numberOfRowsInSection(1), 1u);
    ASSERT_EQ(book->laoshiMArr().size(), 1u);
    EXPECT_EQ(book->laoshiMArr()[0].student_name, "赵老师");
    EXPECT_EQ(book->xueshengMArr().size(), 1u);
    book->SingleTap(0);  // opening another class closes the first
    EXPECT_TRUE(book->isOpen(0));
    EXPECT_FALSE(book->isOpen(1));
    EXPECT_EQ(book->xueshengMArr().size(), 2u);
    driver().settle();
    saveScreenshot("school-staff-address-book.png");
    // Tag 201 means the second list, the children, at index 1: the second child of the open class.
    book->calltellBtnClick(201);
    EXPECT_EQ(opened(), std::vector<std::string>{"telprompt:13900000002"});
    book->SingleTap(0);  // the open class closes
    EXPECT_FALSE(book->isOpen(0));
    EXPECT_EQ(book->TableView()->numberOfRowsInSection(0), 0u);
}

TEST_F(AddressBookTest, AStaffRowWithoutTeachersPutsTheChildrenBarAt31) {
    // The first child's user_id is a JSON number and the second's is text, a difference the
    // dialling checks at the end rely on. With no "teacher" key the teachers' part of the row is
    // empty.
    sim.scriptFault("getMailList", {.kind = Kind::body,
                                    .text = R"({"msg":"Success","result":[{"student":[
                                        {"student_name":"甲","user_id":13900000009,"class_name":"小一班"},
                                        {"student_name":"乙","user_id":"13900000008","class_name":"小一班"}]}]})"});
    logInAs("13800000002");
    auto book = std::make_shared<TongxunlubanjiliebiaoViewController>(services);
    showInNavigation(book);
    waitForRequests("getMailList");
    book->SingleTap(0);
    driver().settle();
    auto row = book->TableView()->cellForRowAtIndexPath({0, 0});
    ASSERT_NE(row, nullptr);
    std::vector<double> bars;
    for (const auto& view : row->contentView()->subviews()) {
        auto label = std::dynamic_pointer_cast<Label>(view);
        // Only the two bars have this word in their text, so names and ids drop out and the y
        // positions of the bars remain, top to bottom.
        if (label && label->text().find("通讯录") != std::string::npos) bars.push_back(label->frame().y());
    }
    // With no teachers the second bar does not start at 30, where the first one ends, but at 31.
    EXPECT_EQ(bars, (std::vector<double>{0, 31}));
    book->calltellBtnClick(200);  // a number, not a text: nothing is dialled
    book->calltellBtnClick(201);
    EXPECT_EQ(opened(), std::vector<std::string>{"telprompt:13900000008"});
}

}  // namespace
