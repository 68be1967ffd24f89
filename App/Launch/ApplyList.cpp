/*
 * Keeps applications in one process-wide list, where style and user name together identify an
 * entry.
 */
#include "App/Launch/ApplyList.h"

#include <algorithm>

ApplyList& ApplyList::shareController() {
    static ApplyList list;
    return list;
}

void ApplyList::addNewApply(const platform::Json& entry) {
    auto sameApplication = [&](const platform::Json& kept) {
        return kept.value("applyStyle", platform::Json()) == entry.value("applyStyle", platform::Json()) &&
               kept.value("username", platform::Json()) == entry.value("username", platform::Json());
    };
    auto kept = std::find_if(entries_.begin(), entries_.end(), sameApplication);
    if (kept == entries_.end()) {
        entries_.push_back(entry);
        return;
    }
    (*kept)["applyMessage"] = entry.value("applyMessage", platform::Json());
    // Moves the kept entry to the front and leaves the others in order: a b c with c kept becomes
    // c a b.
    std::rotate(entries_.begin(), kept, kept + 1);
}
