#pragma once
// The list of notices the platform publishes to all its users, in one answer, read only.
// Leaving it tells the home screen not to reload once.

#include <memory>
#include <string>
#include <vector>

#include "App/UIHelpers/ViewControllerHUD.h"
#include "Platform/Core/JsonFwd.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/ViewController.h"

namespace platform {
class HttpClient;
}

class gonggaoxiangqingViewController : public platform::ViewController,
                                       public ViewControllerHUD,
                                       public platform::TableViewDataSource,
                                       public platform::TableViewDelegate {
public:
    gonggaoxiangqingViewController();
    ~gonggaoxiangqingViewController() override;
    std::string className() const override { return "gonggaoxiangqingViewController"; }

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

    std::shared_ptr<platform::TableView> gonggaotableView() const { return table_; }
    const std::vector<platform::Json>& inforArr() const { return inforArr_; }
    // Height of a notice's row.
    static double rowHeight(const platform::Json& notice);

    // Tests point the screen at their client; the shared one otherwise.
    std::shared_ptr<platform::HttpClient> client;

    std::size_t numberOfRowsInSection(platform::TableView& tableView, std::size_t section) override;
    platform::TableViewCellPtr cellForRowAtIndexPath(platform::TableView& tableView,
                                                     const platform::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;

private:
    std::shared_ptr<platform::TableView> table_;
    std::vector<platform::Json> inforArr_;
};
