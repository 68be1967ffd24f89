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
                                public ModelListSource<TermsArticleCell> {
public:
    static constexpr const char* kClassName = "fuwuyinsiViewController";
    using AppScreen::AppScreen;
    void viewDidLoad() override;
    void sure();

    // The articles, each a tab, its ordinal and the text.
    static std::vector<std::string> articles();
    // The row height of an article for a screen width.
    static double rowHeight(const std::string& article, double screenWidth);

    const std::vector<std::string>& listModels() const override { return ARR; }

    std::vector<std::string> ARR;
    std::shared_ptr<platform::TableView> table;
};
