#include "Chat/Input/VoiceMeterRules.h"

#include "Platform/Core/Text.h"

namespace chatui {

std::string voiceMeterImageName(double level) {
    int step = 20;
    if (!(level > 0)) {
        step = 1;
    } else {
        // Compared with the products the thresholds are written as, so 0.05 itself is step 2.
        for (int n = 2; n <= 19; ++n)
            if (level <= 0.05 * (n - 1)) {
                step = n;
                break;
            }
    }
    return platform::formatString("VoiceSearchFeedback%03d", {step});
}

}  // namespace chatui
