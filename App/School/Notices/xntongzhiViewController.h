#pragma once
// The kindergarten's notices (class and school notices), newest first, paged. Staff publish
// from here; the head deletes their own notices by a long press.

#include "App/School/InfoItems/InfoListScreen.h"

struct NoticeListKind {
    static constexpr const char* kClassName = "xntongzhiViewController";
    static constexpr const char* kAction = "getTongZhi";
    static constexpr const char* kTitle = "通知";
    static constexpr std::string_view kNewestKey = userDefault::tongzhiID;
    static constexpr const char* kIdKey = "tzi";
    static constexpr const char* kReadPrefix = "tongzhi";
    static constexpr const char* kDeleteAction = "deleteTongZhi";
    static constexpr bool kNextPageNeedsNewest = true;
    static constexpr double kPublishButtonSide = 40;

    // "班级通知：" / "校园通知：" before the title by the notice's `power`.
    static std::string rowTitle(const answers::Notice& notice);
    static std::string deleteId(const std::string& id) { return id; }
    static bool canPublish(const std::string& power) { return power != "0"; }
    static bool canDelete(const std::string& power) { return power == "2"; }
    static std::shared_ptr<platform::ViewController> makePublisher(const AppServicesPtr& services);
};

using NoticeList = InfoListTraits<NoticeListKind>;
using xntongzhiViewController = InfoListScreen<NoticeListKind>;
