#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Stream compression (zlib): the sender flushes after every stanza so the peer can read it at
// once; the receiver inflates whatever arrives. Each direction keeps its own state for the life
// of the stream.
class XMPPDeflater {
public:
    XMPPDeflater();
    ~XMPPDeflater();
    // Compressed bytes of `data`, flushed to a byte boundary (Z_SYNC_FLUSH).
    std::string compress(std::string_view data);

private:
    struct State;
    std::unique_ptr<State> state_;
};

class XMPPInflater {
public:
    // `maxOutput` bounds what one call may produce, so a small input cannot expand without end.
    explicit XMPPInflater(std::size_t maxOutput = 4 << 20);
    ~XMPPInflater();
    // Plain bytes of `data`; empty optional on corrupt data or too much output.
    std::optional<std::string> decompress(std::string_view data);

private:
    struct State;
    std::unique_ptr<State> state_;
};
