#pragma once
// What the services' contract tests share: which services stand behind a case, and the answer
// of one call as a screen gets it.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "ChatService/Base/QKError.h"
#include "Platform/Core/RunLoop.h"

namespace contract {

enum class Kind { fake, real };

inline std::string kindName(const ::testing::TestParamInfo<Kind>& info) {
    return info.param == Kind::fake ? "fake" : "real";
}

// The answer `start` gives its callback, which must come later, on the main queue: (result, error
// code; 0 for none). (empty, -1) when none came in time. The answer is shared with the callback,
// so one that comes after the wait gave up writes into live memory.
template <class Result, class Start>
std::pair<Result, int> answerOf(Start start, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    auto answer = std::make_shared<std::optional<std::pair<Result, int>>>();
    start([answer](const Result& result, const QKErrorPtr& error) {
        EXPECT_TRUE(platform::isMainThread());
        *answer = std::pair<Result, int>{result, error ? error->errorCode() : 0};
    });
    EXPECT_FALSE(answer->has_value()) << "answered before the call returned";
    EXPECT_TRUE(platform::pumpUntil([&] { return answer->has_value(); }, timeout));
    return answer->value_or(std::pair<Result, int>{Result{}, -1});
}

}  // namespace contract
