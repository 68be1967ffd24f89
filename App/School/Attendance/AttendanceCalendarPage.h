#pragma once
// One child's attendance as a month calendar with month stepping, the number of attendance
// days and the legend: the child attendance screen's page, and a parent's own page of the
// staff attendance screen. Where the two differ (frames, the record type, where a new month's
// calendar goes) is data. The screen sends the request (`getAttendance` with `hfb()`) and hands
// the answer back; the page keeps the month offset and the views.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "App/Backend/BackendRequest.h"
#include "App/Backend/SchoolAnswers.h"
#include "Platform/Graphics/Geometry.h"

namespace platform {
class Button;
class ImageView;
class Label;
class View;
}  // namespace platform

struct AttendanceCalendarLayout {
    platform::Rect calendar;
    bool roundedWhiteCalendar = false;  // corner radius 5 on white
    double buttonsY = 0;               // month buttons; the arrows 13 points lower
    double countY = 0;                 // "出勤天数" and the count label
    platform::Point legend;            // the arrived mark; its caption and the other follow
    double legendGap = 5;              // between the arrived caption and the not-arrived mark
    bool clearsCountOnStep = false;    // the count label is emptied when the month changes
    bool newCalendarOnTop = false;     // a month's calendar goes on top, the controls brought over it
    std::string recordType;            // `type` of the `hfb` record: "1" own, "3" a child
};

class AttendanceCalendarPage : public std::enable_shared_from_this<AttendanceCalendarPage> {
public:
    static constexpr int kOlderTag = 101, kNewerTag = 102, kOlderArrowTag = 103, kNewerArrowTag = 104;

    // Builds the views into `host`; `requestMonth` sends the request for the month shown.
    static std::shared_ptr<AttendanceCalendarPage> build(platform::View& host, AttendanceCalendarLayout layout,
                                                         std::function<void()> requestMonth);

    // The `hfb` record of the month shown for the account `userId`.
    std::string hfb(const std::string& userId) const;
    // `getAttendance` of the month shown for `userId`, under the HUD; a failed transfer hides the
    // HUD, and so does an answer that is no object (`hideHud`).
    backend::BackendCall monthCall(const std::string& userId, std::function<void()> hideHud) const;
    // `getAttendance`'s answer: the count and the arrived marks.
    void showAnswer(const platform::Json& body);

    // The month buttons' action (`xuanzeyuefen:`): 101 one month older, 102 one newer.
    void xuanzeyuefen(int tag);
    int moth() const { return moth_; }
    std::shared_ptr<platform::View> riliview() const { return riliview_; }
    std::shared_ptr<platform::Button> leftBtn() const { return leftBtn_; }
    std::shared_ptr<platform::Button> rightBtn() const { return rightBtn_; }
    std::shared_ptr<platform::Label> chuqintianshunum() const { return count_; }
    const std::vector<std::string>& infoMArr() const { return days_; }

private:
    AttendanceCalendarPage(platform::View& host, AttendanceCalendarLayout layout, std::function<void()> requestMonth);
    void makeViews();
    std::shared_ptr<platform::View> makeCalendar() const;
    void chozhilaoqin();
    void showKaoqin();

    std::weak_ptr<platform::View> host_;  // the screen's view or pager, owned by the screen
    AttendanceCalendarLayout layout_;
    std::function<void()> requestMonth_;
    int moth_ = 1;
    std::vector<std::string> days_;
    std::shared_ptr<platform::View> riliview_;
    std::shared_ptr<platform::Button> leftBtn_, rightBtn_;
    std::shared_ptr<platform::ImageView> leftArrow_, rightArrow_;
    std::shared_ptr<platform::Label> caption_, count_;
};
