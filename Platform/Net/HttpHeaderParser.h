#pragma once
// Readers of an HTTP answer's header lines and of the values the client acts on. Pure functions
// over the server's bytes, kept apart from the transfer so that they can be fuzzed alone.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// True for the line that begins an answer ("HTTP/1.1 200 OK"): after a redirect or an interim
// answer a new one begins and the headers before it no longer count.
bool isHttpStatusLine(std::string_view line);

struct HttpHeaderField {
    std::string name;
    std::string value;
};

// One header line as received (its line end included or not): the name before the first colon
// and the value after it, both trimmed; none for a line without a colon or without a name.
std::optional<HttpHeaderField> parseHttpHeaderLine(std::string_view line);

// A satisfied range of a 206 answer, "bytes FIRST-LAST/LENGTH" or "bytes FIRST-LAST/*".
struct HttpContentRange {
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::optional<std::int64_t> completeLength;  // none for "*"
};

// None for any other form, for positions that do not fit 63 bits, for a last position before
// the first and for a range that does not lie within the complete length.
std::optional<HttpContentRange> parseHttpContentRange(std::string_view value);

}  // namespace platform
