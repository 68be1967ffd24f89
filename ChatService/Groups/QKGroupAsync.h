#pragma once

// The asynchronous forms of the group and chatroom operations: the blocking form runs on the
// global queue, then its result and error go to the listeners or to a completion.
#include <functional>
#include <memory>
#include <utility>

#include "ChatService/Base/QKAsync.h"
#include "ChatService/Base/QKError.h"
#include "Platform/Core/DispatchQueue.h"

// Runs `operation(&error)` on the global queue and hands (result, error) to `report` there.
template <class Operation, class Report>
void QKRunThenReport(Operation operation, Report report) {
    QKRunInBackground([operation = std::move(operation), report = std::move(report)]() mutable {
        QKErrorPtr error;
        auto result = operation(&error);
        report(result, error);
    });
}

// A report that calls the completion, when there is one, on the queue (the main queue for none).
template <class... Values>
auto QKCompletionReport(std::function<void(const Values&...)> completion, std::shared_ptr<platform::DispatchQueue> queue) {
    return [completion = std::move(completion), queue = QKCompletionQueue(std::move(queue))](const Values&... values) {
        if (completion) queue->async([completion, values...] { completion(values...); });
    };
}
