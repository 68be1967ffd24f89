#pragma once
// Grid parts that the address books and the attendance screens share: the green section
// header with a centred caption, a row of figures striped by its row number, and a person's
// tile (round avatar over a name).

#include <memory>
#include <string>
#include <vector>

#include "Platform/UI/CollectionView.h"

namespace platform {
class ImageView;
class Label;
}  // namespace platform

// "quanqinbaobaoheder", 320 × 40: the view of tag 1 and the caption label of tag 2.
class quanqinbaobaoheder : public platform::View {
public:
    static constexpr const char* kReuseIdentifier = "quanqinheaderIdefier";
    quanqinbaobaoheder();
    std::string className() const override { return "quanqinbaobaoheder"; }
    std::shared_ptr<platform::View> backing() const { return backing_; }
    std::shared_ptr<platform::Label> caption() const { return caption_; }

private:
    std::shared_ptr<platform::View> backing_;
    std::shared_ptr<platform::Label> caption_;
};

// A row of figures, its columns the labels of tags 1 to n, left to right. Rows stripe by their
// number: on even rows the odd columns are the darker grey, on odd rows the even columns white.
class StripedFiguresCell : public platform::CollectionViewCell {
public:
    StripedFiguresCell(std::string reuseIdentifier, std::vector<double> columnWidths, double height);
    void fill(const std::vector<std::string>& texts, std::size_t row);
    std::shared_ptr<platform::Label> column(std::size_t index) const { return columns_.at(index); }
    // The stripe colour of the column of `tag` in row `row`.
    static platform::Color stripe(int tag, std::size_t row);

    // The factory the grid registers for `reuseIdentifier`.
    static platform::CollectionView::CellFactory factory(std::vector<double> columnWidths, double height);

private:
    std::vector<std::shared_ptr<platform::Label>> columns_;
};

// A person's tile: the round avatar of tag 1 and the name label of tag 2.
class PersonTileCell : public platform::CollectionViewCell {
public:
    PersonTileCell(std::string reuseIdentifier, platform::Rect avatar, double avatarRadius, platform::Rect name);
    std::shared_ptr<platform::ImageView> avatar() const { return avatar_; }
    std::shared_ptr<platform::Label> name() const { return name_; }

private:
    std::shared_ptr<platform::ImageView> avatar_;
    std::shared_ptr<platform::Label> name_;
};
