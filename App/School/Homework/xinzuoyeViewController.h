#pragma once
// The homework of the user's class (the `li` of the login), newest first, paged. A teacher
// publishes from here and deletes their own homework by a long press. Its class picker
// (`getDataban`) offers the school's classes in the title; the list then shows the picked one.

#include "App/School/InfoItems/InfoListScreen.h"

struct HomeworkListKind {
    static constexpr const char* kClassName = "xinzuoyeViewController";
    static constexpr const char* kAction = "getZuoYe";
    static constexpr const char* kTitle = "作业";
    static constexpr std::string_view kNewestKey = userDefault::zuoyeID;
    static constexpr const char* kIdKey = "zyi";
    static constexpr const char* kReadPrefix = "zuoye";
    static constexpr const char* kDeleteAction = "deleteZuoYe";
    // Next pages keep the id the first page sent.
    static constexpr bool kNextPageNeedsNewest = false;
    static constexpr double kPublishButtonSide = 44;

    // The homework text is the row's title.
    static std::string rowTitle(const answers::Notice& item) { return item.content; }
    static std::string deleteId(const std::string& id) { return "[" + id + "]"; }
    static bool canPublish(const std::string& power) { return power == "1"; }
    static bool canDelete(const std::string& power) { return power == "1"; }
    static std::shared_ptr<platform::ViewController> makePublisher(const AppServicesPtr& services);
};

using HomeworkList = InfoListTraits<HomeworkListKind>;
using xinzuoyeViewController = InfoListScreen<HomeworkListKind>;
