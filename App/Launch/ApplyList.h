#pragma once

#include <vector>

#include "Platform/Core/Json.h"

// The friend and group applications the chat glue receives, kept for the contact screens'
// application list. Main thread only.
class ApplyList {
public:
    static ApplyList& shareController();
    void addNewApply(const platform::Json& entry) { entries_.push_back(entry); }
    const std::vector<platform::Json>& entries() const { return entries_; }
    void clear() { entries_.clear(); }

private:
    std::vector<platform::Json> entries_;
};
