/*
 * Builds a branch chooser, keeps track of the row picked and reports how it was closed. The
 * registered builder makes the views, and initWithTitle loads them, fills the rows from the user
 * defaults and connects the wheel. From then on the wheel reads its titles from the panel and
 * writes each selection into locate_, which the delegate can read through place(). Both buttons
 * end in close, which tells the delegate at once and takes the panel off its parent later. A
 * registry without the nib makes initWithTitle return null, so registerNib has to run first.
 */
#include "App/Login/LokavoView.h"

#include "App/Kit/AppKeys.h"
#include "App/Kit/BindWeakly.h"
#include "App/UIHelpers/CustomUI.h"
#include "App/UIHelpers/ScreenParts.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NibRegistry.h"
#include "Platform/UI/Screen.h"

using namespace platform;

namespace {

constexpr double kPanelHeight = 260;

}  // namespace

void LokavoView::registerNib(NibRegistry& registry) {
    registry.registerNib(kNibName, [] {
        // Read when the builder runs, not at registration, so the layout follows the screen width
        // at that time.
        double w = Screen::main().bounds().size.width;
        auto panel = std::make_shared<LokavoView>();
        panel->setFrame({0, 0, w, kPanelHeight});
        panel->setBackgroundColor(Color::white());
        auto title = std::make_shared<Label>(Rect{60, 0, w - 120, 44});
        title->setTextAlignment(TextAlignment::center);
        title->setFont(Font::systemFont(16));
        panel->addSubview(title);
        auto cancel = std::make_shared<Button>(Rect{0, 0, 60, 44});
        cancel->setTitle("取消");
        cancel->setTitleColor(CustomUI::hexStringToColor(kThemeGreen));
        panel->addSubview(cancel);
        auto confirm = std::make_shared<Button>(Rect{w - 60, 0, 60, 44});
        confirm->setTitle("确定");
        confirm->setTitleColor(CustomUI::hexStringToColor(kThemeGreen));
        panel->addSubview(confirm);
        auto picker = std::make_shared<PickerView>();
        picker->setFrame({0, 44, w, kPanelHeight - 44});
        panel->addSubview(picker);
        // The panel holds its buttons as subviews, so the actions take it weakly; a strong pointer
        // here would tie panel and button into a cycle that never frees.
        cancel->addAction(ControlEvent::touchUpInside, bindWeakly(std::weak_ptr<LokavoView>(panel), &LokavoView::cancel));
        confirm->addAction(ControlEvent::touchUpInside, bindWeakly(std::weak_ptr<LokavoView>(panel), &LokavoView::locate));
        NibContents contents;
        contents.topLevelViews.push_back(panel);
        // The outlet names have to match the strings initWithTitle looks up.
        contents.outlets["titleLabel"] = title;
        contents.outlets["locatePicker"] = picker;
        return contents;
    });
}

std::shared_ptr<LokavoView> LokavoView::initWithTitle(const std::string& title,
                                                      const std::shared_ptr<LokavoViewDelegate>& delegate) {
    auto nib = NibRegistry::shared().loadNib(kNibName);
    if (!nib || nib->topLevelViews.empty()) return nullptr;
    auto panel = std::dynamic_pointer_cast<LokavoView>(nib->topLevelViews.front());
    if (!panel) return nullptr;
    // Held weakly, so the caller must keep the delegate alive for as long as it wants to hear
    // about the click.
    panel->delegate = delegate;
    panel->titleLabel = std::dynamic_pointer_cast<Label>(nib->outlet("titleLabel"));
    panel->locatePicker = std::dynamic_pointer_cast<PickerView>(nib->outlet("locatePicker"));
    if (panel->titleLabel) panel->titleLabel->setText(title);
    panel->branches_ = answers::branches(UserDefaults::standard()->arrayForKey(userDefault::kexuanfenyuan));
    panel->provinces_.clear();
    // provinces_ runs parallel to branches_: row n of the wheel is entry n in both, and
    // didSelectRow relies on that.
    for (const auto& branch : panel->branches_) panel->provinces_.push_back(branch.kind_name);
    // Created even when there are no branches, because place() dereferences it; state and city
    // then stay empty.
    panel->locate_ = std::make_shared<LokavoPlace>();
    if (!panel->branches_.empty()) {
        panel->locate_->state = panel->branches_.front().kind_name;
        panel->locate_->city = panel->branches_.front().id;
    }
    if (panel->locatePicker) {
        panel->locatePicker->dataSource = std::static_pointer_cast<PickerViewDataSource>(panel);
        panel->locatePicker->delegate = std::static_pointer_cast<PickerViewDelegate>(panel);
        // Comes after the rows are filled and the data source is set, since the wheel asks for its
        // row count and titles through them.
        panel->locatePicker->reloadAllComponents();
    }
    return panel;
}

std::string LokavoView::titleForRow(PickerView&, std::size_t row, std::size_t) {
    return row < provinces_.size() ? provinces_[row] : std::string();
}

void LokavoView::didSelectRow(PickerView&, std::size_t row, std::size_t) {
    // A row past the end leaves the earlier choice standing; with two branches, row 2 is ignored
    // and row 1 picks the second.
    if (row >= provinces_.size()) return;
    locate_->state = branches_[row].kind_name;
    locate_->city = branches_[row].id;
}

namespace {
// The panel pushes in from the top and out from the bottom.
ViewTransition slide(ViewTransition::Subtype from) {
    return {.type = ViewTransition::Type::push, .subtype = from, .duration = LokavoView::kSlideSeconds,
            .timing = ViewTransition::Timing::easeInOut};
}
}  // namespace

void LokavoView::showInView(const std::shared_ptr<View>& view) {
    if (!view) return;
    auto size = frame().size;
    addTransition(slide(ViewTransition::Subtype::fromTop));
    // close leaves the alpha at 0, so it is restored here for a panel that is shown again.
    setAlpha(1);
    // Rests on the parent's bottom edge: a parent 568 high and a panel 260 high give y = 308.
    setFrame({0, view->bounds().size.height - size.height, size.width, size.height});
    view->addSubview(sharedView());
}

void LokavoView::cancel() { close(0); }
void LokavoView::locate() { close(1); }

void LokavoView::close(int buttonIndex) {
    addTransition(slide(ViewTransition::Subtype::fromBottom));
    setAlpha(0);
    // The delay equals kSlideSeconds, so the panel stays in its parent while it slides out; the
    // two values have to change together. The weak pointer lets the panel be freed earlier, in
    // which case there is nothing left to remove.
    DispatchQueue::main()->after(std::chrono::milliseconds(300),
                                 bindWeakly(std::weak_ptr<View>(sharedView()), &View::removeFromSuperview));
    // Runs before the delayed removal, so the delegate still finds the panel in its parent and the
    // choice intact.
    if (auto d = delegate.lock()) d->clickedButtonAtIndex(*this, buttonIndex);
}
