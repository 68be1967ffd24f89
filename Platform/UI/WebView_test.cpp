/*
 * Exercises the web view against a test HTTP server and with HTML strings: redirects, text
 * extraction, link resolution, malformed pages and height measurement. Recorder turns delegate
 * callbacks into a list of events, so the tests can compare their order as well as their number.
 * Network loads finish later, so the test pumps until isLoading turns false before it checks;
 * string loads finish inside the call and need no pumping.
 */
#include "Platform/UI/WebView.h"

#include <gtest/gtest.h>

#include "Platform/Core/RunLoop.h"
#include "Testing/testkit/HttpTestServer.h"

namespace platform {
namespace {

class Recorder : public WebViewDelegate {
public:
    std::vector<std::string> events;
    std::string blocked;
    bool shouldStartLoad(WebView&, const std::string& url, WebNavigationType) override {
        // Keeps only the part from the last slash on, so the expected events do not depend on the
        // server's host and port.
        events.push_back("should " + url.substr(url.rfind('/')));
        // find reports a match for an empty string, so the second test is needed to let addresses
        // through while blocked is unset.
        return url.find(blocked) == std::string::npos || blocked.empty();
    }
    void didStartLoad(WebView&) override { events.push_back("start"); }
    void didFinishLoad(WebView&) override { events.push_back("finish"); }
    void didFailLoad(WebView&, const std::string&) override { events.push_back("fail"); }
};

TEST(WebViewTest, LoadsThroughRedirectsAskingForEachAddress) {
    HttpTestServer server;
    server.answer("GET", "/old", TestAnswer::redirect("/new"));
    // The script holds a tag inside a string and the title an entity, so the page checks that
    // skipped elements leave no trace in the text and that the title is decoded.
    server.answer("GET", "/new", TestAnswer::text("<html><head><title>T&amp;C</title><script>var x = '<b>';</script></head>"
                                                  "<body><p>Hello&nbsp;world</p><meta name=\"script-answer\" "
                                                  "data-script=\"document.body.scrollHeight\" content=\"480\"></body></html>",
                                                  200, "text/html"));
    server.answer("GET", "/missing", TestAnswer::text("no", 404));
    auto web = std::make_shared<WebView>(Rect{0, 0, 320, 400});
    auto rec = std::make_shared<Recorder>();
    web->webDelegate = rec;
    web->loadRequest(server.url("/old"));
    ASSERT_TRUE(pumpUntil([&] { return !web->isLoading(); }));
    // Both addresses are asked for, but the redirect adds no second start.
    EXPECT_EQ(rec->events, (std::vector<std::string>{"should /old", "start", "should /new", "finish"}));
    EXPECT_EQ(web->pageText(), "Hello world");
    EXPECT_EQ(web->evaluateScript("document.title"), "T&C");
    EXPECT_EQ(web->evaluateScript("document.body.scrollHeight"), "480");
    web->setScriptAnswer("document.body.scrollHeight", "0");
    // A value set on the view overrides the one from the page.
    EXPECT_EQ(web->evaluateScript("document.body.scrollHeight"), "0");
    EXPECT_EQ(web->currentURL(), server.url("/new"));

    rec->events.clear();
    web->loadRequest(server.url("/missing"));
    ASSERT_TRUE(pumpUntil([&] { return !web->isLoading(); }));
    EXPECT_EQ(rec->events, (std::vector<std::string>{"should /missing", "start", "fail"}));

    // A refused address is not loaded at all.
    rec->events.clear();
    rec->blocked = "/old";
    web->loadRequest(server.url("/old"));
    EXPECT_EQ(rec->events, (std::vector<std::string>{"should /old"}));
    EXPECT_FALSE(web->isLoading());
    // The one request is from the first load; the refusal came before anything was sent.
    EXPECT_EQ(server.requestCount("GET", "/old"), 1u);
}

TEST(WebViewTest, HtmlStringsAndRelativeLinks) {
    auto web = std::make_shared<WebView>();
    auto rec = std::make_shared<Recorder>();
    web->webDelegate = rec;
    web->loadHTMLString("<div>A</div><div>B &lt;3</div>");
    EXPECT_EQ(web->pageText(), "A B <3");
    // No "should" entry appears because a string load does not ask the delegate.
    EXPECT_EQ(rec->events, (std::vector<std::string>{"start", "finish"}));
    EXPECT_EQ(WebView::resolveUrl("http://h.test/a/b.html", "c.html"), "http://h.test/a/c.html");
    EXPECT_EQ(WebView::resolveUrl("http://h.test/a/b.html", "/c"), "http://h.test/c");
    EXPECT_EQ(WebView::resolveUrl("https://h.test/a", "//o.test/x"), "https://o.test/x");
    EXPECT_EQ(WebView::resolveUrl("http://h.test", "x"), "http://h.test/x");
}

TEST(WebViewTest, MalformedPagesGiveWhatCanBeRead) {
    struct Case {
        const char* html;
        const char* text;
        const char* title;
    };
    // An unclosed tag ends the text, an entity without its semicolon stays as written, and an
    // unclosed script or title swallows the rest.
    const Case cases[] = {
        {"<p>open", "open", ""},
        {"text <b", "text", ""},
        {"<title>unterminated", "", ""},
        {"<script>var a = '<p>x</p>';", "", ""},
        {"a &amp b &lt;", "a &amp b <", ""},
        {"<head><title>T</title>", "", "T"},
        {"", "", ""},
        {"<header>Top</header><p>Body</p>", "Top Body", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WebView::textOfHtml(c.html), c.text) << c.html;
        EXPECT_EQ(WebView::titleOfHtml(c.html), c.title) << c.html;
    }
    EXPECT_TRUE(WebView::scriptAnswersOfHtml("<meta name=\"script-answer\" data-script=\"x").empty());
    EXPECT_EQ(WebView::scriptAnswersOfHtml("<META NAME='script-answer' DATA-SCRIPT='h' CONTENT='9'>").at("h"), "9");
}

// Heights grow with the page's length, far past what one text layout can measure.
TEST(WebViewTest, LongPagesMeasureInProportionToTheirLength) {
    // The characters argument is compared with page.size() and so counts bytes: "长页面" takes nine,
    // and 80,000 needs 8,889 repeats.
    const auto heightOf = [](std::string_view unit, std::size_t characters) {
        auto web = std::make_shared<WebView>();
        std::string page;
        while (page.size() < characters) page += unit;
        web->loadHTMLString(page);
        return web->sizeThatFits({320, 0}).height;
    };
    for (const char* unit : {"word ", "长页面"}) {
        SCOPED_TRACE(unit);
        const double short_ = heightOf(unit, 80'000);
        const double long_ = heightOf(unit, 480'000);
        EXPECT_GT(short_, 1000);
        // Six times the length should give six times the height; 0.06 leaves one percent for
        // partial lines where blocks end.
        EXPECT_NEAR(long_ / short_, 6.0, 0.06) << short_ << " " << long_;
    }
}

}  // namespace
}  // namespace platform
