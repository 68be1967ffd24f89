/*
 * Runs a post's detail screen from one place: the table, the row 0 buttons, the comment bar and
 * the delete sheet all call back into it. The post is looked up in the list's shared rows by
 * index, while the comments and the shown counts belong to the screen. Requests go out from the
 * tap and refresh handlers, and their answers change this state first and reload the table after.
 * `viewDidLoad` must have run before the loading, comment and scroll methods, which use the views
 * it creates.
 */
#pragma once
// A community post with its comments: the post as row 0, one row per comment below, the
// comments paged (header: first page with the HUD, footer: the next). The user likes the post
// once per device, comments in the bar above the keyboard, and deletes an own post after the
// confirmation sheet; a deleted post leaves the list's posts, and the screen goes. Every later
// appearance loads the comments again. The two boards' details differ only in their `Traits`:
//
//     struct Traits {
//         static constexpr const char* kClassName, *kTitle;
//         static constexpr const char* kCommentsAction, *kCommentAction, *kDeleteAction;
//         static constexpr community::DeviceFlag kLikeFlag;
//         static constexpr bool kCountsFollowOwnActions;   // the shown counts rise with the user's
//         using PostCell = ...;                            // row 0, see PostRowCell
//         static answers::CommunityComment parseComment(const platform::Json&);
//         static const CommentStyle& commentStyle();
//         static double commentBarTextX(), commentBarRightMargin();
//         static backend::BackendCall likeCall(const std::string& postId);
//         static std::string commentHfb(const std::string& postId, const std::string& text);
//         static void opened(Screen&);                     // what the screen sends on opening
//     };

#include <memory>
#include <optional>
#include <string>

#include "App/Community/Common/CommentBar.h"
#include "App/Community/Common/CommentCell.h"
#include "App/Community/Common/DeviceFlags.h"
#include "App/Community/Common/PostBoard.h"
#include "App/Community/Common/PostDeletion.h"
#include "App/Community/Common/PictureZoom.h"
#include "App/Community/Common/PostRowCell.h"
#include "App/Community/Common/deleteActionSheet.h"
#include "App/Kit/AppScreen.h"
#include "App/UIHelpers/CustomUI.h"
#include "App/UIHelpers/ToastBar.h"
#include "Platform/Core/Text.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/TableView.h"

// The screen passes itself to the table, the cells and the sheet as the interface each one wants,
// by casting `self()`. A new role needs its base class here and such a cast.
template <class Traits>
class PostDetailScreen : public AppScreen<PostDetailScreen<Traits>>,
                         public platform::TableViewDataSource,
                         public platform::TableViewDelegate,
                         public PostRowActions,
                         public deleteActionSheetDelegate {
    using Base = AppScreen<PostDetailScreen<Traits>>;

public:
    static constexpr const char* kClassName = Traits::kClassName;
    using PostCell = typename Traits::PostCell;
    static constexpr const char* kLikedToast = "点赞成功";
    static constexpr const char* kAlreadyLikedToast = "你已经赞过啦";
    static constexpr const char* kCommentedToast = "成功发表";

    // Copies the counts out of the post, so that raising them later leaves the list's shared post
    // as it was. Without a post they keep their defaults.
    PostDetailScreen(AppServicesPtr services, community::OpenedPost opened)
        : Base(std::move(services)), opened_(std::move(opened)) {
        if (const auto* post = opened_.post()) counts_ = {post->praise, post->comments};
    }

    void viewDidLoad() override {
        Base::viewDidLoad();
        auto self = this->self();
        // The table's frame already starts 70 points down, so no automatic inset is to be added.
        this->automaticallyAdjustsScrollViewInsets = false;
        this->view()->setBackgroundColor(CustomUI::hexStringToColor("#f4f4f4"));
        if (auto navigation = this->navigationController()) {
            navigation->navigationBar()->setItemTintColor(CustomUI::hexStringToColor("#2dc80e"));
            navigation->interactivePopGestureEnabled = true;
        }
        // An empty title in the traits leaves the screen's title untouched.
        if (*Traits::kTitle) this->setTitle(Traits::kTitle);
        const platform::Size screen = platform::Screen::main().bounds().size;
        table_ = std::make_shared<platform::TableView>(platform::Rect{10, 70, screen.width - 20, screen.height - 70},
                                                        platform::TableView::Style::plain);
        table_->separatorStyle = platform::TableView::SeparatorStyle::none;
        table_->setBackgroundColor(platform::Color::clear());
        table_->registerCellClass<PostCell>(PostCell::kReuseIdentifier);
        table_->registerCellClass<CommentCell>(CommentCell::kReuseIdentifier);
        table_->dataSource = std::static_pointer_cast<platform::TableViewDataSource>(self);
        table_->setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(self));
        this->view()->addSubview(table_);
        // Created here but put on the view when the comment button is first tapped.
        commentBar_ = CommentBar::create(Traits::commentBarTextX(), Traits::commentBarRightMargin(),
                                         this->bind(&PostDetailScreen::sendComment));
        header_ = platform::RefreshHeader::attach(table_, this->bind(&PostDetailScreen::loadFirstPage));
        footer_ = platform::LoadMoreFooter::attach(table_, this->bind(&PostDetailScreen::loadNextPage));
        // Starts the first load through the header's callback, so the table and header must exist
        // by now.
        header_->beginRefreshing();
        // Comes last, so that the hook finds the views and the post in place.
        Traits::opened(*this);
    }

    void viewDidAppear(bool animated) override {
        Base::viewDidAppear(animated);
        // The first appearance is skipped because `viewDidLoad` has already started a load; a
        // second one would ask for the same page twice.
        if (appeared_) header_->beginRefreshing();
        appeared_ = true;
    }

    // Null when the index lies outside the rows. The pointer goes into the shared vector and may
    // dangle once that changes, so look the post up again after an answer instead of keeping it.
    const answers::CommunityPost* post() const { return opened_.post(); }
    const PostCounts& counts() const { return counts_; }
    const std::vector<answers::CommunityComment>& comments() const { return comments_.rows(); }
    std::shared_ptr<platform::TableView> tableView() const { return table_; }
    std::shared_ptr<CommentBar> commentBar() const { return commentBar_; }
    std::shared_ptr<platform::RefreshHeader> refreshHeader() const { return header_; }

    void loadFirstPage() {
        const auto* shown = post();
        // Ends the refresh even though nothing is sent, or the header would stay in its loading
        // state.
        if (!shown) return header_->endRefreshing();
        backend::BackendCall call{.action = Traits::kCommentsAction,
                                  .parameters = comments_.firstPageRequest({{"aid", shown->id}}),
                                  .failure = backend::FailureForm::endRefresh,
                                  .showHud = true};
        call.onAnswer = this->bind(&PostDetailScreen::showFirstPage);
        // `showFirstPage` takes the HUD down for a proper answer; this covers an answer that is
        // not an object.
        call.onNonObject = this->bind(&ViewControllerHUD::hideHud);
        // Bound weakly, so a request under way does not keep the header alive.
        this->send(std::move(call), bindWeakly(std::weak_ptr(header_), &platform::RefreshHeader::endRefreshing));
    }

    void loadNextPage() {
        const auto request = comments_.nextPageRequest();
        // Without a next page to ask for, the footer is released and no request goes out.
        if (!request) return footer_->endRefreshing();
        backend::BackendCall call{.action = Traits::kCommentsAction, .parameters = *request,
                                  .failure = backend::FailureForm::endRefresh, .showHud = false};
        call.onAnswer = this->bind(&PostDetailScreen::showNextPage);
        this->send(std::move(call), bindWeakly(std::weak_ptr(footer_), &platform::LoadMoreFooter::endRefreshing));
    }

    // Rows.
    std::size_t numberOfRowsInSection(platform::TableView&, std::size_t) override {
        // Three comments give four rows, and row 3 shows comment 2. No post means no rows, which
        // is what lets the row methods below dereference `post()` unchecked.
        return post() ? 1 + comments_.rows().size() : 0;
    }
    platform::TableViewCellPtr cellForRowAtIndexPath(platform::TableView& table,
                                                     const platform::IndexPath& indexPath) override {
        if (indexPath.row == 0) {
            auto cell = std::static_pointer_cast<PostCell>(table.dequeueReusableCell(PostCell::kReuseIdentifier, indexPath));
            // The liked mark is read from the device flag at each configuration, so a table reload
            // is enough to show a new like.
            cell->configure(*post(), counts_, Traits::kLikeFlag.isSet(post()->id), community::isOwnPost(*post()),
                            std::static_pointer_cast<PostRowActions>(this->self()));
            return cell;
        }
        auto cell = std::static_pointer_cast<CommentCell>(table.dequeueReusableCell(CommentCell::kReuseIdentifier, indexPath));
        cell->configure(comments_.rows().at(indexPath.row - 1), Traits::commentStyle());
        return cell;
    }
    double heightForRowAtIndexPath(platform::TableView&, const platform::IndexPath& indexPath) override {
        if (indexPath.row == 0) return PostCell::height(*post());
        // Must use the same comment and style as the cell's `configure`, which places its bottom
        // line by this height.
        return CommentCell::height(comments_.rows().at(indexPath.row - 1), Traits::commentStyle());
    }
    // A scroll of the table puts the keyboard and the bar away.
    void didScroll(platform::ScrollView& scrollView) override {
        // Checking for a drag leaves the bar up when the table moves by program, such as during a
        // refresh.
        if (&scrollView == table_.get() && commentBar_->isOpen() && table_->isDragging()) commentBar_->hide();
    }

    // Row 0's buttons.
    void likeTapped() override {
        const auto* shown = post();
        if (!shown) return;
        // The device flag alone decides this, so a second like is turned away without asking the
        // backend.
        if (Traits::kLikeFlag.isSet(shown->id)) return showLogoToastBar(kAlreadyLikedToast);
        this->request(Traits::likeCall(shown->id), &PostDetailScreen::liked);
    }
    void commentTapped() override { commentBar_->open(*this->view()); }
    void deleteTapped() override {
        // Ownership is tested again here, whatever the cell shows.
        if (!post() || !community::isOwnPost(*post())) return;
        presentDeleteSheet(*this, std::static_pointer_cast<deleteActionSheetDelegate>(this->self()));
    }
    void ClickControlAction(platform::Button& button) override {
        // Both sheet buttons arrive here. `dismissDeleteSheet` takes the sheet down for either and
        // returns true for confirm alone, so it must run before the post is checked.
        if (!dismissDeleteSheet(*this, button) || !post()) return;
        this->request(community::deletionCall(Traits::kDeleteAction, post()->id), &PostDetailScreen::deletionAnswered);
    }

    void pictureTapped(platform::ImageView& picture) override { community::zoomPicture(*this, picture); }

    // A request whose only answer that matters is "UserStatusIsSame" (the road takes it).
    void sendUnanswered(backend::BackendCall call) {
        call.showHud = false;
        this->request(std::move(call), &PostDetailScreen::ignore);
    }

    // One comment at a time: taps while the answer is under way would post it again. (The
    // session-lost road pops this screen, so its answer need not clear the mark.)
    void sendComment() {
        const auto* shown = post();
        const std::string text = commentBar_->text();
        // An empty text or a second tap is dropped without a toast.
        if (!shown || text.empty() || commentUnderWay_) return;
        // Cleared through `commentEnded` on three roads: an answer, a failed transfer and an
        // answer that is no object. A road that missed it would leave the screen silently refusing
        // further comments.
        commentUnderWay_ = true;
        backend::BackendCall call{.action = Traits::kCommentAction,
                                  .parameters = {{"hfb", Traits::commentHfb(shown->id, text)}},
                                  .showHud = false};
        call.onFailure = this->bind(&PostDetailScreen::commentEnded);
        call.onNonObject = this->bind(&PostDetailScreen::commentEnded);
        this->request(std::move(call), &PostDetailScreen::commented);
    }

private:
    void ignore() {}
    void showFirstPage(const backend::BackendAnswer& answer) {
        // The rows must be replaced before the reload, since the table reads its row count and
        // cells from `comments_`.
        comments_.takeFirstPage(paging::parsePage<answers::CommunityComment>(answer.result, &Traits::parseComment));
        table_->reloadData();
        header_->endRefreshing();
        this->hideHud();
    }
    void showNextPage(const backend::BackendAnswer& answer) {
        comments_.takeNextPage(paging::parsePage<answers::CommunityComment>(answer.result, &Traits::parseComment));
        table_->reloadData();
        footer_->endRefreshing();
    }
    // "12" becomes "13"; a text that yields no integer counts as 0 and becomes "1".
    static std::string raised(const std::string& count) {
        return std::to_string(platform::json::asInteger(platform::Json(count)).value_or(0) + 1);
    }
    void liked(const backend::BackendAnswer& answer) {
        // A refused like sets no flag and shows nothing, so the user can try again.
        if (answer.msg != "Success" || !post()) return;
        showLogoToastBar(kLikedToast);
        // Set before the reload below, because row 0 reads the flag while it is configured.
        Traits::kLikeFlag.set(post()->id, true);
        if (Traits::kCountsFollowOwnActions) counts_.likes = raised(counts_.likes);
        table_->reloadData();
    }
    void commentEnded() { commentUnderWay_ = false; }
    void commented(const backend::BackendAnswer& answer) {
        // Comes before the message check, so that a refused comment, whose text is still in the
        // bar, can be sent again.
        commentEnded();
        if (answer.msg != "Success") return;
        showLogoToastBar(kCommentedToast);
        commentBar_->clear();
        commentBar_->hide();
        // The screen's own reference keeps the bar alive for the next tap on the comment button.
        commentBar_->removeFromSuperview();
        if (Traits::kCountsFollowOwnActions) counts_.comments = raised(counts_.comments);
        // The new comment is not inserted locally: the first page is fetched again, and the paging
        // starts over with it.
        header_->beginRefreshing();
    }
    void deletionAnswered(const backend::BackendAnswer& answer) {
        // The toast is shown for either outcome; a post that was not deleted leaves the screen
        // open.
        if (!community::announceDeletion(answer)) return;
        // A reference to the shared rows, not a copy: the list sees the erasure through the same
        // object. `posts` cannot be null here, as the request was sent for an existing post.
        auto& rows = opened_.posts->rows();
        // The index is checked again because the rows may have shrunk while the request was under
        // way, and erasing past the end is undefined.
        if (opened_.index < rows.size()) rows.erase(rows.begin() + std::ptrdiff_t(opened_.index));
        if (auto navigation = this->navigationController()) navigation->popViewController(true);
    }

    community::OpenedPost opened_;
    // The counts on display, apart from the shared post. Likes and comments raise them where
    // `kCountsFollowOwnActions` is true.
    PostCounts counts_;
    paging::PagedRows<answers::CommunityComment> comments_;
    std::shared_ptr<platform::TableView> table_;
    std::shared_ptr<CommentBar> commentBar_;
    std::shared_ptr<platform::RefreshHeader> header_;
    std::shared_ptr<platform::LoadMoreFooter> footer_;
    bool appeared_ = false;
    bool commentUnderWay_ = false;
};
