/*
 * Loads a page over HTTP or takes an HTML string, reduces it to plain text, a title and script
 * answers, and draws the text. A load goes through start, which asks the delegate and sends the
 * request; the response leads to show, to fail, or back to start for a redirect. Starting,
 * redirecting and stopping raise generation_, and a response carrying an older number is dropped,
 * so a late answer cannot overwrite a newer page.
 */
#include "Platform/UI/WebView.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "Platform/Net/HttpClient.h"

namespace platform {

bool WebViewDelegate::shouldStartLoad(WebView&, const std::string&, WebNavigationType) { return true; }
void WebViewDelegate::didStartLoad(WebView&) {}
void WebViewDelegate::didFinishLoad(WebView&) {}
void WebViewDelegate::didFailLoad(WebView&, const std::string&) {}

namespace {
std::string lower(std::string s) {
    // The cast is needed because std::tolower is undefined for negative char values. Lengths do
    // not change, so an index into the lowered copy also fits the original.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string decodeEntities(const std::string& in) {
    static const std::pair<const char*, const char*> entities[] = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&apos;", "'"}, {"&nbsp;", " "}};
    std::string out;
    // A single pass over the input, never over the output: "&amp;lt;" becomes "&lt;" and is not
    // decoded again. An unknown or unfinished entity is copied through unchanged.
    for (std::size_t i = 0; i < in.size();) {
        bool matched = false;
        if (in[i] == '&') {
            for (auto& [from, to] : entities) {
                std::size_t n = std::char_traits<char>::length(from);
                if (in.compare(i, n, from) == 0) {
                    out += to;
                    i += n;
                    matched = true;
                    break;
                }
            }
        }
        if (!matched) out += in[i++];
    }
    return out;
}

// The value of a quoted attribute of a tag, or "".
std::string attribute(const std::string& tag, const std::string& name) {
    std::string lowered = lower(tag);
    for (std::size_t at = lowered.find(name); at != std::string::npos; at = lowered.find(name, at + 1)) {
        // The name must follow white space, or "name" would also match the end of "data-name".
        if (at > 0 && !std::isspace(static_cast<unsigned char>(lowered[at - 1]))) continue;
        std::size_t i = at + name.size();
        while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
        if (i >= tag.size() || tag[i] != '=') continue;
        ++i;
        while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
        if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) continue;
        char quote = tag[i];
        std::size_t end = tag.find(quote, i + 1);
        if (end == std::string::npos) return "";
        return decodeEntities(tag.substr(i + 1, end - i - 1));
    }
    return "";
}
}  // namespace

std::string WebView::textOfHtml(const std::string& html) {
    std::string out;
    std::string lowered = lower(html);
    std::size_t i = 0;
    bool space = false;
    while (i < html.size()) {
        if (html[i] == '<') {
            std::size_t end = html.find('>', i);
            if (end == std::string::npos) break;
            std::string tag = lowered.substr(i + 1, end - i - 1);
            // Cutting at a slash gives closing tags an empty name, so only opening tags can start
            // a skip. Comparing whole names keeps "header" from being taken for "head".
            std::string name = tag.substr(0, tag.find_first_of(" \t\r\n/"));
            for (const char* skipped : {"script", "style", "head", "title"}) {
                if (name == skipped) {
                    std::size_t close = lowered.find(std::string("</") + skipped, end);
                    // Without a closing tag the rest of the page is skipped: end becomes the last
                    // index, i then equals html.size() and the loop ends.
                    end = close == std::string::npos ? html.size() - 1 : lowered.find('>', close);
                    if (end == std::string::npos) end = html.size() - 1;
                    break;
                }
            }
            if (tag.rfind("br", 0) == 0 || tag.rfind("p", 0) == 0 || tag.rfind("/p", 0) == 0 || tag.rfind("div", 0) == 0 ||
                tag.rfind("/div", 0) == 0 || tag.rfind("li", 0) == 0)
                space = true;
            i = end + 1;
            continue;
        }
        char c = html[i++];
        if (std::isspace(static_cast<unsigned char>(c))) {
            space = true;
            continue;
        }
        // White space and block tags collapse into one pending space, written only before the next
        // character, so they add none at either end. "<div>A</div><div>B" gives "A B".
        if (space && !out.empty()) out += ' ';
        space = false;
        out += c;
    }
    // Entities are decoded last, when the tags are gone, so "&lt;" cannot open a tag and "&nbsp;"
    // is not collapsed with other spaces.
    return decodeEntities(out);
}

std::string WebView::titleOfHtml(const std::string& html) {
    std::string lowered = lower(html);
    auto a = lowered.find("<title");
    if (a == std::string::npos) return "";
    a = lowered.find('>', a);
    auto b = lowered.find("</title", a);
    if (a == std::string::npos || b == std::string::npos) return "";
    return textOfHtml(html.substr(a + 1, b - a - 1));
}

std::map<std::string, std::string> WebView::scriptAnswersOfHtml(const std::string& html) {
    std::map<std::string, std::string> answers;
    std::string lowered = lower(html);
    for (std::size_t at = lowered.find("<meta"); at != std::string::npos; at = lowered.find("<meta", at + 1)) {
        std::size_t end = html.find('>', at);
        if (end == std::string::npos) break;
        std::string tag = html.substr(at, end - at + 1);
        // When two tags name the same script, the later one wins.
        if (attribute(tag, "name") == "script-answer") answers[attribute(tag, "data-script")] = attribute(tag, "content");
    }
    return answers;
}

// With a base whose path is /a/b.html, "c.html" resolves to /a/c.html and "/c" to /c on the same
// host. A base without "://", such as "about:blank", leaves the link as it is.
std::string WebView::resolveUrl(const std::string& base, const std::string& link) {
    if (link.find("://") != std::string::npos || link.rfind("about:", 0) == 0) return link;
    auto schemeEnd = base.find("://");
    if (schemeEnd == std::string::npos) return link;
    auto hostEnd = base.find('/', schemeEnd + 3);
    std::string origin = hostEnd == std::string::npos ? base : base.substr(0, hostEnd);
    if (link.rfind("//", 0) == 0) return base.substr(0, schemeEnd + 1) + link;
    if (!link.empty() && link[0] == '/') return origin + link;
    std::string dir = hostEnd == std::string::npos ? origin + "/" : base.substr(0, base.rfind('/') + 1);
    return dir + link;
}

WebView::WebView() {
    HttpClientSettings settings;
    settings.followRedirects = false;  // each hop is asked for first
    client_ = std::make_shared<HttpClient>(settings);
    setBackgroundColor(Color::white());
}
WebView::WebView(const Rect& frame) : WebView() { setFrame(frame); }
WebView::~WebView() = default;

void WebView::loadRequest(const std::string& url) { start(url, WebNavigationType::other, 0, true); }
void WebView::followLink(const std::string& url) { start(resolveUrl(url_, url), WebNavigationType::linkClicked, 0, true); }
void WebView::reload() {
    if (!url_.empty()) start(url_, WebNavigationType::reload, 0, false);
}

bool WebView::goBack() {
    if (history_.size() < 2) return false;
    history_.pop_back();
    start(history_.back(), WebNavigationType::backForward, 0, false);
    return true;
}

void WebView::stopLoading() {
    // The request itself is not cancelled; its response no longer matches the generation and is
    // ignored. The delegate is not told.
    ++generation_;
    loading_ = false;
}

void WebView::start(const std::string& url, WebNavigationType type, int redirects, bool record) {
    // Holds the view alive while delegate callbacks run, since one of them may release its last
    // owner.
    auto keep = weak_from_this().lock();
    if (auto d = webDelegate.lock(); d && !d->shouldStartLoad(*this, url, type)) return;
    std::uint64_t generation = ++generation_;
    if (redirects == 0) {
        loading_ = true;
        if (auto d = webDelegate.lock()) d->didStartLoad(*this);
    }
    if (record && (history_.empty() || history_.back() != url)) history_.push_back(url);
    std::weak_ptr<View> weak = sharedView();
    client_->send(HttpRequest::get(url), [weak, generation, url, redirects](HttpResponse response) {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        if (!self || self->generation_ != generation) return;
        if (response.error) return self->fail(response.error.message.empty() ? std::string(toString(response.error.code)) : response.error.message);
        if (response.status >= 300 && response.status < 400) {
            auto location = response.header("Location");
            if (!location) return self->fail("redirect without a location");
            // The first request counts as 0, so ten redirects are followed and the eleventh fails
            // the load.
            if (redirects >= maximumRedirects) return self->fail("too many redirects");
            std::string next = resolveUrl(url, *location);
            // The target replaces the redirecting address, so a later goBack to this page asks for
            // the target directly.
            if (!self->history_.empty() && self->history_.back() == url) self->history_.back() = next;
            return self->start(next, WebNavigationType::other, redirects + 1, false);
        }
        if (response.status < 200 || response.status >= 300)
            return self->fail("the server answered " + std::to_string(response.status));
        self->show(response.body, url);
    });
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
    auto keep = weak_from_this().lock();
    // A string load replaces one in flight. It does not ask shouldStartLoad, leaves history_ alone
    // and finishes before this call returns.
    ++generation_;
    loading_ = true;
    if (auto d = webDelegate.lock()) d->didStartLoad(*this);
    show(html, baseURL.empty() ? "about:blank" : baseURL);
}

void WebView::show(const std::string& html, const std::string& url) {
    url_ = url;
    html_ = html;
    text_ = textOfHtml(html);
    title_ = titleOfHtml(html);
    pageAnswers_ = scriptAnswersOfHtml(html);
    // The page fields are set and loading_ is cleared before the delegate is called, so it can
    // read the new page or start another load from the callback.
    loading_ = false;
    setNeedsDisplay();
    if (auto d = webDelegate.lock()) d->didFinishLoad(*this);
}

void WebView::fail(const std::string& error) {
    loading_ = false;
    if (auto d = webDelegate.lock()) d->didFailLoad(*this, error);
}

std::string WebView::evaluateScript(const std::string& script) const {
    // Answers set on the view come first and outlive page loads, while pageAnswers_ is replaced
    // with each page.
    if (auto it = answers_.find(script); it != answers_.end()) return it->second;
    if (auto it = pageAnswers_.find(script); it != pageAnswers_.end()) return it->second;
    if (script == "document.title") return title_;
    return "";
}

namespace {

// The text layout's line positions wrap around once a layout grows past about 130,000 points
// (a page of some 200,000 characters), so a page is measured in blocks well below that,
// stacked. Each block ends at a word, or at a character where there is none.
constexpr std::size_t kMeasuredBlockBytes = 32 * 1024;

std::size_t measuredBlockLength(std::string_view text) {
    if (text.size() <= kMeasuredBlockBytes) return text.size();
    const auto space = text.rfind(' ', kMeasuredBlockBytes);
    // Searching back from byte 32768, text made of "word " breaks at 32764. A space at index 0 is
    // refused because a block of length zero would stop the caller from advancing.
    if (space != std::string_view::npos && space > 0) return space;
    // In UTF-8, bytes of the form 10xxxxxx continue a character, so stepping back over them avoids
    // splitting one. In text made only of three-byte characters, byte 32768 is a third byte and
    // the cut moves to 32766.
    std::size_t end = kMeasuredBlockBytes;
    while (end > 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return end;
}

}  // namespace

Size WebView::sizeThatFits(Size size) const {
    // The 16 points are the 8 on each side that renderContent leaves round the text.
    const double width = std::max(1.0, size.width - 16);
    double height = 0;
    std::string_view rest = text_.empty() ? std::string_view(" ") : std::string_view(text_);
    while (!rest.empty()) {
        const std::size_t length = measuredBlockLength(rest);
        TextRequest r;
        r.text = std::string(rest.substr(0, length));
        r.style.numberOfLines = 0;
        height += boundingRectForText(r, {width, 0}).height();
        rest.remove_prefix(length);
        if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    }
    return {size.width, std::ceil(height + 16)};
}

void WebView::renderContent(RenderNode& node) const {
    if (text_.empty()) return;
    RenderText t;
    t.request.text = text_;
    t.request.style.numberOfLines = 0;
    t.request.style.font = Font::systemFont(16);
    t.rect = {8, 8, std::max(0.0, bounds().width() - 16), std::max(0.0, bounds().height() - 16)};
    t.centerVertically = false;
    node.text = std::move(t);
}

}  // namespace platform
