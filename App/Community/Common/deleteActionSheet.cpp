/*
 * Lays the confirmation panel over a screen, passes its taps on and takes it down again.
 * presentDeleteSheet adds the dim view and the sheet to the host view, and reaching a window makes
 * the sheet build its buttons. A tap runs through ClickControlAction to the weakly held delegate,
 * which hands the button to dismissDeleteSheet to clear the covers and learn the choice. Both ends
 * find the host through coverHost, so the covers are sought where they were put.
 */
#include "App/Community/Common/deleteActionSheet.h"

#include "App/Kit/ViewSpecs.h"
#include "App/UIHelpers/CustomUI.h"
#include "Platform/UI/NavigationController.h"

using namespace platform;

void deleteActionSheet::didMoveToWindow() {
    View::didMoveToWindow();
    // This also runs when the sheet leaves its window, with window() null. The flag keeps a sheet
    // that returns to a window from getting a second set of buttons.
    if (window() && !built_) build();
}

void deleteActionSheet::build() {
    built_ = true;
    auto title = addLabel(*this, {.frame = {30, 250, 261, 50}, .text = "确定删除这条消息吗？", .color = "#ffffff",
                                  .alignment = TextAlignment::center});
    title->setBackgroundColor(CustomUI::hexStringToColor("#2dc80e"));
    title->layer().cornerRadius = 6;
    title->layer().roundedCorners = cornerTopLeft | cornerTopRight;
    title->setClipsToBounds(true);
    // One point stays free between the buttons: (261 - 1) * 0.5 = 130, so they start at 30 and
    // 161, and the second ends at 291, level with the title.
    const double width = (title->frame().width() - 1) * 0.5;
    const double top = title->frame().maxY();
    struct Choice {
        const char* text;
        int tag;
        double x;
        std::uint8_t corner;
    };
    const Choice choices[] = {{"取消", kCancelTag, title->frame().minX(), cornerBottomLeft},
                              {"确定", kConfirmTag, title->frame().minX() + width + 1, cornerBottomRight}};
    // The buttons belong to the sheet and keep their closures; a strong pointer in there would be
    // a cycle that keeps the sheet alive.
    std::weak_ptr<deleteActionSheet> weak = std::static_pointer_cast<deleteActionSheet>(sharedView());
    for (const auto& choice : choices) {
        auto button = addButton(*this, {.frame = {choice.x, top, width, 50}, .title = choice.text,
                                        .titleColor = "#2dc80e", .background = "#ffffff", .tag = choice.tag});
        button->layer().cornerRadius = 6;
        button->layer().roundedCorners = choice.corner;
        button->setClipsToBounds(true);
        button->addAction(ControlEvent::touchUpInside, [weak](Control& control) {
            if (auto sheet = weak.lock()) sheet->ClickControlAction(static_cast<Button&>(control));
        });
    }
}

void deleteActionSheet::ClickControlAction(Button& button) {
    if (auto d = delegate.lock()) d->ClickControlAction(button);
}

namespace {
std::shared_ptr<View> coverHost(ViewController& screen) {
    auto navigation = screen.navigationController();
    return navigation ? navigation->view() : screen.view();
}
}  // namespace

std::shared_ptr<deleteActionSheet> presentDeleteSheet(ViewController& screen,
                                                      std::weak_ptr<deleteActionSheetDelegate> delegate) {
    const Rect frame = screen.view()->frame();
    auto dim = std::make_shared<View>(frame);
    dim->setBackgroundColor(Color::black());
    dim->setTag(deleteActionSheet::kDimViewTag);
    auto sheet = std::make_shared<deleteActionSheet>(frame);
    sheet->setBackgroundColor(Color::clear());
    sheet->setAlpha(0);
    sheet->delegate = std::move(delegate);
    sheet->setTag(deleteActionSheet::kSheetTag);
    auto host = coverHost(screen);
    // The dim view goes in first so that the sheet lies above it and receives the taps.
    host->addSubview(dim);
    host->addSubview(sheet);
    dim->setAlpha(0);
    View::animate(deleteActionSheet::kFadeSeconds, [dim, sheet] {
        dim->setAlpha(0.3);
        sheet->setAlpha(1.0);
    });
    return sheet;
}

bool dismissDeleteSheet(ViewController& screen, const Button& tapped) {
    auto host = coverHost(screen);
    // Only the covers themselves, never a view of the screen that happens to share a tag.
    const auto covers = host->subviews();
    // Walks a copy of the list, since each removal changes the host's own subviews.
    for (const auto& view : covers) {
        if (view->tag() == deleteActionSheet::kDimViewTag || view->tag() == deleteActionSheet::kSheetTag)
            view->removeFromSuperview();
    }
    return tapped.tag() == deleteActionSheet::kConfirmTag;
}
