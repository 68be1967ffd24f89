// The friend picker and group creation on the scripted services.
#include <gtest/gtest.h>

#include "Chat/Contacts/Groups/ContactSelectionViewController.h"
#include "Chat/Contacts/Groups/CreateGroupViewController.h"
#include "Chat/Kit/QKTextView.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Testing/ChatScreens/ChatScreenTest.h"

using namespace platform;

namespace {

using Names = std::vector<std::string>;

// Whether a toast with the text showed.
bool toasted(const std::string& text) {
    // Goes through the toasts recorded so far, so one that has already faded still counts. The
    // text must match exactly.
    for (const auto& record : UIRecorder::shared().recordsOf(UIEventRecord::Kind::toastShown))
        if (record.text == text) return true;
    return false;
}

// Opens the picker on top of a plain screen, so a test can tell from the top view controller
// whether it closed. Each answer the picker hands over is logged in handedOver.
class PickerTest : public chatscreens::ChatScreenTest {
protected:
    // Answers delivered and the loading HUD faded out (a HUD takes the touches while it shows).
    void settleAll() {
        // The order matters: the answers end the loading, and the wait then gives the HUD time to
        // fade.
        deliver();
        driver().wait(0.5);
    }
    std::shared_ptr<ContactSelectionViewController> open(Names locked = {}) {
        picker = std::make_shared<ContactSelectionViewController>(services, chatContext(), locked);
        // The callback reads accept when it is called, not when the picker is opened, so a test
        // can decide the answer at any time before tapping done.
        picker->didFinishSelectedSources = [this](const Names& chosen) {
            handedOver.push_back(chosen);
            return accept;
        };
        nav = showInNavigation(std::make_shared<ViewController>());
        nav->pushViewController(picker, false);
        settleAll();
        return picker;
    }
    // The row of a friend in the main table.
    IndexPath rowOf(const std::string& name) const {
        // Sections follow the collation, so a friend's row is looked up by name instead of being
        // written into the tests. An unlisted name fails the test and gives a default path.
        const auto& sections = picker->sections();
        for (std::size_t s = 0; s < sections.size(); ++s)
            for (std::size_t r = 0; r < sections[s].size(); ++r)
                if (sections[s][r] == name) return {s, r};
        ADD_FAILURE() << name << " is not listed";
        return {};
    }
    // The strip holds one subview for each chosen friend, locked ones included.
    std::size_t stripCount() const { return picker->footerScrollView()->subviews().size(); }

    std::shared_ptr<ContactSelectionViewController> picker;
    std::shared_ptr<NavigationController> nav;
    std::vector<Names> handedOver;
    bool accept = true;
};

TEST_F(PickerTest, FriendsFallIntoLetterSectionsInCaseInsensitiveOrder) {
    // Given out of order and in mixed case: a plain byte comparison would put "Alice" before "ann"
    // too, but under separate upper and lower case letters "bob" and "Alice" would not share one
    // ordering rule.
    chatServices->friends = {"bob", "Alice", "ann"};
    open();
    // Letters without friends keep an empty section, so those are dropped before comparing.
    std::vector<Names> filled;
    for (const auto& section : picker->sections())
        if (!section.empty()) filled.push_back(section);
    EXPECT_EQ(filled, (std::vector<Names>{{"Alice", "ann"}, {"bob"}}));
    EXPECT_EQ(picker->sectionIndexTitles(*picker->tableView()), (Names{"A", "B"}));
    // Empty sections have neither a header nor height.
    EXPECT_EQ(picker->heightForHeaderInSection(*picker->tableView(), 2), 0);
    EXPECT_EQ(picker->heightForHeaderInSection(*picker->tableView(), 0), 22);
}

TEST_F(PickerTest, LockedNamesShowMarkedStayMarkedAndAreLeftOutOfTheResult) {
    chatServices->friends = {"velto_a", "velto_b", "velto_c"};
    // Three locked names, of which one is a friend: "velto_x" is not in the list and the last is
    // empty, so a single name ends up marked.
    open({"velto_a", "velto_x", ""});
    EXPECT_EQ(picker->selectedContacts(), Names{"velto_a"}) << "a locked name that is no friend is skipped";
    EXPECT_EQ(stripCount(), 1u);
    EXPECT_FALSE(picker->canEditRowAtIndexPath(*picker->tableView(), rowOf("velto_a")));

    picker->tableView()->tapRow(rowOf("velto_a"));
    EXPECT_EQ(picker->selectedContacts(), Names{"velto_a"}) << "a locked row cannot be unmarked";
    // Tapped c before b on purpose, so the result below can tell the order of choosing from the
    // order of the list.
    picker->tableView()->tapRow(rowOf("velto_c"));
    picker->tableView()->tapRow(rowOf("velto_b"));
    // One locked friend plus two chosen ones.
    EXPECT_EQ(stripCount(), 3u);
    EXPECT_NE(picker->doneButton()->currentTitle(), localizedString("ok"));

    driver().tap(picker->doneButton());
    // The locked name is gone from the result, and c still comes before b.
    EXPECT_EQ(handedOver, std::vector<Names>{(Names{"velto_c", "velto_b"})});
    EXPECT_NE(nav->topViewController(), picker) << "accepted: the picker closed";
}

TEST_F(PickerTest, UnmarkingEverythingReturnsTheDoneTitleAndARefusalKeepsThePickerOpen) {
    chatServices->friends = {"velto_a", "velto_b"};
    accept = false;
    open();
    picker->tableView()->tapRow(rowOf("velto_a"));
    // The second tap on the same row takes the mark off again.
    picker->tableView()->tapRow(rowOf("velto_a"));
    EXPECT_TRUE(picker->selectedContacts().empty());
    EXPECT_EQ(picker->doneButton()->currentTitle(), localizedString("ok"));
    EXPECT_EQ(stripCount(), 0u);
    driver().tap(picker->doneButton());
    EXPECT_EQ(handedOver, std::vector<Names>{Names{}}) << "no friend chosen: an empty choice";
    EXPECT_EQ(nav->topViewController(), picker);
}

TEST_F(PickerTest, ChoosingInTheSearchResultsMarksTheSameFriendInTheList) {
    chatServices->friends = {"velto_a", "velto_b", "velto_bb"};
    open();
    picker->tableView()->tapRow(rowOf("velto_b"));  // chosen in the list first
    driver().tap(picker->searchBar());
    driver().type("velto_b");
    auto& results = picker->searchController()->resultsSource;
    // Both "velto_b" and "velto_bb" contain the typed text, while "velto_a" does not. The wait
    // allows for results that do not appear at once.
    ASSERT_TRUE(driver().waitUntil([&] { return results == Names{"velto_b", "velto_bb"}; }));
    auto table = picker->searchController()->searchResultsTableView();
    EXPECT_TRUE(table->isEditing());
    EXPECT_EQ(table->indexPathsForSelectedRows(), std::vector<IndexPath>{(IndexPath{0, 0})})
        << "a friend chosen already shows marked among the results";

    // Row 1 of the results is "velto_bb". The choice must reach both selectedContacts and the
    // marks of the main table.
    table->tapRow({0, 1});
    EXPECT_EQ(picker->selectedContacts(), (Names{"velto_b", "velto_bb"}));
    const auto listed = picker->tableView()->indexPathsForSelectedRows();
    EXPECT_NE(std::find(listed.begin(), listed.end(), rowOf("velto_bb")), listed.end());

    // Row 0 is "velto_b", chosen earlier in the main list, so this checks that unmarking crosses
    // over as well. One friend remains, hence one avatar.
    table->tapRow({0, 0});  // unchosen in the results: unmarked in the list
    EXPECT_EQ(picker->selectedContacts(), Names{"velto_bb"});
    const auto after = picker->tableView()->indexPathsForSelectedRows();
    EXPECT_EQ(std::find(after.begin(), after.end(), rowOf("velto_b")), after.end());
    EXPECT_EQ(stripCount(), 1u);
}

// Puts the creation form on top of a plain screen, which leaves one view controller on the stack
// once the form has closed.
class CreateGroupTest : public chatscreens::ChatScreenTest {
protected:
    void SetUp() override {
        screen = std::make_shared<CreateGroupViewController>(services, chatContext());
        nav = showInNavigation(std::make_shared<ViewController>());
        nav->pushViewController(screen, false);
        deliver();
    }
    void setSwitch(const std::shared_ptr<Switch>& control, bool on) {
        control->setOn(on);
        // Setting the switch in code does not run the form's handler, so the event is sent by hand
        // as a user's flip would.
        control->sendActionsForControlEvents(ControlEvent::valueChanged);
    }
    // Types the name, opens the picker and chooses `friends` in it.
    std::shared_ptr<ContactSelectionViewController> pick(const Names& chosen) {
        // Tests that check the recorded call or the kept input rely on this fixed name; without a
        // name the picker would not open.
        screen->textField()->setText("Sunflowers");
        screen->addContacts();
        deliver();
        driver().wait(0.5);
        auto picker = std::dynamic_pointer_cast<ContactSelectionViewController>(nav->topViewController());
        // Null tells the caller that the form did not push a picker.
        if (!picker) return nullptr;
        for (const auto& name : chosen)
            for (std::size_t s = 0; s < picker->sections().size(); ++s)
                for (std::size_t r = 0; r < picker->sections()[s].size(); ++r)
                    if (picker->sections()[s][r] == name) picker->tableView()->tapRow({s, r});
        return picker;
    }
    std::shared_ptr<CreateGroupViewController> screen;
    std::shared_ptr<NavigationController> nav;
};

TEST_F(CreateGroupTest, AnEmptyNameAsksForOneAndOpensNoPicker) {
    screen->addContacts();
    deliver();
    auto alert = UIRecorder::shared().visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, localizedString("prompt"));
    EXPECT_EQ(alert->message, localizedString("group.create.inputName"));
    EXPECT_EQ(nav->topViewController(), screen);
}

TEST_F(CreateGroupTest, TheSwitchesGiveTheStyleAndATypeChangeResetsTheMemberSwitch) {
    struct Case {
        std::vector<std::pair<bool, bool>> flips;  // (type switch?, on)
        std::int64_t style;
    };
    // With both switches on the style is 3. Turning the type off again gives 0, not 1, because
    // that change also resets the member switch; the last case shows that the member switch alone
    // gives 1.
    const Case cases[] = {{{}, 0},
                          {{{true, true}, {false, true}}, 3},
                          {{{true, true}, {false, true}, {true, false}}, 0},
                          {{{false, true}}, 1}};
    for (const auto& c : cases) {
        // Run again for each case to get a new form with both switches off, so flips do not carry
        // over from the case before.
        SetUp();
        for (auto [type, on] : c.flips)
            setSwitch(type ? screen->groupTypeSwitch() : screen->groupMemberSwitch(), on);
        // Cleared so that a call recorded for an earlier case cannot satisfy the checks below.
        chatServices->calls.clear();
        auto picker = pick({});
        ASSERT_TRUE(picker);
        driver().tap(picker->doneButton());
        deliver();
        ASSERT_FALSE(chatServices->calls.empty());
        // A position of 0 means the recorded call starts with this text.
        EXPECT_EQ(chatServices->calls.back().find("createGroup Sunflowers style " + std::to_string(c.style)), 0u)
            << chatServices->calls.back();
    }
}

TEST_F(CreateGroupTest, TheGroupIsMadeWithThePickedFriendsAndTheWelcomeThenTheScreenCloses) {
    chatServices->friends = {"velto_bob", "velto_carl"};
    auto picker = pick({"velto_bob", "velto_carl"});
    ASSERT_TRUE(picker);
    driver().tap(picker->doneButton());
    deliver();
    ASSERT_EQ(chatServices->groupDetails.size(), 1u);
    const auto& made = chatServices->groupDetails.begin()->second;
    EXPECT_EQ(made.group.owner, "velto_me");
    EXPECT_EQ(made.group.description, "") << "the placeholder is not the description";
    // The owner comes first, followed by the friends in the order they were tapped.
    EXPECT_EQ(made.group.occupants, (Names{"velto_me", "velto_bob", "velto_carl"}));
    const auto& call = chatServices->calls.back();
    EXPECT_NE(call.find("[velto_bob,velto_carl]"), std::string::npos) << call;
    EXPECT_NE(call.find("velto_me"), std::string::npos) << "the welcome names the inviter: " << call;
    EXPECT_TRUE(toasted(localizedString("group.create.success")));
    // Just the plain root screen is left.
    EXPECT_EQ(nav->viewControllers().size(), 1u) << "the picker and the screen closed";
}

TEST_F(CreateGroupTest, AFailedCreationKeepsTheScreenAndItsInputs) {
    // Makes the next creation fail; the friend picker's own loading is not affected.
    chatServices->failNext("createGroup", QKErrorServerNotReachable);
    auto picker = pick({});
    driver().tap(picker->doneButton());
    deliver();
    EXPECT_TRUE(toasted(localizedString("group.create.fail")));
    // The picker closed when its choice was accepted, before the failure came back, so the form is
    // on top again.
    EXPECT_EQ(nav->topViewController(), screen);
    EXPECT_EQ(screen->textField()->text(), "Sunflowers");
    EXPECT_TRUE(chatServices->groupDetails.empty());
}

TEST_F(CreateGroupTest, TwoHundredFriendsAreTooManyAndThePickerStays) {
    Names many;
    // Counting from 1000 gives all names the same length, velto_1000 to velto_1199, so their text
    // order is also their number order.
    for (int i = 0; i < 200; ++i) many.push_back("velto_" + std::to_string(1000 + i));
    chatServices->friends = many;
    auto picker = pick(Names(many.begin(), many.begin() + 200));
    driver().tap(picker->doneButton());
    deliver();
    auto alert = UIRecorder::shared().visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, localizedString("group.maxUserCount"));
    // Refused at 200: the picker is still on top and no group was made.
    EXPECT_EQ(nav->topViewController(), picker);
    EXPECT_TRUE(chatServices->groupDetails.empty());
    // The alert is dismissed first, so that the done button can be tapped again.
    alert->clickButton(0);

    // Tapping a marked row unmarks it, which brings the choice from 200 to 199, the largest number
    // accepted.
    picker->tableView()->tapRow(*picker->tableView()->indexPathForSelectedRow());  // 199 go
    driver().tap(picker->doneButton());
    deliver();
    EXPECT_EQ(chatServices->groupDetails.size(), 1u);
}

TEST_F(CreateGroupTest, ReturnInTheDescriptionEndsEditingWithoutALineBreak) {
    // A lone line break is refused, while the same character inside longer text is let through.
    EXPECT_FALSE(screen->shouldChangeText(*screen->textView(), {}, "\n"));
    EXPECT_TRUE(screen->shouldChangeText(*screen->textView(), {}, "a\nb"));
}

}  // namespace
