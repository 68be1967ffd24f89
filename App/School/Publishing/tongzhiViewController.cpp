/*
 * Supplies the notice-specific steps of a publishing screen: building the title and recipients
 * fields, naming what is missing, and packing the input into the form text. The chooser made with
 * the form is the source of the recipients for both the check and the record.
 */
#include "App/School/Publishing/tongzhiViewController.h"

#include <algorithm>

#include "App/Backend/Hfb.h"
#include "Platform/Core/Text.h"

using namespace platform;

// The recipients field hands its taps to the chooser, while the chooser refers to the field
// weakly. The result is the bottom edge of the lower field, 120 + 40 = 160.
double NoticePublishing::buildForm(ViewController& screen, Form& form) {
    const double width = Screen::main().bounds().width();
    form.titleTF = addField(*screen.view(), {.frame = {10, 74, width - 20, 40}, .placeholder = "请输入标题", .leftInset = 8});
    form.titleTF->setBackgroundColor(Color::white());
    form.titleTF->setAccessibilityLabel("title");
    form.fasongdaoTF = addField(*screen.view(), {.frame = {10, 120, width - 20, 40}, .placeholder = "发布到", .leftInset = 8});
    form.fasongdaoTF->setBackgroundColor(Color::white());
    form.fasongdaoTF->setAccessibilityLabel("recipients");
    form.chooser = std::make_shared<RecipientsChooser>(screen.sharedController(), form.fasongdaoTF);
    form.fasongdaoTF->delegate = form.chooser;
    return 160;
}

// Title and content are tested before the recipients, so one message comes at a time. A chooser
// that was never opened gives no ids and is refused here too.
std::optional<std::string> NoticePublishing::refusal(Form& form, const std::string& content) {
    if (form.titleTF->text().empty() || content.empty()) return "请输入标题，内容";
    // A head's empty choice is refused as a teacher's is.
    if (form.chooser->recipientIds().empty()) return "请选择通知对象";
    return std::nullopt;
}

std::variant<std::string, publishing::Refused> NoticePublishing::record(Form& form, const std::string& content,
                                                                        const std::string& files) {
    if (form.titleTF->text().empty() || content.empty()) return publishing::Refused{};
    std::string title = form.titleTF->text();
    // Spaces go before the length is measured, and the shortened title is put back into the field
    // even if it is then refused as too long. Length is in UTF-16 units, so a character outside
    // the basic plane counts as 2: 19 Chinese characters and one such emoji make 21 and are
    // refused.
    title.erase(std::remove(title.begin(), title.end(), ' '), title.end());
    form.titleTF->setText(title);
    if (utf16Length(title) > kTitleLimit) return publishing::Refused{"标题过长"};
    // The ids travel as a list with a single string in it: ids 3 and 7 become ["3,7"], not
    // ["3","7"].
    std::string ids;
    for (const auto& id : form.chooser->recipientIds()) ids += (ids.empty() ? "" : ",") + id;
    return backend::makeHfb({{"title", title},
                             {"files", files},
                             {"content", content},
                             {"sendto", std::vector<std::string>{ids}}});
}
