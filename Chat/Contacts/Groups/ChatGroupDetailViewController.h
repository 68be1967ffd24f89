#pragma once
// One chat group: the grid of its occupants with the add button, its id, its count against the
// maximum, the rows to its settings, its subject and (for the owner) its ban list, and the footer
// to clear its messages and to leave or destroy it. The owner removes or bans members from the
// grid (a long press on an avatar); the owner, and in groups where members invite any member,
// adds members through the friend picker. Kept in three files: the layout and loading, the
// member actions (ChatGroupDetailMembers.cpp) and the footer (ChatGroupDetailFooter.cpp). Main
// thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Chat/Contacts/Groups/GroupScreenParts.h"
#include "Chat/Kit/BaseViewController.h"
#include "Chat/Kit/ChatListener.h"
#include "Chat/Kit/ChatServices.h"
#include "Platform/UI/Gesture.h"
#include "Platform/UI/TableView.h"

namespace platform {
class Button;
}

class ChatGroupDetailViewController : public BaseViewController<ChatGroupDetailViewController>,
                                      public ChatListener<ChatGroupDetailViewController>,
                                      public platform::TableViewDataSource,
                                      public platform::TableViewDelegate {
public:
    static constexpr const char* kClassName = "ChatGroupDetailViewController";
    using Detail = ChatServices::GroupDetail;
    using Names = std::vector<std::string>;

    // The group of `groupId`: the user's listed group when there is one, else one the fetch fills.
    ChatGroupDetailViewController(AppServicesPtr services, ChatContext context,
                                  const std::string& groupId);

    void viewDidLoad() override;

    // Layout and data.
    void fetchGroupInfo();
    void reloadDataSource();
    void refreshScrollView();
    void groupBansChanged();
    bool isOwner() const { return isOwner_; }
    const Detail& chatGroup() const { return chatGroup_; }
    const Names& dataSource() const { return dataSource_; }
    const chatui::MemberGrid& grid() const { return grid_; }
    const std::shared_ptr<platform::TableView>& tableView() const { return tableView_; }

    // Member actions.
    void addContact();
    bool didFinishSelectedSources(const Names& chosen);
    void deleteContactBegin(platform::GestureRecognizer& recognizer);
    void setScrollViewEditing(bool editing);
    void tapView(platform::GestureRecognizer& recognizer);
    void removeOccupant(long index);
    void blockOccupant(long index);

    // The footer.
    void refreshFooterView();
    void clearAction();
    void dissolveAction();
    void exitAction();
    // Turns the group's pushes off while they are on, on while they are off. No control runs it.
    void configureAction();
    const std::shared_ptr<platform::Button>& clearButton() const { return clearButton_; }
    const std::shared_ptr<platform::Button>& dissolveButton() const { return dissolveButton_; }
    const std::shared_ptr<platform::Button>& exitButton() const { return exitButton_; }

    // Table.
    std::size_t numberOfRowsInSection(platform::TableView&, std::size_t) override;
    platform::TableViewCellPtr cellForRowAtIndexPath(platform::TableView& tableView,
                                                     const platform::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(platform::TableView&, const platform::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(platform::TableView& tableView,
                                 const platform::IndexPath& indexPath) override;

    // ChatEvents: the ignored groups are written to the log, nothing else.
    void ignoredGroupPushesDidChange(const Names& groupIds, const QKErrorPtr& error) override;

private:
    void onGroupInfo(const Detail& group, const QKErrorPtr& error);
    void onOccupantsAdded(const Detail& group, const QKErrorPtr& error);
    // A removal's or ban's answer with the occupant it was for: the list may change before it
    // comes, so the occupant is found by name, not by the index of the press.
    struct OccupantChange {
        Detail group;
        std::string username;
    };
    void onOccupantChanged(const OccupantChange& change, const QKErrorPtr& error);
    void onExited(const Detail& group, const QKErrorPtr& error);
    void changeOccupant(long index, bool ban);
    void makeFooterView();

    Detail chatGroup_;
    bool isOwner_ = false;
    Names dataSource_;
    chatui::MemberGrid grid_;
    std::shared_ptr<platform::LongPressGestureRecognizer> longPress_;
    std::shared_ptr<platform::TableView> tableView_;
    std::shared_ptr<platform::View> footerView_;
    std::shared_ptr<platform::Button> clearButton_;
    std::shared_ptr<platform::Button> dissolveButton_;
    std::shared_ptr<platform::Button> exitButton_;
};
