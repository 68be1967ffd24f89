#pragma once
#include <functional>

namespace platform {

// The app's permission to use the microphone, as the audio session asks for it. Undecided,
// a request asks the person and answers later on the main queue; decided, it answers at once
// with the kept answer. The desktop has no prompt: the permission starts granted. Tests and
// runners set the state and what the person answers. Main thread.
class RecordPermission {
public:
    enum class State { undetermined, granted, denied };

    static RecordPermission& shared();

    void requestRecordPermission(std::function<void(bool granted)> answer);
    State state() const { return state_; }

    // Test and runner side.
    void setState(State state) { state_ = state; }
    // What the person answers when asked.
    void setPersonAnswers(bool grants) { personGrants_ = grants; }
    void reset();

private:
    State state_ = State::granted;
    bool personGrants_ = true;
};

}  // namespace platform
