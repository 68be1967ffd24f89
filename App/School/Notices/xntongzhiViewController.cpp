#include "App/School/Notices/xntongzhiViewController.h"

#include "App/Kit/AppKeys.h"
#include "App/Kit/ViewSpecs.h"
#include "App/UIHelpers/CustomUI.h"
#include "App/UIHelpers/ScreenParts.h"
#include "Platform/Core/Text.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"

using namespace platform;

namespace {
std::shared_ptr<UserDefaults> defaults() { return UserDefaults::standard(); }
}  // namespace

NoticeCell::NoticeCell(Style style, std::string reuseIdentifier) : ModelCell(style, std::move(reuseIdentifier)) {
    selectionStyle = SelectionStyle::none;
    setBackgroundColor(Color::white());
    auto content = contentView();
    dot_ = std::make_shared<View>(Rect{10, 17, 8, 8});
    dot_->setTag(1);
    dot_->layer().cornerRadius = 4;
    content->addSubview(dot_);
    title_ = addLabel(*content, {.frame = {25, 8, 220, 25}, .fontSize = 16, .tag = 2});
    publisher_ = addLabel(*content, {.frame = {25, 42, 130, 20}, .fontSize = 13, .color = "#f99e67", .tag = 3});
    time_ = addLabel(*content, {.frame = {155, 42, 95, 20}, .fontSize = 13, .tag = 4});
    time_->setTextColor(Color::lightGray());
    thumbnail_ = addButton(*content, {.frame = {255, 10, 55, 55}, .tag = 5});
    thumbnail_->setUserInteractionEnabled(false);
    for (int tag : {6, 7}) {
        auto extra = std::make_shared<View>(Rect{0, 74, 0, 1});
        extra->setTag(tag);
        extra->setAlpha(0);
        content->addSubview(extra);
    }
}

std::string NoticeCell::titleText(const answers::Notice& notice) {
    if (notice.power == "1") return "班级通知：" + notice.title;
    if (notice.power == "2") return "校园通知：" + notice.title;
    return notice.title;
}

std::string NoticeCell::timeText(const std::string& thistime) {
    return utf16Substring(thistime, 5, 11);
}

bool NoticeCell::isUnread(const answers::Notice& notice) {
    if (defaults()->boolForKey(NoticeList::readKey(notice.id))) return false;
    return notice.student_name != defaults()->stringForKey(userDefault::student_name);
}

void NoticeCell::configure(const answers::Notice& notice) {
    dot_->setBackgroundColor(isUnread(notice) ? Color::red() : Color::clear());
    title_->setText(titleText(notice));
    // A reused row shows nothing of its previous notice.
    publisher_->setText(notice.student_name ? "发布人:" + *notice.student_name : "");
    time_->setText(notice.thistime ? timeText(*notice.thistime) : "");
    const bool picture = notice.files && notice.files->starts_with("http");
    thumbnail_->setAlpha(picture ? 1 : 0);
    if (picture) {
        const std::string first = notice.files->substr(0, notice.files->find('|'));
        thumbnail_->setBackgroundImageURL(first, ControlState::normal, Image::named("huisemorentu"));
    }
}

void NoticeCell::markRead() { dot_->setBackgroundColor(Color::clear()); }

Json NoticeList::ownKeys() { return Json{{"tzi", defaults()->stringForKey(userDefault::tongzhiID).value_or("")}}; }

std::optional<Json> NoticeList::nextPageKeys() {
    auto newest = defaults()->stringForKey(userDefault::tongzhiID);
    if (!newest) return std::nullopt;
    return Json{{"tzi", *newest}};
}

void NoticeList::afterFirstPage(const std::vector<answers::Notice>& rows) {
    if (rows.empty()) return;
    defaults()->setString(rows.front().id, userDefault::tongzhiID);
    defaults()->synchronize();
}

void NoticeList::didSelect(TableView& table, const IndexPath& indexPath, const answers::Notice& notice) {
    defaults()->setBool(true, readKey(notice.id));
    if (auto cell = std::dynamic_pointer_cast<NoticeCell>(table.cellForRowAtIndexPath(indexPath))) cell->markRead();
}

void NoticeList::setUp(ViewController& screen, TableView& table) {
    screen.view()->setBackgroundColor(CustomUI::hexStringToColor("#f4f4f4"));
    if (auto navigation = screen.navigationController())
        navigation->navigationBar()->setItemTintColor(CustomUI::hexStringToColor(kThemeGreen));
    screen.setTitle("通知");
    table.setBackgroundColor(Color::clear());
    table.rowHeight = 75;
}
