/*
 * Settles the microphone permission once, then repeats the kept answer until it is set or reset.
 */
#include "Platform/Device/RecordPermission.h"

#include <utility>

#include "Platform/Core/DispatchQueue.h"

namespace platform {

RecordPermission& RecordPermission::shared() {
    static RecordPermission permission;
    return permission;
}

void RecordPermission::requestRecordPermission(std::function<void(bool granted)> answer) {
    if (state_ != State::undetermined) {
        if (answer) answer(state_ == State::granted);
        return;
    }
    // The person's answer is kept from the moment they give it.
    DispatchQueue::main()->async([this, answer = std::move(answer)] {
        // Checked again because several requests may be queued while undetermined: the first one
        // to run decides, and the later ones reuse its result.
        if (state_ == State::undetermined) state_ = personGrants_ ? State::granted : State::denied;
        if (answer) answer(state_ == State::granted);
    });
}

void RecordPermission::reset() {
    state_ = State::granted;
    personGrants_ = true;
}

}  // namespace platform
