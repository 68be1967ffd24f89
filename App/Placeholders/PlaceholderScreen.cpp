#include "App/Placeholders/PlaceholderScreen.h"

#include "App/Kit/ViewSpecs.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/View.h"

using namespace platform;

PlaceholderScreen::PlaceholderScreen(std::string className, std::string title, bool menuRoot)
    : className_(std::move(className)), caption_(std::move(title)), menuRoot_(menuRoot) {}

void PlaceholderScreen::viewDidLoad() {
    ViewController::viewDidLoad();
    auto own = view();
    own->setBackgroundColor(Color::fromRGBHex(0xf4f4f4));
    setTitle(caption_);
    addLabel(*own, {.frame = {20, 100, own->bounds().size.width - 40, 30}, .text = caption_,
                    .alignment = TextAlignment::center});
    if (menuRoot_) installMenuToggle();
}

bbonlioneViewController::bbonlioneViewController() : PlaceholderScreen("bbonlioneViewController", "ruvu", true) {}

void bbonlioneViewController::viewDidLoad() {
    PlaceholderScreen::viewDidLoad();
    if (!youke_) return;
    setTitle("游客访问");
    navigationItem().setLeftBarButtonItem(
        BarButtonItem::withTitle("返回登录", bind(&bbonlioneViewController::backToLogin)));
}

void bbonlioneViewController::viewWillAppear(bool animated) {
    PlaceholderScreen::viewWillAppear(animated);
    // Pushed by the login screen, which hides the bar: the guest's way back is on it.
    if (auto nav = navigationController(); youke_ && nav) nav->setNavigationBarHidden(false, animated);
}

void bbonlioneViewController::backToLogin() {
    if (auto nav = navigationController()) nav->popViewController(true);
}
