/*
 * Declares one screen that owns the lists of its grid and also answers the grid's callbacks, so
 * the data and the views share one lifetime. A request goes out through getData, and showBoard is
 * the method that takes a BackendAnswer. The number of sections is read from coming_ whenever the
 * grid asks, so the grid has to be reloaded after that list changes.
 */
#pragma once
// The birthday board: a banner of birthday pictures, today's birthday children and the coming
// birthdays, as the backend sends them; a child opens its birthday detail.

#include <memory>
#include <string>
#include <vector>

#include "App/Backend/SchoolAnswers.h"
#include "App/Kit/RulvoView.h"
#include "App/Kit/AppScreen.h"
#include "Platform/UI/CollectionView.h"

class shengribangViewController : public AppScreen<shengribangViewController>,
                                  public platform::CollectionViewDataSource,
                                  public platform::CollectionViewDelegate,
                                  public RulvoViewDelegate {
public:
    static constexpr const char* kClassName = "shengribangViewController";
    using AppScreen::AppScreen;

    void viewDidLoad() override;
    void getData();
    void back();

    // "今日小寿星(y-m-d)" of today in the app's calendar.
    static std::string todayHeader();

    // The four list accessors hand out references to the live vectors, not copies: a caller that
    // keeps one sees later changes, and iterators into it may become invalid when the list is
    // refilled.
    const std::vector<std::string>& ImageArray() const { return images_; }
    const std::vector<std::string>& TitleArray() const { return titles_; }
    const std::vector<answers::BirthdayRecord>& todayArr() const { return today_; }
    const std::vector<answers::BirthdayRecord>& comingArr() const { return coming_; }
    std::shared_ptr<platform::CollectionView> shengriCollectView() const { return board_; }
    std::shared_ptr<RulvoView> scroller() const { return scroller_; }
    std::shared_ptr<platform::ImageView> IV() const { return picture_; }

    // Sections 0 and 1 exist even when their lists are empty, while section 2 exists only as long
    // as coming_ has entries: no coming birthdays give 2 sections, one or twenty give 3.
    std::size_t numberOfSections(platform::CollectionView&) override { return coming_.empty() ? 2 : 3; }
    std::size_t numberOfItemsInSection(platform::CollectionView&, std::size_t section) override;
    platform::CollectionViewCellPtr cellForItemAtIndexPath(platform::CollectionView& grid,
                                                           const platform::IndexPath& indexPath) override;
    std::shared_ptr<platform::View> viewForSupplementaryElement(platform::CollectionView& grid, const std::string& kind,
                                                                const platform::IndexPath& indexPath) override;
    std::optional<platform::Size> sizeForItemAtIndexPath(platform::CollectionView&,
                                                         const platform::IndexPath& indexPath) override;
    std::optional<platform::EdgeInsets> insetForSection(platform::CollectionView&, std::size_t section) override;
    std::optional<double> minimumLineSpacingForSection(platform::CollectionView&, std::size_t section) override;
    std::optional<platform::Size> referenceSizeForHeaderInSection(platform::CollectionView&, std::size_t section) override;
    std::optional<platform::Size> referenceSizeForFooterInSection(platform::CollectionView&, std::size_t section) override;
    bool shouldSelectItemAtIndexPath(platform::CollectionView&, const platform::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(platform::CollectionView& grid, const platform::IndexPath& indexPath) override;
    // The banner answers no tap.
    void RulvoViewDidClicked(std::uint64_t) override {}

private:
    void showBoard(const backend::BackendAnswer& answer);
    void SetUI1();

    std::vector<std::string> images_, titles_;
    std::vector<answers::BirthdayRecord> today_, coming_;
    // These three pointers are null until the views are assigned, so shengriCollectView, IV and
    // scroller can return null before that.
    std::shared_ptr<platform::CollectionView> board_;
    std::shared_ptr<platform::ImageView> picture_;
    std::shared_ptr<RulvoView> scroller_;
};
