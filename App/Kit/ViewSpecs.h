#pragma once
// One line per laid-out view: a screen states each label, button, picture, field and line by
// its frame, text, font and colours with designated initialisers, so it reads like its
// layout description and can be checked against it item by item. Colours are hexadecimal
// texts ("#2dc80e") as CustomUI::hexStringToColor reads them; an empty colour keeps the
// view's default. A font name empty means the system font.
//
//     addLabel(*card, {.frame = {65, 25, w - 85, 15}, .text = content, .fontSize = 15, .color = "#ffffff"});
//     auto login = addButton(*form, {.frame = {20, 280, w - 40, 40}, .title = "登录", .titleColor = "#ffffff",
//                                    .fontName = "Helvetica", .fontSize = 19, .background = kThemeGreen});

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Graphics/Geometry.h"
#include "Platform/Graphics/RenderNode.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/UI/CollectionView.h"

namespace platform {
class Button;
class ImageView;
class Label;
class TextField;
class View;
}  // namespace platform

struct LabelSpec {
    platform::Rect frame;
    std::string text;
    std::string fontName;
    double fontSize = 17;
    std::string color = "#000000";
    platform::TextAlignment alignment = platform::TextAlignment::left;
    int lines = 1;  // 0: as many as the text needs
    int tag = 0;
};

struct ButtonSpec {
    platform::Rect frame;
    std::string title;
    std::string titleColor;
    std::string fontName;
    double fontSize = 0;  // 0: the button's default
    std::string background;
    std::string backgroundImage;  // an image resource name
    std::string borderColor;      // with borderWidth
    double borderWidth = 0;
    double cornerRadius = 0;
    bool underlined = false;
    int tag = 0;
};

struct ImageSpec {
    platform::Rect frame;
    std::string image;  // an image resource name
    double cornerRadius = 0;
    platform::ContentMode contentMode = platform::ContentMode::scaleToFill;
    bool clips = false;
    bool touchable = false;
    int tag = 0;
};

struct FieldSpec {
    platform::Rect frame;
    std::string placeholder;
    std::string placeholderColor;
    double fontSize = 17;
    std::string textColor = "#000000";
    double leftInset = 0;  // an empty left view this wide, always shown
    int tag = 0;
};

struct GridSpec {
    platform::Rect frame;
    platform::FlowLayout layout;
    // The cell classes by reuse identifier, registered before the grid shows.
    std::vector<std::pair<std::string, platform::CollectionView::CellFactory>> cells;
    std::string background;  // empty: clear
    bool bouncesVertically = true;
};

// A cell class of a grid under its reuse identifier.
template <class Cell>
std::pair<std::string, platform::CollectionView::CellFactory> gridCell(std::string reuseIdentifier) {
    return {std::move(reuseIdentifier), [](const std::string& id) { return std::make_shared<Cell>(id); }};
}

struct LineSpec {
    platform::Rect frame;
    std::string color;
    double alpha = 1;  // of the colour
};

std::shared_ptr<platform::Label> addLabel(platform::View& parent, const LabelSpec& spec);
std::shared_ptr<platform::Button> addButton(platform::View& parent, const ButtonSpec& spec);
std::shared_ptr<platform::ImageView> addImage(platform::View& parent, const ImageSpec& spec);
std::shared_ptr<platform::TextField> addField(platform::View& parent, const FieldSpec& spec);
std::shared_ptr<platform::View> addLine(platform::View& parent, const LineSpec& spec);

// A collection view whose data source and delegate are `owner` (held weakly).
std::shared_ptr<platform::CollectionView> addGrid(platform::View& parent, const GridSpec& spec,
                                                  const std::shared_ptr<platform::CollectionViewDataSource>& dataSource,
                                                  const std::shared_ptr<platform::CollectionViewDelegate>& delegate);
template <class Owner>
std::shared_ptr<platform::CollectionView> addGrid(platform::View& parent, const GridSpec& spec,
                                                  const std::shared_ptr<Owner>& owner) {
    return addGrid(parent, spec, std::static_pointer_cast<platform::CollectionViewDataSource>(owner),
                   std::static_pointer_cast<platform::CollectionViewDelegate>(owner));
}

// The views themselves, for a parent that comes later.
std::shared_ptr<platform::Label> makeLabel(const LabelSpec& spec);
std::shared_ptr<platform::Button> makeButton(const ButtonSpec& spec);
std::shared_ptr<platform::View> makeLine(const LineSpec& spec);
