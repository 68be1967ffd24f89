/*
 * Supplies the sayings' side of the shared grid and detail screens, and the tab container that
 * hosts the two lists. The detail's functions build requests without sending them. The
 * newest/hottest switch swaps the list's `typ` key and then reloads, so the grid keeps one data
 * path for both orders. The container builds its tabs first and its captions and round button
 * second, then makes itself the delegate that recolours the captions. Views are found again by
 * tag, which ties the tag values in the header to the lookups here.
 */
#include "App/Community/Tongyanquyu/SayingScreens.h"

#include "App/Backend/Hfb.h"
#include "App/Community/Tongyanquyu/SayingComposer.h"
#include "App/Kit/ViewSpecs.h"
#include "App/UIHelpers/ScreenParts.h"
#include "Platform/UI/NavigationController.h"

using namespace platform;

// The style is built on the first call and lives until the program ends, so callers may keep the
// reference.
const CommentStyle& SayingDetail::commentStyle() {
    static const CommentStyle style{.nameWidth = 100, .nameHeight = 20, .nameFontSize = 17, .nameColor = "#000000",
                                    .timeFontSize = 14, .timeRightAligned = true, .textY = 30, .textFontSize = 17,
                                    .textMeasureFontSize = 17, .textExtraHeight = 19, .rowMeasureFontSize = 17,
                                    .rowExtraHeight = 50, .avatarPlaceholder = ""};
    return style;
}

// The post goes under `pid` here but under `q_id` in commentHfb(). The call turns the HUD off, so
// a like shows no progress overlay.
backend::BackendCall SayingDetail::likeCall(const std::string& postId) {
    return {.action = "updateQiuShiPraise", .parameters = {{"pid", postId}}, .showHud = false};
}

std::string SayingDetail::commentHfb(const std::string& postId, const std::string& text) {
    return backend::makeHfb({{"q_id", postId}, {"content", text}});
}

namespace {
// Recolours both buttons, so the earlier choice is cleared in the same pass. The cast is unchecked
// and the result is used without a null check: both tagged buttons must already be in `box`.
void selectSwitch(View& box, int tag) {
    for (int each : {AllSayings::kNewestTag, AllSayings::kHottestTag}) {
        auto button = std::static_pointer_cast<Button>(box.viewWithTag(each));
        const bool selected = each == tag;
        button->setBackgroundColor(selected ? CustomUI::hexStringToColor("#2dc80e") : Color::clear());
        button->setTitleColor(selected ? Color::white() : CustomUI::hexStringToColor("#666666"));
    }
}
}  // namespace

void AllSayings::setUp(PostGridScreen<AllSayings>& screen) {
    const double width = screen.view()->bounds().width();
    // The bar covers y 64 to 108, and AllSayings::gridFrame() starts at 108; change the two
    // together.
    auto bar = std::make_shared<View>(Rect{0, 64, width, 44});
    bar->setBackgroundColor(Color::white());
    screen.view()->addSubview(bar);
    auto box = std::make_shared<View>(Rect{50, 7, 220, 30});
    box->layer().borderWidth = 1;
    box->layer().borderColor = CustomUI::hexStringToColor("#2dc80e");
    box->layer().cornerRadius = 15;
    box->setClipsToBounds(true);
    bar->addSubview(box);
    // The handlers below are held by buttons inside this screen's own view, so strong captures
    // would form a cycle and keep the screen alive.
    std::weak_ptr<PostGridScreen<AllSayings>> weak = screen.self();
    std::weak_ptr<View> weakBox = box;
    for (auto [title, tag, x, corners] : {std::tuple{"最新", kNewestTag, 0.0, cornerTopLeft | cornerBottomLeft},
                                          std::tuple{"最热", kHottestTag, 110.0, cornerTopRight | cornerBottomRight}}) {
        auto button = ::addButton(*box, {.frame = {x, 0, 110, 30}, .title = title, .fontSize = 15, .tag = tag});
        button->layer().cornerRadius = 15;
        // Each half rounds just its outer corners, so the halves meet in a straight edge at x =
        // 110.
        button->layer().roundedCorners = std::uint8_t(corners);
        button->setClipsToBounds(true);
        button->addAction(ControlEvent::touchUpInside, [weak, weakBox, tag = tag](Control&) {
            auto list = weak.lock();
            auto box = weakBox.lock();
            if (!list || !box) return;
            selectSwitch(*box, tag);
            // The tag doubles as the `typ` value, so "最热" with tag 2 asks for "2". The keys must
            // be set before refresh(), or the reload would still ask for the old order.
            list->setListKeys({{"typ", std::to_string(tag)}});
            list->refresh();
        });
    }
    // Colours the switch without loading anything; it has to agree with the "1" in initialKeys().
    selectSwitch(*box, kNewestTag);
}

void tongyanquyunViewController::viewDidLoad() {
    TabBarController::viewDidLoad();
    view()->setBackgroundColor(Color::white());
    automaticallyAdjustsScrollViewInsets = false;
    setTitle("童言趣语");
    styleThemeTitleBar(*this);
    if (auto navigation = navigationController()) navigation->navigationBar()->barTintColor = Color::white();
    installMenuToggle();
    setBar();
    ww();
    // Set after ww(), so the captions exist before a selection is reported through this delegate.
    delegate = weakSelf();
}

void tongyanquyunViewController::setBar() {
    auto all = std::make_shared<alltongyanqyyuViewController>(services());
    auto mine = std::make_shared<mytongyuanquyuViewController>(services());
    // Tab tag plus 200 gives the caption's tag, 201 or 202, which didSelectViewController() relies
    // on.
    all->tabBarItem().tag = 1;
    mine->tabBarItem().tag = 2;
    setViewControllers({all, mine});
}

void tongyanquyunViewController::ww() {
    const Size screen = view()->bounds().size;
    // Over the tab bar, in the container's view.
    const double y = screen.height - 38;
    addLabel(*view(), {.frame = {0, y, 140, 30}, .text = "全部", .color = "#2dc80e",
                       .alignment = TextAlignment::center, .tag = kAllCaptionTag});
    addLabel(*view(), {.frame = {180, y, 140, 30}, .text = "我的", .color = "#999999",
                       .alignment = TextAlignment::center, .tag = kMineCaptionTag});
    // The `::` is needed because the member addButton() hides the free function. A radius of 30 on
    // a 60-point square makes a circle, whose lower edge is 5 points above the bottom.
    add_ = ::addButton(*view(), {.frame = {(screen.width - 60) / 2, screen.height - 65, 60, 60},
                                 .backgroundImage = "children_dynamic_bottommenu", .borderColor = "#ffffff",
                                 .borderWidth = 2, .cornerRadius = 30});
    add_->setClipsToBounds(true);
    add_->setAccessibilityLabel("addSaying");
    onTap(*add_, &tongyanquyunViewController::centerBtnClick);
}

// Repaints both captions from the chosen tab's tag: for tab 2 the sum is 202, so "我的" turns green
// and "全部" grey.
void tongyanquyunViewController::didSelectViewController(TabBarController&, ViewController& controller) {
    for (int tag : {kAllCaptionTag, kMineCaptionTag}) {
        if (auto caption = std::dynamic_pointer_cast<Label>(view()->viewWithTag(tag)))
            caption->setTextColor(CustomUI::hexStringToColor(tag == controller.tabBarItem().tag + 200 ? "#2dc80e" : "#999999"));
    }
}

void tongyanquyunViewController::centerBtnClick() {
    pushWithBareBackButton(*this, std::make_shared<addTongyanquyuViewController>(services()));
}
