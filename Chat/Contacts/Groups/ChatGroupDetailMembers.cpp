// The group detail's member actions: adding through the friend picker, removing and banning from
// the occupants grid.
#include "Chat/Contacts/Groups/ChatGroupDetailViewController.h"
#include "Chat/Contacts/Groups/ContactSelectionViewController.h"
#include "Chat/Contacts/Groups/GroupRules.h"
#include "Chat/Contacts/Groups/GroupTexts.h"
#include "Chat/Kit/LibraryCall.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"

using platform::localizedString;

// The present occupants are given to the picker as locked names. It shows those among the user's
// friends as already chosen and leaves them out of the names it hands back.
void ChatGroupDetailViewController::addContact() {
    auto picker = std::make_shared<ContactSelectionViewController>(services(), chatContext(),
                                                                   chatGroup_.group.occupants);
    // The picker closes on true and stays open on false, so a group that is too full lets the user
    // change the choice.
    picker->didFinishSelectedSources = [weak = weakSelf()](const Names& chosen) {
        auto me = weak.lock();
        return me && me->didFinishSelectedSources(chosen);
    };
    if (auto nav = navigationController()) nav->pushViewController(picker, true);
}

// True means that the request was handed over, not that it succeeded; the outcome comes later in
// onOccupantsAdded. The size check runs first, so a refused choice sends nothing.
bool ChatGroupDetailViewController::didFinishSelectedSources(const Names& chosen) {
    if (grouprules::tooManyToAdd(chosen.size(), chatGroup_.occupantsCount,
                                 chatGroup_.maxUsersCount)) {
        std::make_shared<platform::AlertView>(localizedString("group.maxUserCount"), "",
                                              localizedString("ok"), std::vector<std::string>{})
            ->show();
        return false;
    }
    const auto welcome = groupscreens::welcomeMessage(chat()->loginUsername(),
                                                      chatGroup_.group.subject);
    libraryCall(*this, {.hud = "group.addingOccupant"},
                [chat = chat(), chosen, id = chatGroup_.group.groupId, welcome](auto answer) {
                    chat->addOccupants(chosen, id, welcome, std::move(answer));
                },
                &ChatGroupDetailViewController::onOccupantsAdded);
    return true;
}

// A detail with an id is taken over even beside an error, while one without an id never replaces
// the known group. The grid and footer are rebuilt on success alone.
void ChatGroupDetailViewController::onOccupantsAdded(const Detail& group, const QKErrorPtr& error) {
    if (!group.group.groupId.empty()) chatGroup_ = group;
    if (!error) reloadDataSource();
}

void ChatGroupDetailViewController::deleteContactBegin(platform::GestureRecognizer& recognizer) {
    // Other states of the same press are ignored, so one press opens one sheet.
    if (recognizer.state() != platform::GestureRecognizer::State::began) return;
    const auto k = grid_.tileAt(recognizer.locationInView(grid_.view().get()));
    if (!k || *k >= dataSource_.size()) return;  // the add button, an empty slot
    if (dataSource_[*k] == chat()->loginUsername()) return;  // the owner's own avatar
    const long index = static_cast<long>(*k);
    auto sheet = std::make_shared<platform::ActionSheet>(
        "", nullptr, localizedString("cancel"), "",
        std::vector<std::string>{localizedString("delete"), localizedString("friend.block")});
    sheet->onClick = [weak = weakSelf(), index](platform::ActionSheet&, int button) {
        auto me = weak.lock();
        if (!me) return;
        // The indexes follow the order of the titles above: 0 is delete, 1 is block. Another index
        // changes nothing.
        if (button == 0) me->removeOccupant(index);
        if (button == 1) me->blockOccupant(index);
    };
    sheet->showInView(view());
}

void ChatGroupDetailViewController::setScrollViewEditing(bool editing) { grid_.setEditing(editing); }

void ChatGroupDetailViewController::tapView(platform::GestureRecognizer& recognizer) {
    // A tap ends the grid's editing mode and has no effect outside it.
    if (recognizer.state() == platform::GestureRecognizer::State::ended && grid_.isEditing())
        setScrollViewEditing(false);
}

// Used by the action sheet and also given to the grid in refreshScrollView as its removal
// callback.
void ChatGroupDetailViewController::removeOccupant(long index) { changeOccupant(index, false); }

void ChatGroupDetailViewController::blockOccupant(long index) { changeOccupant(index, true); }

// Removing and banning differ in the progress text and the library call; the checks and the
// answer's path are shared. With three names in dataSource_, the indexes -1 and 3 both return
// without a request.
void ChatGroupDetailViewController::changeOccupant(long index, bool ban) {
    if (index < 0 || static_cast<std::size_t>(index) >= dataSource_.size()) return;
    libraryCall(*this, {.hud = ban ? "group.ban.adding" : "group.removingOccupant"},
                [chat = chat(), name = dataSource_[static_cast<std::size_t>(index)],
                 id = chatGroup_.group.groupId, ban](ChatServices::Answer<OccupantChange> answer) {
                    // The library answers with a group and an error but no user name. This wrapper
                    // adds the name taken when the request was made, so onOccupantChanged can tell
                    // whom the answer is about.
                    auto withName = [answer = std::move(answer), name](const Detail& group,
                                                                      const QKErrorPtr& error) {
                        answer(OccupantChange{group, name}, error);
                    };
                    if (ban)
                        chat->blockOccupants({name}, id, std::move(withName));
                    else
                        chat->removeOccupants({name}, id, std::move(withName));
                },
                &ChatGroupDetailViewController::onOccupantChanged);
}

void ChatGroupDetailViewController::onOccupantChanged(const OccupantChange& change,
                                                      const QKErrorPtr& error) {
    if (error) return;
    // The group is replaced by the answer's, while dataSource_ just loses the one name and keeps
    // the order of the rest. Erasing a name that is already gone changes nothing, so a late answer
    // does no harm to the list. Ownership isn't worked out again, so the footer is left alone.
    chatGroup_ = change.group;
    std::erase(dataSource_, change.username);
    refreshScrollView();
}
