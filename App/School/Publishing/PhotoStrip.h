#pragma once
// The strip of up to three photos of a publishing screen: each photo with its delete button,
// then an add cell while fewer than three are picked. The add cell asks "拍照" or "相册" and
// takes the picture from the image picker; a film is refused with a toast.

#include <functional>
#include <memory>
#include <vector>

#include "Platform/Device/PhotoLibrary.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/CollectionView.h"

namespace platform {
class ActionSheet;
class Button;
class ViewController;
}  // namespace platform

class PhotoStrip : public platform::CollectionViewDataSource,
                   public platform::CollectionViewDelegate,
                   public std::enable_shared_from_this<PhotoStrip> {
public:
    static constexpr std::size_t kMaximumPhotos = 3;
    static constexpr double kCellSide = 90;
    static constexpr const char* kReuseIdentifier = "zhaopianCell";
    static constexpr const char* kVideoRefused = "暂不支持视频上传";

    // Made with the screen that presents the sheet and the picker, held weakly (it owns the strip).
    static std::shared_ptr<PhotoStrip> make(const std::shared_ptr<platform::ViewController>& host,
                                            platform::Rect frame);

    std::shared_ptr<platform::CollectionView> zhaopianCollectView() const { return collection_; }
    // The picked photos, in the order picked.
    const std::vector<platform::Image>& infoArr() const { return infoArr_; }
    bool hasAddCell() const { return infoArr_.size() < kMaximumPhotos; }
    std::shared_ptr<platform::ActionSheet> sourceSheet() const { return sheet_; }

    // A picked medium: the edited picture, else the original; none (a film) is refused.
    void didFinishPickingMedia(const platform::ImagePicker::Result& result);
    // A photo's delete button (tag = its index + 1).
    void delegateBtnClick(platform::Button& button);

    std::size_t numberOfItemsInSection(platform::CollectionView&, std::size_t) override;
    platform::CollectionViewCellPtr cellForItemAtIndexPath(platform::CollectionView& view,
                                                          const platform::IndexPath& indexPath) override;
    std::optional<platform::Size> sizeForItemAtIndexPath(platform::CollectionView&, const platform::IndexPath&) override;
    bool shouldSelectItemAtIndexPath(platform::CollectionView&, const platform::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(platform::CollectionView& view, const platform::IndexPath& indexPath) override;

private:
    PhotoStrip() = default;

    std::weak_ptr<platform::ViewController> host_;
    std::shared_ptr<platform::CollectionView> collection_;
    std::vector<platform::Image> infoArr_;
    std::shared_ptr<platform::ActionSheet> sheet_;
    bool fromCamera_ = false;  // pcst_: the current pick comes from the camera
};
