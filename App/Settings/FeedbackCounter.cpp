/*
 * Moves the remaining count by the change in length while it is above 0, and at 0 either asks for
 * a cut or counts back up.
 */
#include "App/Settings/FeedbackCounter.h"

bool FeedbackCounter::textChanged(std::size_t length) {
    if (shown >= 1) {
        // Signed, so an overflow shows as a negative: 100 shown, length 0 to 150 gives -50, stored
        // as 0 at length 100.
        const long left = long(shown) + long(previousLength) - long(length);
        if (left < 0) {
            previousLength = kLimit;
            shown = 0;
        } else {
            previousLength = length;
            shown = int(left);
        }
        return false;
    }
    if (shown < 0) return false;
    if (length >= previousLength) return true;
    shown = int(previousLength) - int(length);
    previousLength = length;
    return false;
}
