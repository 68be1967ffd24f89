/*
 * Supplies the homework steps that the PublishScreen template is instantiated with: building the
 * title, checking the text and packing the request record, with Form carrying the title label
 * between them.
 */
#include "App/School/Publishing/AddzuoyeViewController.h"

#include "App/Backend/Hfb.h"
#include "Platform/Core/Dates.h"

using namespace platform;

std::string HomeworkPublishing::titleFor(const std::string& className, Date day) {
    return className + formatDate(day, "yyyy年MM月dd日") + "作业";
}

// Returns the bottom edge of the title label, 74 + 30 = 104.
double HomeworkPublishing::buildForm(ViewController& screen, Form& form) {
    const double width = Screen::main().bounds().width();
    // Without a stored class name the title begins with the date.
    const auto className = UserDefaults::standard()->stringForKey(userDefault::class_name).value_or("");
    form.titleLbl = addLabel(*screen.view(), {.frame = {10, 74, width - 20, 30},
                                              .text = titleFor(className, Date::now()),
                                              .fontSize = 17,
                                              .color = "#2dc80e"});
    return 104;
}

std::optional<std::string> HomeworkPublishing::refusal(Form&, const std::string& content) {
    if (content.empty()) return "请输入作业内容";
    return std::nullopt;
}

std::variant<std::string, publishing::Refused> HomeworkPublishing::record(Form& form, const std::string& content,
                                                                          const std::string& files) {
    // The title is read back from the label, so it keeps the date on which the form was built,
    // even if midnight has passed since.
    return backend::makeHfb({{"title", form.titleLbl->text()}, {"files", files}, {"content", content}});
}
