/*
 * Prefixes a notice's title by its power, "1" for class and "2" for school, leaves other titles
 * bare, and makes the publishing screen with typ 1.
 */
#include "App/School/Notices/xntongzhiViewController.h"

#include "App/School/Publishing/tongzhiViewController.h"

std::string NoticeListKind::rowTitle(const answers::Notice& notice) {
    if (notice.power == "1") return "班级通知：" + notice.title;
    if (notice.power == "2") return "校园通知：" + notice.title;
    return notice.title;
}

std::shared_ptr<platform::ViewController> NoticeListKind::makePublisher(const AppServicesPtr& services) {
    auto screen = std::make_shared<tongzhiViewController>(services);
    screen->setTyp(1);
    return screen;
}
