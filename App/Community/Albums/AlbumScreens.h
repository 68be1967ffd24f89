#pragma once
// The photo wall behind the menu's "照片墙": the tab bar of the class albums and the campus
// albums, and the photos of one album. Each list shows its albums as a grid of covers; a tap
// opens the album's photos. A teacher (`power` "1") adds and deletes albums and photos; every
// delete leaves the grid at once and comes back, with "删除失败", unless the backend answers
// "Success".

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "App/Backend/Answers.h"
#include "App/Backend/SchoolAnswers.h"
#include "App/Kit/ModelGridCell.h"
#include "App/Kit/Paging.h"
#include "App/Menu/MenuRootScreen.h"
#include "Platform/UI/CollectionView.h"
#include "Platform/UI/TabBarController.h"

namespace platform {
class ImageView;
class Label;
class RefreshHeader;
class LoadMoreFooter;
class ScrollView;
}  // namespace platform

namespace albums {

inline constexpr const char* kShowBottomBar = "zhanshibottomview";
inline constexpr const char* kHideBottomBar = "xiaoshibottomview";
inline constexpr const char* kDeletedToast = "删除相册成功";
inline constexpr const char* kNotDeletedToast = "删除失败";
inline constexpr const char* kUploadedToast = "照片上传成功";
inline constexpr double kLongPressSeconds = 0.7;

bool isTeacher();

// An album's grid cell "xiangcewenjianjiacell": the cover (tag 1) over the name (tag 2).
class AlbumCell : public platform::CollectionViewCell {
public:
    explicit AlbumCell(std::string reuseIdentifier);
    void configure(const answers::Album& album);
    std::shared_ptr<platform::Label> label() const { return label_; }

private:
    std::shared_ptr<platform::ImageView> cover_;
    std::shared_ptr<platform::Label> label_;
};

// A photo of an album's grid "xiangpianliebiaocell", 148 × 148, the gray placeholder until it
// loads; a red border marks the one about to be deleted.
class PhotoCell : public ModelGridCell<answers::AlbumPhoto> {
public:
    static constexpr const char* kReuseIdentifier = "xiangpianliebiaocell";
    explicit PhotoCell(std::string reuseIdentifier);
    void configure(const answers::AlbumPhoto& photo) override;
    static platform::Size size(const answers::AlbumPhoto&) { return {148, 148}; }
    std::shared_ptr<platform::ImageView> picture;
};

}  // namespace albums

// One album's photos, 30 a page; a tap opens them full-screen. A teacher adds photos from the
// library (up to 9) or the camera, and deletes one with a long press.
class banjixiangceViewController : public AppScreen<banjixiangceViewController>,
                                   public ModelGridSource<albums::PhotoCell> {
public:
    static constexpr const char* kClassName = "banjixiangceViewController";
    static constexpr int kAddSheetTag = 111;
    using AppScreen::AppScreen;

    // Set by the opener: the title, the album's id and the class id the upload names.
    std::string xiangcemingzi, aid, banjiid;

    void viewDidLoad() override;
    void tianjiaxiangpian();
    void uploadPhotos(const std::vector<platform::Image>& photos);
    // A long press that began at `point` in the grid; off a photo it does nothing.
    void pressPhotoAt(platform::Point point);
    void networkImageShow(std::size_t index);

    const std::vector<answers::AlbumPhoto>& photos() const { return photos_.rows(); }
    bool isMore() const { return photos_.isMore(); }
    std::shared_ptr<platform::CollectionView> collectionView() const { return grid_; }
    std::shared_ptr<platform::RefreshHeader> refreshHeader() const { return header_; }
    std::shared_ptr<platform::LoadMoreFooter> loadMoreFooter() const { return footer_; }

    const std::vector<answers::AlbumPhoto>& gridModels() const override { return photos(); }
    void didSelectItemAtIndexPath(platform::CollectionView&, const platform::IndexPath& indexPath) override {
        networkImageShow(indexPath.row);
    }

private:
    void loadFirstPage();
    void loadNextPage();
    void showFirstPage(const backend::BackendAnswer& answer);
    void showNextPage(const backend::BackendAnswer& answer);
    void addSheetClicked(int index);
    void takePhoto();
    void deleteSheetClicked(std::size_t index, int button);

    paging::PagedRows<answers::AlbumPhoto> photos_;
    std::shared_ptr<platform::CollectionView> grid_;
    std::shared_ptr<platform::RefreshHeader> header_;
    std::shared_ptr<platform::LoadMoreFooter> footer_;
};

// What the two album lists share: the grid of covers with its pull-to-refresh header, the
// opening of an album, the teacher's add alert and long-press delete. `Self` gives:
//     kReuseIdentifier, kAddAlertTitle, kAlbumTyp ("2" or "3");
//     void loadAlbums();               the refresh
//     void albumAdded();               the refetch after an add
//     std::string openedClassId() const;
template <class Self>
class AlbumListScreen : public MenuRootScreen<Self>,
                        public platform::CollectionViewDataSource,
                        public platform::CollectionViewDelegate {
public:
    using MenuRootScreen<Self>::MenuRootScreen;

    void viewWillAppear(bool animated) override;
    void tianjiaxiangce();
    // A long press that began at `point` in the grid (teacher); off an album it does nothing.
    void pressAlbumAt(platform::Point point);
    void openAlbum(const answers::Album& album);

    const std::vector<answers::Album>& albumRecords() const { return albums_; }
    std::shared_ptr<platform::CollectionView> collectionView() const { return grid_; }
    std::shared_ptr<platform::RefreshHeader> refreshHeader() const { return header_; }

    std::size_t numberOfItemsInSection(platform::CollectionView&, std::size_t) override { return albums_.size(); }
    platform::CollectionViewCellPtr cellForItemAtIndexPath(platform::CollectionView& grid,
                                                           const platform::IndexPath& indexPath) override;
    std::optional<platform::Size> sizeForItemAtIndexPath(platform::CollectionView&, const platform::IndexPath&) override {
        return platform::Size{151, 210};
    }
    void didSelectItemAtIndexPath(platform::CollectionView&, const platform::IndexPath& indexPath) override {
        if (indexPath.row < albums_.size()) openAlbum(albums_[indexPath.row]);
    }

protected:
    // The navigation bar, the menu toggle, the grid at `gridFrame` and its header.
    void setUpList(platform::Rect gridFrame);
    void showAlbums(std::vector<answers::Album> albums);
    void setGridFrame(platform::Rect frame);

    std::vector<answers::Album> albums_;

private:
    void addAnswered(const backend::BackendAnswer& answer);
    void deleteSheetClicked(std::size_t index, int button);

    std::shared_ptr<platform::CollectionView> grid_;
    std::shared_ptr<platform::RefreshHeader> header_;
};

// The class albums, by role: a parent sees the own child's album and the class's albums; staff
// pick a class first ("选择班级"); a teacher also sees the class's children's albums in a strip
// and adds and deletes albums.
class banjiliebiaoViewController : public AlbumListScreen<banjiliebiaoViewController> {
public:
    static constexpr const char* kClassName = "banjiliebiaoViewController";
    static constexpr const char* kReuseIdentifier = "banjixiance";
    static constexpr const char* kAddAlertTitle = "请输入新建班级相册的名称";
    static constexpr const char* kAlbumTyp = "2";
    static constexpr const char* kEmptyToast = "暂无班级相册";
    static constexpr double kClassMenuWidth = 190;
    using AlbumListScreen::AlbumListScreen;

    void viewDidLoad() override;
    void loadAlbums();
    void albumAdded();
    std::string openedClassId() const;
    // The title menu's choice.
    void pickClass(std::size_t index);

    const std::vector<answers::SchoolClass>& classes() const { return classes_; }
    const std::vector<answers::Album>& strip() const { return strip_; }
    std::shared_ptr<platform::ScrollView> bottomStrip() const { return bottomsc_; }
    std::shared_ptr<platform::BarButtonItem> addItem() const { return rightBtn_; }

private:
    bool isParent() const;
    void showClasses(const backend::BackendAnswer& answer);
    void ownAlbumArrived(const backend::BackendAnswer& answer);
    void showParentAlbums(const backend::BackendAnswer& answer);
    void showRefreshedAlbums(const backend::BackendAnswer& answer);
    void showRefetchedAlbums(const backend::BackendAnswer& answer);
    void showClassAlbums(const backend::BackendAnswer& answer, bool thenStrip);
    void loadStrip();
    void showStrip(const backend::BackendAnswer& answer);

    std::vector<answers::SchoolClass> classes_;
    std::optional<std::size_t> picked_;
    std::optional<answers::Album> ownAlbum_;
    std::vector<answers::Album> strip_;
    std::shared_ptr<platform::ScrollView> bottomsc_;
    std::shared_ptr<platform::BarButtonItem> rightBtn_;
};

// The campus albums: the same for every role; a teacher adds and deletes them.
class xiaoyuanliebiaoViewController : public AlbumListScreen<xiaoyuanliebiaoViewController> {
public:
    static constexpr const char* kClassName = "xiaoyuanliebiaoViewController";
    static constexpr const char* kReuseIdentifier = "xiaoyuanxiance";
    static constexpr const char* kAddAlertTitle = "请输入新建校园相册的名称";
    static constexpr const char* kAlbumTyp = "3";
    static constexpr const char* kEmptyToast = "暂无相册";
    using AlbumListScreen::AlbumListScreen;

    void viewDidLoad() override;
    void loadAlbums();
    void albumAdded();
    std::string openedClassId() const { return "0"; }

private:
    void showRefreshedAlbums(const backend::BackendAnswer& answer);
    void showRefetchedAlbums(const backend::BackendAnswer& answer);
    void showCampusAlbums(const backend::BackendAnswer& answer, bool toastWhenEmpty);
};

// The photo wall: "班级相册" and "校园相册", captions drawn over the tab bar, hidden while an
// album's photos are shown.
class ZhaopianqiangViewController : public AppScreen<ZhaopianqiangViewController, platform::TabBarController>,
                                    public platform::TabBarControllerDelegate {
public:
    static constexpr const char* kClassName = "ZhaopianqiangViewController";
    static constexpr int kClassCaptionTag = 201;
    static constexpr int kCampusCaptionTag = 202;
    using AppScreen::AppScreen;

    void viewDidLoad() override;
    void didSelectViewController(platform::TabBarController& tabs, platform::ViewController& controller) override;
    void zhanshibottomview();
    void xiaoshibottomview();

private:
    void setBottomBarShown(bool shown);
};
