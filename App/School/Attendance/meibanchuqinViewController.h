/*
 * A grid screen that is its own data source and delegate: the grid asks it for the number of items
 * and for each cell, and reports taps back to it. The item count comes straight from the stored
 * rows, so rows and grid have to be changed together. The class to show is named by public
 * strings, and today's date text is offered beside the screen as a free function.
 */
#pragma once
// The children of one class with their figures for the month; a child opens its calendar.

#include <memory>
#include <string>
#include <vector>

#include "App/Backend/SchoolAnswers.h"
#include "App/Kit/AppScreen.h"
#include "Platform/UI/CollectionView.h"

class meibanchuqinViewController : public AppScreen<meibanchuqinViewController>,
                                   public platform::CollectionViewDataSource,
                                   public platform::CollectionViewDelegate {
public:
    static constexpr const char* kClassName = "meibanchuqinViewController";
    using AppScreen::AppScreen;

    std::string banjiid;
    std::string banjiname;

    void viewDidLoad() override;
    void GetData();
    const std::vector<answers::ChildMonth>& infoMArr() const { return rows_; }
    // Null until the grid has been created.
    std::shared_ptr<platform::CollectionView> CollectionView() const { return grid_; }

    std::size_t numberOfItemsInSection(platform::CollectionView&, std::size_t) override { return rows_.size(); }
    platform::CollectionViewCellPtr cellForItemAtIndexPath(platform::CollectionView& grid,
                                                           const platform::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(platform::CollectionView& grid, const platform::IndexPath& indexPath) override;

private:
    void showRows(std::vector<answers::ChildMonth> rows);
    std::vector<answers::ChildMonth> rows_;
    std::shared_ptr<platform::CollectionView> grid_;
};

// "y-m-d" of today in the app's calendar, without leading zeros.
std::string todayText();
