#pragma once
// One child's attendance over the current and the two previous months, opened from the class
// monthly attendance with the child's name and user id.

#include <memory>
#include <string>

#include "App/Kit/AppScreen.h"
#include "App/School/Attendance/AttendanceCalendarPage.h"

class jiazhangkaoqinViewController : public AppScreen<jiazhangkaoqinViewController> {
public:
    static constexpr const char* kClassName = "jiazhangkaoqinViewController";
    using AppScreen::AppScreen;

    std::string baobeiname;
    std::string baobeiid;

    void viewDidLoad() override;
    void getData();
    const std::shared_ptr<AttendanceCalendarPage>& page() const { return page_; }

private:
    void showAttendance(const backend::BackendAnswer& answer);
    std::shared_ptr<AttendanceCalendarPage> page_;
};
