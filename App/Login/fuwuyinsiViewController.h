#pragma once

#include <string>
#include <vector>

#include "App/Kit/ModelCell.h"
#include "App/Kit/AppScreen.h"
#include "Platform/UI/TableView.h"

namespace platform {
class Label;
}

// One article of the terms, as many lines as it needs.
class TermsArticleCell : public ModelCell<std::string> {
public:
    static constexpr const char* kReuseIdentifier = "cell";
    TermsArticleCell(Style style, std::string reuseIdentifier);
    void configure(const std::string& article) override;
    static double height(const std::string& article, double width);

private:
    std::shared_ptr<platform::Label> text_;
};

// The service and privacy terms: 18 numbered articles in a list, closed by "确定".
class fuwuyinsiViewController : public AppScreen<fuwuyinsiViewController>,
                                public platform::TableViewDataSource,
                                public platform::TableViewDelegate {
public:
    static constexpr const char* kClassName = "fuwuyinsiViewController";
    using AppScreen::AppScreen;
    void viewDidLoad() override;
    void sure();

    // The articles, each a tab, its ordinal and the text.
    static std::vector<std::string> articles();
    // The row height of an article for a screen width.
    static double rowHeight(const std::string& article, double screenWidth);

    std::size_t numberOfRowsInSection(platform::TableView&, std::size_t) override { return rows_.count(); }
    platform::TableViewCellPtr cellForRowAtIndexPath(platform::TableView& tableView,
                                                     const platform::IndexPath& indexPath) override {
        return rows_.cell(tableView, indexPath);
    }
    double heightForRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override {
        return rows_.height(tableView, indexPath);
    }

    std::vector<std::string> ARR;
    std::shared_ptr<platform::TableView> table;

private:
    ListDataSource<TermsArticleCell> rows_{ARR};
};
