/*
 * Shows the login user's applications in a table and keeps that list in step with the stored one.
 * A new application enters through addNewApply(), which loads the right user's list, looks for a
 * repeat, then updates both the store and the rows. A tap travels from the cell through its action
 * to answerApplication(), and the result of the call comes back in answered(), which removes the
 * row and the record on success. List changes end in reloadTable(), which refreshes the table and
 * tells observers.
 */
#include "Chat/Contacts/Applications/ApplyViewController.h"

#include <algorithm>

#include "App/Kit/ViewSpecs.h"
#include "Chat/Contacts/Applications/ApplyRules.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/Core/NotificationCenter.h"
#include "Platform/Graphics/Font.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"

using namespace platform;

namespace {

constexpr const char* kCellIdentifier = "ApplyFriendCell";

}  // namespace

// A row: the picture, the title, the reason, and the accept and reject buttons, which report
// the row the cell shows. The cell knows its screen only through the two actions.
class ApplyFriendCell : public TableViewCell {
public:
    using RowAction = std::function<void(const IndexPath&)>;

    ApplyFriendCell(RowAction onAdd, RowAction onRefuse)
        : TableViewCell(Style::defaultStyle, kCellIdentifier), onAdd_(std::move(onAdd)), onRefuse_(std::move(onRefuse)) {
        auto& content = *contentView();
        headerImageView = addImage(content, {.frame = {10, 10, 40, 40}, .cornerRadius = 5, .clips = true});
        headerImageView->setBackgroundColor(Color::clear());
        titleLabel = addLabel(content, {});
        titleLabel->setFont(Font::boldSystemFont(15));
        contentLabel = addLabel(content, {.fontSize = 14, .color = "#808080", .lines = 0});
        addButton = button(Color::fromRGB255(10, 82, 104), "accept");
        refuseButton = button(Color::fromRGB255(87, 186, 205), "reject");
        // The row is read at the tap, not when the action is added, so one pair of actions serves
        // the cell through every reuse, provided indexPath is set each time.
        addButton->addAction(ControlEvent::touchUpInside, [this](Control&) { report(onAdd_); }, this);
        refuseButton->addAction(ControlEvent::touchUpInside, [this](Control&) { report(onRefuse_); }, this);
        bottomLineView = std::make_shared<View>();
        bottomLineView->setBackgroundColor(Color::fromRGB255(207, 210, 213, 0.7));
        content.addSubview(bottomLineView);
    }

    void layoutSubviews() override {
        // The base class lays out first because the frames below are computed from the content
        // view's bounds. An empty reason gives the title the full height and leaves the content
        // frame at its default.
        TableViewCell::layoutSubviews();
        const auto frames = applyCellFrames(contentView()->bounds().size, headerImageView->frame().maxX(),
                                            !contentLabel->text().empty());
        addButton->setFrame(frames.add);
        refuseButton->setFrame(frames.refuse);
        bottomLineView->setFrame(frames.bottomLine);
        titleLabel->setFrame(frames.title);
        contentLabel->setFrame(frames.content);
    }

    IndexPath indexPath;
    std::shared_ptr<ImageView> headerImageView;
    std::shared_ptr<Label> titleLabel, contentLabel;
    std::shared_ptr<Button> addButton, refuseButton;
    std::shared_ptr<View> bottomLineView;

private:
    std::shared_ptr<Button> button(Color background, const char* titleKey) {
        auto made = makeButton({.title = localizedString(titleKey), .titleColor = "#ffffff", .fontSize = 14});
        made->setBackgroundColor(background);
        made->setClipsToBounds(true);
        contentView()->addSubview(made);
        return made;
    }
    void report(const RowAction& action) const {
        if (action) action(indexPath);
    }

    RowAction onAdd_, onRefuse_;
};

double applyRowHeightWithContent(const std::string& reason) {
    if (reason.empty()) return applyRowHeight(0);
    // Font size and width have to match the cell: contentLabel uses size 14, and 140 is the width
    // applyCellFrames() gives the text in a content view 320 wide. If one changes alone, the
    // measured height no longer fits the drawn reason.
    TextRequest request{.text = reason,
                        .style = {.font = Font::systemFont(14), .lineBreakMode = LineBreakMode::charWrap}};
    return applyRowHeight(boundingRectForText(request, {140, 100000}).height());
}

ApplyViewController::ApplyViewController(AppServicesPtr services, ChatContext context)
    : BaseViewController(std::move(services), std::move(context)) {
    // The table does not exist yet, so this load only fills the list and posts the change;
    // viewDidLoad() shows the rows later.
    loadIfAnotherUser();
}

std::string ApplyViewController::loginUsername() const {
    // Without chat services the name is empty, and an empty name means that nothing is read from
    // the store or written to it.
    return chat() ? chat()->loginUsername() : std::string();
}

void ApplyViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setTitle(localizedString("title.apply"));
    table_ = std::make_shared<TableView>(view()->bounds(), TableView::Style::plain);
    table_->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
    table_->dataSource = std::static_pointer_cast<TableViewDataSource>(self());
    table_->setDelegate(std::static_pointer_cast<TableViewDelegate>(self()));
    table_->setTableFooterView(std::make_shared<View>());
    table_->separatorStyle = TableView::SeparatorStyle::none;
    view()->addSubview(table_);
    navigationItem().setLeftBarButtonItem(
        BarButtonItem::withImage(Image::named("nav_back"), [weak = weakSelf()](BarButtonItem&) {
            if (auto me = weak.lock()) me->back();
        }));
    loadIfAnotherUser();
    // Needed even when the line above loads nothing, which is the usual case after the
    // constructor's load: the new table has to pick up rows that were listed before it existed.
    reloadTable();
}

void ApplyViewController::loadIfAnotherUser() {
    if (loaded_ && loadedFor_ == loginUsername()) return;
    loadDataSourceFromLocalDB();
}

void ApplyViewController::loadDataSourceFromLocalDB() {
    dataSource_.clear();
    // The user and the flag are set before reloadTable() posts its notification, so an observer
    // that answers it with loginUserApplications() finds the list loaded and does not start
    // another load. An empty user also counts as loaded, with no rows, until a different name
    // appears.
    loadedFor_ = loginUsername();
    loaded_ = true;
    if (!loadedFor_.empty()) {
        auto stored = InvitationManager::sharedInstance().applyEmtitiesWithloginUser(loadedFor_);
        if (stored) dataSource_ = std::move(*stored);
    }
    reloadTable();
}

void ApplyViewController::addNewApply(const Json& apply) {
    auto entity = applyFromDictionary(apply, loginUsername());
    if (!entity) return;
    // Has to come before both the search and the storing. The search must see this user's rows,
    // and a load made after addInvitation() would already contain the new record, which the insert
    // below would then list twice.
    loadIfAnotherUser();
    auto& store = InvitationManager::sharedInstance();
    const bool stored = !entity->receiverUsername.empty();
    if (auto repeated = repeatedApplication(dataSource_, *entity)) {
        // The repeat refreshes the row's reason and moves it to the top, in the store too.
        auto refreshed = dataSource_[*repeated];
        // Only the reason is taken from the repeat; the other fields stay as first received.
        refreshed.reason = entity->reason;
        dataSource_.erase(dataSource_.begin() + static_cast<std::ptrdiff_t>(*repeated));
        dataSource_.insert(dataSource_.begin(), refreshed);
        if (stored) {
            // Removal ignores the reason when it compares, so the refreshed record still finds the
            // old stored one. Without this step the store would hold the application twice, since
            // addInvitation() appends without looking for repeats.
            store.removeInvitation(refreshed, entity->receiverUsername);
            store.addInvitation(refreshed, entity->receiverUsername);
        }
    } else {
        if (stored) store.addInvitation(*entity, entity->receiverUsername);
        dataSource_.insert(dataSource_.begin(), *entity);
    }
    reloadTable();
}

const std::vector<ApplyEntity>& ApplyViewController::loginUserApplications() {
    loadIfAnotherUser();
    return dataSource_;
}

void ApplyViewController::clear() {
    dataSource_.clear();
    // The user name is kept, so this flag alone makes the next access load again when the same
    // user logs back in.
    loaded_ = false;
    reloadTable();
}

void ApplyViewController::back() {
    NotificationCenter::defaultCenter().post(kUntreatedApplyCountNotification);
    if (auto navigation = navigationController()) navigation->popViewController(true);
}

void ApplyViewController::reloadTable() {
    // The table is missing until the view loads, but the notification goes out regardless, as
    // applications can arrive before the screen is ever opened.
    if (table_) table_->reloadData();
    NotificationCenter::defaultCenter().post(kApplicationsChangedNotification, this);
}

TableViewCellPtr ApplyViewController::cellForRowAtIndexPath(TableView& table, const IndexPath& indexPath) {
    auto cell = std::static_pointer_cast<ApplyFriendCell>(table.dequeueReusableCell(kCellIdentifier));
    if (!cell) {
        cell = std::make_shared<ApplyFriendCell>(bind(&ApplyViewController::applyCellAddFriendAtIndexPath),
                                                 bind(&ApplyViewController::applyCellRefuseFriendAtIndexPath));
        cell->selectionStyle = TableViewCell::SelectionStyle::none;
    }
    // A row past the end of the list gets a cell without new content instead of an invalid read;
    // heightForRowAtIndexPath() answers the same case with 60.
    if (indexPath.row < dataSource_.size()) {
        const auto& apply = dataSource_[indexPath.row];
        const auto look = applyRowLook(apply);
        cell->indexPath = indexPath;
        cell->titleLabel->setText(look.titleIsKey ? localizedString(look.title) : look.title);
        cell->headerImageView->setImage(Image::named(look.picture));
        cell->contentLabel->setText(apply.reason);
        // A reused cell may have been laid out for a row with a reason and now show one without,
        // which changes the title's frame.
        cell->setNeedsLayout();
    }
    return cell;
}

double ApplyViewController::heightForRowAtIndexPath(TableView&, const IndexPath& indexPath) {
    return indexPath.row < dataSource_.size() ? applyRowHeightWithContent(dataSource_[indexPath.row].reason)
                                              : applyRowHeight(0);
}

void ApplyViewController::didSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath) {
    table.deselectRow(indexPath, true);
}

void ApplyViewController::applyCellAddFriendAtIndexPath(const IndexPath& indexPath) {
    answerApplication(indexPath, Answer::accept);
}

void ApplyViewController::applyCellRefuseFriendAtIndexPath(const IndexPath& indexPath) {
    answerApplication(indexPath, Answer::reject);
}

void ApplyViewController::answerApplication(const IndexPath& indexPath, Answer answer) {
    if (indexPath.row >= dataSource_.size() || !chat()) return;
    // A copy, because the list can change before the answer comes: a new application is inserted
    // at the top, so row 2 becomes row 3 and the index would point at another applicant.
    const auto apply = dataSource_[indexPath.row];
    // Must precede the call: accepting a group invitation runs the answer inside this method, and
    // a HUD shown afterwards would never be hidden by it.
    showHudInView(view(), localizedString("sendingApply"));
    ChatServices::Answer<bool> done = [weak = weakSelf(), apply, answer](const bool&, const QKErrorPtr& error) {
        if (auto me = weak.lock()) me->answered(apply, answer, !error);
    };
    auto& services = *chat();
    const bool accepting = answer == Answer::accept;
    switch (apply.style) {
    case ApplyEntity::friendRequest:
        if (accepting) services.acceptBuddyRequest(apply.applicantUsername, std::move(done));
        else services.rejectBuddyRequest(apply.applicantUsername, "", std::move(done));
        break;
    case ApplyEntity::groupInvitation:
        // Accepting an invitation asks nothing of the library: the row and the record go.
        if (accepting) done(true, nullptr);
        else services.rejectInvitationForGroup(apply.groupId, apply.applicantUsername, "", std::move(done));
        break;
    // Takes applications to join a group and also any style number not named above, since the
    // style comes unchecked from the message.
    default:
        if (accepting)
            services.acceptApplyJoinGroup(apply.groupId, apply.groupSubject, apply.applicantUsername, std::move(done));
        else
            services.rejectApplyJoinGroup(apply.groupId, apply.groupSubject, apply.applicantUsername, "",
                                          std::move(done));
    }
}

void ApplyViewController::answered(const ApplyEntity& apply, Answer answer, bool succeeded) {
    // Comes before the branch so that failure and success both end the HUD.
    hideHud();
    if (!succeeded) {
        showHint(localizedString(answer == Answer::accept ? "acceptFail" : "rejectFail"));
        return;
    }
    // The search compares the receiver too, so if another user has logged in meanwhile, that
    // user's rows stay. The record is removed under the name it was received for, not the current
    // login, and even when its row is no longer listed.
    auto row = std::find_if(dataSource_.begin(), dataSource_.end(),
                            [&](const ApplyEntity& listed) { return listed.isSameApplication(apply); });
    if (row != dataSource_.end()) dataSource_.erase(row);
    if (!apply.receiverUsername.empty()) InvitationManager::sharedInstance().removeInvitation(apply, apply.receiverUsername);
    reloadTable();
}
