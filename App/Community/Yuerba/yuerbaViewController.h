#pragma once
// The parenting forum "育儿吧", the campus corner's third tab: a paged list of the backend's
// articles by title (`getYuErBa`); a row opens the article's page, served by the backend, in
// the web screen.

#include <memory>
#include <string>

#include "App/Backend/Answers.h"
#include "App/Kit/BackendListScreen.h"
#include "Platform/UI/WebView.h"

class ForumArticleCell : public ModelCell<answers::ForumArticle> {
public:
    static constexpr const char* kReuseIdentifier = "cell";
    ForumArticleCell(Style style, std::string reuseIdentifier);
    void configure(const answers::ForumArticle& article) override;
    static double height(const answers::ForumArticle&, double) { return 44; }

private:
    std::shared_ptr<platform::Label> title_;
};

struct ForumList : BackendListTraits {
    static constexpr const char* kClassName = "yuerbaViewController";
    static constexpr const char* kAction = "getYuErBa";
    static constexpr const char* kPagePath = "api/static/yuerba.jsp?id=";
    using Cell = ForumArticleCell;
    static answers::ForumArticle parseRow(const platform::Json& e) { return answers::forumArticle(e); }
    static platform::Json ownKeys() { return platform::Json::object(); }
    static void setUp(platform::ViewController& screen, platform::TableView& table);
    static void didSelect(platform::TableView& table, const platform::IndexPath&, const answers::ForumArticle& article);
    // "http://<serverIp>/api/static/yuerba.jsp?id=<id>", the id percent-encoded so that it stays
    // the page's id whatever it holds.
    static std::string pageAddress(const std::string& articleId);
};
using yuerbaViewController = BackendListScreen<ForumList>;

// One article's page under the title "禾萌推荐"; a page that fails to load says "加载失败".
class yuerbajingtaiyeViewController : public AppScreen<yuerbajingtaiyeViewController>,
                                      public platform::WebViewDelegate {
public:
    static constexpr const char* kClassName = "yuerbajingtaiyeViewController";
    static constexpr const char* kLoadFailed = "加载失败";
    using AppScreen::AppScreen;

    void setUrlStr(std::string url);
    const std::string& urlStr() const { return urlStr_; }
    std::shared_ptr<platform::WebView> webView() const { return webView_; }

    void viewDidLoad() override;
    void didFailLoad(platform::WebView& webView, const std::string& error) override;

private:
    std::string urlStr_;
    std::shared_ptr<platform::WebView> webView_;
};
