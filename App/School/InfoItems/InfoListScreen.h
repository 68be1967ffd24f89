#pragma once
// The body of the notices and the homework lists: one paged backend list whose rows open the
// detail and lose their unread dot, with a publish button and a delete by long press for the
// roles the list allows. A list is a `Kind` stating what differs:
//
//     struct Kind {
//         static constexpr const char* kClassName, kAction, kTitle;
//         static constexpr std::string_view kNewestKey;   // user default of the first page's newest id
//         static constexpr const char* kIdKey;            // the request key of that id, and of a delete
//         static constexpr const char* kReadPrefix;       // "tongzhi": the read flag "tongzhi<id>"
//         static constexpr const char* kDeleteAction;
//         static constexpr bool kNextPageNeedsNewest;     // next pages go only while the newest id is known, sent again
//         static constexpr double kPublishButtonSide;
//         static std::string rowTitle(const answers::Notice&);
//         static std::string deleteId(const std::string& id);
//         static bool canPublish(const std::string& power);
//         static bool canDelete(const std::string& power);
//         static std::shared_ptr<platform::ViewController> makePublisher(const AppServicesPtr&);
//     };

#include <memory>
#include <optional>
#include <string>

#include "App/Backend/SchoolAnswers.h"
#include "App/Kit/AppKeys.h"
#include "App/Kit/BackendListScreen.h"
#include "App/School/InfoItems/ZuoyetongzhixinxiangcellTableViewCell.h"
#include "App/School/InfoItems/tongzhizuoyexiangqingViewController.h"
#include "App/UIHelpers/CustomUI.h"
#include "App/UIHelpers/ScreenParts.h"
#include "App/UIHelpers/ToastBar.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/DropDownMenu.h"
#include "Platform/UI/Gesture.h"
#include "Platform/UI/NavigationController.h"

namespace infolist {

inline constexpr const char* kPublishGlyph = "\uE600";
inline constexpr const char* kDeleted = "信息已删除";
inline constexpr const char* kNotDeleted = "信息未删除";
inline constexpr const char* kNoPermission = "没有权限";
inline constexpr double kLongPressSeconds = 0.7;
inline constexpr double kClassMenuWidth = 150;

std::shared_ptr<platform::UserDefaults> defaults();
std::string power();
// The detail of a row: its pictures when `files` begins with "http://".
std::shared_ptr<platform::ViewController> makeDetail(const answers::Notice& item);
// The publish button: the compose glyph of the icon font, `side` points square.
std::shared_ptr<platform::Button> makePublishButton(double side);
void styleList(platform::ViewController& screen, platform::TableView& table, const char* title);

}  // namespace infolist

template <class Kind>
struct InfoListTraits : BackendListTraits {
    static constexpr const char* kClassName = Kind::kClassName;
    static constexpr const char* kAction = Kind::kAction;
    static constexpr bool kHudOnFirstPage = true;
    // A failed transfer leaves the HUD and the refreshing view until the user leaves.
    static constexpr backend::FailureForm kFailure = backend::FailureForm::nothing;
    using Cell = ZuoyetongzhixinxiangcellTableViewCell;

    static std::string readKey(const std::string& id) { return Kind::kReadPrefix + id; }
    static std::optional<std::string> newest() { return infolist::defaults()->stringForKey(Kind::kNewestKey); }

    static InfoRow parseRow(const platform::Json& element) {
        auto item = answers::notice(element);
        auto title = Kind::rowTitle(item);
        auto key = readKey(item.id);
        return {std::move(item), std::move(title), std::move(key)};
    }
    static platform::Json ownKeys() { return {{Kind::kIdKey, newest().value_or("")}}; }
    static std::optional<platform::Json> nextPageKeys() {
        if constexpr (!Kind::kNextPageNeedsNewest) {
            return platform::Json::object();
        } else {
            auto id = newest();
            if (!id) return std::nullopt;
            return platform::Json{{Kind::kIdKey, *id}};
        }
    }
    static void afterFirstPage(const std::vector<InfoRow>& rows) {
        if (rows.empty()) return;
        infolist::defaults()->setString(rows.front().item.id, Kind::kNewestKey);
        infolist::defaults()->synchronize();
    }
    static void setUp(platform::ViewController& screen, platform::TableView& table) {
        infolist::styleList(screen, table, Kind::kTitle);
    }
};

template <class Kind>
class InfoListScreen : public BackendListScreen<InfoListTraits<Kind>> {
    using Base = BackendListScreen<InfoListTraits<Kind>>;
    using Cell = ZuoyetongzhixinxiangcellTableViewCell;

public:
    using Base::Base;

    void viewDidLoad() override {
        Base::viewDidLoad();
        this->tableView()->setAccessibilityLabel("list");
        const std::string power = infolist::power();
        if (Kind::canPublish(power)) {
            auto button = infolist::makePublishButton(Kind::kPublishButtonSide);
            this->onTap(*button, &InfoListScreen::publishNewInfo);
            this->navigationItem().setRightBarButtonItem(platform::BarButtonItem::withCustomView(button));
        }
        if (Kind::canDelete(power)) {
            auto press = std::make_shared<platform::LongPressGestureRecognizer>();
            press->minimumPressDuration = infolist::kLongPressSeconds;
            press->addTarget(this->bind(&InfoListScreen::handleLongPress));
            this->tableView()->addGestureRecognizer(press);
        }
    }

    // The staff's class picker: their classes in the title; a pick lists that class's items.
    // No screen starts it yet. No HUD of its own: one over the first page's would replace
    // it, and nothing would hide that one then. A failure leaves the plain title.
    void getDataban() {
        this->request({.action = "getClasses", .failure = backend::FailureForm::nothing, .showHud = false},
                      &InfoListScreen::showClasses);
    }

    void publishNewInfo() {
        if (auto navigation = this->navigationController())
            navigation->pushViewController(Kind::makePublisher(this->services()), true);
    }

    void didSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& indexPath) override {
        table.deselectRow(indexPath, true);
        const InfoRow* row = this->modelAt(indexPath);
        if (!row) return;
        infolist::defaults()->setBool(true, row->readKey);
        if (auto cell = std::dynamic_pointer_cast<Cell>(table.cellForRowAtIndexPath(indexPath))) cell->markRead();
        if (auto navigation = this->navigationController())
            navigation->pushViewController(infolist::makeDetail(row->item), true);
    }

    // A press that begins on a row of the user's own item offers its delete; any other row
    // says the user may not. A press off the rows does nothing.
    void handleLongPress(platform::GestureRecognizer& press) {
        if (press.state() != platform::GestureRecognizer::State::began) return;
        auto indexPath = this->tableView()->indexPathForRowAtPoint(press.locationInView(this->tableView().get()));
        const InfoRow* row = indexPath ? this->modelAt(*indexPath) : nullptr;
        if (!row) return;
        if (row->item.tfrom != infolist::defaults()->stringForKey(userDefault::user_id).value_or("")) {
            showLogoToastBar(infolist::kNoPermission);
            return;
        }
        cellindexPath_ = *indexPath;
        auto cell = std::dynamic_pointer_cast<Cell>(this->tableView()->cellForRowAtIndexPath(*indexPath));
        if (cell) cell->setMarkedForDelete(true);
        sheet_ = std::make_shared<platform::ActionSheet>("", nullptr, "取消", "删除", std::vector<std::string>{});
        sheet_->onClick = [weak = this->weakSelf(), weakCell = std::weak_ptr<Cell>(cell)](platform::ActionSheet& sheet,
                                                                                          int index) {
            if (auto marked = weakCell.lock()) marked->setMarkedForDelete(false);
            auto self = std::static_pointer_cast<InfoListScreen>(weak.lock());
            if (self && index == sheet.destructiveButtonIndex()) self->deleteInfo(self->cellindexPath_.row);
        };
        sheet_->showInView(this->view());
    }

    // Sends the delete and takes the row away at once; the answer only says how it went.
    void deleteInfo(std::size_t index) {
        const InfoRow* row = this->modelAt({0, index});
        if (!row) return;
        backend::BackendCall call{.action = Kind::kDeleteAction,
                                  .parameters = {{Kind::kIdKey, Kind::deleteId(row->item.id)}},
                                  .failure = backend::FailureForm::toast,
                                  .failureText = infolist::kNotDeleted,
                                  .showHud = false};
        this->request(std::move(call), &InfoListScreen::deleted);
        this->removeRow(index, platform::TableView::RowAnimation::fade);
    }

    std::shared_ptr<platform::ActionSheet> deleteSheet() const { return sheet_; }
    std::shared_ptr<platform::DropDownMenu> classMenu() const { return menu_; }
    const std::vector<answers::SchoolClass>& banjinameinfoArr() const { return classes_; }
    std::size_t banjiid() const { return banjiid_; }

    void pickClass(std::size_t index) {
        if (index >= classes_.size()) return;
        banjiid_ = index;
        pickedClass_ = classes_[index].id;
        this->refreshHeader()->beginRefreshing();
    }

protected:
    platform::Json firstPageKeys() const override {
        auto keys = Base::firstPageKeys();
        if (pickedClass_) keys["li"] = *pickedClass_;
        return keys;
    }

private:
    void showClasses(const backend::BackendAnswer& answer) {
        classes_ = answers::classes(answer.result);
        menu_ = installClassMenu(*this, infolist::kClassMenuWidth, classes_, this->bind(&InfoListScreen::pickClass));
    }

    void deleted(const backend::BackendAnswer& answer) {
        showLogoToastBar(answer.msg == "Success" ? infolist::kDeleted : infolist::kNotDeleted);
    }

    platform::IndexPath cellindexPath_;
    std::shared_ptr<platform::ActionSheet> sheet_;
    std::vector<answers::SchoolClass> classes_;
    std::size_t banjiid_ = 0;
    std::optional<std::string> pickedClass_;  // the class asked for once one is picked
    std::shared_ptr<platform::DropDownMenu> menu_;
};
