#pragma once
// The chat library's version, and the log-upload button: no service takes the chat library's
// logs, so it says that the logs stay on the device. Main thread only.

#include <memory>

#include "Chat/Kit/BaseViewController.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/TableView.h"

class DebugViewController : public BaseViewController<DebugViewController>,
                            public platform::TableViewDataSource {
public:
    static constexpr const char* kClassName = "DebugViewController";
    using BaseViewController::BaseViewController;

    void viewDidLoad() override;
    void uploadLogAction();

    const std::shared_ptr<platform::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<platform::Button>& uploadLogButton() const { return uploadLogButton_; }

    std::size_t numberOfRowsInSection(platform::TableView& tableView, std::size_t section) override;
    platform::TableViewCellPtr cellForRowAtIndexPath(platform::TableView& tableView,
                                                     const platform::IndexPath& indexPath) override;

private:
    std::shared_ptr<platform::TableView> tableView_;
    std::shared_ptr<platform::Button> uploadLogButton_;
};
