#pragma once
// Homework publishing for a teacher: a text and up to three photos for the class of the
// login; the title is the class name and today's date.

#include "App/School/Publishing/PublishScreen.h"
#include "Platform/Core/Dates.h"

struct HomeworkPublishing {
    static constexpr const char* kClassName = "AddzuoyeViewController";
    static constexpr const char* kTitle = "发布作业";
    static constexpr const char* kAction = "addZuoYe";
    // An empty homework text is said with the logo.
    static constexpr bool kRefusalIsError = false;

    struct Form {
        std::shared_ptr<platform::Label> titleLbl;
    };
    // "大一班2015年03月12日作业": the class and the day.
    static std::string titleFor(const std::string& className, platform::Date day);
    static double buildForm(platform::ViewController& screen, Form& form);
    // The text is checked before the photos go up, so a refusal leaves no upload behind.
    static std::optional<std::string> refusal(Form& form, const std::string& content);
    static std::variant<std::string, publishing::Refused> record(Form& form, const std::string& content,
                                                                 const std::string& files);
};

using AddzuoyeViewController = PublishScreen<HomeworkPublishing>;
