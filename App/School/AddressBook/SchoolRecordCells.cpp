/*
 * Builds the views of three shared grid parts: a section header, a striped row of figures and a
 * person's tile. The constructors lay out and tag the subviews once and keep pointers to them; the
 * screens fill in texts, pictures and most colours afterwards. Only the figures row has a filling
 * method of its own.
 */
#include "App/School/AddressBook/SchoolRecordCells.h"

#include "App/Kit/ViewSpecs.h"
#include "Platform/UI/Controls.h"

using namespace platform;

quanqinbaobaoheder::quanqinbaobaoheder() : View(Rect{0, 0, 320, 40}) {
    backing_ = std::make_shared<View>(Rect{0, 0, 320, 40});
    backing_->setTag(1);
    addSubview(backing_);
    caption_ = addLabel(*this, {.frame = {0, 0, 320, 40}, .fontSize = 16, .color = "#ffffff",
                                .alignment = TextAlignment::center, .tag = 2});
}

StripedFiguresCell::StripedFiguresCell(std::string reuseIdentifier, std::vector<double> columnWidths, double height)
    : CollectionViewCell(std::move(reuseIdentifier)) {
    // Columns follow each other without gaps, each starting where the last ended: widths 100, 60
    // and 160 start at 0, 100 and 160 and get tags 1, 2 and 3.
    double x = 0;
    int tag = 1;
    for (double width : columnWidths) {
        columns_.push_back(addLabel(*contentView(), {.frame = {x, 0, width, height}, .fontSize = 14,
                                                     .color = "#666666", .alignment = TextAlignment::center,
                                                     .tag = tag++}));
        x += width;
    }
}

Color StripedFiguresCell::stripe(int tag, std::size_t row) {
    const bool oddColumn = tag % 2 == 1;
    if (row % 2 == 0) return oddColumn ? Color::fromRGB255(223, 224, 225) : Color::fromRGB255(235, 236, 237);
    return oddColumn ? Color::fromRGB255(235, 236, 237) : Color::white();
}

void StripedFiguresCell::fill(const std::vector<std::string>& texts, std::size_t row) {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        // A reused cell still shows its former row, so columns without a text are blanked and the
        // stripe is set again for the new row number. Texts beyond the last column are ignored.
        columns_[i]->setText(i < texts.size() ? texts[i] : "");
        columns_[i]->setBackgroundColor(stripe(int(i) + 1, row));
    }
}

CollectionView::CellFactory StripedFiguresCell::factory(std::vector<double> columnWidths, double height) {
    // The widths are captured by copy because the grid calls the factory later, whenever it needs
    // another cell.
    return [columnWidths, height](const std::string& id) {
        return std::make_shared<StripedFiguresCell>(id, columnWidths, height);
    };
}

PersonTileCell::PersonTileCell(std::string reuseIdentifier, Rect avatar, double avatarRadius, Rect name)
    : CollectionViewCell(std::move(reuseIdentifier)) {
    // The picture is clipped to the corner radius, so it is round only if the caller passes half
    // the side of a square avatar.
    avatar_ = addImage(*contentView(), {.frame = avatar, .cornerRadius = avatarRadius, .clips = true, .tag = 1});
    name_ = addLabel(*contentView(), {.frame = name, .fontSize = 14, .alignment = TextAlignment::center, .tag = 2});
}
