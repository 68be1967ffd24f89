/*
 * Declares one object that serves as screen, pager delegate and data source for two grids, so the
 * shared callbacks tell their senders apart by address. Its data lives in a row list for the
 * classes and in a map with a matching name list for the children. Handlers replace that data and
 * then reload, and the views exist only once viewDidLoad has run.
 */
#pragma once
// The attendance tab: a two-segment header over a pager of two pages. Staff see the school's
// totals and a row per class on the first page (a class opens its month); a parent sees the
// own attendance calendar there. The second page lists the children with full attendance,
// one section per class, for every role.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "App/Backend/SchoolAnswers.h"
#include "App/Kit/AppScreen.h"
#include "App/School/Attendance/AttendanceCalendarPage.h"
#include "Platform/UI/CollectionView.h"

class LaoshicheckAndNoticeViewController : public AppScreen<LaoshicheckAndNoticeViewController>,
                                           public platform::CollectionViewDataSource,
                                           public platform::CollectionViewDelegate {
public:
    static constexpr const char* kClassName = "LaoshicheckAndNoticeViewController";
    using AppScreen::AppScreen;

    void viewDidLoad() override;

    // Colours the header from the given button; any button other than the first counts as the
    // second.
    void titleBtnClick(platform::Button& button);
    void wodekaoqinBtnClick();
    void quanqinbaobaoBtnClick();
    void GetData();
    void GetDataquanqin();
    // Replaces all groups with the given children; call it after the child grid is built, as it
    // ends with a reload.
    void quqinbaobaofenzu(const std::vector<answers::FullAttendanceChild>& children);
    // Needs ownPage_, so it applies to parents only.
    void getwodekaoqinData();

    // The previous month's caption ("12月份" in January).
    static std::string previousMonthCaption(int month);

    // Pager.
    void willBeginDragging(platform::ScrollView& scrollView) override;
    // Only notes the offset at lift; velocity and target are left untouched, so the pager's own
    // paging decides where it stops.
    void willEndDragging(platform::ScrollView& scrollView, platform::Point velocity, platform::Point& target) override;
    void didEndDecelerating(platform::ScrollView& scrollView) override;

    // Both grids.
    std::size_t numberOfSections(platform::CollectionView& grid) override;
    std::size_t numberOfItemsInSection(platform::CollectionView& grid, std::size_t section) override;
    platform::CollectionViewCellPtr cellForItemAtIndexPath(platform::CollectionView& grid,
                                                           const platform::IndexPath& indexPath) override;
    std::shared_ptr<platform::View> viewForSupplementaryElement(platform::CollectionView& grid, const std::string& kind,
                                                                const platform::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(platform::CollectionView& grid, const platform::IndexPath& indexPath) override;

    // What the tests look at.
    std::shared_ptr<platform::ScrollView> basiSC() const { return pager_; }
    std::shared_ptr<platform::Button> wodekaoqinBtn() const { return firstButton_; }
    std::shared_ptr<platform::Button> quanqinbaobaoBtn() const { return secondButton_; }
    std::shared_ptr<platform::View> allvie() const { return totalsPanel_; }
    // Index 0 to 3 in caption order; at() throws for others, and for every index before the view
    // has loaded.
    std::shared_ptr<platform::Label> totalLabel(int index) const { return totals_.at(std::size_t(index)); }
    std::shared_ptr<platform::CollectionView> CollectionView1() const { return classGrid_; }
    std::shared_ptr<platform::CollectionView> CollectionView2() const { return childGrid_; }
    const std::vector<std::string>& quanqinarr() const { return sections_; }
    const std::map<std::string, std::vector<answers::FullAttendanceChild>>& quanqindic() const { return byClass_; }
    const std::shared_ptr<AttendanceCalendarPage>& ownPage() const { return ownPage_; }

private:
    void buildHeader();
    void buildClassPage(bool compact);
    void buildChildPage(bool compact);
    // The one place that changes colours and page together; true means the first segment.
    void selectSegment(bool first);
    void showTotals(const backend::BackendAnswer& answer);
    void showFullAttendance(const backend::BackendAnswer& answer);
    void showOwnAttendance(const backend::BackendAnswer& answer);

    std::shared_ptr<platform::ScrollView> pager_;
    std::shared_ptr<platform::Button> firstButton_, secondButton_;
    std::shared_ptr<platform::View> totalsPanel_;
    std::vector<std::shared_ptr<platform::Label>> totals_;  // alllbl, yidaolbl, weidaolbl, lvlbl
    // classGrid_ stays null for a parent, childGrid_ is built for both roles.
    std::shared_ptr<platform::CollectionView> classGrid_, childGrid_;
    // Set only for a parent; null for staff.
    std::shared_ptr<AttendanceCalendarPage> ownPage_;
    std::vector<answers::ClassAttendance> infoMArr_ban_;
    // Keyed by class name, so classes with equal names share one group.
    std::map<std::string, std::vector<answers::FullAttendanceChild>> byClass_;
    // The keys of byClass_ in map order, giving each section index its name; change the two
    // together.
    std::vector<std::string> sections_;
    // Pager offsets cut to whole points at touch, lift and rest; comparing them gives the
    // direction of a swipe.
    int startContentOffsetX_ = 0, willEndContentOffsetX_ = 0, endContentOffsetX_ = 0;
};
