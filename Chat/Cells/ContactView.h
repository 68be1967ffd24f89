#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Platform/Graphics/Image.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/View.h"

namespace chatui {

// An avatar tile with a caption along the bottom third of the picture: the member pickers' and
// grids' tile. With a frame W × H the picture lies at (H/12, H/6), (W − H/6) × (H − H/6).
class RemarkImageView : public platform::View {
public:
    explicit RemarkImageView(const platform::Rect& frame);
    std::string className() const override { return "RemarkImageView"; }

    long index = 0;
    bool isEditing() const { return editing_; }
    virtual void setEditing(bool editing) { editing_ = editing; }

    const std::string& remark() const { return remark_; }
    // The chat user the tile shows: the caption is the user's nickname (else the user name) and
    // the picture the user's avatar (else the placeholder), from the profile store.
    void setRemark(std::string username);
    const platform::Image& image() const { return imageView_->image(); }
    void setImage(platform::Image image) { imageView_->setImage(std::move(image)); }

    const std::shared_ptr<platform::ImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<platform::Label>& remarkLabel() const { return remarkLabel_; }

protected:
    bool editing_ = false;

private:
    std::string remark_;
    std::shared_ptr<platform::ImageView> imageView_;
    std::shared_ptr<platform::Label> remarkLabel_;
};

// A member tile of the group grids: in edit mode a delete badge shows at the picture's top
// right, and a tap on it reports the tile's index.
class ContactView : public RemarkImageView {
public:
    explicit ContactView(const platform::Rect& frame);
    std::string className() const override { return "ContactView"; }

    void setEditing(bool editing) override;
    std::function<void(long index)> deleteContact;
    const std::shared_ptr<platform::Button>& deleteButton() const { return deleteButton_; }

private:
    void deleteAction();
    std::shared_ptr<platform::Button> deleteButton_;
};

}  // namespace chatui
