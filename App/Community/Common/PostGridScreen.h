#pragma once
// A community board's list: the posts of one paged backend action as a vertical grid of cards
// under the navigation bar. The pull-to-refresh header loads the first page (with the HUD), the
// load-more footer the next; a tapped card opens the post's detail screen with the list's own
// posts, and every later appearance redraws the grid from them without a request (a post
// deleted or liked in the detail shows at once). The lists of both boards, and all posts next
// to my posts, differ only in their `Traits`:
//
//     struct Traits {
//         static constexpr const char* kClassName;
//         static constexpr const char* kAction;            // "getQiuShi", "getHuanBa"
//         using Card = ...;                                // a PostCard
//         using Detail = ...;                              // made with (services, OpenedPost)
//         static answers::CommunityPost parseRow(const platform::Json&);
//         static platform::Json initialKeys();             // `typ` and the like, over `cup`
//         static platform::Rect gridFrame(platform::Size screen);
//         static double lineSpacing();
//         static void setUp(Screen&);                      // title, bars, switches
//         static std::optional<std::string> deleteAction(); // a delete button on own cards
//         // Optional: willAppear(Screen&), willDisappear(Screen&).
// A card (`Card`) is a collection cell with `registerLayouts(grid)`, `layoutFor(post)` (its reuse
// identifier), `size(post)` and `configure(post, index, owner)`, the owner being null unless
// the card shows a delete button.
//     };

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "App/Community/Common/PostBoard.h"
#include "App/Community/Common/PostCard.h"
#include "App/Community/Common/PostDeletion.h"
#include "App/Kit/AppScreen.h"
#include "App/UIHelpers/CustomUI.h"
#include "App/UIHelpers/ScreenParts.h"
#include "Platform/UI/CollectionView.h"
#include "Platform/UI/Screen.h"

template <class Traits>
class PostGridScreen : public AppScreen<PostGridScreen<Traits>>,
                       public platform::CollectionViewDataSource,
                       public platform::CollectionViewDelegate,
                       public PostCardOwner {
    using Base = AppScreen<PostGridScreen<Traits>>;

public:
    static constexpr const char* kClassName = Traits::kClassName;
    using Card = typename Traits::Card;
    using Base::Base;

    void viewDidLoad() override {
        Base::viewDidLoad();
        auto self = this->self();
        this->automaticallyAdjustsScrollViewInsets = false;
        this->view()->setBackgroundColor(CustomUI::hexStringToColor("#f4f4f4"));
        platform::FlowLayout layout;
        layout.sectionInset = {10, 10, 10, 10};
        layout.minimumLineSpacing = Traits::lineSpacing();
        layout.minimumInteritemSpacing = 0;
        grid_ = std::make_shared<platform::CollectionView>(Traits::gridFrame(platform::Screen::main().bounds().size),
                                                           layout);
        grid_->alwaysBounceVertical = true;
        grid_->setAccessibilityLabel(Traits::kClassName);
        grid_->setBackgroundColor(platform::Color::clear());
        Card::registerLayouts(*grid_);
        grid_->dataSource = std::static_pointer_cast<platform::CollectionViewDataSource>(self);
        grid_->setDelegate(std::static_pointer_cast<platform::CollectionViewDelegate>(self));
        this->view()->addSubview(grid_);
        header_ = platform::RefreshHeader::attach(grid_, this->bind(&PostGridScreen::loadFirstPage));
        footer_ = platform::LoadMoreFooter::attach(grid_, this->bind(&PostGridScreen::loadNextPage));
        Traits::setUp(*this);
        header_->beginRefreshing();
    }

    void viewWillAppear(bool animated) override {
        Base::viewWillAppear(animated);
        if (appeared_) grid_->reloadData();
        appeared_ = true;
        if constexpr (requires { Traits::willAppear(*this); }) Traits::willAppear(*this);
    }
    void viewWillDisappear(bool animated) override {
        Base::viewWillDisappear(animated);
        if constexpr (requires { Traits::willDisappear(*this); }) Traits::willDisappear(*this);
    }

    // Starts a first page again, as a pull on the header does.
    void refresh() { header_->beginRefreshing(); }
    // The list's own keys of the next first page (a switch between listings sets them).
    void setListKeys(platform::Json keys) { listKeys_ = std::move(keys); }
    const platform::Json& listKeys() const { return listKeys_; }

    const community::SharedPosts& posts() const { return posts_; }
    std::shared_ptr<platform::CollectionView> grid() const { return grid_; }
    std::shared_ptr<platform::RefreshHeader> refreshHeader() const { return header_; }
    std::shared_ptr<platform::LoadMoreFooter> loadMoreFooter() const { return footer_; }

    void loadFirstPage() {
        backend::BackendCall call{.action = Traits::kAction,
                                  .parameters = posts_->firstPageRequest(listKeys_),
                                  .failure = backend::FailureForm::endRefresh,
                                  .showHud = true};
        call.onAnswer = this->bind(&PostGridScreen::showFirstPage);
        call.onNonObject = this->bind(&ViewControllerHUD::hideHud);
        this->send(std::move(call), endRefreshing(header_));
    }

    void loadNextPage() {
        const auto request = posts_->nextPageRequest();
        if (!request) {
            footer_->endRefreshing();
            return;
        }
        backend::BackendCall call{.action = Traits::kAction, .parameters = *request,
                                  .failure = backend::FailureForm::endRefresh, .showHud = false};
        call.onAnswer = this->bind(&PostGridScreen::showNextPage);
        this->send(std::move(call), endRefreshing(footer_));
    }

    // Grid.
    std::size_t numberOfItemsInSection(platform::CollectionView&, std::size_t) override {
        return posts_->rows().size();
    }
    platform::CollectionViewCellPtr cellForItemAtIndexPath(platform::CollectionView& grid,
                                                           const platform::IndexPath& indexPath) override {
        const auto& post = posts_->rows().at(indexPath.row);
        auto card = std::static_pointer_cast<Card>(grid.dequeueReusableCell(Card::layoutFor(post), indexPath));
        card->configure(post, indexPath.row, ownsDeleteButton(post) ? this->self() : nullptr);
        return card;
    }
    std::optional<platform::Size> sizeForItemAtIndexPath(platform::CollectionView&,
                                                         const platform::IndexPath& indexPath) override {
        return Card::size(posts_->rows().at(indexPath.row));
    }
    void didSelectItemAtIndexPath(platform::CollectionView&, const platform::IndexPath& indexPath) override {
        if (indexPath.row >= posts_->rows().size()) return;
        pushWithBareBackButton(*this, std::make_shared<typename Traits::Detail>(
                                          this->services(), community::OpenedPost{posts_, indexPath.row}));
    }

    // A card's delete button: the confirmation sheet, then the post leaves the grid at once.
    void deleteTapped(std::size_t index) override {
        if (index >= posts_->rows().size() || !ownsDeleteButton(posts_->rows()[index])) return;
        pendingDelete_ = index;
        presentDeleteSheet(*this, std::static_pointer_cast<deleteActionSheetDelegate>(this->self()));
    }
    void ClickControlAction(platform::Button& button) override {
        if (!dismissDeleteSheet(*this, button) || !pendingDelete_ || *pendingDelete_ >= posts_->rows().size()) return;
        const std::size_t index = *std::exchange(pendingDelete_, std::nullopt);
        const std::string id = posts_->rows()[index].id;
        posts_->rows().erase(posts_->rows().begin() + std::ptrdiff_t(index));
        grid_->deleteItems({platform::IndexPath{0, index}});
        this->request(community::deletionCall(*Traits::deleteAction(), id), &PostGridScreen::deletionAnswered);
    }
    void deletionAnswered(const backend::BackendAnswer& answer) { community::announceDeletion(answer); }

private:
    bool ownsDeleteButton(const answers::CommunityPost& post) const {
        return Traits::deleteAction().has_value() && community::isOwnPost(post);
    }

    template <class RefreshView>
    static std::function<void()> endRefreshing(const std::shared_ptr<RefreshView>& view) {
        return bindWeakly(std::weak_ptr<RefreshView>(view), &RefreshView::endRefreshing);
    }

    void showFirstPage(const backend::BackendAnswer& answer) {
        posts_->takeFirstPage(paging::parsePage<answers::CommunityPost>(answer.result, &Traits::parseRow));
        grid_->reloadData();
        header_->endRefreshing();
        this->hideHud();
    }

    void showNextPage(const backend::BackendAnswer& answer) {
        posts_->takeNextPage(paging::parsePage<answers::CommunityPost>(answer.result, &Traits::parseRow));
        grid_->reloadData();
        footer_->endRefreshing();
    }

    community::SharedPosts posts_ = std::make_shared<community::PostRows>();
    std::shared_ptr<platform::CollectionView> grid_;
    std::shared_ptr<platform::RefreshHeader> header_;
    std::shared_ptr<platform::LoadMoreFooter> footer_;
    platform::Json listKeys_ = Traits::initialKeys();
    std::optional<std::size_t> pendingDelete_;
    bool appeared_ = false;
};
