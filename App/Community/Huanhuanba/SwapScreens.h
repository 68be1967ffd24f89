/*
 * Fits the shared grid, detail and picture-post screens to the swap board. SwapWall and SwapMine
 * are traits for PostGridScreen and take their list action, row parser and detail screen from
 * SwapList, while SwapDetail does the same job for PostDetailScreen. The traits hold only static
 * members and types, so their hooks are handed the screen they act on. Publishing is a class with
 * state of its own, which derives from PicturePostScreen and also serves as delegate and data
 * source.
 */
#pragma once
// The swap board "换换吧": the wall (the campus corner's middle tab) with its "参与" pop-up, my
// posts, the post detail, and publishing a text with up to two photos.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "App/Community/Common/PicturePostScreen.h"
#include "App/Community/Common/PostDetailScreen.h"
#include "App/Community/Common/PostGridScreen.h"
#include "App/Community/Huanhuanba/SwapCards.h"
#include "Platform/UI/CollectionView.h"
#include "Platform/UI/TextInput.h"

struct SwapDetail {
    static constexpr const char* kClassName = "xinhuanhuanbaxiangqingViewController";
    static constexpr const char* kTitle = "换换吧详情";
    static constexpr const char* kCommentsAction = "getReHuanBa";
    static constexpr const char* kCommentAction = "addReHuanBa";
    static constexpr const char* kDeleteAction = "delHuanBa";
    static constexpr community::DeviceFlag kLikeFlag = community::swapPostLiked;
    // Read at compile time, like the other constants here, so changing it needs a rebuild of
    // whatever instantiates the detail screen.
    static constexpr bool kCountsFollowOwnActions = false;
    using PostCell = SwapPostCell;
    static answers::CommunityComment parseComment(const platform::Json& e) { return answers::swapComment(e); }
    static const CommentStyle& commentStyle();
    static double commentBarTextX() { return 20; }
    static double commentBarRightMargin() { return 70; }
    // `addHuanBaMu` records a view ("1") or a like ("2").
    static backend::BackendCall markCall(const std::string& postId, const char* type);
    static backend::BackendCall likeCall(const std::string& postId) { return markCall(postId, "2"); }
    static std::string commentHfb(const std::string& postId, const std::string& text);
    template <class Screen>
    static void opened(Screen& screen) {
        // With no post to hand, no view is recorded. The answer to this call is not waited for by
        // anything here, so a view that fails to register does not disturb the screen.
        if (const auto* post = screen.post()) screen.sendUnanswered(markCall(post->id, "1"));
    }
};
using xinhuanhuanbaxiangqingViewController = PostDetailScreen<SwapDetail>;

// What both grids share. The derived traits reach these members by plain static inheritance, with
// no virtual calls, and add their own card, request keys and frame.
struct SwapList {
    static constexpr const char* kAction = "getHuanBa";
    using Detail = xinhuanhuanbaxiangqingViewController;
    static answers::CommunityPost parseRow(const platform::Json& e) { return answers::swapPost(e); }
    // Neither grid names a delete action; the one for this board stands in SwapDetail.
    static std::optional<std::string> deleteAction() { return std::nullopt; }
};

// These styles are template arguments of SwapCardOf, so they must be constant expressions; inline
// lets every source file that includes the header share one object.
inline constexpr SwapCardStyle kWallCards{.capsViews = true, .avatarLoading = "huisemorentu", .avatarMissing = "huisemorentu"};
inline constexpr SwapCardStyle kMyCards{.capsViews = false, .avatarLoading = "", .avatarMissing = "morentu"};

// Every post of the board; "参与" over the navigation bar, while the wall shows, opens the
// pop-up with publishing ("我要发布>>") and my posts ("我的换换>>").
struct SwapWall : SwapList {
    static constexpr const char* kClassName = "xinhuanhuanbaViewController";
    // The navigation controller's view outlasts the wall's own view, so a button placed there does
    // not go away with the wall by itself.
    static constexpr int kJoinTag = 995;  // "参与" on the navigation controller's view
    // Both buttons of the pop-up go through bottomBtnClick, which gets only a tag, so these two
    // values must differ.
    static constexpr int kPublishTag = 101;
    static constexpr int kMineTag = 102;
    using Card = SwapCardOf<kWallCards>;
    static platform::Json initialKeys() { return platform::Json::object(); }
    // Leaves 64 points above the grid and 44 below: on a 320 by 568 screen the grid is 460 high.
    static platform::Rect gridFrame(platform::Size screen) { return {0, 64, screen.width, screen.height - 64 - 44}; }
    static double lineSpacing() { return 1; }
    static void setUp(PostGridScreen<SwapWall>& screen);
    static void willAppear(PostGridScreen<SwapWall>& screen);
    static void willDisappear(PostGridScreen<SwapWall>& screen);
    // The pop-up, and what its buttons do.
    static void rightBtnClick(PostGridScreen<SwapWall>& screen);
    static void bottomBtnClick(PostGridScreen<SwapWall>& screen, int tag);
};
using xinhuanhuanbaViewController = PostGridScreen<SwapWall>;

// The signed-in user's own posts (`typ` "1").
struct SwapMine : SwapList {
    static constexpr const char* kClassName = "xinhuanhuanbamyViewController";
    using Card = SwapCardOf<kMyCards>;
    // Both grids call getHuanBa; this key is what sets the user's own posts apart, as the wall
    // starts with no keys.
    static platform::Json initialKeys() { return {{"typ", "1"}}; }
    // Runs down to the bottom edge, 504 high on a 568 point screen, without the 44 points the wall
    // leaves free.
    static platform::Rect gridFrame(platform::Size screen) { return {0, 64, screen.width, screen.height - 64}; }
    static double lineSpacing() { return 0; }
    static void setUp(PostGridScreen<SwapMine>& screen);
};
using xinhuanhuanbamyViewController = PostGridScreen<SwapMine>;

// Passes itself to PicturePostScreen as the template argument, so the base can use this class's
// constants and methods without virtual calls.
class xinhuanhuanbafabuViewController : public PicturePostScreen<xinhuanhuanbafabuViewController>,
                                        public platform::TextViewDelegate,
                                        public platform::CollectionViewDataSource,
                                        public platform::CollectionViewDelegate {
public:
    static constexpr const char* kClassName = "xinhuanhuanbafabuViewController";
    static constexpr std::size_t kMaximumPhotos = 2;
    static constexpr double kJpegQuality = 0.5;
    static constexpr const char* kPlaceholder = "说说你想换的宝贝吧";
    using PicturePostScreen::PicturePostScreen;

    void viewDidLoad() override;
    void fabuwodehuanhuanba();
    void addPhoto(const platform::Image& photo);
    void delegateBtnClick(platform::Button& button);
    // Refers to the member itself, so it changes as photos are added and must not be kept beyond
    // the screen's life.
    const std::vector<platform::Image>& photos() const { return infoArr_; }
    // The view members start out null, so this and photoGrid() give null until the views have been
    // made.
    std::shared_ptr<platform::TextView> contentTV() const { return contentTV_; }
    std::shared_ptr<platform::CollectionView> photoGrid() const { return zhaopianCollectView_; }

    bool shouldBeginEditing(platform::TextView& textView) override;
    bool shouldEndEditing(platform::TextView& textView) override;
    void touchesBegan(const platform::TouchSet& touches, const platform::Event* event) override;

    std::size_t numberOfItemsInSection(platform::CollectionView&, std::size_t) override;
    platform::CollectionViewCellPtr cellForItemAtIndexPath(platform::CollectionView& grid,
                                                           const platform::IndexPath& indexPath) override;
    bool shouldSelectItemAtIndexPath(platform::CollectionView&, const platform::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(platform::CollectionView&, const platform::IndexPath& indexPath) override;

protected:
    void published() override;

private:
    std::shared_ptr<platform::TextView> contentTV_;
    std::shared_ptr<platform::Label> zhanweiLbl_;
    std::shared_ptr<platform::CollectionView> zhaopianCollectView_;
    std::vector<platform::Image> infoArr_;
};
