/*
 * Gives the swap board its own behaviour on top of shared screens: the look and backend calls of
 * the detail, the hooks of the two post grids, and the screen that publishes a post. On the wall a
 * join button opens a bottom sheet, whose two choices push either the user's own posts or the
 * publishing screen. Button and sheet are placed in the navigation controller's view rather than
 * the screen's, so they are found and removed by tag. Publishing gathers a text and photos, then
 * turns the picture addresses it is handed into the final backend call.
 */
#include "App/Community/Huanhuanba/SwapScreens.h"

#include "App/Backend/Hfb.h"
#include "App/Community/Common/PhotoChoice.h"
#include "App/Kit/ViewSpecs.h"
#include "App/UIHelpers/CustomUI.h"
#include "App/UIHelpers/ScreenParts.h"
#include "Platform/Device/PhotoLibrary.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Screen.h"

using namespace platform;

// Detail ----------------------------------------------------------------------------------------

const CommentStyle& SwapDetail::commentStyle() {
    // Static because a reference is returned; it is built at the first call and shared by later
    // ones.
    static const CommentStyle style{.nameWidth = 60, .nameHeight = 15, .nameFontSize = 15, .nameColor = "#2dc80e",
                                    .timeFontSize = 13, .timeRightAligned = false, .textY = 25, .textFontSize = 14,
                                    .textMeasureFontSize = 15, .textExtraHeight = 14, .rowMeasureFontSize = 14,
                                    .rowExtraHeight = 40, .avatarPlaceholder = "huisemorentu"};
    return style;
}

// Packs the id and type into the single hfb parameter. The type must not be null, since a
// std::string is made from it.
backend::BackendCall SwapDetail::markCall(const std::string& postId, const char* type) {
    return {.action = "addHuanBaMu",
            .parameters = {{"hfb", backend::makeHfb({{"id", postId}, {"type", std::string(type)}})}},
            .showHud = false};
}

// Returns just the packed parameter, not a whole call as markCall does.
std::string SwapDetail::commentHfb(const std::string& postId, const std::string& text) {
    return backend::makeHfb({{"id", postId}, {"content", text}});
}

// Wall and my posts -----------------------------------------------------------------------------

namespace {
// Null when the screen is in no navigation controller; callers test for that and then do nothing.
std::shared_ptr<View> navigationView(ViewController& screen) {
    auto navigation = screen.navigationController();
    return navigation ? navigation->view() : nullptr;
}

void removeCovers(View& host, std::initializer_list<int> tags) {
    // A copy of the list, so that removing views does not disturb the loop. Only direct subviews
    // are looked at, and each one with a matching tag goes, duplicates included.
    const auto views = host.subviews();
    for (const auto& view : views)
        for (int tag : tags)
            if (view->tag() == tag) view->removeFromSuperview();
}
}  // namespace

// Shares willAppear, which can run again afterwards without adding a second button.
void SwapWall::setUp(PostGridScreen<SwapWall>& screen) { willAppear(screen); }

void SwapWall::willAppear(PostGridScreen<SwapWall>& screen) {
    auto host = navigationView(screen);
    if (!host) return;
    // Clears the button of an earlier call first, so repeated calls leave one.
    removeCovers(*host, {kJoinTag});
    const double width = Screen::main().bounds().width();
    // Keeps a margin of 10 at the right edge: on a screen 320 wide it spans 270 to 310.
    auto join = addButton(*host, {.frame = {width - 50, 29, 40, 25}, .title = "参与", .titleColor = "#2dc80e",
                                  .fontSize = 15, .tag = kJoinTag});
    // The button belongs to the navigation view, so a strong pointer in its action could keep the
    // wall alive after it was left.
    std::weak_ptr<PostGridScreen<SwapWall>> weak = screen.self();
    join->addAction(ControlEvent::touchUpInside, [weak](Control&) {
        if (auto wall = weak.lock()) rightBtnClick(*wall);
    });
}

// Without this the button would stay on top of whichever screen comes next, as the navigation view
// is shared between them.
void SwapWall::willDisappear(PostGridScreen<SwapWall>& screen) {
    if (auto host = navigationView(screen)) removeCovers(*host, {kJoinTag});
}

// Builds the sheet from two siblings in the navigation view: the dimming view, tag 998, and the
// panel, tag 997. Whatever closes the sheet has to remove both tags.
void SwapWall::rightBtnClick(PostGridScreen<SwapWall>& screen) {
    auto host = navigationView(screen);
    if (!host) return;
    std::weak_ptr<PostGridScreen<SwapWall>> weak = screen.self();
    const Rect whole = host->bounds();
    auto dim = std::make_shared<View>(whole);
    dim->setBackgroundColor(Color{0, 0, 0, 0.3});
    dim->setTag(998);
    // Covers all but the bottom 120, where the panel comes to rest: in a view 480 high, taps from
    // 0 to 360 close the sheet.
    auto away = addButton(*dim, {.frame = {0, 0, whole.width(), whole.height() - 120}});
    // The host holds the dimming view, which holds this button and its action, so a strong pointer
    // would form a cycle.
    std::weak_ptr<View> weakHost = host;
    away->addAction(ControlEvent::touchUpInside, [weakHost](Control&) {
        if (auto host = weakHost.lock()) removeCovers(*host, {998, 997});
    });
    // Starts just below the bottom edge, out of sight; the animation at the end raises it by its
    // own height.
    auto panel = std::make_shared<View>(Rect{0, whole.height(), whole.width(), 120});
    panel->setBackgroundColor(Color::white());
    panel->setTag(997);
    struct Choice {
        int tag;
        const char* image;
        const char* title;
        const char* line;
        double x;
    };
    const double half = whole.width() / 2;
    for (const auto& choice : {Choice{kPublishTag, "school_exchange_icon_popup_publish", "我要发布>>", "会分享，懂感恩", 0},
                               Choice{kMineTag, "school_exchange_icon_popup_my", "我的换换>>", "好朋友，齐分享", half}}) {
        // Centres a button of 50 in its half: with a width of 320 the halves are 160, and the
        // buttons start at 55 and 215.
        auto button = addButton(*panel, {.frame = {choice.x + (half - 50) / 2, 12, 50, 50},
                                         .backgroundImage = choice.image, .cornerRadius = 25, .tag = choice.tag});
        button->setAccessibilityLabel(choice.tag == kPublishTag ? "publishSwap" : "mySwaps");
        // The tag is copied because choice refers into a list that is gone when the tap comes.
        button->addAction(ControlEvent::touchUpInside, [weak, tag = choice.tag](Control&) {
            if (auto wall = weak.lock()) bottomBtnClick(*wall, tag);
        });
        addLabel(*panel, {.frame = {choice.x, 66, half, 22}, .text = choice.title, .alignment = TextAlignment::center});
        addLabel(*panel, {.frame = {choice.x, 90, half, 18}, .text = choice.line, .fontSize = 12, .color = "#999999",
                          .alignment = TextAlignment::center});
    }
    addLine(*panel, {.frame = {half, 15, 1, 90}, .color = "#e6e6e6"});
    // The order matters: added second, the panel lies above the dimming view and keeps its full
    // brightness.
    host->addSubview(dim);
    host->addSubview(panel);
    View::animate(0.3, {.curve = View::AnimationCurve::linear}, [panel, whole] {
        panel->setFrame({0, whole.height() - 120, whole.width(), 120});
    });
}

// Tags other than the two choices return before anything is touched, so the sheet stays open for
// them.
void SwapWall::bottomBtnClick(PostGridScreen<SwapWall>& screen, int tag) {
    auto host = navigationView(screen);
    if (!host || (tag != kPublishTag && tag != kMineTag)) return;
    // Has to go before the push, because the sheet lies in the navigation view and would cover the
    // new screen.
    removeCovers(*host, {998, 997});
    if (tag == kMineTag) {
        pushWithBareBackButton(screen, std::make_shared<xinhuanhuanbamyViewController>(screen.services()));
    } else {
        pushWithBareBackButton(screen, std::make_shared<xinhuanhuanbafabuViewController>(screen.services()));
    }
}

void SwapMine::setUp(PostGridScreen<SwapMine>& screen) {
    screen.setTitle("我的换换");
    styleThemeTitleBar(screen);
}

// Publishing ------------------------------------------------------------------------------------

namespace {
constexpr const char* kPhotoCell = "zhaopianCell";

// One square of the photo grid, used both for a chosen photo and for the tile that adds one. Its
// picture fills 135 by 135, the item size set in the layout, so change the two together.
class PhotoCell : public CollectionViewCell {
public:
    explicit PhotoCell(std::string reuseIdentifier) : CollectionViewCell(std::move(reuseIdentifier)) {
        picture = addImage(*contentView(), {.frame = {0, 0, 135, 135}, .contentMode = ContentMode::scaleAspectFill,
                                            .clips = true, .tag = 1});
        setBackgroundColor(Color::clear());
    }
    std::shared_ptr<ImageView> picture;
};
}  // namespace

void xinhuanhuanbafabuViewController::viewDidLoad() {
    PicturePostScreen::viewDidLoad();
    view()->setBackgroundColor(CustomUI::hexStringToColor("#f4f4f4"));
    automaticallyAdjustsScrollViewInsets = false;
    styleThemeTitleBar(*this);
    navigationItem().setRightBarButtonItem(
        BarButtonItem::withTitle("发布", bind(&xinhuanhuanbafabuViewController::fabuwodehuanhuanba)));
    const double width = Screen::main().bounds().width();
    contentTV_ = std::make_shared<TextView>(Rect{15, 80, width - 30, 80});
    contentTV_->setBackgroundColor(Color::white());
    contentTV_->layer().cornerRadius = 6;
    contentTV_->font = Font::systemFont(16);
    contentTV_->setDelegate(std::static_pointer_cast<TextViewDelegate>(self()));
    contentTV_->setAccessibilityLabel("swapText");
    view()->addSubview(contentTV_);
    // A subview of the text view, not its text, so text() stays empty until the user types. The
    // member keeps the label alive while it is taken out during editing.
    zhanweiLbl_ = addLabel(*contentTV_, {.frame = {8, 8, width - 50, 20}, .text = kPlaceholder, .fontSize = 16,
                                         .color = "#999999"});
    addLine(*view(), {.frame = {15, 165, width - 30, 1}, .color = "#e6e6e6"});
    FlowLayout layout;
    layout.itemSize = {135, 135};
    layout.minimumLineSpacing = 0;
    layout.minimumInteritemSpacing = 0;
    // The width of 290 fits two squares of 135 with 20 to spare, and the height shows a single
    // row.
    zhaopianCollectView_ = std::make_shared<CollectionView>(Rect{15, 170, 290, 135}, layout);
    zhaopianCollectView_->setBackgroundColor(Color::clear());
    zhaopianCollectView_->registerCellClass<PhotoCell>(kPhotoCell);
    zhaopianCollectView_->dataSource = std::static_pointer_cast<CollectionViewDataSource>(self());
    zhaopianCollectView_->setDelegate(std::static_pointer_cast<CollectionViewDelegate>(self()));
    view()->addSubview(zhaopianCollectView_);
}

// The placeholder goes as soon as editing begins, not at the first character. It is only present
// while the text is empty, hence the test.
bool xinhuanhuanbafabuViewController::shouldBeginEditing(TextView& textView) {
    if (textView.text().empty()) zhanweiLbl_->removeFromSuperview();
    return true;
}

// Puts the same label back if nothing was written, the counterpart of shouldBeginEditing.
bool xinhuanhuanbafabuViewController::shouldEndEditing(TextView& textView) {
    if (textView.text().empty()) textView.addSubview(zhanweiLbl_);
    return true;
}

// A touch on the bare view ends the editing, which puts the keyboard away.
void xinhuanhuanbafabuViewController::touchesBegan(const TouchSet&, const Event*) { contentTV_->resignFirstResponder(); }

// One item per photo plus the adding tile, which disappears when the maximum is reached. With no
// photos there is just that tile.
std::size_t xinhuanhuanbafabuViewController::numberOfItemsInSection(CollectionView&, std::size_t) {
    return infoArr_.size() >= kMaximumPhotos ? kMaximumPhotos : infoArr_.size() + 1;
}

CollectionViewCellPtr xinhuanhuanbafabuViewController::cellForItemAtIndexPath(CollectionView& grid,
                                                                               const IndexPath& indexPath) {
    auto cell = std::static_pointer_cast<PhotoCell>(grid.dequeueReusableCell(kPhotoCell, indexPath));
    // A reused cell may still carry a remove button from another row; left in place, it would show
    // on the adding tile or act with an old tag. The search goes by type because the picture's
    // tag, 1, is also the tag of the first row's button.
    for (const auto& view : cell->contentView()->subviews())
        if (dynamic_cast<Button*>(view.get())) view->removeFromSuperview();
    if (indexPath.row < infoArr_.size()) {
        cell->picture->setImage(infoArr_[indexPath.row]);
        // The tag is the row plus 1, and delegateBtnClick takes the 1 off again: row 0 has tag 1.
        auto remove = ::addButton(*cell->contentView(), {.frame = {115, 0, 20, 20}, .backgroundImage = "shanchuzhaopian",
                                                         .tag = int(indexPath.row) + 1});
        onTap(*remove, &xinhuanhuanbafabuViewController::delegateBtnClick);
    } else {
        cell->picture->setImage(Image::named("zengjiatupian"));
    }
    return cell;
}

// Only the adding tile can be selected. When the grid is full no row equals the photo count, so
// nothing can be.
bool xinhuanhuanbafabuViewController::shouldSelectItemAtIndexPath(CollectionView&, const IndexPath& indexPath) {
    return indexPath.row == infoArr_.size();
}

void xinhuanhuanbafabuViewController::didSelectItemAtIndexPath(CollectionView& grid, const IndexPath& indexPath) {
    grid.deselectItem(indexPath);
    if (indexPath.row != infoArr_.size()) return;
    // The choice arrives later, perhaps after the screen has closed, so the screen is held weakly
    // and the photo is then dropped.
    community::choosePhoto(*this, "相册", [weak = weakSelf()](const community::ChosenPhoto& photo) {
        auto self = weak.lock();
        if (!self) return;
        // The edited version wins if there is one, and it is also the one saved to the library.
        const Image& picture = photo.edited.isEmpty() ? photo.original : photo.edited;
        // Limited to camera shots, as a picture taken from the library is already there.
        if (photo.fromCamera) PhotoLibrary::shared().saveImage(picture);
        self->addPhoto(picture);
    });
}

// Checks the maximum itself, so the list cannot outgrow it whatever the grid showed when the
// choice began.
void xinhuanhuanbafabuViewController::addPhoto(const Image& photo) {
    if (infoArr_.size() >= kMaximumPhotos) return;
    infoArr_.push_back(photo);
    zhaopianCollectView_->reloadData();
}

void xinhuanhuanbafabuViewController::delegateBtnClick(Button& button) {
    // The index is unsigned: a tag of 0 would wrap to a huge number and fail the bounds test
    // below.
    const auto index = std::size_t(button.tag() - 1);
    if (index < infoArr_.size()) infoArr_.erase(infoArr_.begin() + std::ptrdiff_t(index));
    // The reload also renumbers the remove buttons: after row 0 is deleted, the former row 1 is
    // drawn with tag 1. Without it, later taps would delete the wrong photo.
    zhaopianCollectView_->reloadData();
}

// Photos alone are not published: the text comes first.
void xinhuanhuanbafabuViewController::fabuwodehuanhuanba() {
    const std::string text = contentTV_->text();
    if (text.empty()) return;
    std::vector<std::vector<std::uint8_t>> jpegs;
    // Encoded in grid order. With no photos the list stays empty and the text goes on alone.
    for (const auto& photo : infoArr_) jpegs.push_back(photo.jpegData(kJpegQuality));
    // The text is captured by value as it was at the tap, so editing it during the upload does not
    // change the post.
    publishWithPictures(jpegs, "asdf.jpeg", [text](const std::vector<std::string>& urls) {
        std::string joined;
        // Puts a bar between addresses and none at the ends: "a" and "b" become "a|b", and no
        // addresses give an empty string.
        for (const auto& url : urls) joined += (joined.empty() ? "" : "|") + url;
        return backend::BackendCall{.action = "addHuanHuanBa",
                                    .parameters = {{"hfb", backend::makeHfb({{"pic_url", joined}, {"content", text}})}}};
    });
}

// Returns to the screen below; without a navigation controller it does nothing.
void xinhuanhuanbafabuViewController::published() {
    if (auto navigation = navigationController()) navigation->popViewController(true);
}
