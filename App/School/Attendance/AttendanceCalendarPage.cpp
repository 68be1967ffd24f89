/*
 * Builds a month calendar with its controls inside a host view that it holds weakly, and lets the
 * user move through three months. A step on a month button changes the offset `moth_`, swaps in a
 * new calendar for that offset and then calls the screen's request callback. The screen fetches
 * the month and hands the body to `showAnswer`, which writes the count and turns the listed days
 * into arrival marks on the calendar now in place. `moth_` links these parts: it selects the
 * calendar drawn, the word sent in the record and the state of the buttons and arrows, so it must
 * change before the others are refreshed.
 */
#include "App/School/Attendance/AttendanceCalendarPage.h"

#include "App/Backend/Hfb.h"
#include "App/Kit/ViewSpecs.h"
#include "App/School/Attendance/riliView.h"
#include "App/UIHelpers/ScreenParts.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/Controls.h"

using namespace platform;

namespace {
// `month` of the `hfb` record by offset: this month, the one before, the one before that.
constexpr const char* kMonthWords[] = {"now", "month", "lmonth"};
}  // namespace

std::shared_ptr<AttendanceCalendarPage> AttendanceCalendarPage::build(View& host, AttendanceCalendarLayout layout,
                                                                      std::function<void()> requestMonth) {
    // The constructor is private, so `std::make_shared` cannot be used here. The views are made
    // afterwards because `makeViews` calls `weak_from_this()`, which is empty until a `shared_ptr`
    // owns the page.
    std::shared_ptr<AttendanceCalendarPage> page(
        new AttendanceCalendarPage(host, std::move(layout), std::move(requestMonth)));
    page->makeViews();
    return page;
}

AttendanceCalendarPage::AttendanceCalendarPage(View& host, AttendanceCalendarLayout layout,
                                               std::function<void()> requestMonth)
    : host_(host.sharedView()), layout_(std::move(layout)), requestMonth_(std::move(requestMonth)) {}

std::shared_ptr<View> AttendanceCalendarPage::makeCalendar() const {
    auto calendar = riliView::initWithFrameRect(layout_.calendar, moth_);
    if (layout_.roundedWhiteCalendar) {
        calendar->layer().cornerRadius = 5;
        calendar->setBackgroundColor(Color::white());
    }
    return calendar;
}

void AttendanceCalendarPage::makeViews() {
    auto host = host_.lock();
    // With the host gone nothing is built, and the view pointers stay null.
    if (!host) return;
    riliview_ = makeCalendar();
    host->addSubview(riliview_);
    const double y = layout_.buttonsY;
    leftArrow_ = addImage(*host, {.frame = {102, y + 13, 15, 15}, .image = "kexuanl", .tag = kOlderArrowTag});
    rightArrow_ = addImage(*host, {.frame = {200, y + 13, 15, 15}, .image = "feixuanr", .tag = kNewerArrowTag});
    leftBtn_ = addButton(*host, {.frame = {50, y, 80, 35}, .tag = kOlderTag});
    rightBtn_ = addButton(*host, {.frame = {190, y, 80, 35}, .tag = kNewerTag});
    for (const auto& button : {leftBtn_, rightBtn_}) {
        // The page owns the buttons and the buttons own this action, so a strong capture would
        // form a cycle and the page would never be released.
        button->addAction(ControlEvent::touchUpInside,
                          [weak = weak_from_this()](Control& control) {
                              if (auto page = weak.lock()) page->xuanzeyuefen(control.tag());
                          },
                          this);
    }
    caption_ = addLabel(*host, {.frame = {20, layout_.countY, 70, 30}, .text = "出勤天数", .fontSize = 15});
    count_ = addLabel(*host, {.frame = {100, layout_.countY, 60, 30}, .fontSize = 15, .color = kThemeGreen});
    const auto [x, legendY] = layout_.legend;
    addImage(*host, {.frame = {x, legendY, 18, 18}, .image = kMarkArrived});
    addLabel(*host, {.frame = {x + 23, legendY, 50, 18}, .text = "已到校", .fontSize = 14});
    // With a legend x of 100 and a gap of 5, the second mark starts at 100 + 23 + 50 + 5 = 178.
    const double second = x + 23 + 50 + layout_.legendGap;
    addImage(*host, {.frame = {second, legendY, 18, 18}, .image = kMarkNotArrived});
    addLabel(*host, {.frame = {second + 23, legendY, 50, 18}, .text = "未到校", .fontSize = 14});
}

std::string AttendanceCalendarPage::hfb(const std::string& userId) const {
    // `moth_` counts from 1 and the array from 0: offset 2 sends "month". An offset outside 1 to 3
    // would read beyond the array.
    return backend::makeHfb({{"user_id", userId}, {"type", layout_.recordType}, {"month", kMonthWords[moth_ - 1]}});
}

backend::BackendCall AttendanceCalendarPage::monthCall(const std::string& userId, std::function<void()> hideHud) const {
    return {.action = "getAttendance",
            .parameters = {{"hfb", hfb(userId)}},
            .failure = backend::FailureForm::hide,
            .onNonObject = std::move(hideHud)};
}

void AttendanceCalendarPage::xuanzeyuefen(int tag) {
    if (tag == kOlderTag) {
        ++moth_;
    } else {
        // The newer button is enabled until the first step, so a tap in the current month does
        // arrive here and must end without a new request.
        if (moth_ == 1) return;
        --moth_;
    }
    // Switching the older button off at 3 is what holds the upper limit of `moth_` for taps.
    leftBtn_->setUserInteractionEnabled(moth_ != 3);
    rightBtn_->setUserInteractionEnabled(moth_ != 1);
    leftArrow_->setImage(Image::named(moth_ == 3 ? "feixuanl" : "kexuanl"));
    rightArrow_->setImage(Image::named(moth_ == 1 ? "feixuanr" : "kexuanr"));
    chozhilaoqin();
}

void AttendanceCalendarPage::chozhilaoqin() {
    auto host = host_.lock();
    if (!host) return;
    riliview_->removeFromSuperview();
    riliview_ = makeCalendar();
    if (layout_.newCalendarOnTop) {
        // Added last, the calendar would cover the controls, so they are raised over it again. The
        // other branch puts it at index 0, behind what is already there.
        host->addSubview(riliview_);
        for (const std::shared_ptr<View>& front :
             {std::shared_ptr<View>(leftBtn_), std::shared_ptr<View>(rightBtn_), std::shared_ptr<View>(leftArrow_),
              std::shared_ptr<View>(rightArrow_), std::shared_ptr<View>(caption_), std::shared_ptr<View>(count_)})
            host->bringSubviewToFront(front);
    } else {
        host->insertSubviewAt(riliview_, 0);
    }
    // The count is emptied before the request goes out, so that the text set by its answer is not
    // wiped.
    if (layout_.clearsCountOnStep) count_->setText("");
    if (requestMonth_) requestMonth_();
}

void AttendanceCalendarPage::showAnswer(const Json& body) {
    const auto read = answers::arrivals(body);
    count_->setText(read.count + "天");
    days_ = read.days;
    showKaoqin();
}

void AttendanceCalendarPage::showKaoqin() {
    // A new calendar already has its own marks; arrivals overwrite theirs and the other days keep
    // what was drawn. `std::stoi` throws on text without a leading number, so `days_` must hold
    // numeric text.
    for (const auto& day : days_) {
        // Only the day marks carry tags in the calendar; a day beyond the month finds nothing.
        auto mark = std::dynamic_pointer_cast<ImageView>(riliview_->viewWithTag(std::stoi(day)));
        if (mark) mark->setImage(Image::named(kMarkArrived));
    }
}
