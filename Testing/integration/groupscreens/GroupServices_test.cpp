// The group screens' services (ChatServices, the "Groups" section) over the real library and the
// simulator's room service: anna (the library) creates, fills, administers and destroys groups;
// bob and carl are raw clients who receive her invitations.
#include "Testing/integration/groupscreens/GroupWorldTestSupport.h"

#include "ChatService/Messages/QKMessage.h"
#include "ChatService/Messages/QKMessageBodies.h"

namespace {

using namespace groupworld;
using GroupServicesEndToEnd = GroupWorld;

// Each style is checked from three sides: the answer of createGroup, the room held by the
// simulator, and the invitations that reached the raw clients. The ASSERTs sit in the loop body,
// so a failure in one style ends the test and the later styles are not tried.
TEST_F(GroupServicesEndToEnd, AGroupOfEachStyleIsMadeWithItsMembersAndTheyGetTheWelcome) {
    for (std::int64_t style = 0; style <= 3; ++style) {
        // The texts of the failures are the same for the four rounds; the trace adds the style
        // that was running.
        SCOPED_TRACE(style);
        const auto subject = "Class " + std::to_string(style);
        const auto created = create(subject, style, {kBob, kCarl});
        const auto& detail = created.first;
        const int code = created.second;
        ASSERT_EQ(code, 0);
        EXPECT_EQ(detail.group.owner, kAnna);
        EXPECT_EQ(detail.group.subject, subject);
        EXPECT_EQ(detail.style, style);
        // Styles 0 and 1 must come back as private groups, 2 and 3 as public ones.
        EXPECT_EQ(detail.group.isPublic, style >= 2);
        const auto room = roomOf(detail.group.groupId);
        EXPECT_EQ(room.owner, kAnna);
        // The room lists its owner apart from its members, so anna is missing here, while the
        // occupants fetched below include her.
        EXPECT_EQ(room.members, (Names{kBob, kCarl}));
        for (auto* invitations : {bobInvitations.get(), carlInvitations.get()}) {
            // The recorders keep the invitations of the earlier rounds too, so the line is picked
            // by the new group's id and not by its position in the log.
            auto seen = invitations->log.waitFor([&](const std::string& line) {
                return line.find(detail.group.groupId) != std::string::npos;
            });
            ASSERT_TRUE(seen);
            // The leading bar ties the match to the start of the welcome text: for style 2 the
            // line must contain "|anna invites you to Class 2".
            EXPECT_NE(seen->find("|anna invites you to " + subject), std::string::npos) << *seen;
        }
        // The detail reads the group back with its occupants, owner first.
        auto fetched = await<Detail>([&](auto answer) {
            services->fetchGroupDetail(detail.group.groupId, std::move(answer));
        });
        ASSERT_EQ(fetched.second, 0);
        EXPECT_EQ(fetched.first.group.occupants, (Names{kAnna, kBob, kCarl}));
        // The owner is counted: anna, bob and carl make 3, though only two names were invited.
        EXPECT_EQ(fetched.first.occupantsCount, 3);
        EXPECT_EQ(fetched.first.style, style);
    }
}

// The owner takes one of the places. With a maximum of 3, anna and bob leave room for carl, and
// dave would be the fourth.
TEST_F(GroupServicesEndToEnd, MembersAreAddedUpToTheMaximumAndRefusedPastIt) {
    const auto created = create("Lilies", 0, {kBob}, 3);
    const auto& detail = created.first;
    const int code = created.second;
    ASSERT_EQ(code, 0);
    const auto id = detail.group.groupId;
    auto added = await<Detail>([&](auto answer) {
        services->addOccupants({kCarl}, id, "welcome, carl", std::move(answer));
    });
    EXPECT_EQ(added.second, 0);
    EXPECT_TRUE(has(roomOf(id).members, kCarl));
    // The welcome given to addOccupants must reach carl as the text of his invitation, just as the
    // one given at creation does.
    EXPECT_TRUE(carlInvitations->log.waitFor(
        [&](const std::string& line) { return line.find("|welcome, carl") != std::string::npos; }));

    // Dave gets a real account first, so that the refusal can be put down to the full group and
    // not to an unknown name.
    harness.sim.state->addUser("dave", msgtest::kPassword);
    auto refused = await<Detail>([&](auto answer) {
        services->addOccupants({"dave"}, id, "welcome, dave", std::move(answer));
    });
    EXPECT_EQ(refused.second, int(QKErrorServerMaxCountExceeded));
    EXPECT_EQ(refused.first.group.groupId, id) << "the refusal still carries the group";
    // The error code alone would not show that the room was left as it was, so the simulator's own
    // member list is asked as well.
    EXPECT_FALSE(has(roomOf(id).members, "dave"));
}

// Removing and banning are told apart by the room's outcasts: bob is removed and must not appear
// there, carl is banned and must.
TEST_F(GroupServicesEndToEnd, AMemberIsRemovedAnotherBannedAndUnbanned) {
    const auto created = create("Roses", 0, {kBob, kCarl});
    const auto& detail = created.first;
    const int code = created.second;
    ASSERT_EQ(code, 0);
    const auto id = detail.group.groupId;

    auto removed = await<Detail>([&](auto answer) { services->removeOccupants({kBob}, id, std::move(answer)); });
    EXPECT_EQ(removed.second, 0);
    EXPECT_FALSE(has(removed.first.group.occupants, kBob));
    // The answer shows what the library now believes, this line what the service holds; both have
    // to have dropped bob.
    EXPECT_FALSE(roomOf(id).isAffiliated(kBob));

    auto banned = await<Detail>([&](auto answer) { services->blockOccupants({kCarl}, id, std::move(answer)); });
    EXPECT_EQ(banned.second, 0);
    EXPECT_FALSE(has(banned.first.group.occupants, kCarl));
    // The whole list is compared, so this also shows that bob's plain removal did not ban him.
    EXPECT_EQ(roomOf(id).outcasts, Names{kCarl}) << "the room keeps carl out";

    // The bans are fetched in a call of their own and must name the same person as the room's
    // outcasts.
    auto bans = await<Detail>([&](auto answer) { services->fetchGroupBans(id, std::move(answer)); });
    EXPECT_EQ(bans.second, 0);
    EXPECT_EQ(bans.first.bans, Names{kCarl});

    auto unbanned = await<Detail>([&](auto answer) { services->unblockOccupants({kCarl}, id, std::move(answer)); });
    EXPECT_EQ(unbanned.second, 0);
    EXPECT_TRUE(roomOf(id).outcasts.empty());
    // Fetched again after the unban, so that the list comes from a new answer and not from the one
    // that still named carl.
    bans = await<Detail>([&](auto answer) { services->fetchGroupBans(id, std::move(answer)); });
    EXPECT_TRUE(bans.first.bans.empty());
}

// changeGroupSubject takes no answer callback. Its outcome, good or bad, arrives through the
// listener's groupDidChange, so both halves wait for an entry in screen->changes.
TEST_F(GroupServicesEndToEnd, TheOwnerChangesTheSubjectAMemberIsRefused) {
    const auto created = create("Tulips", 0, {kBob});
    const auto& detail = created.first;
    const int code = created.second;
    ASSERT_EQ(code, 0);
    // The new subject comes first and the group's id second; both are strings, so the compiler
    // would not notice a swap.
    services->changeGroupSubject("Daisies", detail.group.groupId);
    ASSERT_TRUE(platform::pumpUntil([&] { return !screen->changes.empty(); }, 30s));
    EXPECT_EQ(screen->changes.back().second, 0);
    EXPECT_EQ(screen->changes.back().first.subject, "Daisies");
    EXPECT_EQ(roomOf(detail.group.groupId).name, "Daisies");

    bobsRoom("b1");
    // Cleared after bobsRoom has fetched the group list and just before the call. The wait below
    // ends at the first entry, so one left from the Daisies change would end it at once with code
    // 0.
    screen->changes.clear();
    services->changeGroupSubject("Anna's now", "b1");
    ASSERT_TRUE(platform::pumpUntil([&] { return !screen->changes.empty(); }, 30s));
    EXPECT_NE(screen->changes.back().second, 0) << "a member may not rename the group";
    // The refused rename must leave the room with the name bobsRoom gave it.
    EXPECT_EQ(roomOf("b1").name, "Bob's class");
}

// Anna plays both parts: in bob's room she is a member who may leave but not destroy, in her own
// group the owner who may destroy it.
TEST_F(GroupServicesEndToEnd, AMemberLeavesTheOwnerDestroys) {
    bobsRoom("b1");
    // The refusal is tried before she leaves, while she still belongs to the room; the check after
    // it shows that the failed attempt did not cost her the membership.
    auto refused = await<Detail>([&](auto answer) { services->destroyGroup("b1", std::move(answer)); });
    EXPECT_NE(refused.second, 0) << "only the owner destroys";
    EXPECT_TRUE(roomOf("b1").isAffiliated(kAnna));
    auto left = await<Detail>([&](auto answer) { services->leaveGroup("b1", std::move(answer)); });
    EXPECT_EQ(left.second, 0);
    EXPECT_FALSE(roomOf("b1").isAffiliated(kAnna));

    const auto created = create("Irises", 0, {kBob});
    const auto& detail = created.first;
    const int code = created.second;
    ASSERT_EQ(code, 0);
    const auto id = detail.group.groupId;
    auto destroyed = await<Detail>([&](auto answer) { services->destroyGroup(id, std::move(answer)); });
    EXPECT_EQ(destroyed.second, 0);
    // The room's disappearance is waited for and not read once, so it may follow the answer by a
    // moment.
    EXPECT_TRUE(platform::pumpUntil([&] { return !harness.sim.state->rooms().room(id); }));
    const auto bobsGroups = harness.sim.state->rooms().joinedGroups(kBob);
    EXPECT_TRUE(std::none_of(bobsGroups.begin(), bobsGroups.end(),
                             [&](const chatsim::SimRoom& room) { return room.id == id; }))
        << "gone from the member's groups too";
    // The services' own list must have dropped the group as well, without a new fetch in between.
    EXPECT_TRUE(std::none_of(services->groupList().begin(), services->groupList().end(),
                             [&](const ChatGroupSnapshot& group) { return group.groupId == id; }));
}

// Blocking a group's messages and ignoring its pushes are separate settings with answers of
// different kinds: the first gives the group's detail, the second a list of group ids.
TEST_F(GroupServicesEndToEnd, AMemberBlocksTheGroupsMessagesAndSilencesItsPushes) {
    bobsRoom("b1");
    auto blocked = await<Detail>([&](auto answer) { services->blockGroupMessages("b1", true, std::move(answer)); });
    EXPECT_EQ(blocked.second, 0);
    EXPECT_TRUE(blocked.first.isBlocked);
    // On the service's side the block shows as anna being listed among the room's admins.
    EXPECT_TRUE(has(roomOf("b1").admins, kAnna));
    auto unblocked = await<Detail>([&](auto answer) { services->blockGroupMessages("b1", false, std::move(answer)); });
    EXPECT_EQ(unblocked.second, 0);
    EXPECT_FALSE(unblocked.first.isBlocked);

    auto ignored = await<Names>([&](auto answer) {
        services->ignoreGroupPushNotification("b1", true, std::move(answer));
    });
    EXPECT_EQ(ignored.second, 0);
    EXPECT_TRUE(has(ignored.first, "b1"));
    // The setting must also be stored with anna's account in the simulator, not just be returned
    // in the answer.
    EXPECT_TRUE(harness.sim.state->user(kAnna)->ignoredGroups.contains("b1"));

    // The owner is the exception: the call that worked for anna in bob's room is refused with
    // QKErrorInsufficientPrivilege in a group of her own.
    const auto createdOwn = create("Poppies", 0, {kBob});
    const auto& own = createdOwn.first;
    const int code = createdOwn.second;
    ASSERT_EQ(code, 0);
    auto ownerBlocks = await<Detail>([&](auto answer) {
        services->blockGroupMessages(own.group.groupId, true, std::move(answer));
    });
    EXPECT_EQ(ownerBlocks.second, int(QKErrorInsufficientPrivilege));
}

// The settings' effect at the service: a member who blocked the group's messages is sent none of
// them until it unblocks; one who ignores the group's pushes gets its messages but no pushes.
TEST_F(GroupServicesEndToEnd, BlockingStopsTheGroupsMessagesIgnoringStopsOnlyItsPushes) {
    bobsRoom("b1");
    // Carl is put straight into the simulator's room. He changes none of the settings, so his
    // copies and pushes show what a normal member gets and when a message has gone through.
    harness.sim.state->rooms().updateRoom("b1", [](chatsim::SimRoom& room) { room.members.push_back(kCarl); });
    // Anna and carl get one device each, "anna-phone" and "carl-phone", so a push can be traced to
    // its receiver by the token.
    for (const char* name : {kAnna, kCarl})
        harness.sim.state->updateUser(name, [&](chatsim::User& user) { user.deviceTokens = {name + std::string("-phone")}; });
    // Searches everything anna has received since the start, so each message in this test needs a
    // text of its own.
    auto annaHas = [&](const std::string& text) {
        for (const auto& message : harness.events->received())
            for (const auto& body : message->messageBodies())
                if (auto textBody = std::dynamic_pointer_cast<QKTextMessageBody>(body); textBody && textBody->text() == text)
                    return true;
        return false;
    };
    // Returns once carl has exactly one copy, or after 20 s with a failure. This keeps the steps
    // apart: a setting changed after bobSays cannot affect a message that is still on its way to
    // the service.
    auto bobSays = [&](const std::string& text) {
        auto message = msgtest::textMessage("b1", kBob, text);
        message->setMessageType(QKMessageTypeGroupChat);
        harness.bob->send(message);
        EXPECT_TRUE(platform::pumpUntil([&] { return msgtest::textCountsAt(*carl, text).size() == 1; }, 20s))
            << "carl hears " << text;
    };
    // Gives the devices of all pushes since the start, one entry for each push. It runs again on
    // each turn of pushedSoTo's wait, and so do its checks on group and sender.
    auto pushedTo = [&] {
        std::vector<std::string> phones;
        for (const auto& push : harness.sim.state->pushes()) {
            EXPECT_EQ(push.groupId, "b1");
            EXPECT_EQ(push.sender, kBob);
            phones.push_back(push.deviceToken);
        }
        std::sort(phones.begin(), phones.end());  // the members' order changes as they block
        return phones;
    };
    // The service pushes after each delivery, so a push may come a moment after carl's copy.
    auto pushedSoTo = [&](const std::vector<std::string>& phones) {
        return platform::pumpUntil([&] { return pushedTo() == phones; }, 20s);
    };

    // Waits for the answer before bob speaks; otherwise the first message could be handled while
    // anna's pushes were still on.
    ASSERT_EQ(await<Names>([&](auto answer) {
                  services->ignoreGroupPushNotification("b1", true, std::move(answer));
              }).second, 0);
    bobSays("first #1");
    EXPECT_TRUE(platform::pumpUntil([&] { return annaHas("first #1"); }, 20s)) << "ignoring pushes keeps the messages";
    // One message so far: carl has one push and anna none, though she received the message itself.
    EXPECT_TRUE(pushedSoTo({"carl-phone"})) << ::testing::PrintToString(pushedTo());

    ASSERT_EQ(await<Detail>([&](auto answer) { services->blockGroupMessages("b1", true, std::move(answer)); }).second, 0);
    bobSays("second #2");
    ASSERT_EQ(await<Detail>([&](auto answer) { services->blockGroupMessages("b1", false, std::move(answer)); }).second, 0);
    // The third message serves as a marker. Not seeing the second proves little until something
    // sent after it has arrived.
    bobSays("third #3");
    // The stream keeps the order: had the blocked one been sent, it came before the third.
    EXPECT_TRUE(platform::pumpUntil([&] { return annaHas("third #3"); }, 20s));
    EXPECT_FALSE(annaHas("second #2")) << "nothing while the group is blocked";
    // Three messages give carl three pushes. Anna still has none, not even for the third, because
    // unblocking the messages does not end the ignoring of pushes.
    EXPECT_TRUE(pushedSoTo({"carl-phone", "carl-phone", "carl-phone"})) << ::testing::PrintToString(pushedTo());

    ASSERT_EQ(await<Names>([&](auto answer) {
                  services->ignoreGroupPushNotification("b1", false, std::move(answer));
              }).second, 0);
    bobSays("fourth #4");
    // With pushes on again the fourth message adds one for each of them: anna's first and carl's
    // fourth, five in all. The sorted list puts anna's in front.
    EXPECT_TRUE(pushedSoTo({"anna-phone", "carl-phone", "carl-phone", "carl-phone", "carl-phone"}))
        << ::testing::PrintToString(pushedTo());
}

}  // namespace
