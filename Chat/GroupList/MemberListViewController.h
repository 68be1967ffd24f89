#pragma once
// The members of one chat group, each with the name and avatar of their display entry and a red
// dot while the one-to-one conversation with them holds unread messages; a tap opens that
// conversation. The group comes with the members fetched when the view loads. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "App/Kit/ModelCell.h"
#include "Chat/Kit/BaseViewController.h"
#include "Chat/Kit/ChatListener.h"
#include "Platform/UI/Controls.h"

// One member's row: by the display entry the group list wrote, else by the member's profile,
// else by the user name with the chat placeholder.
struct MemberRow {
    std::string username;
    std::string name;
    std::string avatarURL;    // empty: only the placeholder
    std::string placeholder;  // the picture's name while (or instead of) loading the avatar
    bool unread = false;
    bool operator==(const MemberRow&) const = default;
};

class MemberCell : public ModelCell<MemberRow> {
public:
    static constexpr const char* kReuseIdentifier = "Cell";
    static constexpr int kNameTag = 111;
    static constexpr int kDotTag = 999;
    static constexpr double kHeight = 44;
    // Always in the value-1 style, whatever the table asks.
    MemberCell(Style style = Style::value1, std::string reuseIdentifier = kReuseIdentifier);
    std::string className() const override { return "MemberCell"; }
    static double height(const MemberRow&, double) { return kHeight; }
    void configure(const MemberRow& row) override;

    const std::shared_ptr<platform::ImageView>& avatar() const { return avatar_; }
    const std::shared_ptr<platform::Label>& name() const { return name_; }
    const std::shared_ptr<platform::Label>& dot() const { return dot_; }

private:
    std::shared_ptr<platform::ImageView> avatar_;
    std::shared_ptr<platform::Label> dot_;
    std::shared_ptr<platform::Label> name_;
};

class memberViewController : public BaseViewController<memberViewController>,
                             public ChatListener<memberViewController>,
                             public ModelListSource<MemberCell> {
public:
    static constexpr const char* kClassName = "memberViewController";
    static constexpr const char* kFetchFailedKey = "group.fetchMembersFail";

    memberViewController(AppServicesPtr services, ChatContext context, std::string groupId)
        : BaseViewController(std::move(services), std::move(context)),
          groupId_(std::move(groupId)) {}

    void viewDidLoad() override;

    // Fetches the group with its members; the rows follow the answer.
    void fetchGroupInfo();
    // Rebuilds the rows from the group.
    void reloadDataSource();

    const std::string& groupId() const { return groupId_; }
    const std::vector<MemberRow>& rows() const { return rows_; }
    const std::shared_ptr<platform::TableView>& tableView() const { return table_; }

    const std::vector<MemberRow>& listModels() const override { return rows_; }
    void didSelectRowAtIndexPath(platform::TableView& table,
                                 const platform::IndexPath& indexPath) override;

private:
    void onGroupInfo(const ChatGroupSnapshot& group, const QKErrorPtr& error);

    std::string groupId_;
    ChatGroupSnapshot group_;
    std::vector<MemberRow> rows_;
    std::shared_ptr<platform::TableView> table_;
};
