/*
 * Draws one list row from an InfoRow. The constructor creates the subviews once, and configure
 * refills them each time the row is given an item, so it has to reset whatever an earlier item may
 * have left. The dot depends on a stored read flag and the user's own name, while markRead and
 * setMarkedForDelete change only colours and store nothing.
 */
#include "App/School/InfoItems/ZuoyetongzhixinxiangcellTableViewCell.h"

#include "App/Kit/AppKeys.h"
#include "App/Kit/ViewSpecs.h"
#include "Platform/Core/Text.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/UI/Controls.h"

using namespace platform;

ZuoyetongzhixinxiangcellTableViewCell::ZuoyetongzhixinxiangcellTableViewCell(Style style, std::string reuseIdentifier)
    : ModelCell(style, std::move(reuseIdentifier)) {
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
    // Touches pass through the thumbnail, so a tap on it selects the row like a tap elsewhere.
    thumbnail_->setUserInteractionEnabled(false);
    for (int tag : {6, 7}) {
        auto extra = std::make_shared<View>(Rect{0, 74, 0, 1});
        extra->setTag(tag);
        extra->setAlpha(0);
        content->addSubview(extra);
    }
}

std::string ZuoyetongzhixinxiangcellTableViewCell::timeText(const std::string& thistime) {
    // Skips the 5 units of "yyyy-" and takes the next 11, which end with the minutes.
    return utf16Substring(thistime, 5, 11);
}

bool ZuoyetongzhixinxiangcellTableViewCell::isUnread(const InfoRow& row) {
    auto defaults = UserDefaults::standard();
    // The read flag is checked first; the publisher's name matters only for items not opened yet.
    // If neither the item nor the defaults hold a name, the two compare equal and no dot shows.
    if (defaults->boolForKey(row.readKey)) return false;
    return row.item.student_name != defaults->stringForKey(userDefault::student_name);
}

void ZuoyetongzhixinxiangcellTableViewCell::configure(const InfoRow& row) {
    const auto& item = row.item;
    // A reused row could still be red from a delete sheet opened on its earlier item.
    setMarkedForDelete(false);
    dot_->setBackgroundColor(isUnread(row) ? Color::red() : Color::clear());
    title_->setText(row.title);
    // A reused row shows nothing of its previous item.
    publisher_->setText(item.student_name ? "发布人:" + *item.student_name : "");
    time_->setText(item.thistime ? timeText(*item.thistime) : "");
    const bool picture = item.files && item.files->starts_with("http");
    // Hiding by alpha also covers a picture left from an earlier item, which isn't cleared here.
    thumbnail_->setAlpha(picture ? 1 : 0);
    if (picture) {
        // `files` may list several addresses separated by '|': "a|b" gives "a". Without a
        // separator find returns npos, and substr then takes the whole string.
        const std::string first = item.files->substr(0, item.files->find('|'));
        thumbnail_->setBackgroundImageURL(first, ControlState::normal, Image::named("huisemorentu"));
    }
}

void ZuoyetongzhixinxiangcellTableViewCell::markRead() { dot_->setBackgroundColor(Color::clear()); }

void ZuoyetongzhixinxiangcellTableViewCell::setMarkedForDelete(bool marked) {
    setBackgroundColor(marked ? Color::red() : Color::white());
}
