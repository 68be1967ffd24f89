// The choice list under a small screen of its own, configured by its blocks.
#include "Chat/Contacts/Groups/QKChooseViewController.h"

#include <gtest/gtest.h>

#include "Platform/UI/NavigationController.h"
#include "Testing/ChatScreens/ChatScreenTest.h"

using namespace platform;

namespace {

using Records = std::vector<std::string>;

// The smallest concrete list: it adds only a class name and the inherited constructors, so the
// tests exercise the template's own behaviour.
class ChoiceList : public QKChooseViewController<ChoiceList> {
public:
    static constexpr const char* kClassName = "ChoiceList";
    using QKChooseViewController::QKChooseViewController;
};

class ChooseTest : public chatscreens::ChatScreenTest {
protected:
    // Runs configure before the push, because viewDidLoad reads defaultEditing and the blocks once
    // while it sets the list up. The list goes on top of a plain root screen, so closing it has a
    // screen to return to.
    std::shared_ptr<ChoiceList> open(const std::function<void(ChoiceList&)>& configure) {
        list = std::make_shared<ChoiceList>(services, chatContext());
        list->viewControllerLoadDataSource = [] { return Records{"bob", "Alice", "ann"}; };
        configure(*list);
        nav = showInNavigation(std::make_shared<ViewController>());
        nav->pushViewController(list, false);
        deliver();
        driver().wait(0.5);
        return list;
    }
    std::size_t rowCount() const {
        std::size_t rows = 0;
        for (const auto& section : list->sections()) rows += section.size();
        return rows;
    }
    std::shared_ptr<ChoiceList> list;
    std::shared_ptr<NavigationController> nav;
};

// Without objectComparisonStringBlock, sortRecords files an empty record list, so the three loaded
// names never reach a section.
TEST_F(ChooseTest, WithoutASortingTextNoRecordIsPlaced) {
    open([](ChoiceList&) {});
    EXPECT_EQ(rowCount(), 0u);
    EXPECT_TRUE(list->sectionIndexTitles(*list->tableView()).empty());
}

TEST_F(ChooseTest, ShowAllIndexGivesEverySectionAHeaderAndAnIndexEntry) {
    open([](ChoiceList& l) {
        l.showAllIndex = true;
        l.objectComparisonStringBlock = [](const std::string& r) { return r; };
    });
    EXPECT_EQ(rowCount(), 3u);
    EXPECT_EQ(list->sectionIndexTitles(*list->tableView()), list->sectionTitles());
    // Section 3 holds none of the names, which fall into sections 0 and 1.
    EXPECT_EQ(list->heightForHeaderInSection(*list->tableView(), 3), 22) << "an empty section too";
    EXPECT_FALSE(list->sectionForString("").has_value());
}

TEST_F(ChooseTest, TheChooseButtonMarksThenHandsTheMarkedRecordsOverInOrder) {
    std::vector<Records> handed;
    // Captured by reference, so the test can change the owner's answer while the list is open.
    bool accept = false;
    open([&](ChoiceList& l) {
        l.objectComparisonStringBlock = [](const std::string& r) { return r; };
        l.didFinishSelectedSources = [&](const Records& chosen) {
            handed.push_back(chosen);
            return accept;
        };
    });
    EXPECT_FALSE(list->tableView()->isEditing());
    driver().tap(list->chooseButton());
    EXPECT_TRUE(list->tableView()->isEditing());
    // Marked against the table's order on purpose: the expected result has bob first, which only
    // the order of marking gives.
    list->tableView()->tapRow({1, 0});  // bob
    list->tableView()->tapRow({0, 0});  // Alice
    // The second tap deselects the button, which ends editing and calls doneAction; the owner's
    // false then keeps the list open.
    driver().tap(list->chooseButton());
    EXPECT_FALSE(list->tableView()->isEditing());
    EXPECT_EQ(handed, std::vector<Records>{(Records{"bob", "Alice"})});
    EXPECT_EQ(nav->topViewController(), list) << "refused: the list stays";
    accept = true;
    // Called directly, since another tap on the button would start marking again instead of
    // finishing.
    list->doneAction();
    driver().wait(0.5);
    EXPECT_NE(nav->topViewController(), list);
}

TEST_F(ChooseTest, ATapBlockReplacesTheMarking) {
    Records tapped;
    open([&](ChoiceList& l) {
        l.defaultEditing = true;
        l.objectComparisonStringBlock = [](const std::string& r) { return r; };
        l.didSelectRowAtIndexPathCompletion = [&](const std::string& r) { tapped.push_back(r); };
    });
    EXPECT_TRUE(list->tableView()->isEditing());
    list->tableView()->tapRow({0, 0});
    EXPECT_EQ(tapped, Records{"Alice"});
    // didSelectRowAtIndexPath returns right after the block, before it records the path.
    EXPECT_TRUE(list->selectedIndexPaths().empty());
}

}  // namespace
