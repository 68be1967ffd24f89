/*
 * Lets the user pick several photos in two steps: a table of albums, then a grid of one album's
 * photos. The album controller reads the library and holds the limit and the listener; the grid
 * keeps a shared pointer to it and reads both from there when the user ticks or finishes. Videos
 * are filtered out before anything is counted, shown or indexed. In the grid, a flag per photo
 * drives the tick marks while a separate list of positions keeps the order of ticking, and the two
 * must change together. Finishing loads the full images, calls the listener and then dismisses the
 * picker.
 */
#include "App/Community/PhotoPicker/DPPhotoPicker.h"

#include <algorithm>

#include "App/Kit/ViewSpecs.h"
#include "Platform/Core/Text.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Screen.h"

using namespace platform;

namespace {

void showPlainAlert(const std::string& message) {
    std::make_shared<AlertView>("", message, "确定", std::vector<std::string>{})->show();
}

std::shared_ptr<BarButtonItem> backItem(std::function<void()> back) {
    return BarButtonItem::withImage(Image::named("nav_back"), [back = std::move(back)](BarButtonItem&) { back(); });
}


class DPPhotoGroupCell : public TableViewCell {
public:
    // The style passed in is ignored, and the cell is built with the subtitle style whatever the
    // table asks for.
    DPPhotoGroupCell(Style, std::string reuseIdentifier) : TableViewCell(Style::subtitle, std::move(reuseIdentifier)) {}
    void layoutSubviews() override {
        // The base layout must run first, because the code below keeps the x of the picture and
        // the y and height of the text that it sets.
        TableViewCell::layoutSubviews();
        // In a row 80 high the square is 75 on a side and sits 2.5 from the top.
        const double side = bounds().size.height - 5;
        auto image = imageView();
        image->setFrame({image->frame().origin.x, (bounds().size.height - side) / 2, side, side});
        // The text follows the square, whatever size the picture brought.
        auto text = textLabel();
        // The text starts 15 after the square and ends 10 before the right edge. With the picture
        // at x 10 and a side of 75, it starts at 100.
        const double x = image->frame().origin.x + side + 15;
        text->setFrame({x, text->frame().origin.y, bounds().size.width - x - 10, text->frame().size.height});
    }
};

class DPPhotoListCell : public CollectionViewCell {
public:
    explicit DPPhotoListCell(std::string reuseIdentifier) : CollectionViewCell(std::move(reuseIdentifier)) {}
    // Must run before show() or setIsChoose(), which use the views made here. A reused cell
    // already has them and returns at once, so the size of the first call stays and no second set
    // of views is stacked on top.
    void setUp(Size size) {
        if (imageView_) return;
        imageView_ = addImage(*contentView(), {.frame = {0, 0, size.width, size.height},
                                               .contentMode = ContentMode::scaleAspectFill, .clips = true});
        tick_ = addButton(*contentView(), {.frame = {size.width - 23, 5, 18, 18}, .backgroundImage = "gallery_chs_normal"});
        tick_->setBackgroundImage(Image::named("gallery_chs_seleceted"), ControlState::selected);
        // The tick is only a mark. With its own touches off, a tap on it counts as a tap on the
        // photo and goes through the grid's selection.
        tick_->setUserInteractionEnabled(false);
    }
    // Sets both picture and tick each time, so a reused cell does not keep the state of the photo
    // it showed before.
    void show(const Image& thumbnail, bool chosen) {
        imageView_->setImage(thumbnail);
        setIsChoose(chosen);
    }
    void setIsChoose(bool chosen) {
        isChoose_ = chosen;
        tick_->setSelected(chosen);
    }
    bool isChoose() const { return isChoose_; }

private:
    std::shared_ptr<ImageView> imageView_;
    std::shared_ptr<Button> tick_;
    bool isChoose_ = false;
};

}  // namespace

// Positions in the result are not positions in group.assets once a video is skipped: for photo,
// video, photo the second photo has index 1 here and 2 there. The grid's indexes refer to this
// filtered list.
std::vector<PhotoAsset> DPPhotoGroupViewController::photosOf(const PhotoGroup& group) {
    std::vector<PhotoAsset> photos;
    std::copy_if(group.assets.begin(), group.assets.end(), std::back_inserter(photos), [](const PhotoAsset& a) { return !a.isVideo; });
    return photos;
}

std::string DPPhotoGroupViewController::rowText(const PhotoGroup& group) {
    return formatString("%@(%li张)", {group.name, static_cast<long>(photosOf(group).size())});
}

void DPPhotoGroupViewController::viewDidLoad() {
    AppScreen::viewDidLoad();
    if (auto navigation = navigationController()) navigation->navigationBar()->translucent = false;
    navigationItem().setLeftBarButtonItem(backItem(bind(&DPPhotoGroupViewController::clickBack)));
    setTitle("相薄");
    const double w = Screen::main().bounds().size.width;
    tableView_ = std::make_shared<TableView>(Rect{0, 0, w, view()->bounds().size.height}, TableView::Style::plain);
    tableView_->setBackgroundColor(Color::white());
    tableView_->setTableFooterView(std::make_shared<View>());
    tableView_->registerCellClass<DPPhotoGroupCell>("cell");
    tableView_->dataSource = std::static_pointer_cast<TableViewDataSource>(self());
    tableView_->setDelegate(std::static_pointer_cast<TableViewDelegate>(self()));
    view()->addSubview(tableView_);
    // Comes last because it reloads the table made above.
    getAllGroup();
}

void DPPhotoGroupViewController::getAllGroup() {
    PhotoError error = PhotoError::none;
    // The list is replaced even when the library reports an error, but then the table is not
    // reloaded and the user gets the alert instead.
    groupList_ = PhotoLibrary::shared().groups(&error);
    if (error != PhotoError::none) {
        showPlainAlert("没有权限访问相册");
        return;
    }
    tableView_->reloadData();
}

// This screen is the root of the presented navigation controller, so going back from it closes the
// whole picker.
void DPPhotoGroupViewController::clickBack() { dismissViewController(true); }

TableViewCellPtr DPPhotoGroupViewController::cellForRowAtIndexPath(TableView& table, const IndexPath& indexPath) {
    auto cell = table.dequeueReusableCell("cell", indexPath);
    const auto& group = groupList_.at(indexPath.row);
    const auto photos = photosOf(group);
    cell->imageView()->setContentMode(ContentMode::scaleAspectFill);
    // The poster is the last photo in the album's order, or a stock picture when the album holds
    // none, videos not counted. The 75 by 75 thumbnail matches the square that DPPhotoGroupCell
    // lays out in an 80 high row.
    cell->imageView()->setImage(photos.empty() ? Image::named("group_default")
                                               : PhotoLibrary::shared().thumbnail(photos.back(), {75, 75}));
    cell->textLabel()->setText(rowText(group));
    return cell;
}

void DPPhotoGroupViewController::didSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath) {
    table.deselectRow(indexPath, true);
    const auto& group = groupList_.at(indexPath.row);
    // Tests the filtered list, so an album with nothing but videos is refused like an empty one.
    if (photosOf(group).empty()) {
        showPlainAlert("此相薄没有照片");
        return;
    }
    // A new grid is made on each opening and this screen keeps no pointer to it, so ticks do not
    // survive going back, and the grid's shared pointer to this screen forms no cycle.
    auto grid = std::make_shared<DPPhotoListViewController>(self(), group);
    grid->setTitle(group.name);
    if (auto navigation = navigationController()) navigation->pushViewController(grid, true);
}

// The base class is initialized before the members, so services() is read from groupVC before it
// is moved into groupVC_.
DPPhotoListViewController::DPPhotoListViewController(std::shared_ptr<DPPhotoGroupViewController> groupVC, PhotoGroup group)
    : AppScreen(groupVC->services()), groupVC_(std::move(groupVC)), group_(std::move(group)) {}

void DPPhotoListViewController::viewDidLoad() {
    AppScreen::viewDidLoad();
    const double w = view()->bounds().size.width;
    // The grid and the finish bar later take their positions from this height, so it has to be set
    // before the collection view is created.
    view()->setFrame({0, 0, w, Screen::main().bounds().size.height - 64});
    navigationItem().setLeftBarButtonItem(backItem(bind(&DPPhotoListViewController::clickBack)));
    navigationItem().setRightBarButtonItem(BarButtonItem::withTitle("取消", bindWeakly(weakSelf(), &DPPhotoListViewController::clickCancel)));
    // Three columns leave two gaps of 2, hence the 4. At a width of 320 a side is about 105.3, and
    // three sides plus the gaps fill the width.
    const double side = (w - 4) / 3;
    collectionView_ = std::make_shared<CollectionView>(view()->bounds(), FlowLayout{.itemSize = {side, side},
                                                                                      .minimumLineSpacing = 2,
                                                                                      .minimumInteritemSpacing = 2});
    collectionView_->setBackgroundColor(Color::white());
    collectionView_->registerCellClass<DPPhotoListCell>("cell");
    collectionView_->dataSource = std::static_pointer_cast<CollectionViewDataSource>(self());
    collectionView_->setDelegate(std::static_pointer_cast<CollectionViewDelegate>(self()));
    view()->addSubview(collectionView_);
    getAllPhoto();
}

// Sets the photos, flags and ticking order as one. The flags must be as long as the photo list,
// because cells read both at the same index.
void DPPhotoListViewController::getAllPhoto() {
    assetList_ = DPPhotoGroupViewController::photosOf(group_);
    selectedFalgList_.assign(assetList_.size(), false);
    selectedAssets_.clear();
    collectionView_->reloadData();
    // The grid opens on the album's last photos.
    collectionView_->layoutIfNeeded();
    const double bottom = collectionView_->contentSize().height - collectionView_->bounds().size.height;
    if (bottom > 0) collectionView_->setContentOffset({0, bottom}, true);
}

CollectionViewCellPtr DPPhotoListViewController::cellForItemAtIndexPath(CollectionView& view, const IndexPath& indexPath) {
    auto cell = std::static_pointer_cast<DPPhotoListCell>(view.dequeueReusableCell("cell", indexPath));
    const Size size = view.layout.itemSize;
    cell->setUp(size);
    cell->show(PhotoLibrary::shared().thumbnail(assetList_.at(indexPath.row), size), selectedFalgList_.at(indexPath.row));
    return cell;
}

void DPPhotoListViewController::didSelectItemAtIndexPath(CollectionView& view, const IndexPath& indexPath) {
    const std::size_t i = indexPath.row;
    if (i >= assetList_.size()) return;
    const auto limit = groupVC_->maxSelectionCount;
    // The limit stops new ticks only, so a photo can still be unticked when it is reached. With a
    // limit of 0 every tick is refused.
    if (!selectedFalgList_[i] && selectedCount() >= limit) {
        showPlainAlert(formatString("最多选择%li张图片", {static_cast<long>(limit)}));
        view.deselectItem(indexPath);
        return;
    }
    selectedFalgList_[i] = !selectedFalgList_[i];
    // The cell can be missing when the photo is not on screen. The flag is already stored, and
    // cellForItemAtIndexPath applies it when the cell is next built.
    if (auto cell = std::dynamic_pointer_cast<DPPhotoListCell>(view.cellForItemAtIndexPath(indexPath)))
        cell->setIsChoose(selectedFalgList_[i]);
    if (selectedFalgList_[i]) {
        selectedAssets_.push_back(i);
    } else {
        // The photo was ticked until now, so its position is in the list and find() succeeds.
        // Erasing keeps the others in order: {2, 0, 1} without 0 becomes {2, 1}, and ticking 0
        // again puts it last.
        selectedAssets_.erase(std::find(selectedAssets_.begin(), selectedAssets_.end(), i));
    }
    // The view's own selection is dropped after each tap, as the flags alone say what is ticked.
    view.deselectItem(indexPath);
    if (selectedCount() < 1) {
        hideFinishButton();
    } else {
        showFinishButton();
    }
}

// Runs after each tap that leaves at least one tick, so it also renews the count in the title. The
// bar is built on first use, just below the visible area, so that its first appearance slides up.
void DPPhotoListViewController::showFinishButton() {
    const Size size = view()->bounds().size;
    if (!finishButton_) {
        finishButton_ = addButton(*view(), {.frame = {0, size.height, size.width, 49}, .titleColor = "#000000", .fontSize = 15,
                                            .background = "#ffffff"});
        finishButton_->layer().shadowOpacity = 0.5;
        finishButton_->layer().shadowOffset = {0, -3};
        onTap(*finishButton_, &DPPhotoListViewController::clickFinish);
        view()->bringSubviewToFront(finishButton_);
    }
    finishButton_->setHidden(false);
    auto bar = finishButton_;
    auto grid = collectionView_;
    View::animate(0.25, [bar, grid, size] {
        bar->setFrame({0, size.height - 49, size.width, 49});
        // The grid gives up the bar's 49 so that its last row can still be scrolled clear of it.
        grid->setFrame({0, 0, size.width, size.height - 49});
    });
    finishButton_->setTitle(formatString("已选%li张", {static_cast<long>(selectedCount())}));
}

void DPPhotoListViewController::hideFinishButton() {
    if (!finishButton_) return;
    const Size size = view()->bounds().size;
    auto bar = finishButton_;
    auto grid = collectionView_;
    View::animate(0.25, [bar, grid, size] {
        bar->setFrame({0, size.height, size.width, 49});
        // The grid takes back the full height while the bar slides out; the bar is hidden only in
        // the completion, or the slide would not be seen.
        grid->setFrame({0, 0, size.width, size.height});
    }, [bar](bool) { bar->setHidden(true); });
}

void DPPhotoListViewController::clickFinish() {
    if (groupVC_->didSelectPhotos) {
        // Follows selectedAssets_ and not the flags, which would give album order. The images are
        // loaded here, one after another, and the listener runs before the picker is dismissed.
        std::vector<Image> photos;
        for (std::size_t i : selectedAssets_) photos.push_back(PhotoLibrary::shared().image(assetList_[i]));  // at full resolution
        groupVC_->didSelectPhotos(photos);
    }
    clickCancel();
}

void DPPhotoListViewController::clickCancel() { dismissViewController(true); }

// Unlike clickCancel(), this only returns to the album list and leaves the picker open.
void DPPhotoListViewController::clickBack() {
    if (auto navigation = navigationController()) navigation->popViewController(true);
}
