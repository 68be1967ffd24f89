#pragma once

#include <cstddef>

// The feedback form's counter of characters still allowed, as the form keeps it: what it
// shows and the text length (UTF-16 units) seen at the last counted change.
struct FeedbackCounter {
    static constexpr int kLimit = 100;

    int shown = kLimit;
    std::size_t previousLength = 0;

    // A change of the text to `length`. True when the text is to be cut to its first 100
    // characters: the counter had reached 0 and the text did not get shorter. A change that
    // overflows from above 0 (a paste) shows 0 and leaves the text for the next change to cut.
    bool textChanged(std::size_t length);
};
