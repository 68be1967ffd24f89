#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "Platform/Core/Clock.h"
#include "Utility/IMCommon/XMPPManager/XMPPElement.h"

// Waits for the answers of requests by stanza id. Each id gets one callback: with the answer, or
// with null when its time-out (on the shared clock) passes or the tracker is cleared.
// Thread-safe; callbacks run on the thread that delivers the answer, fires the time-out or clears.
class XMPPIDTracker : public std::enable_shared_from_this<XMPPIDTracker> {
public:
    using Callback = std::function<void(XMPPElement::Ptr)>;
    static std::shared_ptr<XMPPIDTracker> create();
    ~XMPPIDTracker();

    // A time-out <= 0 waits until the answer or removeAll().
    void add(const std::string& id, Callback callback, double timeoutSeconds);
    // Calls and forgets the callback of the element's id; false when the id is not tracked.
    bool invokeForElement(const XMPPElement::Ptr& element);
    // Calls every pending callback with null.
    void removeAll();
    std::size_t count() const;

private:
    XMPPIDTracker() = default;
    struct Entry {
        Callback callback;
        platform::Clock::DeadlineId deadline = 0;
    };
    void expire(const std::string& id);

    mutable std::mutex mutex_;
    std::map<std::string, Entry> entries_;  // guarded by mutex_
};
