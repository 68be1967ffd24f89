/*
 * Runs a four-tab screen whose tab titles are labels of its own instead of the bar items' text.
 * Loading creates the tab screens, tags their bar items 1 to 4 and then lays the labels and
 * separators over the bar. When the user picks a tab, the delegate call passes the item's tag to
 * tabBarDidSelectItem, which recolours the labels. Items and labels are tied by number alone: a
 * label's tag is its item's tag plus 1000.
 */
#include "App/School/Hub/xinxidaoViewController.h"

#include "App/Kit/ViewSpecs.h"
#include "App/School/Hub/xinjiayuanlianxiViewController.h"
#include "App/UIHelpers/CustomUI.h"
#include "App/UIHelpers/ScreenParts.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/NibRegistry.h"
#include "Platform/UI/Screen.h"

using namespace platform;

namespace {

struct TabLabel {
    int tag;
    const char* text;
    double x, width;
};
// The entries must stay in the order of the tabs in viewDidLoad. The positions are fixed points,
// ending at 230 + 80 = 310.
constexpr TabLabel kLabels[] = {
    {1001, "家园联系", 20, 70}, {1002, "课程表", 90, 70}, {1003, "营养膳食", 160, 80}, {1004, "生日榜", 230, 80}};

}  // namespace

std::shared_ptr<ViewController> xinxidaoViewController::tabScreen(const std::string& className, const std::string& title) {
    // When the registry yields no screen, a plain titled one stands in, so the later tabs keep
    // their positions and tags.
    if (auto screen = NibRegistry::shared().instantiateViewController(className, className)) return screen;
    auto plain = std::make_shared<ViewController>();
    plain->setTitle(title);
    return plain;
}

void xinxidaoViewController::viewDidLoad() {
    TabBarController::viewDidLoad();
    automaticallyAdjustsScrollViewInsets = false;
    view()->setBackgroundColor(Color::white());
    setTitle("信息岛");
    styleThemeTitleBar(*this);
    if (auto navigation = navigationController()) navigation->navigationBar()->barTintColor = Color::white();

    installMenuToggle();

    std::vector<std::shared_ptr<ViewController>> tabs{std::make_shared<xinjiayuanlianxiViewController>(services()),
                                                      tabScreen("xinjiaoxuejihuaViewController", "课程表"),
                                                      tabScreen("xinyingyangshanshiViewController", "营养膳食"),
                                                      tabScreen("shengribangViewController", "生日榜")};
    // The items carry a tag and no title, since layLabels supplies the visible text.
    for (std::size_t i = 0; i < tabs.size(); ++i) tabs[i]->tabBarItem() = TabBarItem{.tag = int(i) + 1};
    setViewControllers(tabs);
    delegate = weakSelf();
    auto bar = tabBar();
    auto white = std::make_shared<View>(bar->bounds());
    white->setBackgroundColor(Color::white());
    // Index 0 puts the white backing beneath the bar's other subviews, so it doesn't cover the
    // items.
    bar->insertSubviewAt(white, 0);
    layLabels();
}

void xinxidaoViewController::layLabels() {
    const double height = Screen::main().bounds().height();
    for (const auto& spec : kLabels) {
        auto label = addLabel(*view(), {.frame = {spec.x, height - 37, spec.width, 30},
                                        .text = spec.text,
                                        .color = spec.tag == 1001 ? kActiveColor : kIdleColor,
                                        .alignment = TextAlignment::center,
                                        .tag = spec.tag});
        label->setBackgroundColor(Color::clear());
        // The labels lie over the bar, so they must let touches through for the items below to be
        // tapped.
        label->setUserInteractionEnabled(false);
    }
    // Separator positions follow from the label table: 20 + 70 + 3 = 93, 90 + 70 - 2 = 158 and 160
    // + 80 - 1 = 239.
    const double separators[] = {kLabels[0].x + kLabels[0].width + 3, kLabels[1].x + kLabels[1].width - 2,
                                 kLabels[2].x + kLabels[2].width - 1};
    for (double x : separators) {
        auto line = addLine(*view(), {.frame = {x, height - 29, 1, 15}, .color = "#e6e6e6"});
        line->setUserInteractionEnabled(false);
    }
}

void xinxidaoViewController::didSelectViewController(TabBarController&, ViewController& controller) {
    tabBarDidSelectItem(controller.tabBarItem().tag);
}

// Repaints each label, so the previous one falls back to idle without being remembered: tag 2
// colours label 1002 active and the other three idle.
void xinxidaoViewController::tabBarDidSelectItem(int tag) {
    for (const auto& spec : kLabels)
        if (auto label = tabLabel(spec.tag))
            label->setTextColor(CustomUI::hexStringToColor(spec.tag == tag + 1000 ? kActiveColor : kIdleColor));
}

std::shared_ptr<Label> xinxidaoViewController::tabLabel(int tag) {
    return std::dynamic_pointer_cast<Label>(view()->viewWithTag(tag));
}
