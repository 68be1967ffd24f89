// Pages from the network: text, title and script-answer extraction must hold on any bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Platform/UI/WebView.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string html(reinterpret_cast<const char*>(data), size);
    (void)platform::WebView::textOfHtml(html);
    (void)platform::WebView::titleOfHtml(html);
    (void)platform::WebView::scriptAnswersOfHtml(html);
    (void)platform::WebView::resolveUrl("http://h.test/a/b", html);
    return 0;
}
