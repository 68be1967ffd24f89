/*
 * Runs the menu's table and turns row choices into screens, either handed to the container or
 * pushed over the menu by the navigation controller. loadView() makes the table, viewDidLoad()
 * joins the menu to the shared container and then fills in the names, and from there the container
 * asks for a controller per chosen row. selectedIndexPath_ remembers the chosen row; a full-screen
 * push clears its highlight but keeps the value, so zuocelanchuxian() can restore it.
 * Notifications drive the rest: a login refreshes the rows, and a lost session leads back to the
 * home row.
 */
#include "App/Menu/LeftViewController.h"

#include "App/Kit/AppKeys.h"
#include "App/Menu/LeftMenuCells.h"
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

LeftViewController::~LeftViewController() = default;

// Has to leave listTableView_ set, since viewDidLoad() and the delegate methods use it without a
// null check.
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
    auto self = this->self();
    // Each identifier must stay tied to its class: cellForRowAtIndexPath() casts the dequeued
    // cells statically, with no check at run time.
    table->registerCellClass<MenuHeaderCell>(MenuHeaderCell::kReuseIdentifier);
    table->registerCellClass<MenuEntryCell>(MenuEntryCell::kReuseIdentifier);
    table->registerCellClass<MenuFooterCell>(MenuFooterCell::kReuseIdentifier);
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
    auto self = this->self();
    // Only the root view turns clear here; the ground view from loadView() keeps the theme colour.
    view()->setBackgroundColor(Color::clear());
    automaticallyAdjustsScrollViewInsets = false;
    if (auto nav = navigationController()) {
        nav->interactivePopGestureEnabled = false;
        nav->delegate = std::static_pointer_cast<NavigationControllerDelegate>(self);
        nav->setNavigationBarHidden(true);
    }
    sidrelController_ = SidrelController::sharedMenu();
    // Set before view() is called below, so that the menu can already answer if the container asks
    // for its table or a screen while loading.
    sidrelController_->airDelegate = std::static_pointer_cast<SidrelDelegate>(self);
    addChildViewController(sidrelController_);
    view()->addSubview(sidrelController_->view());
    sidrelController_->didMoveToParentViewController(this);

    observe(notificationName::GetLeftData, &LeftViewController::GetData);
    // Nobody posts "tishixiuaitouxiang"; the menu has nothing to do on it.
    observe(notificationName::zuocelanchuxian, &LeftViewController::zuocelanchuxian);

    // The size of this list is the row count, so the table is empty until now. Rows 1 to 7 show
    // the first seven names; row 0 is the header and row 8 the footer, and neither takes a name
    // from here.
    nameArr_ = {"首页", "ruvu", "信息岛", "照片墙", "校园一角", "童言趣语", "考勤及园讯", "帮助", "反馈"};
    listTableView_->reloadData();
    selectedIndexPath_ = {0, 1};
    // Must follow the reload: before it the table has no row 1 to select.
    listTableView_->selectRow(selectedIndexPath_, false, TableView::ScrollPosition::none);

    observe(notificationName::dengluchenggong, &LeftViewController::reloadList);
    observe(backend::kSessionLostNotification, &LeftViewController::yididenglu);
}

void LeftViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    zuocelanchuxian();
}

std::shared_ptr<TableView> LeftViewController::tableViewForSidrel(SidrelController&) { return listTableView_; }

std::shared_ptr<ViewController> LeftViewController::viewControllerAtIndexPath(SidrelController&,
                                                                              const IndexPath& indexPath) {
    // The highlight is moved by hand because a choice can also come from code, as in tuichu(),
    // where no row is tapped.
    if (auto old = listTableView_->cellForRowAtIndexPath(selectedIndexPath_)) old->setSelected(false, false);
    selectedIndexPath_ = indexPath;
    if (auto cell = listTableView_->cellForRowAtIndexPath(indexPath)) cell->setSelected(true, false);

    auto& registry = NibRegistry::shared();
    // Scene identifiers for rows 1 to 7, found at row - 1, so their order must match that of the
    // names.
    static const char* const identifiers[] = {"mainViewController",          "bbonlioneViewController",
                                              "xinxidaoViewController",      "ZhaopianqiangViewController",
                                              "xinxiaoyuanyijiao",           "tongyanquyuViewController",
                                              "KaoqinYuanxunViewController"};
    if (indexPath.row == 0) {
        auto profile = makeProfile();
        return profile ? NavigationController::withRoot(profile) : nullptr;
    }
    // The footer row has no screen; this check also keeps row - 1 inside the seven identifiers.
    if (indexPath.row > 7) return nullptr;
    auto screen = registry.instantiateViewController(storyboardName, identifiers[indexPath.row - 1]);
    // Of these rows only row 5 is wrapped here; the others hand over what the registry made.
    if (screen && indexPath.row == 5) return NavigationController::withRoot(screen);
    return screen;
}

// Makes a new profile on each call. The delegate link is how a logout there reaches tuichu() and a
// new avatar reaches gengxintouxiang(); a scene of another class is returned without it.
std::shared_ptr<ViewController> LeftViewController::makeProfile() {
    auto profile = NibRegistry::shared().instantiateViewController(gerenxinxiViewController::kClassName,
                                                                   gerenxinxiViewController::kClassName);
    if (auto screen = std::dynamic_pointer_cast<gerenxinxiViewController>(profile))
        screen->delegate = std::static_pointer_cast<tuichuDelegate>(self());
    return profile;
}

void LeftViewController::tableViewdidselectindexpathzero() { pushFullScreen(makeProfile()); }

void LeftViewController::setBtnClick() {
    pushFullScreen(NibRegistry::shared().instantiateViewController("BB_SettingViewController", "BB_SettingViewController"));
}

void LeftViewController::helpClicked() {
    pushFullScreen(NibRegistry::shared().instantiateViewController("helpViewController", "helpViewController"));
}

// Leaves selectedIndexPath_ alone, so that viewDidAppear() can light the same row again on the way
// back.
void LeftViewController::pushFullScreen(const std::shared_ptr<ViewController>& controller) {
    if (auto cell = listTableView_->cellForRowAtIndexPath(selectedIndexPath_)) cell->setSelected(false, false);
    pushWithBareBackButton(*this, controller);
}

void LeftViewController::willShowViewController(NavigationController& navigation, ViewController& controller, bool) {
    // Compares addresses: the bar is hidden only when the menu itself is about to show, so pushed
    // screens get a bar to go back with.
    navigation.setNavigationBarHidden(&controller == this, false);
}

void LeftViewController::zuocelanchuxian() {
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true);
    if (auto cell = listTableView_->cellForRowAtIndexPath(selectedIndexPath_)) cell->setSelected(true, false);
}

void LeftViewController::tuichu() {
    // Home is chosen before the pop, so the new home screen is already in place when the pushed
    // screens leave.
    sidrelController_->didSelectRowAtIndexPath(*listTableView_, {0, 1});
    if (auto nav = navigationController()) nav->popToRootViewController(true);
}

void LeftViewController::gengxintouxiang() {
    // Finds the avatar by its tag below the menu's view, so the rows need no reload. With no such
    // button or no stored logo, nothing changes.
    auto avatar = std::dynamic_pointer_cast<Button>(view()->viewWithTag(MenuHeaderCell::kAvatarTag));
    auto logo = UserDefaults::standard()->stringForKey(userDefault::student_logo);
    if (!avatar || !logo) return;
    avatar->setBackgroundImageURL(*logo, ControlState::normal);
}

// A reload refills the header from MenuHeaderCell::current(), which is how the account saved at
// login gets onto the screen.
void LeftViewController::reloadList() { listTableView_->reloadData(); }

void LeftViewController::GetData() {
    request({.action = "getLeftMenuList", .showHud = false}, &LeftViewController::showLeftMenuList);
}

void LeftViewController::showLeftMenuList(const backend::BackendAnswer&) {
    // What a backend menu list would change in the rows is not settled, so the rows stay:
    // emptying them would leave a menu with no way to any screen.
    listTableView_->reloadData();
    listTableView_->selectRow({0, 1}, false, TableView::ScrollPosition::none);
}

void LeftViewController::yididenglu() {
    // The result decides only whether this line is logged; the home row is chosen in either case,
    // and also when there is no chat service.
    if (auto& chat = services()->chat; chat && chat->logoff()) platform::log::logger("menu")->info("退出成功");
    sidrelController_->didSelectRowAtIndexPath(*listTableView_, {0, 1});
}

std::size_t LeftViewController::numberOfSections(TableView&) { return 1; }

std::size_t LeftViewController::numberOfRowsInSection(TableView&, std::size_t) { return nameArr_.size(); }

TableViewCellPtr LeftViewController::cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    if (indexPath.row == 0) {
        auto cell = std::static_pointer_cast<MenuHeaderCell>(
            tableView.dequeueReusableCell(MenuHeaderCell::kReuseIdentifier, indexPath));
        cell->configure(MenuHeaderCell::current());
        return cell;
    }
    if (indexPath.row == 8) {
        auto cell = std::static_pointer_cast<MenuFooterCell>(
            tableView.dequeueReusableCell(MenuFooterCell::kReuseIdentifier, indexPath));
        // The cell knows nothing of navigation: it gets the two pushes as callbacks.
        cell->configure({bind(&LeftViewController::setBtnClick), bind(&LeftViewController::helpClicked)});
        return cell;
    }
    auto cell = std::static_pointer_cast<MenuEntryCell>(
        tableView.dequeueReusableCell(MenuEntryCell::kReuseIdentifier, indexPath));
    // Row 1 shows entry 0 and row 7 entry 6. Where a list is too short, the checks below give an
    // empty text or icon name.
    const std::size_t entry = indexPath.row - 1;
    // Until viewDidLoad() has set the container, the table's own row height serves. The cell needs
    // the number because it places its label and icon by hand.
    const double height = sidrelController_ ? sidrelController_->heightForRowAtIndexPath(tableView, indexPath)
                                            : tableView.rowHeight;
    cell->configure({entry < nameArr_.size() ? nameArr_[entry] : "", entry < picArr_.size() ? picArr_[entry] : "",
                     height});
    return cell;
}
