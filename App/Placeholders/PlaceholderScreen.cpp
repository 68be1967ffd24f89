#include "App/Placeholders/PlaceholderScreen.h"

#include "App/Menu/LeftViewController.h"
#include "App/Menu/SidrelController.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/NibRegistry.h"
#include "Platform/UI/View.h"

using namespace platform;

PlaceholderScreen::PlaceholderScreen(std::string className, std::string title, bool menuRoot)
    : className_(std::move(className)), caption_(std::move(title)), menuRoot_(menuRoot) {}

void PlaceholderScreen::viewDidLoad() {
    ViewController::viewDidLoad();
    auto own = view();
    own->setBackgroundColor(Color::fromRGBHex(0xf4f4f4));
    setTitle(caption_);
    auto label = std::make_shared<Label>();
    label->setText(caption_);
    label->setFrame({20, 100, own->bounds().size.width - 40, 30});
    label->setTextAlignment(TextAlignment::center);
    own->addSubview(label);
    if (menuRoot_) {
        std::weak_ptr<PlaceholderScreen> weak = std::static_pointer_cast<PlaceholderScreen>(sharedController());
        navigationItem().setLeftBarButtonItem(BarButtonItem::withTitle("菜单", [weak](BarButtonItem&) {
            if (auto self = weak.lock()) self->toLeft();
        }));
    }
}

void PlaceholderScreen::toLeft() {
    SidrelController::sharedMenu()->toggleMenuAnimated();
}

bbonlioneViewController::bbonlioneViewController() : PlaceholderScreen("bbonlioneViewController", "ruvu", true) {}

void bbonlioneViewController::viewDidLoad() {
    PlaceholderScreen::viewDidLoad();
    if (!youke_) return;
    setTitle("游客访问");
    std::weak_ptr<ViewController> weak = sharedController();
    navigationItem().setLeftBarButtonItem(BarButtonItem::withTitle("返回登录", [weak](BarButtonItem&) {
        if (auto self = weak.lock()) {
            if (auto nav = self->navigationController()) nav->popViewController(true);
        }
    }));
}

void registerPlaceholderScreens() {
    auto& registry = NibRegistry::shared();
    const std::string storyboard = LeftViewController::storyboardName;
    registry.registerScene(storyboard, "bbonlioneViewController", [] { return std::make_shared<bbonlioneViewController>(); });
    struct MenuScene {
        const char* identifier;
        const char* className;
        const char* title;
    };
    static const MenuScene scenes[] = {
        {"xinxidaoViewController", "xinxidaoViewController", "信息岛"},
        {"ZhaopianqiangViewController", "ZhaopianqiangViewController", "照片墙"},
        {"xinxiaoyuanyijiao", "xinxiaoyuanyijiaoViewController", "校园一角"},
        {"tongyanquyuViewController", "tongyanquyunViewController", "童言趣语"},
        {"KaoqinYuanxunViewController", "KaoqinYuanxunViewController", "考勤及园讯"},
    };
    for (const auto& scene : scenes) {
        const MenuScene s = scene;
        registry.registerScene(storyboard, s.identifier, [s]() -> std::shared_ptr<ViewController> {
            auto screen = std::make_shared<PlaceholderScreen>(s.className, s.title, true);
            // Every tab screen but the campus corner comes with its own navigation controller.
            if (std::string(s.identifier) == "xinxiaoyuanyijiao") return screen;
            return NavigationController::withRoot(screen);
        });
    }
    // Screens loaded from their own nibs (pushed from the menu's header and footer).
    static const MenuScene nibs[] = {
        {"gerenxinxiViewController", "gerenxinxiViewController", "个人信息"},
        {"BB_SettingViewController", "BB_SettingViewController", "设置"},
        {"helpViewController", "helpViewController", "帮助"},
    };
    for (const auto& nib : nibs) {
        const MenuScene s = nib;
        registry.registerScene(s.identifier, s.identifier, [s]() -> std::shared_ptr<ViewController> {
            return std::make_shared<PlaceholderScreen>(s.className, s.title, false);
        });
    }
}
