/*
 * Shows the address book in two forms and offers to dial the person tapped. The parent's screen
 * makes one request and puts teachers and children into a two-column grid. The staff screen first
 * loads the classes and then the whole mail list, which it keeps unparsed; a tap on a class header
 * filters that list by class name and unfolds a single row. teachers_ and children_ then hold the
 * open class only, and the row's height, its contents and the dialling all read them, so they must
 * be set before the table reloads.
 */
#include "App/School/AddressBook/TongxunluViewController.h"

#include <algorithm>

#include "App/Backend/Answers.h"
#include "App/Kit/AppKeys.h"
#include "App/Kit/ViewSpecs.h"
#include "App/School/AddressBook/SchoolRecordCells.h"
#include "App/UIHelpers/CustomUI.h"
#include "App/UIHelpers/ScreenParts.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/Gesture.h"
#include "Platform/UI/Screen.h"

using namespace platform;

namespace {

// Both the registration and the dequeue use this identifier, and the cast in
// cellForItemAtIndexPath relies on the two agreeing.
constexpr const char* kPersonCell = "yuanxuntongxunluCell";

// Empty when no class name is stored; the captions then begin with their dash.
std::string ownClassName() { return UserDefaults::standard()->stringForKey(userDefault::class_name).value_or(""); }

std::string teachersCaption(const std::string& klass) { return klass + "-老师通讯录"; }
std::string childrenCaption(const std::string& klass) { return klass + "-小朋友通讯录"; }

// "yuanxuntongxunluCell", 160 × 100: round avatar (tag 1), name (2), user id (3) and the
// child badge (4).
class yuanxuntongxunluCell : public CollectionViewCell {
public:
    // The subviews are kept as members, so filling a cell needs no search by tag. A radius of 25
    // on a 50 × 50 picture makes it a circle.
    explicit yuanxuntongxunluCell(std::string id) : CollectionViewCell(std::move(id)) {
        avatar = addImage(*contentView(), {.frame = {10, 25, 50, 50}, .cornerRadius = 25, .clips = true, .tag = 1});
        name = addLabel(*contentView(), {.frame = {68, 28, 88, 22}, .fontSize = 15, .tag = 2});
        id_ = addLabel(*contentView(), {.frame = {68, 52, 88, 20}, .fontSize = 12, .color = "#999999", .tag = 3});
        // Every cell has the badge, and cellForItemAtIndexPath shows or hides it, since one cell
        // may serve a teacher and later a child.
        badge = addLabel(*contentView(), {.frame = {118, 6, 38, 16}, .text = "小朋友", .fontSize = 10,
                                          .color = "#ff8505", .alignment = TextAlignment::center, .tag = 4});
    }
    std::shared_ptr<ImageView> avatar;
    std::shared_ptr<Label> name, id_, badge;
};

}  // namespace

// ---- The parent's grid ----

void TongxunluViewController::viewDidLoad() {
    AppScreen::viewDidLoad();
    view()->setBackgroundColor(Color::white());
    const Rect screen = Screen::main().bounds();
    // The grid leaves 64 free above and 50 below: a screen 568 high gives it 454. Two items of 160
    // with no spacing fill a width of 320.
    grid_ = addGrid(*view(),
                    {.frame = {0, 64, screen.size.width, screen.size.height - 64 - 50},
                     .layout = {.itemSize = {160, 100}, .minimumLineSpacing = 0, .minimumInteritemSpacing = 0,
                                .headerReferenceSize = {320, 40}},
                     .cells = {gridCell<yuanxuntongxunluCell>(kPersonCell)}},
                    self());
    // Comes after the grid is built, because showBook reloads it.
    GetData();
}

void TongxunluViewController::GetData() {
    request({.action = "getMailList", .showHud = false}, &TongxunluViewController::showBook);
}

void TongxunluViewController::showBook(const backend::BackendAnswer& answer) {
    const Json* first = answer.result.is_array() && !answer.result.empty() ? &answer.result[0] : nullptr;
    // An answer that is no array, is empty, or starts with something other than a filled object
    // leaves the grid as it was.
    if (!first || !first->is_object() || first->empty()) return;
    const auto books = answers::mailBooks(answer.result);
    // The number of keys in the first object decides, not their names: two keys give a section for
    // teachers and one for children, any other number gives one section.
    if (first->size() == 2) {
        sectioncot_ = 2;
        children_ = answers::people(books.student.value_or(Json()));
    } else {
        sectioncot_ = 1;
    }
    // A missing list becomes a null Json, which reads as no people.
    teachers_ = answers::people(books.teacher.value_or(Json()));
    grid_->reloadData();
}

std::size_t TongxunluViewController::numberOfItemsInSection(platform::CollectionView&, std::size_t s) {
    // The count, the cells and the taps all go through section(), so an index path means the same
    // person in each of them.
    return section(s).size();
}

CollectionViewCellPtr TongxunluViewController::cellForItemAtIndexPath(platform::CollectionView& grid,
                                                                     const IndexPath& indexPath) {
    auto cell = std::static_pointer_cast<yuanxuntongxunluCell>(grid.dequeueReusableCell(kPersonCell, indexPath));
    const auto& person = section(indexPath.section).at(indexPath.row);
    // rfind with position 0 tests only the start of the text. A logo such as "x.png" or an empty
    // one gets the default picture, which also replaces whatever a reused cell showed before.
    if (person.logo.rfind("http", 0) == 0) cell->avatar->setImageURL(person.logo, Image::named("morentouxiang"));
    else cell->avatar->setImage(Image::named("morentouxiang"));
    cell->name->setText(person.student_name);
    cell->id_->setText(person.user_id);
    const bool child = indexPath.section == 1;
    // Alpha and background are set for teachers as well as children, so that a reused cell keeps
    // neither from its former person.
    cell->badge->setAlpha(child ? 1 : 0);
    cell->contentView()->setBackgroundColor(child ? Color::white() : CustomUI::hexStringToColor("#f4f4f4"));
    return cell;
}

std::shared_ptr<View> TongxunluViewController::viewForSupplementaryElement(platform::CollectionView&,
                                                                          const std::string& kind,
                                                                          const IndexPath& indexPath) {
    if (kind != CollectionElementKindSectionHeader) return nullptr;
    auto header = std::make_shared<quanqinbaobaoheder>();
    header->setBackgroundColor(CustomUI::hexStringToColor(kThemeGreen));
    // The backing view covers the whole header, so it is made clear to let the green through.
    header->backing()->setBackgroundColor(Color::clear());
    header->caption()->setText(indexPath.section == 0 ? teachersCaption(ownClassName()) : childrenCaption(ownClassName()));
    return header;
}

void TongxunluViewController::didSelectItemAtIndexPath(platform::CollectionView&, const IndexPath& indexPath) {
    const auto& person = section(indexPath.section).at(indexPath.row);
    // A person without a phone is passed on as an empty text. Whether a number can be dialled is
    // left to offerToDial.
    offerToDial(person.telephone.value_or(""));
}

// ---- The staff list ----

void TongxunlubanjiliebiaoViewController::viewDidLoad() {
    AppScreen::viewDidLoad();
    view()->setBackgroundColor(Color::white());
    const Rect screen = Screen::main().bounds();
    table_ = std::make_shared<platform::TableView>(Rect{0, 64, screen.size.width, screen.size.height - 64 - 49},
                                                   platform::TableView::Style::plain);
    table_->setBackgroundColor(Color::clear());
    table_->separatorStyle = platform::TableView::SeparatorStyle::none;
    table_->registerCellClass<TableViewCell>("Cell");
    // The screen is both data source and delegate: it answers for the rows and for their heights,
    // headers and footers.
    table_->dataSource = std::static_pointer_cast<TableViewDataSource>(self());
    table_->setDelegate(std::static_pointer_cast<TableViewDelegate>(self()));
    view()->addSubview(table_);
    // Started last, since showClasses reloads the table as soon as the classes arrive.
    GetData();
}

void TongxunlubanjiliebiaoViewController::GetData() {
    request({.action = "getClasses"}, &TongxunlubanjiliebiaoViewController::showClasses);
}

void TongxunlubanjiliebiaoViewController::showClasses(const backend::BackendAnswer& answer) {
    classes_ = answers::classes(answer.result);
    // The class headers appear now, ahead of the mail list; until that arrives SingleTap ignores
    // taps on them.
    table_->reloadData();
    GettongxunData();
}

void TongxunlubanjiliebiaoViewController::GettongxunData() {
    request({.action = "getMailList", .showHud = false}, &TongxunlubanjiliebiaoViewController::showBook);
}

void TongxunlubanjiliebiaoViewController::showBook(const backend::BackendAnswer& answer) {
    // The book is stored as it came, because the people shown depend on the class that is opened.
    // Once it has a value, taps take effect. No reload is needed, as no class can be open yet.
    alltongcunArr_ = answer.result;
    hideHud();
}

// Opens the tapped class, or closes it if it is open. showDic_ holds at most one key, the open
// section's number as text. With class 1 open, a tap on 0 empties showDic_, reloads section 1 to
// no rows, stores "0", picks the people of class 0, reloads section 0 to one row and ends with
// didSection_ at 0.
void TongxunlubanjiliebiaoViewController::SingleTap(std::size_t section) {
    if (!alltongcunArr_ || section >= classes_.size()) return;
    // Set before any reload, since fillRow takes the class name for its captions from this index.
    // didSection_ keeps the previous section until the end.
    newdidSection_ = section;
    const std::string key = std::to_string(section);
    if (showDic_.count(key)) {
        showDic_.erase(key);
    } else {
        showDic_.clear();
        // Runs after showDic_ is emptied, so the section opened before now counts no rows. The
        // tapped section is left out because it is reloaded below in either case.
        if (didSection_ < classes_.size() && didSection_ != section)
            table_->reloadSections({didSection_}, platform::TableView::RowAnimation::none);
        showDic_[key] = "1";
        const auto books = answers::mailBooks(*alltongcunArr_);
        const auto& klass = classes_[section].class_name;
        // Keeps the people whose class_name equals the tapped class's name exactly, in the order
        // of the book; a missing list gives nobody.
        auto ofClass = [&](const std::optional<Json>& list) {
            std::vector<answers::Person> found;
            for (auto& person : answers::people(list.value_or(Json())))
                if (person.class_name == klass) found.push_back(std::move(person));
            return found;
        };
        // Both lists must be in place before the reload below, which asks for the row's height and
        // contents.
        children_ = ofClass(books.student);
        teachers_ = ofClass(books.teacher);
    }
    table_->reloadSections({section}, platform::TableView::RowAnimation::fade);
    didSection_ = newdidSection_;
}

double TongxunlubanjiliebiaoViewController::rowHeight(std::size_t teachers, std::size_t children) {
    // Adding one before the integer division rounds up to full lines of two, separately for
    // teachers and children: 3 and 1 give 2 + 1 lines, so 360. The 60 is the height of the two
    // caption bars of 30.
    return double((teachers + 1) / 2 + (children + 1) / 2) * 100 + 60;
}

std::size_t TongxunlubanjiliebiaoViewController::numberOfRowsInSection(platform::TableView&, std::size_t section) {
    return isOpen(section) ? 1 : 0;
}

double TongxunlubanjiliebiaoViewController::heightForRowAtIndexPath(platform::TableView&, const IndexPath&) {
    // The index path can be ignored, since only the open section has a row and the two lists
    // belong to it.
    return rowHeight(teachers_.size(), children_.size());
}

std::shared_ptr<View> TongxunlubanjiliebiaoViewController::viewForHeaderInSection(platform::TableView&,
                                                                                 std::size_t section) {
    auto header = std::make_shared<View>(Rect{0, 0, 320, 50});
    header->setBackgroundColor(CustomUI::hexStringToColor("#f4f4f4"));
    header->setTag(int(section));
    addLabel(*header, {.frame = {20, 2, 300, 46}, .text = section < classes_.size() ? classes_[section].class_name : "",
                       .fontName = "Helvetica", .fontSize = 20, .color = kThemeGreen});
    auto tap = std::make_shared<TapGestureRecognizer>();
    // The section number is captured by value, so each header reports its own section to
    // SingleTap.
    tap->addTarget([open = bind(&TongxunlubanjiliebiaoViewController::SingleTap), section](GestureRecognizer&) {
        open(section);
    });
    header->addGestureRecognizer(tap);
    return header;
}

std::shared_ptr<View> TongxunlubanjiliebiaoViewController::viewForFooterInSection(platform::TableView&, std::size_t) {
    auto footer = std::make_shared<View>(Rect{0, 0, Screen::main().bounds().size.width, 1});
    footer->setBackgroundColor(Color::clear());
    return footer;
}

TableViewCellPtr TongxunlubanjiliebiaoViewController::cellForRowAtIndexPath(platform::TableView& table,
                                                                           const IndexPath& indexPath) {
    auto cell = table.dequeueReusableCell("Cell", indexPath);
    cell->selectionStyle = TableViewCell::SelectionStyle::none;
    fillRow(*cell->contentView());
    return cell;
}

void TongxunlubanjiliebiaoViewController::fillRow(View& content) {
    content.removeAllSubviews();  // a reused row keeps nothing of the class it showed
    const double width = Screen::main().bounds().size.width;
    // Valid only after a tap: SingleTap has checked the index against classes_ before it stores it
    // and reloads.
    const std::string klass = classes_[newdidSection_].class_name;
    auto bar = [&](double y, const std::string& text) {
        auto label = addLabel(content, {.frame = {0, y, width, 30}, .text = text, .fontSize = 15, .color = "#ffffff",
                                        .alignment = TextAlignment::center});
        label->setBackgroundColor(CustomUI::hexStringToColor(kThemeGreen));
    };
    bar(0, teachersCaption(klass));
    // Teachers get tags from 100 and children from 200, the ranges calltellBtnClick tells apart.
    // Three teachers from 30 fill two lines and end at 230; the children's bar stands there, and
    // one child from 260 ends at 360, the height rowHeight gives for 3 and 1.
    const double bottom = addPeople(content, teachers_, 30, 100);
    // With no teachers addPeople answers its own top, 30; 31 is used instead, which leaves one
    // unit between the two bars.
    const double second = teachers_.empty() ? 31 : bottom;
    bar(second, childrenCaption(klass));
    addPeople(content, children_, second + 30, 200);
}

// The people in two columns from `top`; answers the bottom of the last one's button.
double TongxunlubanjiliebiaoViewController::addPeople(View& content, const std::vector<answers::Person>& people,
                                                      double top, int firstTag) {
    const double width = Screen::main().bounds().size.width;
    // For an empty list the answer is top itself.
    double bottom = top;
    for (std::size_t i = 0; i < people.size(); ++i) {
        const double column = double(i % 2), line = double(i / 2);
        const Rect frame{column * 160, top + line * 100, 160, 100};
        // The tag carries the index to calltellBtnClick. There is room for 100 teachers before the
        // children's tags begin.
        auto button = addButton(content, {.frame = frame, .tag = firstTag + int(i)});
        button->addAction(ControlEvent::touchUpInside,
                          [call = bind(&TongxunlubanjiliebiaoViewController::calltellBtnClick)](Control& c) {
                              call(c.tag());
                          },
                          this);
        const Rect avatarFrame{column * 160 + 10, top + 10 + line * 100, 50, 50};
        auto avatar = addImage(content, {.frame = avatarFrame, .cornerRadius = 25, .clips = true});
        avatar->setImageURL(people[i].logo, Image::named("moren"));
        // The picture lies over the button as its sibling, not inside it, so it must not take the
        // touches meant for the button.
        avatar->setUserInteractionEnabled(false);
        addLabel(content, {.frame = {avatarFrame.maxX() + 10, avatarFrame.y() + 10, 95, 30},
                           .text = people[i].student_name, .fontSize = 15});
        addLabel(content, {.frame = {avatarFrame.x(), avatarFrame.maxY(), 140, 30}, .text = people[i].user_id,
                           .fontSize = 12, .color = "#999999"});
        // Drawn for the first person of each pair only: one line across the full width per row of
        // two, also when the second place is empty.
        if (i % 2 == 0) addLine(content, {.frame = {0, frame.maxY() - 1, width, 1}, .color = kThemeGreen});
        bottom = frame.maxY();
    }
    return bottom;
}

void TongxunlubanjiliebiaoViewController::calltellBtnClick(int tag) {
    // The hundreds of the tag choose the list and the rest is the index: 201 is the second child.
    // Tags outside 100 to 299 also pick a list here, but the check below turns them away before it
    // is read.
    const auto& list = tag / 100 == 1 ? teachers_ : children_;
    const std::size_t index = std::size_t(tag % 100);
    if (tag / 100 < 1 || tag / 100 > 2 || index >= list.size()) return;
    // Staff dial the user id, not the telephone field the parent's grid uses. userIdText is set
    // only when the id came as text; an id sent as a JSON number is shown but not dialled.
    if (list[index].userIdText) offerToDial(*list[index].userIdText);
}
