/*
 * Keeps the picked photos in infoArr_ and draws them as a row of square cells, with an add cell
 * while there is room. Choosing the add cell opens the picture choice, whose result passes through
 * didFinishPickingMedia into infoArr_; a delete button takes its photo out through
 * delegateBtnClick. Both changes end in a reload, since counts, delete tags and the add cell all
 * follow from the size of infoArr_.
 */
#include "App/School/Publishing/PhotoStrip.h"

#include "App/Kit/PictureChoice.h"
#include "App/Kit/ViewSpecs.h"
#include "App/UIHelpers/ToastBar.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/ViewController.h"

using namespace platform;

namespace {

constexpr int kPhotoTag = 1;

class PhotoCell : public CollectionViewCell {
public:
    explicit PhotoCell(std::string reuseIdentifier) : CollectionViewCell(std::move(reuseIdentifier)) {
        setFrame({0, 0, PhotoStrip::kCellSide, PhotoStrip::kCellSide});
        contentView()->setFrame(bounds());
        auto photo = addImage(*contentView(), {.frame = {0, 0, PhotoStrip::kCellSide, PhotoStrip::kCellSide},
                                               .contentMode = ContentMode::scaleAspectFill,
                                               .clips = true,
                                               .tag = kPhotoTag});
        photo->setAccessibilityLabel("photo");
    }
};

}  // namespace

// The constructor is private, so make is the only way in; it guarantees a shared owner, which the
// weak_from_this calls in the callbacks rely on.
std::shared_ptr<PhotoStrip> PhotoStrip::make(const std::shared_ptr<ViewController>& host, Rect frame) {
    auto strip = std::shared_ptr<PhotoStrip>(new PhotoStrip());
    strip->host_ = host;
    FlowLayout layout;
    layout.itemSize = {kCellSide, kCellSide};
    layout.minimumInteritemSpacing = 5;
    layout.minimumLineSpacing = 0;
    strip->collection_ = std::make_shared<CollectionView>(frame, layout);
    strip->collection_->setBackgroundColor(Color::clear());
    strip->collection_->registerCellClass<PhotoCell>(kReuseIdentifier);
    strip->collection_->dataSource = strip;
    strip->collection_->setDelegate(strip);
    return strip;
}

std::size_t PhotoStrip::numberOfItemsInSection(CollectionView&, std::size_t) {
    // No photos give 1 cell, two give 3, and three also give 3 because the add cell is gone.
    return infoArr_.size() + (hasAddCell() ? 1 : 0);
}

CollectionViewCellPtr PhotoStrip::cellForItemAtIndexPath(CollectionView& view, const IndexPath& indexPath) {
    auto cell = view.dequeueReusableCell(kReuseIdentifier, indexPath);
    // A reused cell loses the delete button of the photo it showed before.
    for (const auto& subview : cell->contentView()->subviews())
        if (std::dynamic_pointer_cast<Button>(subview)) subview->removeFromSuperview();
    // Looked up only after the buttons are gone: the first photo's delete button also has tag 1.
    auto photo = std::dynamic_pointer_cast<ImageView>(cell->contentView()->viewWithTag(kPhotoTag));
    // The row after the last photo is the add cell, which gets no delete button. Its label is set
    // each time because the cell may have shown a photo before.
    if (indexPath.row >= infoArr_.size()) {
        photo->setImage(Image::named("zengjiatupian"));
        photo->setAccessibilityLabel("add photo");
        return cell;
    }
    photo->setImage(infoArr_[indexPath.row]);
    photo->setAccessibilityLabel("photo " + std::to_string(indexPath.row + 1));
    // Sits in the top right corner, 70 + 20 being the cell's side of 90. The tag is the row plus
    // one, which delegateBtnClick turns back into an index.
    auto remove = addButton(*cell->contentView(), {.frame = {70, 0, 20, 20},
                                                   .backgroundImage = "shanchuzhaopian",
                                                   .tag = int(indexPath.row) + 1});
    remove->setAccessibilityLabel("delete photo " + std::to_string(indexPath.row + 1));
    // The strip holds the collection and through it the cells, so a strong pointer in the button's
    // action could keep the strip alive in a circle.
    std::weak_ptr<PhotoStrip> weak = weak_from_this();
    remove->addAction(ControlEvent::touchUpInside, [weak](Control& control) {
        if (auto self = weak.lock()) self->delegateBtnClick(static_cast<Button&>(control));
    });
    return cell;
}

std::optional<Size> PhotoStrip::sizeForItemAtIndexPath(CollectionView&, const IndexPath&) {
    return Size{kCellSide, kCellSide};
}

// Only the add cell can be chosen; with three photos no cell can.
bool PhotoStrip::shouldSelectItemAtIndexPath(CollectionView&, const IndexPath& indexPath) {
    return indexPath.row == infoArr_.size() && hasAddCell();
}

void PhotoStrip::didSelectItemAtIndexPath(CollectionView& view, const IndexPath& indexPath) {
    view.deselectItem(indexPath);
    auto host = host_.lock();
    // The host is held weakly and may be gone, and the row is tested again in case this is reached
    // without the question above.
    if (!host || !shouldSelectItemAtIndexPath(view, indexPath)) return;
    host->view()->endEditing(true);
    std::weak_ptr<PhotoStrip> weak = weak_from_this();
    sheet_ = appkit::choosePicture(*host, {}, [weak](const ImagePicker::Result& result, bool fromCamera) {
        if (auto strip = weak.lock()) {
            // Set before the result is handled, because didFinishPickingMedia reads it to decide
            // about saving.
            strip->fromCamera_ = fromCamera;
            strip->didFinishPickingMedia(result);
        }
    });
}

void PhotoStrip::didFinishPickingMedia(const ImagePicker::Result& result) {
    // A cancelled or failed pick changes nothing and shows no toast here.
    if (result.cancelled || result.error != PhotoError::none) return;
    const Image& image = !result.editedImage.isEmpty() ? result.editedImage : result.originalImage;
    if (image.isEmpty() || result.isVideo) {
        showLogoToastBar(kVideoRefused);
        return;
    }
    // Holds the limit of three even if a result arrives when the strip is already full.
    if (!hasAddCell()) return;
    infoArr_.push_back(image);
    // Only a fresh camera picture is saved to the photo library; one chosen from the album is not
    // saved again.
    if (fromCamera_) PhotoLibrary::shared().saveImage(image);
    collection_->reloadData();
}

void PhotoStrip::delegateBtnClick(Button& button) {
    const auto index = std::size_t(button.tag() - 1);
    // A tag outside 1 to the number of photos is ignored, so a button left from an earlier layout
    // cannot erase past the end.
    if (button.tag() < 1 || index >= infoArr_.size()) return;
    infoArr_.erase(infoArr_.begin() + std::ptrdiff_t(index));
    button.removeFromSuperview();
    // The photos behind the erased one move up, and their buttons need new tags: after deleting
    // the second of three, the third must change from tag 3 to 2. The reload also brings the add
    // cell back.
    collection_->reloadData();
}
