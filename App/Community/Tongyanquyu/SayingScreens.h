/*
 * Configures the community templates for sayings through structs of static members, which are
 * passed as template arguments and never hold state. SayingDetail shapes PostDetailScreen, while
 * AllSayings and MySayings each shape a PostGridScreen and share their request, card and parser
 * through SayingList. A list names its detail type, so that alias has to come before SayingList.
 * The container class then hosts the two grid types as tabs.
 */
#pragma once
// The kids' sayings' screens: the two lists of the tabs, the detail, and the tab container
// that the side menu's "童言趣语" shows.

#include <memory>
#include <optional>
#include <string>

#include "App/Community/Common/PostDetailScreen.h"
#include "App/Community/Common/PostGridScreen.h"
#include "App/Community/Tongyanquyu/SayingCards.h"
#include "App/Kit/AppServices.h"
#include "App/Menu/MenuRootScreen.h"
#include "Platform/UI/TabBarController.h"

struct SayingDetail {
    static constexpr const char* kClassName = "tongyaquyuxiangqingViewController";
    static constexpr const char* kTitle = "";
    static constexpr const char* kCommentsAction = "getReQiuShi";
    static constexpr const char* kCommentAction = "addReQiuShi";
    static constexpr const char* kDeleteAction = "deleteQiuShi";
    // Keyed by post id and kept per device: once it is set for a post, a second like sends no
    // request.
    static constexpr community::DeviceFlag kLikeFlag = community::sayingLiked;
    static constexpr bool kCountsFollowOwnActions = true;
    using PostCell = SayingPostCell;
    static answers::CommunityComment parseComment(const platform::Json& e) { return answers::sayingComment(e); }
    static const CommentStyle& commentStyle();
    static double commentBarTextX() { return 50; }
    static double commentBarRightMargin() { return 70; }
    static backend::BackendCall likeCall(const std::string& postId);
    static std::string commentHfb(const std::string& postId, const std::string& text);
    // A hook with nothing to do for sayings. Being a template, it need not name the screen type,
    // whose alias is declared after this struct.
    template <class Screen>
    static void opened(Screen&) {}
};
using tongyaquyuxiangqingViewController = PostDetailScreen<SayingDetail>;

// What both lists have in common. A derived struct still has to add kClassName, initialKeys(),
// gridFrame() and setUp().
struct SayingList {
    static constexpr const char* kAction = "getQiuShi";
    using Card = SayingCard;
    using Detail = tongyaquyuxiangqingViewController;
    static answers::CommunityPost parseRow(const platform::Json& e) { return answers::saying(e); }
    static double lineSpacing() { return 10; }
    // The same action as SayingDetail::kDeleteAction, so a post is deleted alike from its card and
    // from its detail.
    static std::optional<std::string> deleteAction() { return "deleteQiuShi"; }
};

// All posts, newest ("最新", `typ` "1") or hottest ("最热", "2") by the switch below the bar.
struct AllSayings : SayingList {
    static constexpr const char* kClassName = "alltongyanqyyuViewController";
    // These tags are also sent as the `typ` value, so renumbering them changes the request.
    static constexpr int kNewestTag = 1;
    static constexpr int kHottestTag = 2;
    static platform::Json initialKeys() { return {{"typ", "1"}}; }
    // Starts below the switch bar and leaves the lowest 44 points free for the container's
    // captions: on a 568-point screen it is 416 high and ends at 524.
    static platform::Rect gridFrame(platform::Size screen) { return {0, 108, screen.width, screen.height - 152}; }
    static void setUp(PostGridScreen<AllSayings>& screen);
};
using alltongyanqyyuViewController = PostGridScreen<AllSayings>;

// The signed-in user's own posts (`typ` "3").
struct MySayings : SayingList {
    static constexpr const char* kClassName = "mytongyuanquyuViewController";
    static platform::Json initialKeys() { return {{"typ", "3"}}; }
    // With no switch bar the grid starts at 64, yet ends at the same height as in AllSayings: 64 +
    // 460 = 524 on a 568-point screen.
    static platform::Rect gridFrame(platform::Size screen) { return {0, 64, screen.width, screen.height - 108}; }
    static void setUp(PostGridScreen<MySayings>&) {}
};
using mytongyuanquyuViewController = PostGridScreen<MySayings>;

// The board's two tabs, "全部" and "我的", with the round add button between their captions
// that opens the composer.
class tongyanquyunViewController : public MenuRootScreen<tongyanquyunViewController, platform::TabBarController>,
                                   public platform::TabBarControllerDelegate {
public:
    static constexpr const char* kClassName = "tongyanquyunViewController";
    // Both caption tags must stay 200 above their tab's tag, since the selection handler computes
    // one from the other.
    static constexpr int kAllCaptionTag = 201;
    static constexpr int kMineCaptionTag = 202;
    using MenuRootScreen::MenuRootScreen;

    void viewDidLoad() override;
    void didSelectViewController(platform::TabBarController& tabs, platform::ViewController& controller) override;
    void centerBtnClick();
    // Null until viewDidLoad() has run ww().
    std::shared_ptr<platform::Button> addButton() const { return add_; }

private:
    void setBar();
    void ww();
    std::shared_ptr<platform::Button> add_;
};
