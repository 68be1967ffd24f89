#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "App/Kit/AppScreen.h"
#include "Platform/Device/PhotoLibrary.h"
#include "Platform/UI/CollectionView.h"
#include "Platform/UI/TableView.h"

namespace platform {
class Button;
}

// What the caller of the multi-photo picker hears: the ticked photos at full resolution, in
// the order they were ticked. Leaving it empty is a caller that does not listen; the bar
// then only closes the picker.
using DidSelectPhotos = std::function<void(const std::vector<platform::Image>& photos)>;

// The picker's first level: the library's albums with a poster and a photo count. The caller
// sets `maxSelectionCount` and the listener, wraps it in a navigation controller and presents
// that; the picker closes itself.
class DPPhotoGroupViewController : public AppScreen<DPPhotoGroupViewController>,
                                   public platform::TableViewDataSource,
                                   public platform::TableViewDelegate {
public:
    static constexpr const char* kClassName = "DPPhotoGroupViewController";
    using AppScreen::AppScreen;

    std::int64_t maxSelectionCount = 0;
    DidSelectPhotos didSelectPhotos;

    void viewDidLoad() override;
    void getAllGroup();
    void clickBack();

    const std::vector<platform::PhotoGroup>& groupList() const { return groupList_; }
    std::shared_ptr<platform::TableView> tableView() const { return tableView_; }
    // Photos only, in the album's order.
    static std::vector<platform::PhotoAsset> photosOf(const platform::PhotoGroup& group);
    static std::string rowText(const platform::PhotoGroup& group);

    std::size_t numberOfRowsInSection(platform::TableView&, std::size_t) override { return groupList_.size(); }
    platform::TableViewCellPtr cellForRowAtIndexPath(platform::TableView& table, const platform::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override { return 80; }
    void didSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& indexPath) override;

private:
    std::vector<platform::PhotoGroup> groupList_;
    std::shared_ptr<platform::TableView> tableView_;
};

// The second level: one album's photos in three columns, ticked up to the album list's
// `maxSelectionCount`; the bar at the bottom ("已选%li张") hands them over and closes the
// picker.
class DPPhotoListViewController : public AppScreen<DPPhotoListViewController>,
                                  public platform::CollectionViewDataSource,
                                  public platform::CollectionViewDelegate {
public:
    static constexpr const char* kClassName = "DPPhotoListViewController";
    DPPhotoListViewController(std::shared_ptr<DPPhotoGroupViewController> groupVC, platform::PhotoGroup group);

    void viewDidLoad() override;
    void getAllPhoto();
    void clickBack();
    void clickCancel();
    void clickFinish();

    const std::vector<platform::PhotoAsset>& assetList() const { return assetList_; }
    const std::vector<bool>& selectedFlags() const { return selectedFalgList_; }
    const std::vector<std::size_t>& selectedAssets() const { return selectedAssets_; }
    std::int64_t selectedCount() const { return static_cast<std::int64_t>(selectedAssets_.size()); }
    std::shared_ptr<platform::CollectionView> collectionView() const { return collectionView_; }
    std::shared_ptr<platform::Button> finishButton() const { return finishButton_; }

    std::size_t numberOfItemsInSection(platform::CollectionView&, std::size_t) override { return assetList_.size(); }
    platform::CollectionViewCellPtr cellForItemAtIndexPath(platform::CollectionView& view, const platform::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(platform::CollectionView& view, const platform::IndexPath& indexPath) override;

private:
    void showFinishButton();
    void hideFinishButton();

    std::shared_ptr<DPPhotoGroupViewController> groupVC_;
    platform::PhotoGroup group_;
    std::vector<platform::PhotoAsset> assetList_;
    std::vector<bool> selectedFalgList_;
    std::vector<std::size_t> selectedAssets_;  // positions in assetList_, in the order ticked
    std::shared_ptr<platform::CollectionView> collectionView_;
    std::shared_ptr<platform::Button> finishButton_;
};
