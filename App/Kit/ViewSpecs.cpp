/*
 * Builds platform views from plain spec structs. The add functions configure a view, attach it to
 * the parent and return it, so a screen can go on adjusting it. For labels, buttons and lines they
 * go through the matching make function, which leaves the view without a parent. Optional values
 * are tested first, so an unset tag, radius or image name skips its setter. Nothing is remembered
 * between calls: a spec is read once, and changing it afterwards has no effect on the view.
 */
#include "App/Kit/ViewSpecs.h"

#include "App/UIHelpers/CustomUI.h"
#include "Platform/Graphics/Font.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/TextInput.h"

using namespace platform;

namespace {
Font fontOf(const std::string& name, double size) {
    return name.empty() ? Font::systemFont(size) : Font::named(name, size);
}
Color colorOf(const std::string& hex) { return CustomUI::hexStringToColor(hex); }
}  // namespace

std::shared_ptr<Label> makeLabel(const LabelSpec& spec) {
    auto label = std::make_shared<Label>(spec.frame);
    label->setText(spec.text);
    label->setFont(fontOf(spec.fontName, spec.fontSize));
    if (!spec.color.empty()) label->setTextColor(colorOf(spec.color));
    label->setTextAlignment(spec.alignment);
    label->setNumberOfLines(spec.lines);
    if (spec.tag) label->setTag(spec.tag);
    return label;
}

std::shared_ptr<Label> addLabel(View& parent, const LabelSpec& spec) {
    auto label = makeLabel(spec);
    parent.addSubview(label);
    return label;
}

std::shared_ptr<Button> addButton(View& parent, const ButtonSpec& spec) {
    auto button = makeButton(spec);
    parent.addSubview(button);
    return button;
}

std::shared_ptr<Button> makeButton(const ButtonSpec& spec) {
    auto button = std::make_shared<Button>(spec.frame);
    if (!spec.title.empty()) button->setTitle(spec.title);
    if (!spec.titleColor.empty()) button->setTitleColor(colorOf(spec.titleColor));
    // The font name counts only together with a size: a spec with fontName "Helvetica" and
    // fontSize left at 0 keeps the button's own font.
    if (spec.fontSize > 0) button->titleLabel()->setFont(fontOf(spec.fontName, spec.fontSize));
    if (spec.underlined) button->titleLabel()->setUnderline(UnderlineStyle::single);
    if (!spec.background.empty()) button->setBackgroundColor(colorOf(spec.background));
    if (!spec.backgroundImage.empty()) button->setBackgroundImage(Image::named(spec.backgroundImage));
    // The width decides whether there is a border, so a borderColor with width 0 is ignored. A
    // width without a colour keeps the layer's colour.
    if (spec.borderWidth > 0) {
        button->layer().borderWidth = spec.borderWidth;
        if (!spec.borderColor.empty()) button->layer().borderColor = colorOf(spec.borderColor);
    }
    if (spec.cornerRadius > 0) button->layer().cornerRadius = spec.cornerRadius;
    if (spec.tag) button->setTag(spec.tag);
    return button;
}

std::shared_ptr<ImageView> addImage(View& parent, const ImageSpec& spec) {
    auto image = std::make_shared<ImageView>(spec.frame);
    if (!spec.image.empty()) image->setImage(Image::named(spec.image));
    if (spec.cornerRadius > 0) image->layer().cornerRadius = spec.cornerRadius;
    image->setContentMode(spec.contentMode);
    // A corner radius alone does not cut off the picture, so a rounded image is clipped even when
    // spec.clips is false.
    image->setClipsToBounds(spec.clips || spec.cornerRadius > 0);
    image->setUserInteractionEnabled(spec.touchable);
    if (spec.tag) image->setTag(spec.tag);
    parent.addSubview(image);
    return image;
}

std::shared_ptr<TextField> addField(View& parent, const FieldSpec& spec) {
    auto field = CustomUI::getUITextFeild();
    field->setFrame(spec.frame);
    field->placeholder = spec.placeholder;
    if (!spec.placeholderColor.empty()) field->placeholderColor = colorOf(spec.placeholderColor);
    if (spec.leftInset > 0) {
        // With leftInset 10 and a field 40 high this is a 10 by 40 spacer that moves the text away
        // from the left edge.
        field->leftView = std::make_shared<View>(Rect{0, 0, spec.leftInset, spec.frame.size.height});
        field->leftViewMode = TextFieldViewMode::always;
    }
    field->textColor = colorOf(spec.textColor);
    field->font = Font::systemFont(spec.fontSize);
    if (spec.tag) field->setTag(spec.tag);
    parent.addSubview(field);
    return field;
}

std::shared_ptr<View> makeLine(const LineSpec& spec) {
    auto line = std::make_shared<View>(spec.frame);
    // The alpha goes into the colour and not into the view's opacity, so anything placed on the
    // line is not faded with it.
    line->setBackgroundColor(colorOf(spec.color).withAlpha(spec.alpha));
    return line;
}

std::shared_ptr<View> addLine(View& parent, const LineSpec& spec) {
    auto line = makeLine(spec);
    parent.addSubview(line);
    return line;
}

std::shared_ptr<platform::CollectionView> addGrid(platform::View& parent, const GridSpec& spec,
                                                  const std::shared_ptr<platform::CollectionViewDataSource>& dataSource,
                                                  const std::shared_ptr<platform::CollectionViewDelegate>& delegate) {
    auto grid = std::make_shared<platform::CollectionView>(spec.frame, spec.layout);
    // The cell classes are registered before the data source is set, so the grid knows each
    // identifier by the time it can be asked for a cell.
    for (const auto& [reuseIdentifier, factory] : spec.cells) grid->registerCellClass(reuseIdentifier, factory);
    grid->alwaysBounceVertical = spec.bouncesVertically;
    grid->setBackgroundColor(spec.background.empty() ? platform::Color::clear()
                                                     : CustomUI::hexStringToColor(spec.background));
    // This function keeps neither object, so the caller has to keep them alive as long as the grid
    // shows.
    grid->dataSource = dataSource;
    grid->setDelegate(delegate);
    parent.addSubview(grid);
    return grid;
}
