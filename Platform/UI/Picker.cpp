/*
 * Draws wheels of rows that spin under a finger, and builds a date picker on them. selected_ holds
 * the rows at rest; while a wheel moves, motion_ holds its fractional position, set by the drag
 * and then by a timer that eases it to settleRow_. finishSettle stores that row and reports a
 * change. The date picker answers its inner picker through Wheels, which derives counts and titles
 * from date_. A settled wheel comes back through wheelSettled and setDate, which clamps the date
 * and puts the wheels on it.
 */
#include "Platform/UI/Picker.h"

#include <algorithm>
#include <cmath>

#include "Platform/Core/Clock.h"
#include "Platform/Core/Dates.h"
#include "Platform/Core/Timer.h"
#include "Platform/UI/UITime.h"

namespace platform {

namespace {

// Beyond either end a wheel follows the finger for half a row at most.
constexpr double overscroll = 0.5;
// A finger that moves less than this (points) taps instead of spinning.
constexpr double tapSlop = 4;
// Faster than this (rows per second) at release, a wheel carries on for a while.
constexpr double flickSpeed = 10;
// At 20 rows per second that adds 3 rows, before rounding and clamping.
constexpr double flickCarry = 0.15;  // seconds of the release speed carried on

}  // namespace

std::string PickerViewDelegate::titleForRow(PickerView&, std::size_t, std::size_t) { return ""; }
void PickerViewDelegate::didSelectRow(PickerView&, std::size_t, std::size_t) {}
double PickerViewDelegate::rowHeightForComponent(PickerView&, std::size_t) { return 32; }

PickerView::PickerView() { setFrame({0, 0, 320, 216}); }

PickerView::~PickerView() {
    // Once the picker is gone the timer's callback merely returns and does not stop the timer, so
    // it is ended here.
    if (settle_) settle_->invalidate();
}

std::size_t PickerView::numberOfComponents() const {
    auto ds = dataSource.lock();
    return ds ? ds->numberOfComponents(const_cast<PickerView&>(*this)) : 0;
}

std::size_t PickerView::numberOfRowsInComponent(std::size_t c) const {
    auto ds = dataSource.lock();
    // The component is checked first, so the source is not asked about a wheel it does not have.
    return ds && c < numberOfComponents() ? ds->numberOfRowsInComponent(const_cast<PickerView&>(*this), c) : 0;
}

// Sets a row without telling the delegate. A row past the end becomes the last one, so 30 in a
// 28-row wheel gives 27; a wheel without rows is left alone.
void PickerView::selectRow(std::size_t row, std::size_t c, bool) {
    std::size_t rows = numberOfRowsInComponent(c);
    if (rows == 0) return;
    // Only this wheel's motion is dropped. Timer, drag and motion go together, because a remaining
    // timer or drag would write motion_ again.
    if (motion_ && motion_->component == c) {
        // Code wins over a wheel in motion, as on the platform.
        if (settle_) settle_->invalidate();
        settle_.reset();
        drag_.reset();
        motion_.reset();
    }
    // The list grows on demand; wheels that were never set count as row 0.
    if (selected_.size() <= c) selected_.resize(c + 1, 0);
    selected_[c] = std::min(row, rows - 1);
    setNeedsDisplay();
}

long PickerView::selectedRowInComponent(std::size_t c) const {
    // -1 means the wheel has no rows, which callers must tell apart from row 0.
    if (numberOfRowsInComponent(c) == 0) return -1;
    return c < selected_.size() ? long(selected_[c]) : 0;
}

void PickerView::spinTo(std::size_t row, std::size_t c) {
    selectRow(row, c);
    // Reports even when the row did not change, unlike finishSettle.
    if (auto d = delegate.lock(); d && numberOfRowsInComponent(c) > 0) d->didSelectRow(*this, std::size_t(selectedRowInComponent(c)), c);
}

void PickerView::reloadAllComponents() {
    // Selecting the same row again clamps it to the new row count and stops a spin in that wheel.
    for (std::size_t c = 0; c < selected_.size(); ++c) selectRow(selected_[c], c);
    setNeedsDisplay();
}

void PickerView::reloadComponent(std::size_t c) {
    if (c < selected_.size()) selectRow(selected_[c], c);
    setNeedsDisplay();
}

std::string PickerView::displayText() const {
    auto d = delegate.lock();
    if (!d) return "";
    std::string out;
    for (std::size_t c = 0; c < numberOfComponents(); ++c) {
        long row = selectedRowInComponent(c);
        if (row < 0) continue;
        if (!out.empty()) out += " ";
        out += d->titleForRow(const_cast<PickerView&>(*this), std::size_t(row), c);
    }
    return out;
}

// Geometry ----------------------------------------------------------------------------------------

Rect PickerView::rectForComponent(std::size_t c) const {
    std::size_t count = numberOfComponents();
    if (c >= count) return {};
    // A width of 320 shared by five wheels gives 64 each; the check above keeps the count above
    // zero.
    double width = bounds().width() / double(count);
    return {bounds().minX() + width * double(c), bounds().minY(), width, bounds().height()};
}

double PickerView::rowHeightForComponent(std::size_t c) const {
    auto d = delegate.lock();
    double h = d ? d->rowHeightForComponent(const_cast<PickerView&>(*this), c) : 32;
    // The height is used as a divisor, so zero or less falls back to 32.
    return h > 0 ? h : 32;
}

std::optional<std::size_t> PickerView::componentAt(Point local) const {
    for (std::size_t c = 0, n = numberOfComponents(); c < n; ++c)
        if (rectForComponent(c).contains(local) && numberOfRowsInComponent(c) > 0) return c;
    return std::nullopt;
}

// Gives a fractional row while the wheel moves and the selected row at rest; the -1 of an empty
// wheel becomes 0.
double PickerView::positionOf(std::size_t c) const {
    if (motion_ && motion_->component == c) return motion_->position;
    return double(std::max(0L, selectedRowInComponent(c)));
}

// Spinning ----------------------------------------------------------------------------------------

void PickerView::touchesBegan(const TouchSet& touches, const Event*) {
    if (touches.empty()) return;
    // A spin still running jumps to its target and reports before the new touch reads a position,
    // so one wheel at most is in motion.
    finishSettle();
    Point p = touches.front()->locationInView(this);
    auto c = componentAt(p);
    if (!c) return;
    double now = uiNowSeconds();
    // The starting height and the last height are kept apart: position is measured from the first,
    // speed from the second.
    drag_ = Drag{*c, p.y, positionOf(*c), p.y, now, 0, false};
    motion_ = Motion{*c, positionOf(*c)};
}

void PickerView::touchesMoved(const TouchSet& touches, const Event*) {
    if (!drag_ || touches.empty()) return;
    double y = touches.front()->locationInView(this).y;
    double rowHeight = rowHeightForComponent(drag_->component);
    // Once set this stays set, so a finger that returns to its start does not count as a tap.
    if (std::abs(y - drag_->startY) > tapSlop) drag_->moved = true;
    double now = uiNowSeconds();
    // Two moves at the same instant keep the earlier speed instead of dividing by zero. The sign
    // is turned because an upward finger brings later rows: 36 points up in 0.05 seconds with
    // 36-point rows is 20 rows per second.
    if (now > drag_->lastTime) drag_->velocity = -(y - drag_->lastY) / rowHeight / (now - drag_->lastTime);
    drag_->lastY = y;
    drag_->lastTime = now;
    double last = double(numberOfRowsInComponent(drag_->component)) - 1;
    // Measured from the start of the drag, so rounding does not add up over many moves. From row
    // 3, 72 points up with 36-point rows gives 5.
    double position = drag_->startPosition - (y - drag_->startY) / rowHeight;
    motion_ = Motion{drag_->component, std::clamp(position, -overscroll, last + overscroll)};
    setNeedsDisplay();
}

void PickerView::touchesEnded(const TouchSet& touches, const Event*) {
    if (!drag_) return;
    // The drag is copied and cleared, but motion_ stays, so positionOf still returns where the
    // finger left the wheel.
    Drag drag = *drag_;
    drag_.reset();
    double position = positionOf(drag.component);
    double target = position;
    if (!drag.moved && !touches.empty()) {
        // A tap spins the tapped row to the band.
        double y = touches.front()->locationInView(this).y;
        // In a 216-point picker with 36-point rows, a tap at 150 is 42 below the middle, or 1.17
        // rows; from row 4 that rounds to 5.
        target = position + (y - bounds().midY()) / rowHeightForComponent(drag.component);
    } else if (std::abs(drag.velocity) > flickSpeed) {
        target = position + drag.velocity * flickCarry;
    }
    double last = double(numberOfRowsInComponent(drag.component)) - 1;
    // The rows may have gone during the drag, and std::clamp needs its upper bound not to be below
    // its lower one.
    if (last < 0) return motion_.reset();
    settle(drag.component, position, std::size_t(std::clamp(std::round(target), 0.0, last)));
}

void PickerView::touchesCancelled(const TouchSet&, const Event*) {
    if (!drag_) return;
    std::size_t c = drag_->component;
    drag_.reset();
    // Returns to the row selected before the drag, so finishSettle finds no change and reports
    // nothing.
    settle(c, positionOf(c), std::size_t(std::max(0L, selectedRowInComponent(c))));
}

// Starts the easing towards `row`. The touch that led here began with finishSettle, so no earlier
// timer is still running.
void PickerView::settle(std::size_t c, double from, std::size_t row) {
    settleRow_ = row;
    motion_ = Motion{c, from};
    double start = uiNowSeconds();
    std::weak_ptr<View> weak = sharedView();
    settle_ = Timer::scheduled(seconds(1.0 / 60), true, [weak, c, from, row, start](Timer&) {
        auto self = std::static_pointer_cast<PickerView>(weak.lock());
        if (!self) return;
        // Progress comes from the clock and not from a count of ticks, so a late tick catches up.
        double t = (uiNowSeconds() - start) / settleDuration;
        if (t >= 1) return self->finishSettle();
        // Fast at first and slow at the end: half the time covers 0.75 of the way, so from 2.4 to
        // row 4 the wheel is then at 3.6.
        double eased = 1 - (1 - t) * (1 - t);
        self->motion_ = Motion{c, from + (double(row) - from) * eased};
        self->setNeedsDisplay();
    });
}

void PickerView::finishSettle() {
    if (!settle_ || !motion_) return;
    settle_->invalidate();
    settle_.reset();
    std::size_t c = motion_->component;
    // Motion and timer are cleared before the row is stored and reported, so a delegate that
    // selects rows from its callback, as the date picker does, finds the wheel at rest.
    motion_.reset();
    long before = selectedRowInComponent(c);
    selectRow(settleRow_, c);
    // A small drag or a tap on the band may end on the same row, and that is not a selection.
    if (selectedRowInComponent(c) == before) return;
    if (auto d = delegate.lock()) d->didSelectRow(*this, std::size_t(selectedRowInComponent(c)), c);
}

// Drawing -----------------------------------------------------------------------------------------

void PickerView::renderContent(RenderNode& node) const {
    node.clipsToBounds = true;
    double rowHeight = numberOfComponents() ? rowHeightForComponent(0) : 32;
    // The selection band across every wheel, under the rows' text.
    RenderNode band;
    // In a 216-point picker with 36-point rows the band runs from 90 to 126. Its height comes from
    // the first wheel, whatever the others use.
    band.frame = {0, bounds().height() / 2 - rowHeight / 2, bounds().width(), rowHeight};
    band.backgroundColor = Color::fromWhite(0.5, 0.08);
    for (double y : {0.0, rowHeight - 0.5}) {
        RenderNode line;
        line.frame = {0, y, bounds().width(), 0.5};
        line.backgroundColor = Color::fromWhite(0.72);
        band.children.push_back(line);
    }
    node.children.push_back(std::move(band));
    for (std::size_t c = 0, n = numberOfComponents(); c < n; ++c) renderWheel(node, c);
}

void PickerView::renderWheel(RenderNode& node, std::size_t c) const {
    auto d = delegate.lock();
    std::size_t rows = numberOfRowsInComponent(c);
    if (!d || rows == 0) return;
    // Component rects are in bounds coordinates, while child nodes are placed from zero, so the
    // bounds origin is taken off.
    Rect wheel = rectForComponent(c).offsetBy(-bounds().minX(), -bounds().minY());
    double rowHeight = rowHeightForComponent(c);
    double position = positionOf(c);
    // With 216 points and 36-point rows the reach is 4. At position 10 the loop visits rows 6 to
    // 14, and the outer two have no fade left and are skipped.
    double reach = bounds().height() / 2 / rowHeight + 1;  // rows from the band to an edge, and one more
    // Signed arithmetic is needed because the range may begin before row 0.
    long first = std::max(0L, long(std::floor(position - reach)));
    long last = std::min(long(rows) - 1, long(std::ceil(position + reach)));
    for (long row = first; row <= last; ++row) {
        double offset = double(row) - position;
        double fade = std::clamp(1 - std::abs(offset) / reach, 0.0, 1.0);
        if (fade <= 0) continue;
        RenderNode cell;
        cell.frame = {wheel.minX(), bounds().height() / 2 + offset * rowHeight - rowHeight / 2, wheel.width(), rowHeight};
        // Squaring dims rows faster away from the band: halfway out the fade is 0.5 and alpha is
        // 0.25 + 0.75 * 0.25 = 0.4375.
        cell.alpha = 0.25 + 0.75 * fade * fade;
        RenderText text;
        text.request.text = d->titleForRow(const_cast<PickerView&>(*this), std::size_t(row), c);
        // Less than half a row off means nearest to the band; exactly between two rows, neither is
        // emphasised.
        text.request.style.font = Font::systemFont(std::abs(offset) < 0.5 ? 21 : 19);
        text.request.style.color = std::abs(offset) < 0.5 ? Color::black() : Color::fromWhite(0.45);
        text.request.style.alignment = TextAlignment::center;
        text.request.style.numberOfLines = 1;
        text.request.style.lineBreakMode = LineBreakMode::truncateTail;
        text.rect = {4, 0, std::max(0.0, wheel.width() - 8), rowHeight};
        cell.text = std::move(text);
        node.children.push_back(std::move(cell));
    }
}

// Date picker ---------------------------------------------------------------------------------------

// The date picker's wheels as its picker sees them: rows and titles from the calendar. Owned
// by the date picker, whose picker holds it weakly.
struct DatePicker::Wheels : PickerViewDataSource, PickerViewDelegate {
    DatePicker* owner = nullptr;  // the date picker owns this

    // Read from date_ on each call and not cached, so row counts and titles follow the date at
    // once.
    DateComponents shown() const { return Calendar().components(Date::fromSecondsSince1970(owner->date_)); }
    int yearsFrom() const { return owner->yearOfLimit(owner->minimumDate_, firstYear); }
    // Kept from falling below the first year, so the year wheel has at least one row even if the
    // limits are crossed.
    int yearsTo() const { return std::max(yearsFrom(), owner->yearOfLimit(owner->maximumDate_, lastYear)); }

    std::size_t numberOfComponents(PickerView&) override { return owner->wheels().size(); }
    std::size_t numberOfRowsInComponent(PickerView&, std::size_t c) override {
        auto wheels = owner->wheels();
        if (c >= wheels.size()) return 0;
        switch (wheels[c]) {
        // Both ends count: 2020 to 2024 gives 5 rows.
        case Wheel::year: return std::size_t(yearsTo() - yearsFrom() + 1);
        case Wheel::month: return 12;
        case Wheel::day: {
            // The number of days follows the month and year of date_, so February has 28 or 29
            // rows.
            DateComponents now = shown();
            return std::size_t(Calendar().daysInMonth(now.year, now.month));
        }
        case Wheel::hour: return 24;
        case Wheel::minute: return 60;
        }
        return 0;
    }
    std::string titleForRow(PickerView&, std::size_t row, std::size_t c) override {
        auto wheels = owner->wheels();
        if (c >= wheels.size()) return "";
        auto twoDigits = [](std::size_t n) { return (n < 10 ? "0" : "") + std::to_string(n); };
        switch (wheels[c]) {
        case Wheel::year: return std::to_string(yearsFrom() + int(row)) + "年";
        case Wheel::month: return std::to_string(row + 1) + "月";
        case Wheel::day: return std::to_string(row + 1) + "日";
        case Wheel::hour: return twoDigits(row);
        case Wheel::minute: return twoDigits(row);
        }
        return "";
    }
    double rowHeightForComponent(PickerView&, std::size_t) override { return 36; }
    // The row is ignored because wheelSettled reads all the wheels again.
    void didSelectRow(PickerView&, std::size_t, std::size_t) override { owner->wheelSettled(); }
};

DatePicker::DatePicker() : wheels_(std::make_shared<Wheels>()) {
    setFrame({0, 0, 320, 216});
    date_ = Clock::shared().secondsSince1970();
    // Set before the picker gets its source, since row counts and titles go through owner.
    wheels_->owner = this;
    picker_ = std::make_shared<PickerView>();
    picker_->dataSource = wheels_;
    picker_->delegate = wheels_;
    addSubview(picker_);
    showDate();
}

DatePicker::~DatePicker() = default;

// The order here defines the component numbers that Wheels, showDate and wheelSettled all rely on.
std::vector<DatePicker::Wheel> DatePicker::wheels() const {
    switch (mode_) {
    case Mode::date: return {Wheel::year, Wheel::month, Wheel::day};
    case Mode::dateAndTime: return {Wheel::year, Wheel::month, Wheel::day, Wheel::hour, Wheel::minute};
    case Mode::time:
    case Mode::countDownTimer: return {Wheel::hour, Wheel::minute};
    }
    return {};
}

void DatePicker::setMode(Mode mode) {
    mode_ = mode;
    // The date stays, but a component may now stand for another wheel, so its row has to be set
    // again.
    showDate();
}

int DatePicker::yearOfLimit(const std::optional<double>& limit, int fallback) const {
    return limit ? Calendar().components(Date::fromSecondsSince1970(*limit)).year : fallback;
}

double DatePicker::clamp(double v) const {
    if (minimumDate_ && v < *minimumDate_) v = *minimumDate_;
    // Checked last, so the maximum wins if the limits are crossed.
    if (maximumDate_ && v > *maximumDate_) v = *maximumDate_;
    return v;
}

void DatePicker::setMinimumDate(std::optional<double> date) {
    minimumDate_ = date;
    // This clamps the date and also moves the year wheel, whose first row depends on the minimum.
    setDate(date_);
}

void DatePicker::setMaximumDate(std::optional<double> date) {
    maximumDate_ = date;
    setDate(date_);
}

void DatePicker::setDate(double d, bool) {
    // Stored before showDate, because the day wheel takes its row count from date_. No event is
    // sent here; spinTo adds that.
    date_ = clamp(d);
    showDate();
}

void DatePicker::spinTo(double d) {
    setDate(d);
    sendActionsForControlEvents(ControlEvent::valueChanged);
}

void DatePicker::layoutSubviews() {
    Control::layoutSubviews();
    picker_->setFrame(bounds());
}

// Puts every wheel on the date's row (the day wheel has the month's days).
void DatePicker::showDate() {
    DateComponents now = wheels_->shown();
    auto list = wheels();
    for (std::size_t c = 0; c < list.size(); ++c) {
        int row = 0;
        switch (list[c]) {
        // With 2020 as the first year, 2024 is row 4.
        case Wheel::year: row = now.year - wheels_->yearsFrom(); break;
        case Wheel::month: row = now.month - 1; break;
        case Wheel::day: row = now.day - 1; break;
        case Wheel::hour: row = now.hour; break;
        case Wheel::minute: row = now.minute; break;
        }
        // A year before the first gives a negative row, which as an unsigned number would end up
        // on the last row.
        picker_->selectRow(std::size_t(std::max(0, row)), c);
    }
    setNeedsDisplay();
}

// A wheel came to rest: the date the wheels now show, with the day kept inside its month.
void DatePicker::wheelSettled() {
    // Starting from the current date keeps the fields that have no wheel, such as the day in a
    // time-only mode.
    DateComponents next = wheels_->shown();
    auto list = wheels();
    for (std::size_t c = 0; c < list.size(); ++c) {
        int row = int(std::max(0L, picker_->selectedRowInComponent(c)));
        switch (list[c]) {
        case Wheel::year: next.year = wheels_->yearsFrom() + row; break;
        case Wheel::month: next.month = row + 1; break;
        case Wheel::day: next.day = row + 1; break;
        case Wheel::hour: next.hour = row; break;
        case Wheel::minute: next.minute = row; break;
        }
    }
    Calendar calendar;
    // Moving the month from 31 January to April gives 30 April. This has to come before the fields
    // are turned into a date.
    next.day = std::min(next.day, calendar.daysInMonth(next.year, next.month));
    auto date = calendar.date(next);
    // Fields that make no date put the wheels back on date_, and no event is sent.
    if (!date) return showDate();
    // The limits may still move the date; the wheels then follow the clamped value before
    // valueChanged goes out.
    spinTo(date->secondsSince1970());
}

}  // namespace platform
