/*
 * Builds the photo wall: a tab controller with one list of class albums and one of campus albums,
 * plus the photo grid opened from either. Both lists derive from AlbumListScreen, a template over
 * the concrete screen that holds the grid, the add prompt and the long-press delete, and calls
 * back into Self to load. A pull on the refresh header sends a request, and the parsed rows end in
 * showAlbums. Opening an album hands its title, id and class id to the photos screen, which pages,
 * uploads and deletes. The stored `power` value decides what each role gets, and notifications
 * tell the wall when to hide its bottom bar.
 */
#include "App/Community/Albums/AlbumScreens.h"

#include <algorithm>

#include "App/Backend/FileUpload.h"
#include "App/Backend/Hfb.h"
#include "App/Community/Common/PhotoChoice.h"
#include "App/Community/Common/WebImage.h"
#include "App/Community/PhotoPicker/DPPhotoPicker.h"
#include "App/Kit/AppKeys.h"
#include "App/Kit/PictureChoice.h"
#include "App/Kit/ViewSpecs.h"
#include "App/UIHelpers/CustomUI.h"
#include "App/UIHelpers/ScreenParts.h"
#include "App/UIHelpers/ToastBar.h"
#include "Platform/Core/NotificationCenter.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/Device/PhotoLibrary.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/Gesture.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/PhotoBrowser.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/TextInput.h"

using namespace platform;

namespace albums {

namespace {

// A key that was never stored reads as "", so every comparison with a role such as "0" or "1" is
// then false.
std::string userDefaultText(std::string_view key) {
    return UserDefaults::standard()->stringForKey(key).value_or("");
}

Size screenSize() { return Screen::main().bounds().size; }

// The teacher's long press on a grid, reporting where it began.
void addLongPress(View& grid, std::function<void(Point)> began) {
    auto press = std::make_shared<LongPressGestureRecognizer>();
    press->minimumPressDuration = kLongPressSeconds;
    // The grid holds the recognizer and the recognizer holds this closure, so a strong pointer
    // here would keep the grid alive forever.
    std::weak_ptr<View> weakGrid = std::static_pointer_cast<View>(grid.shared_from_this());
    press->addTarget([weakGrid, began = std::move(began)](GestureRecognizer& recognizer) {
        auto view = weakGrid.lock();
        // A long press reports further states while the finger moves and lifts. Reacting to
        // `began` alone opens one sheet per press.
        if (view && recognizer.state() == GestureRecognizer::State::began) began(recognizer.locationInView(view.get()));
    });
    grid.addGestureRecognizer(press);
}

// Asks "确定" or "取消" over the screen; `closed` hears the button, whichever it was.
void confirmDeletion(ViewController& screen, const std::string& title, std::function<void(int button, bool confirmed)> closed) {
    // `closed` gets the raw index as well as the comparison with the destructive button. The two
    // delete handlers below use the raw index and treat 0 as "确定".
    auto sheet = std::make_shared<ActionSheet>(title, nullptr, "取消", "确定", std::vector<std::string>{});
    sheet->onClick = [closed = std::move(closed)](ActionSheet& s, int index) {
        closed(index, index == s.destructiveButtonIndex());
    };
    sheet->showInView(screen.view());
}

// The delete of an album or a photo, sent with the screen's HUD: "Success" keeps it deleted;
// any other answer or a failed transfer says "删除失败" and `restore` puts the item back.
backend::BackendCall deletionCall(std::string action, const std::string& id, std::function<void()> hideHud,
                                  std::function<void()> restore) {
    // Expects the item to be gone from the grid already: the screen changes first and the server
    // is asked afterwards. `restore` is therefore the undo step, and it runs for a refused delete
    // as well as for a failed transfer.
    backend::BackendCall call{.action = std::move(action),
                              .parameters = {{"hfb", backend::makeHfbIdList(id)}},
                              .failure = backend::FailureForm::hide,
                              .showHud = true};
    call.onAnswer = [hideHud, restore](const backend::BackendAnswer& answer) {
        hideHud();
        const bool deleted = answer.msg == "Success";
        showLogoToastBar(deleted ? kDeletedToast : kNotDeletedToast);
        if (!deleted) restore();
    };
    call.onFailure = [restore] {
        showLogoToastBar(kNotDeletedToast);
        restore();
    };
    return call;
}

// Takes `rows[index]` out of the grid now; the returned action puts it back where it was.
template <class Row>
std::function<void()> removeFromGrid(std::vector<Row>& rows, CollectionView& grid, std::size_t index,
                                     std::function<std::vector<Row>*()> current) {
    // `index` must be inside `rows`; both callers check it first. The row is copied before the
    // erase, and the erase comes before deleteItems because the grid counts its items from the
    // same list.
    Row removed = rows[index];
    rows.erase(rows.begin() + std::ptrdiff_t(index));
    grid.deleteItems({IndexPath{0, index}});
    std::weak_ptr<View> weakGrid = std::static_pointer_cast<View>(grid.shared_from_this());
    // The list is looked up again through `current` when the undo runs, since the screen may be
    // gone by then; a null list or grid makes the undo do nothing.
    return [removed, index, current = std::move(current), weakGrid] {
        auto* list = current();
        auto view = std::static_pointer_cast<CollectionView>(weakGrid.lock());
        if (!list || !view) return;
        // The list may have been reloaded shorter in the meantime. A row removed at index 4
        // returns to index 2, the end, when only 2 rows are left, where inserting at 4 would run
        // past the end.
        const std::size_t at = std::min(index, list->size());
        list->insert(list->begin() + std::ptrdiff_t(at), removed);
        view->reloadData();
    };
}

}  // namespace

// Reads the stored value on each call, so a changed role takes effect at the next check; buttons
// and recognizers already installed stay as they are.
bool isTeacher() { return userDefaultText(userDefault::power) == "1"; }

AlbumCell::AlbumCell(std::string reuseIdentifier) : CollectionViewCell(std::move(reuseIdentifier)) {
    cover_ = addImage(*contentView(), {.frame = {5, 5, 141, 170}, .image = "moren",
                                       .contentMode = ContentMode::scaleAspectFill, .clips = true, .tag = 1});
    label_ = addLabel(*contentView(), {.frame = {5, 178, 141, 24}, .fontSize = 15, .color = "#666666",
                                       .alignment = TextAlignment::center, .tag = 2});
}

void AlbumCell::configure(const answers::Album& album) {
    community::showWebImage(*cover_, album.cover, "moren");
    label_->setText(album.name);
    // Cells are reused, and pressAlbumAt paints the caption red. Without this reset a recycled
    // cell could show the red under another album.
    label_->setTextColor(CustomUI::hexStringToColor("#666666"));
}

}  // namespace albums

using namespace albums;

// ---- An album's photos.

albums::PhotoCell::PhotoCell(std::string reuseIdentifier) : ModelGridCell(std::move(reuseIdentifier)) {
    picture = addImage(*contentView(), {.frame = {0, 0, 148, 148}, .image = "huisemorentu",
                                        .contentMode = ContentMode::scaleAspectFill, .clips = true, .tag = 1});
}

void albums::PhotoCell::configure(const answers::AlbumPhoto& photo) {
    // Clears the red frame that pressPhotoAt may have left on this cell before it was reused for
    // another photo.
    picture->layer().borderWidth = 0;
    community::showWebImage(*picture, photo.pic_url, "huisemorentu");
}

// `xiangcemingzi` and `aid` must be set before the view loads: the title is read here and the
// first request follows at the end. The grid has to exist before the header and footer attach to
// it, and beginRefreshing comes last because it starts the loading.
void banjixiangceViewController::viewDidLoad() {
    AppScreen::viewDidLoad();
    view()->setBackgroundColor(Color::white());
    automaticallyAdjustsScrollViewInsets = false;
    setTitle(xiangcemingzi);
    if (isTeacher()) {
        navigationItem().setRightBarButtonItem(BarButtonItem::withTitle("添加", bind(&banjixiangceViewController::tianjiaxiangpian)));
    }
    const Size screen = screenSize();
    FlowLayout layout;
    layout.sectionInset = {0, 0, 0, 0};
    layout.minimumLineSpacing = 8;
    layout.minimumInteritemSpacing = 8;
    // With 8 points on either side, a 320-point screen leaves 304, which is exactly two 148-point
    // pictures and the 8-point gap between them.
    grid_ = std::make_shared<CollectionView>(Rect{8, 70, screen.width - 16, screen.height - 70}, layout);
    grid_->alwaysBounceVertical = true;
    grid_->setBackgroundColor(Color::clear());
    grid_->setAccessibilityLabel(kClassName);
    registerCells(*grid_);
    grid_->dataSource = std::static_pointer_cast<CollectionViewDataSource>(self());
    grid_->setDelegate(std::static_pointer_cast<CollectionViewDelegate>(self()));
    view()->addSubview(grid_);
    if (isTeacher()) addLongPress(*grid_, bind(&banjixiangceViewController::pressPhotoAt));
    header_ = RefreshHeader::attach(grid_, bind(&banjixiangceViewController::loadFirstPage));
    footer_ = LoadMoreFooter::attach(grid_, bind(&banjixiangceViewController::loadNextPage));
    header_->beginRefreshing();
}

// Runs for the header's pull, on opening and after an upload. `photos_` builds the paging
// parameters around the fixed ones, so loadNextPage can later ask it for the follow-up request
// without repeating them.
void banjixiangceViewController::loadFirstPage() {
    backend::BackendCall call{.action = "getClassAlbum",
                              .parameters = photos_.firstPageRequest({{"ls", "30"}, {"aid", aid}}),
                              .failure = backend::FailureForm::nothing,
                              .showHud = true};
    call.onAnswer = bind(&banjixiangceViewController::showFirstPage);
    call.onNonObject = bind(&ViewControllerHUD::hideHud);
    send(std::move(call), bindWeakly(std::weak_ptr<RefreshHeader>(header_), &RefreshHeader::endRefreshing));
}

void banjixiangceViewController::loadNextPage() {
    const auto request = photos_.nextPageRequest();
    // No request means there is no further page to ask for. The footer has already started its
    // animation, so it must be ended here, as no answer will come to do it.
    if (!request) return footer_->endRefreshing();
    backend::BackendCall call{.action = "getClassAlbum", .parameters = *request,
                              .failure = backend::FailureForm::nothing, .showHud = false};
    call.onAnswer = bind(&banjixiangceViewController::showNextPage);
    send(std::move(call), bindWeakly(std::weak_ptr<LoadMoreFooter>(footer_), &LoadMoreFooter::endRefreshing));
}

void banjixiangceViewController::showFirstPage(const backend::BackendAnswer& answer) {
    // The rows are replaced before reloadData, since the grid reads its cells from `photos_`.
    photos_.takeFirstPage(paging::parsePage<answers::AlbumPhoto>(answer.result, &answers::albumPhoto));
    grid_->reloadData();
    header_->endRefreshing();
    hideHud();
}

void banjixiangceViewController::showNextPage(const backend::BackendAnswer& answer) {
    // takeNextPage works on the same `photos_` that takeFirstPage filled, so paging depends on a
    // first page having been loaded.
    photos_.takeNextPage(paging::parsePage<answers::AlbumPhoto>(answer.result, &answers::albumPhoto));
    grid_->reloadData();
    footer_->endRefreshing();
}

void banjixiangceViewController::networkImageShow(std::size_t index) {
    // A tap can carry an index from before a reload or a delete, so it is checked against the
    // current list.
    if (index >= photos().size()) return;
    auto source = grid_->cellForItemAtIndexPath({0, index});
    std::vector<PhotoBrowser::Photo> entries;
    // The entries keep the order of the list, so the tapped `index` also selects the right photo
    // in the browser. All of them share the tapped cell as source view.
    for (const auto& photo : photos()) entries.push_back({.url = photo.pic_url, .sourceView = source});
    auto browser = std::make_shared<PhotoBrowser>(std::move(entries), index);
    browser->placeholder = Image::named("huisemorentu");
    presentViewController(browser, true);
}

void banjixiangceViewController::tianjiaxiangpian() {
    auto sheet = std::make_shared<ActionSheet>("添加照片", nullptr, "取消", "", std::vector<std::string>{"相册", "拍照"});
    sheet->tagValue = kAddSheetTag;
    sheet->onClick = [weak = weakSelf()](ActionSheet& s, int index) {
        // Cancel is filtered out here, so addSheetClicked only has to tell the two real choices
        // apart.
        if (auto self = weak.lock(); self && index != s.cancelButtonIndex()) self->addSheetClicked(index);
    };
    sheet->showInView(view());
}

void banjixiangceViewController::addSheetClicked(int index) {
    // Index 1 is "拍照", the second of the listed choices; any other index that gets this far opens
    // the album picker, which allows up to 9 photos.
    if (index == 1) return takePhoto();
    auto picker = std::make_shared<DPPhotoGroupViewController>(services());
    picker->maxSelectionCount = 9;
    picker->didSelectPhotos = bind(&banjixiangceViewController::uploadPhotos);
    presentViewController(NavigationController::withRoot(picker), true);
}

void banjixiangceViewController::takePhoto() {
    const ImagePicker::Request request{.sourceType = ImagePicker::SourceType::camera, .allowsEditing = true};
    appkit::presentPicker(*this, request, [weak = weakSelf()](const ImagePicker::Result& result, bool) {
        auto self = weak.lock();
        // A cancelled or failed pick ends silently. This test comes before the image test,
        // otherwise a cancelled pick with an empty image would bring up the toast about videos.
        if (!self || result.cancelled || result.error != PhotoError::none) return;
        // The unedited photo, even when it was cropped.
        if (result.isVideo || result.originalImage.isEmpty()) return showLogoToastBar(community::kNoVideoToast);
        self->uploadPhotos({result.originalImage});
    });
}

// Both the album picker and the camera end here; the camera passes a list of one. The upload names
// the school, the class and the album, with `banjiid` being what openedClassId returned when the
// album was opened.
void banjixiangceViewController::uploadPhotos(const std::vector<Image>& chosen) {
    if (chosen.empty()) return;
    auto navigation = navigationController();
    // Placed on the navigation controller's view when there is one, so the HUD covers the
    // navigation bar too.
    auto hud = ProgressHUD::show(navigation ? navigation->view() : view());
    auto request = backend::albumUploadRequest(
        {userDefaultText(userDefault::school_id), banjiid, aid}, chosen);
    auto client = services()->backendClient ? services()->backendClient : HttpClient::shared();
    std::weak_ptr<ProgressHUD> weakHud = hud;
    client->send(std::move(request), [weak = weakSelf(), weakHud](const HttpResponse& response) {
        // The HUD is hidden before the screen is checked: it may sit on the navigation view, which
        // can outlive this screen, and would otherwise stay up after the user has left.
        if (auto shown = weakHud.lock()) shown->hide(true);
        auto self = weak.lock();
        if (!self || !isAcceptableJsonResponse(response)) return;
        showLogoToastBar(kUploadedToast);
        // Reloads from the first page, so the grid shows what the server now holds instead of
        // guessing at ids for the new photos.
        self->header_->beginRefreshing();
    });
}

void banjixiangceViewController::pressPhotoAt(Point point) {
    if (!isTeacher()) return;
    const auto indexPath = grid_->indexPathForItemAtPoint(point);
    // The grid can lag behind the list for a moment, so the row is checked before it is used as an
    // index.
    if (!indexPath || indexPath->row >= photos().size()) return;
    const std::size_t index = indexPath->row;
    if (auto cell = std::dynamic_pointer_cast<PhotoCell>(grid_->cellForItemAtIndexPath(*indexPath))) {
        // The red frame marks the photo in question while the sheet is open; deleteSheetClicked
        // removes it for every button.
        cell->picture->layer().borderColor = Color{1, 0, 0, 1};
        cell->picture->layer().borderWidth = 5;
    }
    confirmDeletion(*this, "确定删除照片", [weak = weakSelf(), index](int button, bool) {
        if (auto self = weak.lock()) self->deleteSheetClicked(index, button);
    });
}

void banjixiangceViewController::deleteSheetClicked(std::size_t index, int button) {
    // Clears the frame on every visible cell instead of a remembered one, because a reload while
    // the sheet was open may have moved the photo to another cell.
    for (const auto& cell : grid_->visibleCells())
        if (auto photo = std::dynamic_pointer_cast<PhotoCell>(cell)) photo->picture->layer().borderWidth = 0;
    // The index was taken when the sheet opened. The list may have shrunk since then, so it is
    // checked again.
    if (button != 0 || index >= photos().size()) return;
    // The id is copied before removeFromGrid erases the row it belongs to.
    const std::string id = photos()[index].id;
    auto restore = removeFromGrid<answers::AlbumPhoto>(photos_.rows(), *grid_, index, [weak = weakSelf()] {
        auto self = weak.lock();
        return self ? &self->photos_.rows() : nullptr;
    });
    send(deletionCall("deleteClassAlbum", id, bind(&ViewControllerHUD::hideHud), restore));
}

// ---- The lists' shared part.

template <class Self>
void AlbumListScreen<Self>::setUpList(Rect gridFrame) {
    // Creates `grid_` and `header_`, so a subclass must call it from viewDidLoad before it uses
    // refreshHeader, setGridFrame or showAlbums. The base class depends on Self, which is why
    // inherited members need `this->` to be found.
    this->automaticallyAdjustsScrollViewInsets = false;
    this->view()->setBackgroundColor(Color::white());
    styleThemeTitleBar(*this);
    if (auto navigation = this->navigationController()) navigation->navigationBar()->barTintColor = Color::white();
    this->installMenuToggle();
    FlowLayout layout;
    layout.sectionInset = {0, 0, 0, 0};
    layout.minimumLineSpacing = 0;
    layout.minimumInteritemSpacing = 0;
    grid_ = std::make_shared<CollectionView>(gridFrame, layout);
    grid_->alwaysBounceVertical = true;
    grid_->setBackgroundColor(Color::clear());
    grid_->setAccessibilityLabel(Self::kClassName);
    grid_->template registerCellClass<AlbumCell>(Self::kReuseIdentifier);
    grid_->dataSource = std::static_pointer_cast<CollectionViewDataSource>(this->self());
    grid_->setDelegate(std::static_pointer_cast<CollectionViewDelegate>(this->self()));
    this->view()->addSubview(grid_);
    // Binds to Self's own loadAlbums, so the shared header drives whichever list this is without a
    // virtual call.
    header_ = RefreshHeader::attach(grid_, this->bind(&Self::loadAlbums));
    if (isTeacher()) addLongPress(*grid_, this->bind(&AlbumListScreen::pressAlbumAt));
}

template <class Self>
void AlbumListScreen<Self>::setGridFrame(Rect frame) {
    grid_->setFrame(frame);
}

template <class Self>
void AlbumListScreen<Self>::viewWillAppear(bool animated) {
    MenuRootScreen<Self>::viewWillAppear(animated);
    // Posted on every appearance, so coming back from an album restores the bar that openAlbum had
    // hidden.
    NotificationCenter::defaultCenter().post(kShowBottomBar);
}

template <class Self>
void AlbumListScreen<Self>::showAlbums(std::vector<answers::Album> albums) {
    // Ends the pull animation but leaves the HUD alone. The callers hide it themselves, because
    // the class list may go on to load the strip under the same HUD.
    albums_ = std::move(albums);
    grid_->reloadData();
    header_->endRefreshing();
}

template <class Self>
CollectionViewCellPtr AlbumListScreen<Self>::cellForItemAtIndexPath(CollectionView& grid, const IndexPath& indexPath) {
    auto cell = std::static_pointer_cast<AlbumCell>(grid.dequeueReusableCell(Self::kReuseIdentifier, indexPath));
    // `at` throws on a row outside the list instead of reading past its end, so `albums_` must
    // already match what the grid was told.
    cell->configure(albums_.at(indexPath.row));
    return cell;
}

template <class Self>
void AlbumListScreen<Self>::openAlbum(const answers::Album& album) {
    auto photos = std::make_shared<banjixiangceViewController>(this->services());
    // The fields are filled before the push because the photos screen reads them in viewDidLoad.
    // The screen's heading comes from `title`, while the cell's caption comes from `name`.
    photos->xiangcemingzi = album.title;
    photos->aid = album.id;
    photos->banjiid = static_cast<Self*>(this)->openedClassId();
    photos->hidesBottomBarWhenPushed = true;
    // The wall's captions are labels of its own, not part of the tab bar, so
    // hidesBottomBarWhenPushed does not cover them; this notification makes the wall fade them.
    NotificationCenter::defaultCenter().post(kHideBottomBar);
    pushWithBareBackButton(*this, photos);
}

template <class Self>
void AlbumListScreen<Self>::tianjiaxiangce() {
    auto alert = std::make_shared<AlertView>(Self::kAddAlertTitle, "", "", std::vector<std::string>{"确定", "取消"});
    alert->alertViewStyle = AlertView::Style::plainTextInput;
    // The alert owns onClick, so capturing it strongly would form a cycle. The weak pointer is
    // still needed to read the text field once a button is pressed.
    std::weak_ptr<AlertView> weakAlert = alert;
    alert->onClick = [weak = this->weakSelf(), weakAlert](AlertView&, int index) {
        auto self = weak.lock();
        auto shown = weakAlert.lock();
        // The buttons are listed as "确定", "取消", so index 0 is the confirmation. An empty name is
        // then dropped without a request.
        if (!self || !shown || index != 0) return;
        const std::string name = shown->textField()->text();
        if (name.empty()) return;
        self->request({.action = "addClassAlbum", .parameters = {{"typ", Self::kAlbumTyp}, {"anm", name}},
                       .failure = backend::FailureForm::hide, .showHud = true},
                      &AlbumListScreen::addAnswered);
    };
    alert->show();
}

template <class Self>
void AlbumListScreen<Self>::addAnswered(const backend::BackendAnswer&) {
    // The answer's content is not looked at. The subclass fetches its list again, and that shows
    // whether the album is there.
    static_cast<Self*>(this)->albumAdded();
}

template <class Self>
void AlbumListScreen<Self>::pressAlbumAt(Point point) {
    if (!isTeacher()) return;
    const auto indexPath = grid_->indexPathForItemAtPoint(point);
    // Guards against a press between cells, which gives no index path, and against a row the list
    // no longer has.
    if (!indexPath || indexPath->row >= albums_.size()) return;
    const std::size_t index = indexPath->row;
    // Red caption text marks the album while the sheet is open, as the red frame does for a photo;
    // deleteSheetClicked takes it off again.
    if (auto cell = std::dynamic_pointer_cast<AlbumCell>(grid_->cellForItemAtIndexPath(*indexPath)))
        cell->label()->setTextColor(Color{1, 0, 0, 1});
    confirmDeletion(*this, "确定删除" + albums_[index].name + "相册", [weak = this->weakSelf(), index](int button, bool) {
        if (auto self = weak.lock()) self->deleteSheetClicked(index, button);
    });
}

template <class Self>
void AlbumListScreen<Self>::deleteSheetClicked(std::size_t index, int button) {
    for (const auto& cell : grid_->visibleCells())
        if (auto album = std::dynamic_pointer_cast<AlbumCell>(cell)) album->label()->setTextColor(Color::black());
    // Same second check as for photos: the list may have been reloaded while the sheet was open.
    if (button != 0 || index >= albums_.size()) return;
    const std::string id = albums_[index].id;
    auto restore = removeFromGrid<answers::Album>(albums_, *grid_, index, [weak = this->weakSelf()] {
        auto self = weak.lock();
        // Gives the undo the live list, or null once the screen is gone, in which case nothing is
        // put back.
        return self ? &self->albums_ : nullptr;
    });
    this->send(deletionCall("deleteAlbum", id, this->bind(&ViewControllerHUD::hideHud), restore));
}

// ---- The class albums.

bool banjiliebiaoViewController::isParent() const { return userDefaultText(userDefault::power) == "0"; }

// A parent takes the early return: the list starts loading at once, and `bottomsc_` and
// `rightBtn_` stay null. Other roles first fetch the classes, and their albums load only after a
// class is picked or the list is pulled.
void banjiliebiaoViewController::viewDidLoad() {
    AlbumListScreen::viewDidLoad();
    const Size screen = screenSize();
    const std::string power = userDefaultText(userDefault::power);
    const bool roomForStrip = power != "0" && power != "2";
    // On a 568-point screen the grid is 348 high and runs from 70 to 418, where the 100-point
    // strip begins. Without room for the strip it is 448 high and ends at 518. Either way the
    // lowest 50 points stay free.
    setUpList({6, 70, screen.width - 12, screen.height - (roomForStrip ? 220 : 120)});
    if (isParent()) {
        setTitle("照片墙");
        refreshHeader()->beginRefreshing();
        return;
    }
    bottomsc_ = std::make_shared<ScrollView>(Rect{0, screen.height - 150, screen.width, 100});
    bottomsc_->setBackgroundColor(Color::clear());
    view()->addSubview(bottomsc_);
    rightBtn_ = BarButtonItem::withTitle("添加", bind(&banjiliebiaoViewController::tianjiaxiangce));
    request({.action = "getClasses", .failure = backend::FailureForm::hide, .showHud = true},
            &banjiliebiaoViewController::showClasses);
}

void banjiliebiaoViewController::showClasses(const backend::BackendAnswer& answer) {
    hideHud();
    // Stored before the menu is installed, because pickClass looks up the chosen index in
    // `classes_`.
    classes_ = answers::classes(answer.result);
    installClassMenu(*this, kClassMenuWidth, classes_, bind(&banjiliebiaoViewController::pickClass));
}

void banjiliebiaoViewController::pickClass(std::size_t index) {
    if (index >= classes_.size()) return;
    // Has to be set before the refresh starts, since loadAlbums reads `picked_` to choose the
    // class. The add button also waits until here, so a teacher sees it only once a class is
    // picked.
    picked_ = index;
    if (isTeacher()) navigationItem().setRightBarButtonItem(rightBtn_);
    refreshHeader()->beginRefreshing();
}

// The class the photos screen names in its uploads: the picked one's id, "0" for a parent.
std::string banjiliebiaoViewController::openedClassId() const {
    // The empty list is tested too, so that index 0 below exists. Before a pick the first class
    // stands in, as it does in loadAlbums.
    if (isParent() || classes_.empty()) return "0";
    return classes_[picked_.value_or(0)].id;
}

void banjiliebiaoViewController::loadAlbums() {
    if (isParent()) {
        // A parent's list takes two requests, one after the other: this answer goes to
        // ownAlbumArrived, which keeps the child's album and sends the second. Chaining them means
        // the child's album is known when the list is put together.
        request({.action = "getClassAlbums", .parameters = {{"typ", "1"}}, .showHud = false},
                &banjiliebiaoViewController::ownAlbumArrived);
        return;
    }
    // Without a class there is nothing to list; a pull before any pick lists the first class.
    if (classes_.empty()) return refreshHeader()->endRefreshing();
    request({.action = "getClassAlbums",
             .parameters = {{"typ", "2"}, {"cid", classes_[picked_.value_or(0)].id}},
             .failure = backend::FailureForm::hide,
             .showHud = true},
            &banjiliebiaoViewController::showRefreshedAlbums);
}

void banjiliebiaoViewController::ownAlbumArrived(const backend::BackendAnswer& answer) {
    // Cleared first, so a refresh whose answer holds no album does not keep showing the one from
    // last time.
    ownAlbum_.reset();
    // The shape is checked step by step before element 0 is read; any other answer just leaves
    // `ownAlbum_` empty and the second request still goes out.
    if (answer.result.is_array() && !answer.result.empty() && answer.result[0].is_object())
        ownAlbum_ = answers::ownChildAlbum(answer.result[0], userDefaultText(userDefault::student_name));
    request({.action = "getClassAlbums", .parameters = {{"typ", "2"}}, .showHud = false},
            &banjiliebiaoViewController::showParentAlbums);
}

void banjiliebiaoViewController::showParentAlbums(const backend::BackendAnswer& answer) {
    std::vector<answers::Album> shown;
    // The child's own album goes first: with three listed albums the grid shows four, the own one
    // at index 0. The toast appears only if both sources are empty.
    if (ownAlbum_) shown.push_back(*ownAlbum_);
    const auto page = paging::parsePage<answers::Album>(answer.result, &answers::listedAlbum);
    shown.insert(shown.end(), page.rows.begin(), page.rows.end());
    if (shown.empty()) showLogoToastBar(kEmptyToast);
    showAlbums(std::move(shown));
}

// The flag separates a refresh, which goes on to reload the teacher's strip, from the refetch
// after an add, which leaves the strip as it is.
void banjiliebiaoViewController::showRefreshedAlbums(const backend::BackendAnswer& answer) { showClassAlbums(answer, true); }
void banjiliebiaoViewController::showRefetchedAlbums(const backend::BackendAnswer& answer) { showClassAlbums(answer, false); }

void banjiliebiaoViewController::showClassAlbums(const backend::BackendAnswer& answer, bool thenStrip) {
    auto page = paging::parsePage<answers::Album>(answer.result, &answers::listedAlbum);
    // Tested before the rows are moved into showAlbums, after which `page.rows` can no longer be
    // relied on.
    if (page.rows.empty()) {
        showLogoToastBar(kEmptyToast);
        if (bottomsc_) bottomsc_->setBackgroundColor(Color::clear());
    }
    showAlbums(std::move(page.rows));
    // For a teacher the HUD stays up while the strip loads, and showStrip hides it. In all other
    // cases the chain ends here and the HUD is hidden below.
    if (thenStrip && isTeacher()) return loadStrip();
    hideHud();
}

void banjiliebiaoViewController::albumAdded() {
    // The HUD raised by the add request is still showing. With no class there is no refetch to end
    // it, so it is hidden here; otherwise showClassAlbums does it, which is why the refetch raises
    // none of its own.
    if (classes_.empty()) return hideHud();
    request({.action = "getClassAlbums",
             .parameters = {{"typ", "2"}, {"cid", classes_[picked_.value_or(0)].id}},
             .failure = backend::FailureForm::hide,
             .showHud = false},
            &banjiliebiaoViewController::showRefetchedAlbums);
}

void banjiliebiaoViewController::loadStrip() {
    const Size screen = screenSize();
    bottomsc_->setContentSize({screen.width, 100});
    // A copy of the list, because each removeFromSuperview changes the view's own children while
    // the loop runs. Emptying the strip before the request also keeps old pictures from lying
    // under the new ones.
    const auto children = bottomsc_->subviews();
    for (const auto& child : children) child->removeFromSuperview();
    request({.action = "getClassAlbums", .parameters = {{"typ", "1"}}, .failure = backend::FailureForm::hide,
             .showHud = false},
            &banjiliebiaoViewController::showStrip);
}

void banjiliebiaoViewController::showStrip(const backend::BackendAnswer& answer) {
    strip_ = paging::parsePage<answers::Album>(answer.result, &answers::childAlbum).rows;
    bottomsc_->setBackgroundColor(Color::black());
    // Each picture takes 78 points, 70 wide plus a gap of 8, and the extra 8 is the right margin.
    // Three albums give 242: the last picture starts at 164 and ends at 234. An empty strip keeps
    // the screen width set by loadStrip.
    if (!strip_.empty()) bottomsc_->setContentSize({double(strip_.size()) * 78 + 8, 100});
    for (std::size_t i = 0; i < strip_.size(); ++i) {
        const double x = 8 + 78 * double(i);
        auto picture = addImage(*bottomsc_, {.frame = {x, 8, 70, 70}, .image = "moren",
                                             .contentMode = ContentMode::scaleAspectFill, .clips = true,
                                             .touchable = true, .tag = int(i)});
        community::showWebImage(*picture, strip_[i].cover, "moren");
        auto tap = std::make_shared<TapGestureRecognizer>();
        tap->addTarget([weak = weakSelf(), i](GestureRecognizer&) {
            // The tap remembers a position, not an album. `strip_` can be replaced by a shorter
            // list later, so the position is checked when the tap arrives.
            if (auto self = weak.lock(); self && i < self->strip_.size()) self->openAlbum(self->strip_[i]);
        });
        picture->addGestureRecognizer(tap);
        addLabel(*bottomsc_, {.frame = {x, 78, 70, 22}, .text = strip_[i].name, .fontSize = 14, .color = "#ffffff",
                              .alignment = TextAlignment::center});
    }
    // Last step of the teacher's refresh, after classes' albums and strip, so the HUD goes down
    // here.
    hideHud();
}

// ---- The campus albums.

void xiaoyuanliebiaoViewController::viewDidLoad() {
    AlbumListScreen::viewDidLoad();
    const Size screen = screenSize();
    // No strip on this tab, so the grid uses the taller of the two heights. The add button also
    // needs no picked class and is shown to a teacher straight away.
    setUpList({6, 70, screen.width - 12, screen.height - 120});
    setTitle("照片墙");
    if (isTeacher()) {
        navigationItem().setRightBarButtonItem(BarButtonItem::withTitle("添加", bind(&xiaoyuanliebiaoViewController::tianjiaxiangce)));
    }
    refreshHeader()->beginRefreshing();
}

void xiaoyuanliebiaoViewController::loadAlbums() {
    request({.action = "getClassAlbums", .parameters = {{"typ", "3"}}, .failure = backend::FailureForm::hide,
             .showHud = true},
            &xiaoyuanliebiaoViewController::showRefreshedAlbums);
}

void xiaoyuanliebiaoViewController::albumAdded() {
    // Same request as loadAlbums but without a HUD of its own, as the one from the add is still up
    // until showCampusAlbums hides it.
    request({.action = "getClassAlbums", .parameters = {{"typ", "3"}}, .failure = backend::FailureForm::hide,
             .showHud = false},
            &xiaoyuanliebiaoViewController::showRefetchedAlbums);
}

void xiaoyuanliebiaoViewController::showRefreshedAlbums(const backend::BackendAnswer& answer) {
    showCampusAlbums(answer, true);
}
// The refetch after an add says nothing of an empty list.
void xiaoyuanliebiaoViewController::showRefetchedAlbums(const backend::BackendAnswer& answer) {
    showCampusAlbums(answer, false);
}

void xiaoyuanliebiaoViewController::showCampusAlbums(const backend::BackendAnswer& answer, bool toastWhenEmpty) {
    auto page = paging::parsePage<answers::Album>(answer.result, &answers::listedAlbum);
    // The emptiness test has to come before the rows are moved out on the next line.
    if (page.rows.empty() && toastWhenEmpty) showLogoToastBar(kEmptyToast);
    showAlbums(std::move(page.rows));
    hideHud();
}

// The template's members are defined in this .cpp, so other files cannot instantiate them. These
// two lines emit the code for both screens and must stay below the definitions; a further list
// screen needs a line of its own.
template class AlbumListScreen<banjiliebiaoViewController>;
template class AlbumListScreen<xiaoyuanliebiaoViewController>;

// ---- The photo wall.

void ZhaopianqiangViewController::viewDidLoad() {
    TabBarController::viewDidLoad();
    view()->setBackgroundColor(Color::white());
    // The order matters: class albums are tab 0 and campus albums tab 1, and
    // didSelectViewController matches the caption tags to these positions. The class caption
    // starts out green because tab 0 is selected first.
    setViewControllers({NavigationController::withRoot(std::make_shared<banjiliebiaoViewController>(services())),
                        NavigationController::withRoot(std::make_shared<xiaoyuanliebiaoViewController>(services()))});
    const double height = screenSize().height;
    addLabel(*view(), {.frame = {0, height - 38, 160, 30}, .text = "班级相册", .color = "#2dc80e",
                       .alignment = TextAlignment::center, .tag = kClassCaptionTag});
    addLabel(*view(), {.frame = {160, height - 38, 160, 30}, .text = "校园相册", .color = "#999999",
                       .alignment = TextAlignment::center, .tag = kCampusCaptionTag});
    auto separator = std::make_shared<View>(Rect{160, height - 39, 1, 30});
    separator->setBackgroundColor(CustomUI::hexStringToColor("#e6e6e6"));
    separator->setTag(kCampusCaptionTag + 1);
    view()->addSubview(separator);
    // The captions only name the tabs: a tap goes through to the tab below.
    for (int tag : {kClassCaptionTag, kCampusCaptionTag, kCampusCaptionTag + 1})
        view()->viewWithTag(tag)->setUserInteractionEnabled(false);
    observe(kShowBottomBar, &ZhaopianqiangViewController::zhanshibottomview);
    observe(kHideBottomBar, &ZhaopianqiangViewController::xiaoshibottomview);
    delegate = weakSelf();
}

void ZhaopianqiangViewController::setBottomBarShown(bool shown) {
    // Hiding the tab bar does not touch the captions and the separator, which are children of the
    // wall's own view, so they are faded separately.
    tabBar()->setHidden(!shown);
    for (int tag : {kClassCaptionTag, kCampusCaptionTag, kCampusCaptionTag + 1})
        if (auto part = view()->viewWithTag(tag)) part->setAlpha(shown ? 1 : 0);
}

void ZhaopianqiangViewController::zhanshibottomview() { setBottomBarShown(true); }
void ZhaopianqiangViewController::xiaoshibottomview() { setBottomBarShown(false); }

void ZhaopianqiangViewController::didSelectViewController(TabBarController&, ViewController&) {
    const std::size_t chosen = selectedIndex();
    for (int tag : {kClassCaptionTag, kCampusCaptionTag}) {
        if (auto caption = std::dynamic_pointer_cast<Label>(view()->viewWithTag(tag)))
            caption->setTextColor(CustomUI::hexStringToColor(std::size_t(tag - kClassCaptionTag) == chosen ? "#2dc80e" : "#999999"));
    }
}
