#pragma once
// A birthday child's detail: the title row with "送TA礼物", then the blessings sent to the
// child, paged; fetched again from the first page whenever the screen shows again, so a
// blessing just sent is there.

#include <memory>
#include <string>

#include "App/Backend/SchoolAnswers.h"
#include "App/Kit/AppScreen.h"
#include "App/Kit/Paging.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/TableView.h"

class shengrixiangqingViewController : public AppScreen<shengrixiangqingViewController>,
                                       public platform::TableViewDataSource,
                                       public platform::TableViewDelegate {
public:
    static constexpr const char* kClassName = "shengrixiangqingViewController";
    using AppScreen::AppScreen;
    ~shengrixiangqingViewController() override;

    answers::BirthdayRecord last_Dict;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void getData();
    void getMoreData();
    void zhufuBtnClick();

    // The text of a blessing's time: how long ago its first 19 characters were.
    static std::string intervalSinceNow(const std::string& thistime);

    std::shared_ptr<platform::TableView> pinglunTabelView() const { return table_; }
    std::shared_ptr<platform::RefreshHeader> refreshHeader() const { return header_; }
    std::shared_ptr<platform::LoadMoreFooter> loadMoreFooter() const { return footer_; }
    const std::vector<answers::Blessing>& blessings() const { return paged_.rows(); }
    bool isMore() const { return paged_.isMore(); }

    std::size_t numberOfRowsInSection(platform::TableView&, std::size_t) override { return blessings().size() + 1; }
    platform::TableViewCellPtr cellForRowAtIndexPath(platform::TableView& table,
                                                     const platform::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(platform::TableView&, const platform::IndexPath& indexPath) override;
    std::optional<platform::IndexPath> willSelectRowAtIndexPath(platform::TableView&,
                                                                const platform::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& indexPath) override;

private:
    void firstPage(const backend::BackendAnswer& answer);
    void nextPage(const backend::BackendAnswer& answer);

    std::shared_ptr<platform::TableView> table_;
    std::shared_ptr<platform::RefreshHeader> header_;
    std::shared_ptr<platform::LoadMoreFooter> footer_;
    paging::PagedRows<answers::Blessing> paged_;
    bool isfirst_ = false;
};
