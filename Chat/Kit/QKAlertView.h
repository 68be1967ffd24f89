#pragma once
// An alert that reports the pressed button to a completion instead of a delegate. Button
// indices: the cancel button 0 when there is one, the other titles after it in order (from 0
// without a cancel button). An empty title stands for none; the other titles end at the first
// empty one.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/UI/Alerts.h"

class QKAlertView : public platform::AlertView {
public:
    // Runs once per press, on the main thread, before the alert goes.
    using Completion = std::function<void(int buttonIndex, QKAlertView& alert)>;

    QKAlertView(std::string title, std::string message, Completion completion,
                std::string cancelButtonTitle, const std::vector<std::string>& otherButtonTitles);
    std::string className() const override { return "QKAlertView"; }

    // Shows and returns the alert; null and nothing shown when neither a cancel title nor a
    // first other title is given.
    static std::shared_ptr<QKAlertView> showAlertWithTitle(
        std::string title, std::string message, Completion completion,
        std::string cancelButtonTitle, const std::vector<std::string>& otherButtonTitles);
};
