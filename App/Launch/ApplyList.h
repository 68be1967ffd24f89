#pragma once

#include <vector>

#include "Platform/Core/Json.h"

// The friend and group applications the chat glue receives, kept for the contact screens'
// application list, top first. Main thread only.
class ApplyList {
public:
    static ApplyList& shareController();
    // An entry of the same `applyStyle` and `username` as a kept one replaces it at the top,
    // with the new message; any other is added at the end.
    void addNewApply(const platform::Json& entry);
    const std::vector<platform::Json>& entries() const { return entries_; }
    void clear() { entries_.clear(); }

private:
    std::vector<platform::Json> entries_;
};
