#pragma once

#include <string>
#include <vector>

#include "Platform/UI/TableView.h"
#include "Platform/UI/ViewController.h"

// The service and privacy terms: 18 numbered articles in a list, closed by "确定".
class fuwuyinsiViewController : public platform::ViewController,
                                public platform::TableViewDataSource,
                                public platform::TableViewDelegate {
public:
    std::string className() const override { return "fuwuyinsiViewController"; }
    void viewDidLoad() override;
    void sure();

    // The articles, each a tab, its ordinal and the text.
    static std::vector<std::string> articles();
    // The row height of an article for a screen width.
    static double rowHeight(const std::string& article, double screenWidth);

    std::size_t numberOfRowsInSection(platform::TableView&, std::size_t) override { return ARR.size(); }
    platform::TableViewCellPtr cellForRowAtIndexPath(platform::TableView& tableView,
                                                     const platform::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;

    std::vector<std::string> ARR;
    std::shared_ptr<platform::TableView> table;
};
