/*
 * Builds a drop-down list in a host view, under a title button that stays in place. A tap on the
 * title goes through toggle() to open(), which adds one backdrop holding the list and its rows to
 * the host; taps on a row or the backdrop lead back to close(). backdrop_ doubles as the open
 * flag, so close() clears it together with rows_. Both ask for a new layout, because
 * layoutSubviews() is where the caret is turned and placed.
 */
#include "Platform/UI/DropDownMenu.h"

#include <algorithm>
#include <cmath>

#include "Platform/Graphics/TextLayout.h"
#include "Platform/UI/ScrollView.h"

namespace platform {

namespace {

constexpr double kCaretWidth = 10, kCaretHeight = 6, kCaretGap = 5;
const Color kRowText = Color::fromRGBHex(0x333333);
const Color kSeparator = Color::fromRGBHex(0xe5e5e5);

// The caret after the title, in the title's colour: a chevron pointing down while the list is
// closed, up while open.
class Caret : public View {
public:
    Caret() : View(Rect{0, 0, kCaretWidth, kCaretHeight}) { setUserInteractionEnabled(false); }
    std::string className() const override { return "DropDownCaret"; }
    void setPointsUp(bool up) {
        pointsUp_ = up;
        setNeedsDisplay();
    }

protected:
    void renderContent(RenderNode& node) const override {
        // The colour is read from the button at drawing time, so the caret keeps no copy of it;
        // under another kind of parent it is black.
        const auto* title = dynamic_cast<const Button*>(superview().get());
        const Color colour = title ? title->currentTitleColor() : Color::black();
        // Two rounded strokes meeting at the tip in the middle, below it while pointing down.
        const double stroke = 2, half = bounds().width() / 2, rise = bounds().height() - stroke;
        // In the 10 by 6 box, half is 5 and rise is 4: each stroke is hypot(5, 4) + 1, about 7.4
        // long, tilted by about 39 degrees. The added 1 lets the rounded ends overlap at the tip.
        const double length = std::hypot(half, rise) + stroke / 2, angle = std::atan2(rise, half);
        for (int side : {-1, 1}) {
            RenderNode line;
            const Point centre{half + side * half / 2, bounds().height() / 2};
            line.frame = {centre.x - length / 2, centre.y - stroke / 2, length, stroke};
            line.transform = AffineTransform::rotation((pointsUp_ ? side : -side) * angle);
            line.cornerRadius = stroke / 2;
            line.backgroundColor = colour;
            node.children.push_back(line);
        }
    }

private:
    bool pointsUp_ = false;
};

}  // namespace

DropDownMenu::DropDownMenu(const Rect& frame, std::string title) : View(frame) {
    titleButton_ = std::make_shared<Button>(bounds());
    titleButton_->setTag(kTitleButtonTag);
    titleButton_->setTitle(std::move(title));
    titleButton_->setTitleColor(kRowText);
    titleButton_->titleLabel()->setFont(Font::boldSystemFont(17));
    // Room for the caret on both sides keeps the text centred.
    const double caretSpace = kCaretWidth + kCaretGap;
    titleButton_->contentEdgeInsets = {0, caretSpace, 0, caretSpace};
    titleButton_->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
    titleButton_->addAction(ControlEvent::touchUpInside, [this](Control&) { toggle(); }, this);
    addSubview(titleButton_);
    caret_ = std::make_shared<Caret>();
    titleButton_->addSubview(caret_);
}

// An open list lives in the host, and its rows call back into the menu.
DropDownMenu::~DropDownMenu() { close(); }

void DropDownMenu::setItems(std::vector<std::string> items) {
    items_ = std::move(items);
    // A pick survives by index, not by text: after pick 2, a list of two items clears it, while
    // pick 1 stays and marks whatever is second now.
    if (selected_ && *selected_ >= items_.size()) selected_.reset();
    if (isOpen()) {
        // open() does nothing on an open list, so it has to be closed first for the rows to be
        // rebuilt.
        close();
        open();
    }
}

void DropDownMenu::layoutSubviews() {
    View::layoutSubviews();
    auto& caret = static_cast<Caret&>(*caret_);
    caret.setPointsUp(isOpen());
    // Just after the title's text, as far as the button allows.
    const double width = titleButton_->bounds().width();
    const double text = measureText(titleButton_->currentTitle(), titleButton_->titleLabel()->font()).width;
    // With a button 150 wide and text 60 wide, x is 75 + 30 + 5 = 110; text 200 wide would give
    // 180, so the caret stops at 140.
    const double x = std::min(width / 2 + text / 2 + kCaretGap, width - kCaretWidth);
    caret.setFrame({std::max(0.0, x), (titleButton_->bounds().height() - kCaretHeight) / 2, kCaretWidth, kCaretHeight});
}

void DropDownMenu::open() {
    auto host = host_.lock();
    if (isOpen() || !host) return;
    const Rect inHost = convertRectTo(bounds(), host.get());
    const double top = std::clamp(inHost.maxY(), 0.0, host->bounds().height());
    const double width = host->bounds().width();
    // Starting below the menu leaves the title uncovered, so a second tap still reaches it.
    auto backdrop = std::make_shared<Button>(Rect{0, top, width, host->bounds().height() - top});
    backdrop->setBackgroundColor(Color::black().withAlpha(0.3));
    backdrop->setAccessibilityLabel("drop-down backdrop");
    backdrop->addAction(ControlEvent::touchUpInside, [this](Control&) { close(); }, this);

    // Three items give 132 and ten stop at 264, while the content size keeps the full 440; the
    // backdrop's height may cut the list further.
    const double listHeight = std::min(static_cast<double>(items_.size()), kMaxVisibleRows) * kRowHeight;
    auto list = std::make_shared<ScrollView>(Rect{0, 0, width, std::min(listHeight, backdrop->bounds().height())});
    list->setBackgroundColor(Color::white());
    list->setContentSize({width, static_cast<double>(items_.size()) * kRowHeight});
    backdrop->addSubview(list);
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const double y = static_cast<double>(i) * kRowHeight;
        auto row = std::make_shared<Button>(Rect{0, y, width, kRowHeight});
        row->setTitle(items_[i]);
        // An empty selected_ equals no index, so before the first pick no row is tinted.
        row->setTitleColor(selected_ == i ? tintColor() : kRowText);
        row->titleLabel()->setFont(Font::systemFont(16));
        row->setTitleColor(Color::fromRGBHex(0x999999), ControlState::highlighted);
        row->addAction(ControlEvent::touchUpInside, [this, i](Control&) { selectItem(i); }, this);
        list->addSubview(row);
        rows_.push_back(row);
        if (i + 1 < items_.size()) {
            auto separator = std::make_shared<View>(Rect{15, y + kRowHeight - 0.5, width - 30, 0.5});
            separator->setBackgroundColor(kSeparator);
            separator->setUserInteractionEnabled(false);
            list->addSubview(separator);
        }
    }
    host->addSubview(backdrop);
    backdrop_ = backdrop;
    setNeedsLayout();
}

void DropDownMenu::close() {
    if (!backdrop_) return;
    backdrop_->removeFromSuperview();
    backdrop_.reset();
    rows_.clear();
    setNeedsLayout();
}

void DropDownMenu::selectItem(std::size_t index) {
    if (index >= items_.size()) return;
    // Closing comes first and selected_ is stored before the call, so the handler sees a closed
    // list and the new selectedIndex().
    close();
    selected_ = index;
    if (onItemSelected) onItemSelected(index);
}

}  // namespace platform
