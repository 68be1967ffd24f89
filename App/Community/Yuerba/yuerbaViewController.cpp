/*
 * Lists forum articles by title and opens the chosen one as a web page. ForumList prepares the
 * table's screen, and a tap builds the page address from the article's id and pushes a web view
 * controller. That controller accepts its address before or after its view exists, and shows an
 * alert when loading fails.
 */
#include "App/Community/Yuerba/yuerbaViewController.h"

#include "App/Backend/BackendAddress.h"
#include "App/Kit/ViewSpecs.h"
#include "App/UIHelpers/CustomUI.h"
#include "App/UIHelpers/ScreenParts.h"
#include "Platform/Core/PercentEncoding.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Screen.h"

using namespace platform;

ForumArticleCell::ForumArticleCell(Style style, std::string reuseIdentifier) : ModelCell(style, std::move(reuseIdentifier)) {
    const double width = Screen::main().bounds().width();
    // The one-point line sits at y 43, the bottom edge of the 44-point row.
    addLine(*contentView(), {.frame = {0, 43, width, 1}, .color = "#e6e6e6"});
    title_ = addLabel(*contentView(), {.frame = {20, 0, width - 20, 44}, .fontSize = 17});
}

void ForumArticleCell::configure(const answers::ForumArticle& article) { title_->setText(article.title); }

void ForumList::setUp(ViewController& screen, TableView& table) {
    screen.view()->setBackgroundColor(Color::white());
    // The navigation item's title only: the campus corner draws the tab's caption itself.
    screen.navigationItem().setTitle("帮助");
    const Size size = Screen::main().bounds().size;
    // On a 568-point screen the table is 568 - 64 - 49 = 455 points high.
    table.setFrame({0, 64, size.width, size.height - 64 - 49});  // above the tab bar
    auto holder = std::make_shared<View>(Rect{0, 0, 44, 44});
    auto back = addButton(*holder, {.frame = {0, 0, 44, 44}, .backgroundImage = "lr_header_back"});
    // The screen owns the button through its navigation item, so a strong capture would form a
    // cycle.
    std::weak_ptr<ViewController> weak = screen.sharedController();
    back->addAction(ControlEvent::touchUpInside, [weak](Control&) {
        auto self = weak.lock();
        if (auto navigation = self ? self->navigationController() : nullptr) navigation->popViewController(true);
    });
    screen.navigationItem().setLeftBarButtonItem(BarButtonItem::withCustomView(holder));
}

std::string ForumList::pageAddress(const std::string& articleId) {
    // Encoding keeps reserved characters in the id from changing the structure of the address.
    return "http://" + backend::serverAddress() + "/" + kPagePath + percentEncode(articleId);
}

void ForumList::didSelect(TableView& table, const IndexPath&, const answers::ForumArticle& article) {
    auto screen = table.enclosingViewController();
    // A table that is not inside a screen has nowhere to push the page, so the tap is ignored.
    if (!screen) return;
    auto page = std::make_shared<yuerbajingtaiyeViewController>();
    page->setUrlStr(pageAddress(article.id));
    pushWithBareBackButton(*screen, page);
}

void yuerbajingtaiyeViewController::setUrlStr(std::string url) {
    urlStr_ = std::move(url);
    // Before the view loads there is no web view; the address is only stored, and viewDidLoad
    // requests it.
    if (webView_) webView_->loadRequest(urlStr_);
}

void yuerbajingtaiyeViewController::viewDidLoad() {
    AppScreen::viewDidLoad();
    view()->setBackgroundColor(Color::white());
    automaticallyAdjustsScrollViewInsets = false;
    styleThemeTitleBar(*this);
    setTitle("禾萌推荐");
    const Size size = Screen::main().bounds().size;
    webView_ = std::make_shared<WebView>(Rect{0, 64, size.width, size.height - 64});
    webView_->scalesPageToFit = true;
    // Set before the first request, so that its failure reaches didFailLoad.
    webView_->webDelegate = std::static_pointer_cast<WebViewDelegate>(self());
    view()->addSubview(webView_);
    if (!urlStr_.empty()) webView_->loadRequest(urlStr_);
}

// The error text is ignored; the person sees one fixed message whatever the cause.
void yuerbajingtaiyeViewController::didFailLoad(WebView&, const std::string&) {
    std::make_shared<AlertView>("", kLoadFailed, "确定", std::vector<std::string>{})->show();
}
