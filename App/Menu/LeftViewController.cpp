#include "App/Menu/LeftViewController.h"

#include "App/UIHelpers/CustomUI.h"
#include "App/UIHelpers/ScreenParts.h"
#include "Platform/Core/Log.h"
#include "Platform/Core/NotificationCenter.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NibRegistry.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/View.h"

using namespace platform;

namespace {
LeftViewController::ChatLogoff& chatLogoff() {
    static LeftViewController::ChatLogoff logoff;
    return logoff;
}

constexpr int kAvatarTag = 999;

std::shared_ptr<View> divider(const Rect& frame) {
    auto line = std::make_shared<View>(frame);
    line->setBackgroundColor(CustomUI::hexStringToColor("#d5eef4").withAlpha(0.3));
    return line;
}
}  // namespace

LeftViewController::LeftViewController() = default;
LeftViewController::~LeftViewController() = default;

void LeftViewController::registerScene() {
    NibRegistry::shared().registerScene(storyboardName, sceneIdentifier,
                                        [] { return std::make_shared<LeftViewController>(); });
}

void LeftViewController::setChatLogoff(ChatLogoff logoff) { chatLogoff() = std::move(logoff); }

void LeftViewController::loadView() {
    auto own = std::make_shared<View>(Screen::main().bounds());
    own->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
    setView(own);
    // The scene's ground behind the menu table, in the theme colour.
    auto ground = std::make_shared<View>(own->bounds());
    ground->setBackgroundColor(CustomUI::hexStringToColor(kThemeGreen));
    ground->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
    own->addSubview(ground);
    // The embedded table scene: what the storyboard's "TableViewSegue" delivers.
    auto table = std::make_shared<TableView>(own->bounds(), TableView::Style::plain);
    own->addSubview(table);
    listTableView_ = table;
    auto self = std::static_pointer_cast<LeftViewController>(sharedController());
    table->setBackgroundColor(Color::clear());
    table->setContentInset({0, 0, 0, 0});
    table->separatorStyle = TableView::SeparatorStyle::none;
    table->dataSource = std::static_pointer_cast<TableViewDataSource>(self);
    table->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight |
                               AutoresizingMask::flexibleBottomMargin);
    table->scrollEnabled = false;
    table->sectionHeaderHeight = 0;
    picArr_ = {"ludra_sideslip_left_homepage", "ludra_sideslip_left_a", "ludra_sideslip_left_b",
               "ludra_sideslip_left_c", "ludra_sideslip_left_d", "ludra_sideslip_left_e",
               "ludra_sideslip_left_f", "ludra_sideslip_left_g", "ludra_sideslip_left_h"};
}

void LeftViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    auto self = std::static_pointer_cast<LeftViewController>(sharedController());
    view()->setBackgroundColor(Color::clear());
    automaticallyAdjustsScrollViewInsets = false;
    if (auto nav = navigationController()) {
        nav->interactivePopGestureEnabled = false;
        nav->delegate = std::static_pointer_cast<NavigationControllerDelegate>(self);
        nav->setNavigationBarHidden(true);
    }
    sidrelController_ = SidrelController::sharedMenu();
    sidrelController_->airDelegate = std::static_pointer_cast<SidrelDelegate>(self);
    addChildViewController(sidrelController_);
    view()->addSubview(sidrelController_->view());
    sidrelController_->didMoveToParentViewController(this);

    auto& center = NotificationCenter::defaultCenter();
    std::weak_ptr<LeftViewController> weak = self;
    center.addObserver(weak, "GetLeftData", {}, [](const Notification&) {
        // Nothing posts it and what a menu list from the backend would change is not settled.
    });
    center.addObserver(weak, "zuocelanchuxian", {}, [weak](const Notification&) {
        if (auto s = weak.lock()) s->zuocelanchuxian();
    });
    center.addObserver(weak, "tishixiuaitouxiang", {}, [](const Notification&) {});

    nameArr_ = {"首页", "ruvu", "信息岛", "照片墙", "校园一角", "童言趣语", "考勤及园讯", "帮助", "反馈"};
    listTableView_->reloadData();
    selectedIndexPath_ = {0, 1};
    listTableView_->selectRow(selectedIndexPath_, false, TableView::ScrollPosition::none);

    center.addObserver(weak, "dengluchenggong", {}, [weak](const Notification&) {
        if (auto s = weak.lock()) s->listTableView_->reloadData();
    });
    center.addObserver(weak, "yididenglu", {}, [weak](const Notification&) {
        if (auto s = weak.lock()) s->yididenglu();
    });
}

void LeftViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    zuocelanchuxian();
}

std::shared_ptr<TableView> LeftViewController::tableViewForSidrel(SidrelController&) { return listTableView_; }

std::shared_ptr<ViewController> LeftViewController::viewControllerAtIndexPath(SidrelController&,
                                                                              const IndexPath& indexPath) {
    if (auto old = listTableView_->cellForRowAtIndexPath(selectedIndexPath_)) old->setSelected(false, false);
    selectedIndexPath_ = indexPath;
    if (auto cell = listTableView_->cellForRowAtIndexPath(indexPath)) cell->setSelected(true, false);

    auto& registry = NibRegistry::shared();
    static const char* const identifiers[] = {"mainViewController",          "bbonlioneViewController",
                                              "xinxidaoViewController",      "ZhaopianqiangViewController",
                                              "xinxiaoyuanyijiao",           "tongyanquyuViewController",
                                              "KaoqinYuanxunViewController"};
    if (indexPath.row == 0) {
        auto profile = registry.instantiateViewController("gerenxinxiViewController", "gerenxinxiViewController");
        return profile ? NavigationController::withRoot(profile) : nullptr;
    }
    if (indexPath.row > 7) return nullptr;
    auto screen = registry.instantiateViewController(storyboardName, identifiers[indexPath.row - 1]);
    if (screen && indexPath.row == 5) return NavigationController::withRoot(screen);
    return screen;
}

void LeftViewController::tableViewdidselectindexpathzero() {
    pushFullScreen(NibRegistry::shared().instantiateViewController("gerenxinxiViewController", "gerenxinxiViewController"));
}

void LeftViewController::setBtnClick() {
    pushFullScreen(NibRegistry::shared().instantiateViewController("BB_SettingViewController", "BB_SettingViewController"));
}

void LeftViewController::helpClicked() {
    pushFullScreen(NibRegistry::shared().instantiateViewController("helpViewController", "helpViewController"));
}

void LeftViewController::pushFullScreen(const std::shared_ptr<ViewController>& controller) {
    if (auto cell = listTableView_->cellForRowAtIndexPath(selectedIndexPath_)) cell->setSelected(false, false);
    pushWithBareBackButton(*this, controller);
}

void LeftViewController::willShowViewController(NavigationController& navigation, ViewController& controller, bool) {
    navigation.setNavigationBarHidden(&controller == this, false);
}

void LeftViewController::zuocelanchuxian() {
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true);
    if (auto cell = listTableView_->cellForRowAtIndexPath(selectedIndexPath_)) cell->setSelected(true, false);
}

void LeftViewController::tuichu() {
    sidrelController_->didSelectRowAtIndexPath(*listTableView_, {0, 1});
    if (auto nav = navigationController()) nav->popToRootViewController(true);
}

void LeftViewController::gengxintouxiang() {
    auto avatar = std::dynamic_pointer_cast<Button>(view()->viewWithTag(kAvatarTag));
    auto logo = UserDefaults::standard()->stringForKey("student_logo");
    if (!avatar || !logo) return;
    avatar->setBackgroundImageURL(*logo, ControlState::normal);
}

void LeftViewController::yididenglu() {
    if (auto& logoff = chatLogoff(); logoff && logoff()) platform::log::logger("menu")->info("退出成功");
    sidrelController_->didSelectRowAtIndexPath(*listTableView_, {0, 1});
}

std::size_t LeftViewController::numberOfSections(TableView&) { return 1; }

std::size_t LeftViewController::numberOfRowsInSection(TableView&, std::size_t) { return nameArr_.size(); }

TableViewCellPtr LeftViewController::cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCell("cell");
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCell::Style::defaultStyle, "cell");
    cell->contentView()->removeAllSubviews();
    cell->selectedBackgroundView.reset();
    cell->setBackgroundColor(Color::clear());
    cell->contentView()->setBackgroundColor(Color::clear());
    cell->selectionStyle = TableViewCell::SelectionStyle::defaultStyle;
    const double height = sidrelController_ ? sidrelController_->heightForRowAtIndexPath(tableView, indexPath)
                                            : tableView.rowHeight;
    if (indexPath.row == 0) buildHeader(*cell);
    else if (indexPath.row == 8) buildFooter(*cell);
    else buildEntry(*cell, indexPath.row, height);
    return cell;
}

void LeftViewController::buildHeader(TableViewCell& cell) {
    cell.selectionStyle = TableViewCell::SelectionStyle::none;
    auto content = cell.contentView();
    auto defaults = UserDefaults::standard();
    auto avatar = Button::withType(Button::Type::custom);
    avatar->setFrame({10, 10, 70, 70});
    avatar->layer().cornerRadius = 35;
    avatar->setClipsToBounds(true);
    avatar->setBackgroundColor(Color::lightGray());
    avatar->setTag(kAvatarTag);
    avatar->setUserInteractionEnabled(false);
    if (auto logo = defaults->stringForKey("student_logo")) {
        if (logo->starts_with("http://"))
            avatar->setBackgroundImageURL(*logo, ControlState::normal, Image::named("morentouxiang"));
        else
            avatar->setBackgroundImage(Image::named("lr_meitouxiang"));
    }
    content->addSubview(avatar);
    content->addSubview(makeWhiteLabel({90, 20, 150, 30}, defaults->stringForKey("student_name").value_or(""), 22));
    auto school = makeWhiteLabel({90, 55, 145, 20},
                                 defaults->stringForKey("school_name").value_or("") +
                                     defaults->stringForKey("class_name").value_or(""),
                                 14);
    school->setLineBreakMode(LineBreakMode::truncateMiddle);
    content->addSubview(school);
    content->addSubview(divider({30, 90, 200, 1}));
}

void LeftViewController::buildFooter(TableViewCell& cell) {
    cell.selectionStyle = TableViewCell::SelectionStyle::none;
    auto content = cell.contentView();
    auto self = std::static_pointer_cast<LeftViewController>(sharedController());
    auto makeButton = [&](const Rect& frame, const char* title, void (LeftViewController::*action)()) {
        auto button = Button::withType(Button::Type::custom);
        button->setFrame(frame);
        button->setTitle(title);
        button->setTitleColor(CustomUI::hexStringToColor("#999999"));
        button->titleLabel()->setFont(Font::systemFont(14));
        button->addTarget(self, action, ControlEvent::touchUpInside);
        content->addSubview(button);
    };
    makeButton({50, 20, 40, 40}, "设置", &LeftViewController::setBtnClick);
    auto setIcon = std::make_shared<ImageView>(Image::named("ludra_sideslip_left_set_up"));
    setIcon->setFrame({35, 30, 20, 20});
    content->addSubview(setIcon);
    content->addSubview(divider({30, 5, 200, 1}));
    auto bar = std::make_shared<ImageView>(Image::named("ludra-zuocehua-shuxian_03"));
    bar->setFrame({110, 30, 2, 20});
    content->addSubview(bar);
    makeButton({150, 20, 40, 40}, "帮助", &LeftViewController::helpClicked);
    auto helpIcon = std::make_shared<ImageView>(Image::named("ludra_sideslip_left_help"));
    helpIcon->setFrame({135, 30, 20, 20});
    content->addSubview(helpIcon);
}

void LeftViewController::buildEntry(TableViewCell& cell, std::size_t row, double height) {
    auto highlight = std::make_shared<View>(cell.bounds());
    auto ground = std::make_shared<ImageView>(Image::named("ludra-zuocehua-dibu_02"));
    ground->setFrame(cell.bounds());
    ground->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
    highlight->addSubview(ground);
    cell.selectedBackgroundView = highlight;
    auto content = cell.contentView();
    content->addSubview(makeWhiteLabel({60, 0, 100, height}, row - 1 < nameArr_.size() ? nameArr_[row - 1] : "", 15));
    auto icon = std::make_shared<ImageView>(Image::named(row - 1 < picArr_.size() ? picArr_[row - 1] : ""));
    icon->setFrame({30, height / 2 - 12, 24, 24});
    content->addSubview(icon);
}
