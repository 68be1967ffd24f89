#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/UI/ScrollView.h"

namespace platform {

class HttpClient;
class WebView;

enum class WebNavigationType { linkClicked, formSubmitted, backForward, reload, formResubmitted, other };

class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    // Asked for every address the view is about to load, redirects included.
    virtual bool shouldStartLoad(WebView& webView, const std::string& url, WebNavigationType type);
    virtual void didStartLoad(WebView& webView);
    virtual void didFinishLoad(WebView& webView);
    virtual void didFailLoad(WebView& webView, const std::string& error);
};

// A stand-in for a web page view: it loads pages through the HTTP client (asking its delegate
// before each address and following redirects itself) or takes an HTML string, and shows the
// page's text. There is no script engine: evaluating a script answers from values a test or
// the page set, and "document.title" from the page's title.
class WebView : public ScrollView {
public:
    WebView();
    explicit WebView(const Rect& frame);
    ~WebView() override;
    std::string className() const override { return "WebView"; }

    std::weak_ptr<WebViewDelegate> webDelegate;
    bool scalesPageToFit = false;
    unsigned dataDetectorTypes = 0;

    void loadRequest(const std::string& url);
    void loadHTMLString(const std::string& html, const std::string& baseURL = "");
    void reload();
    void stopLoading();
    // As a tap on a link of the page.
    void followLink(const std::string& url);
    bool goBack();
    bool canGoBack() const { return history_.size() > 1; }

    bool isLoading() const { return loading_; }
    const std::string& currentURL() const { return url_; }
    const std::string& html() const { return html_; }
    const std::string& pageText() const { return text_; }
    const std::string& pageTitle() const { return title_; }

    // Script answers: set by tests, or by the page through
    // <meta name="script-answer" data-script="..." content="...">.
    void setScriptAnswer(const std::string& script, const std::string& answer) { answers_[script] = answer; }
    std::string evaluateScript(const std::string& script) const;

    // The extracted text and title of an HTML document (scripts and styles left out).
    static std::string textOfHtml(const std::string& html);
    static std::string titleOfHtml(const std::string& html);
    // The script answers a page sets with its script-answer meta tags.
    static std::map<std::string, std::string> scriptAnswersOfHtml(const std::string& html);
    // The absolute address of a link relative to a page.
    static std::string resolveUrl(const std::string& base, const std::string& link);

    std::string displayText() const override { return text_; }
    Size sizeThatFits(Size size) const override;

    static constexpr int maximumRedirects = 10;

protected:
    void renderContent(RenderNode& node) const override;

private:
    void start(const std::string& url, WebNavigationType type, int redirects, bool record);
    void show(const std::string& html, const std::string& url);
    void fail(const std::string& error);

    std::shared_ptr<HttpClient> client_;
    std::string url_;
    std::string html_;
    std::string text_;
    std::string title_;
    bool loading_ = false;
    std::uint64_t generation_ = 0;
    std::vector<std::string> history_;
    std::map<std::string, std::string> answers_;
    std::map<std::string, std::string> pageAnswers_;
};

}  // namespace platform
