#include "LiveVideo/screens/bbonlioneViewController.h"

#include "App/Kit/Paging.h"
#include "App/Kit/ViewSpecs.h"
#include "App/UIHelpers/CustomUI.h"
#include "App/UIHelpers/ScreenParts.h"
#include "App/UIHelpers/ToastBar.h"
#include "LiveVideo/cloudApiRequest/CloudRequest.h"
#include "Platform/UI/DropDownMenu.h"
#include "LiveVideo/screens/shipinzhiboViewController.h"
#include "Platform/Core/Log.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Net/ImageDownloader.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/View.h"

using namespace platform;
namespace pj = platform::json;

namespace {

constexpr double kTabBarHeight = 50;
constexpr double kBannerHeight = 160;

Color hex(const char* text) { return CustomUI::hexStringToColor(text); }

// A camera of the grid: its thumbnail as a button, the description under it, the view count
// on a strip over the thumbnail, and its state.
class CameraCell : public CollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "camera";
    explicit CameraCell(std::string id) : CollectionViewCell(std::move(id)) {
        auto& content = *contentView();
        thumbnail = addButton(content, {.frame = {5, 5, 135, 85}});
        description = addLabel(content, {.frame = {5, 90, 135, 30}, .fontSize = 15, .color = "#000000"});
        strip = std::make_shared<View>(Rect{5, 5, 40, 16});
        strip->setBackgroundColor(Color{0, 0, 0, 0.5});
        auto eye = std::make_shared<ImageView>(Image::named("lr_live_see"));
        eye->setFrame({2, 2, 12, 12});
        strip->addSubview(eye);
        count = addLabel(*strip, {.frame = {16, 0, 40, 16}, .fontSize = 10, .color = "#999999"});
        content.addSubview(strip);
        state = addLabel(content, {.frame = {100, 70, 38, 18}, .fontSize = 14, .alignment = TextAlignment::right});
    }
    void configure(const CameraRecord& record) {
        showThumbnail(record.thumbnail);
        description->setText(record.description);
        const auto text = cameralist::viewCountText(record.item.count);
        count->setText(text);
        const auto width = count->sizeThatFits({200, 16}).width;
        count->setFrame({16, 0, width, 16});
        strip->setFrame({5, 5, 16 + width + 4, 16});
        state->setText(record.online ? "在线" : "离线");
        state->setTextColor(record.online ? hex(kThemeGreen) : Color::white());
    }
    std::shared_ptr<Button> thumbnail;
    std::shared_ptr<Label> description, count, state;
    std::shared_ptr<View> strip;

private:
    // The placeholder until the picture came. Cloud pictures come through the cloud's own
    // loader, which trusts the cloud's authorities; a reused cell shows only its last one.
    void showThumbnail(const std::string& url) {
        thumbnailURL_ = url;
        thumbnail->setBackgroundImage(Image::named("moren"));
        if (url.empty()) return;
        std::weak_ptr<CameraCell> weak = std::static_pointer_cast<CameraCell>(sharedView());
        CloudRequest::imageDownloader()->load(url, [weak, url](const ImageResult& result) {
            auto self = weak.lock();
            if (!self || self->thumbnailURL_ != url || !result.succeeded()) return;
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(result.data->data());
            auto image = Image::decode(std::span<const std::uint8_t>(bytes, result.data->size()));
            if (!image.isEmpty()) self->thumbnail->setBackgroundImage(std::move(image));
        });
    }
    std::string thumbnailURL_;
};

class BannerCell : public CollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "banner";
    using CollectionViewCell::CollectionViewCell;
};

}  // namespace

bbonlioneViewController::~bbonlioneViewController() {
    hideHud();
    if (footer_) footer_->removeFromSuperview();
}

unsigned bbonlioneViewController::supportedInterfaceOrientations() const { return 1u << 1; }

void bbonlioneViewController::viewDidLoad() {
    MenuRootScreen::viewDidLoad();
    view()->setBackgroundColor(hex("#f4f4f4"));
    power_ = UserDefaults::standard()->stringForKey("power").value_or("");
    cloud_ = cloudApiRequest::create();
    if (isYouke_) {
        setTitle("游客访问");
        navigationItem().setLeftBarButtonItem(BarButtonItem::withTitle("返回登录", bind(&bbonlioneViewController::youkefanhui)));
        if (auto nav = navigationController()) nav->interactivePopGestureEnabled = false;
        buildGrid();
        titleBtnClik(kPublicTab);
        return;
    }
    installMenuToggle();
    if (isCurrentHeadScreen()) {
        request({.action = "getClasses", .failure = backend::FailureForm::hide},
                &bbonlioneViewController::showClasses);
    } else {
        setTitle("ruvu");
    }
    request({.action = "getSlides", .parameters = {{"typ", "1"}}, .showHud = false}, answers::slides,
            &bbonlioneViewController::showSlides);
    buildTabs();
}

void bbonlioneViewController::viewWillAppear(bool animated) {
    MenuRootScreen::viewWillAppear(animated);
    // Pushed by the login screen, which hides the bar: the guest's way back is on it.
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, animated);
    styleThemeTitleBar(*this);
    // A camera may have left the favourites in its live screen.
    if (tag_ == kFavouritesTab) {
        tag_ = kFavouritesReload;
        titleBtnClik(kFavouritesTab);
    }
}

void bbonlioneViewController::viewDidAppear(bool animated) {
    MenuRootScreen::viewDidAppear(animated);
    if (auto nav = navigationController()) nav->interactivePopGestureEnabled = false;
}

void bbonlioneViewController::youkefanhui() {
    if (auto nav = navigationController()) nav->popViewController(true);
}

void bbonlioneViewController::buildTabs() {
    const double w = view()->bounds().size.width, h = view()->bounds().size.height;
    auto bar = std::make_shared<View>(Rect{0, h - kTabBarHeight, w, kTabBarHeight});
    bar->setBackgroundColor(Color::white());
    view()->addSubview(bar);
    std::vector<std::pair<int, const char*>> tabs = {{kKindergartenTab, "幼儿园"}, {kPublicTab, "公共直播"}};
    if (!isCurrentHeadScreen()) tabs.emplace_back(kFavouritesTab, "收藏夹");
    const double width = w / static_cast<double>(tabs.size());
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        auto button = addButton(*bar, {.frame = {width * static_cast<double>(i), 0, width, kTabBarHeight},
                                       .title = tabs[i].second,
                                       .titleColor = i == 0 ? kThemeGreen : "#999999",
                                       .fontSize = 16,
                                       .tag = tabs[i].first});
        button->addAction(ControlEvent::touchUpInside,
                          [weak = weakSelf(), tag = tabs[i].first](Control&) {
                              if (auto self = weak.lock()) self->titleBtnClik(tag);
                          },
                          this);
        tabs_.push_back(button);
    }
}

std::shared_ptr<Button> bbonlioneViewController::tabButton(int tag) const {
    for (const auto& b : tabs_)
        if (b->tag() == tag) return b;
    return nullptr;
}

void bbonlioneViewController::buildGrid() {
    if (collectionView_) return;
    const double w = view()->bounds().size.width, h = view()->bounds().size.height;
    FlowLayout layout;
    layout.itemSize = {145, isYouke_ ? 115.0 : 125.0};
    layout.sectionInset = {isYouke_ ? 10.0 : 0.0, 10, 10, 10};
    layout.minimumInteritemSpacing = 10;
    layout.minimumLineSpacing = isYouke_ ? 15 : 0;
    collectionView_ = std::make_shared<CollectionView>(Rect{0, 64, w, h - 64 - (isYouke_ ? 0 : kTabBarHeight)}, layout);
    collectionView_->setBackgroundColor(hex("#f4f4f4"));
    collectionView_->registerCellClass<CameraCell>(CameraCell::kReuseIdentifier);
    collectionView_->registerCellClass<BannerCell>(BannerCell::kReuseIdentifier);
    collectionView_->dataSource = self();
    collectionView_->setDelegate(self());
    footer_ = LoadMoreFooter::attach(collectionView_, bind(&bbonlioneViewController::nextPage));
    view()->insertSubviewAt(collectionView_, 0);
}

void bbonlioneViewController::showSlides(const std::vector<answers::Slide>& slides) {
    slides_ = slides;
    buildGrid();
    collectionView_->reloadData();
    if (!isCurrentHeadScreen()) titleBtnClik(kKindergartenTab);
}

void bbonlioneViewController::showClasses(const backend::BackendAnswer& answer) {
    hideHud();
    classes_ = answers::classes(answer.result);
    menu_ = installClassMenu(*this, kClassMenuWidth, classes_, bind(&bbonlioneViewController::pickClass));
}

void bbonlioneViewController::pickClass(std::size_t index) {
    if (index >= classes_.size()) return;
    banjiid_ = classes_[index].id;
    buildGrid();
    tag_ = kKindergartenTab;
    loadTab(kKindergartenTab, {{"li", banjiid_}});
}

void bbonlioneViewController::titleBtnClik(int tag) {
    if (tag == tag_) return;
    for (const auto& b : tabs_) b->setTitleColor(hex(b->tag() == tag ? kThemeGreen : "#666666"));
    tag_ = tag;
    if (isCurrentHeadScreen()) {
        if (tag == kKindergartenTab) {
            setTitle("");
            if (menu_) {
                menu_->close();
                navigationItem().setTitleView(menu_);
            }
            if (banjiid_.empty()) {
                cameras_.clear();
                if (collectionView_) collectionView_->reloadData();
                return;
            }
            return loadTab(tag, {{"li", banjiid_}});
        }
        if (menu_) menu_->close();
        navigationItem().setTitleView(nullptr);
        setTitle("公共视频");
    }
    loadTab(tag, tag == kPublicTab ? Json{{"cup", "1"}} : Json::object());
}

void bbonlioneViewController::loadTab(int tag, const Json& ownKeys) {
    const char* action = tag == kPublicTab ? "getGongVideo" : tag == kKindergartenTab ? "getYeyVideo" : "getCollVideo";
    allParameter_ = ownKeys;
    if (footer_) footer_->resetNoMoreData();
    request({.action = action, .parameters = ownKeys}, &bbonlioneViewController::onList);
}

void bbonlioneViewController::onList(const backend::BackendAnswer& answer) {
    Json list = answer.result;
    if (tag_ == kPublicTab) {
        auto page = cameralist::publicPage(answer.result);
        list = page.list;
        isMore_ = page.isMore;
    }
    auto items = cameralist::items(list);
    if (items.empty()) {
        showLogoToastBar("暂无视频");
        hideHud();
        cameras_.clear();
        if (collectionView_) collectionView_->reloadData();
        return;
    }
    lookUp(std::move(items), Load::replace);
}

void bbonlioneViewController::nextPage() {
    if (tag_ != kPublicTab || !isMore_) {
        footer_->endRefreshing();
        return;
    }
    allParameter_["cup"] = paging::nextPageNumber(allParameter_.value("cup", Json("1")));
    // A failed transfer leaves the footer refreshing.
    request({.action = "getGongVideo", .parameters = allParameter_, .showHud = false},
            &bbonlioneViewController::onNextPage);
}

void bbonlioneViewController::onNextPage(const backend::BackendAnswer& answer) {
    auto page = cameralist::publicPage(answer.result);
    isMore_ = page.isMore;
    auto items = cameralist::items(page.list);
    if (!items.empty()) lookUp(std::move(items), Load::append);
    footer_->endRefreshing();
}

void bbonlioneViewController::lookUp(std::vector<CameraItem> items, Load load) {
    sent_ = std::move(items);
    load_ = load;
    cloud_->getDeviceInfoList(cameralist::lookupRequest(sent_), std::static_pointer_cast<CloudRequestDelegate>(self()));
}

void bbonlioneViewController::apiRequestDidFinishLoadWithResult(const Json& result) {
    hideHud();
    auto records = cameralist::join(sent_, result);
    if (load_ == Load::replace) cameras_.clear();
    cameras_.insert(cameras_.end(), records.begin(), records.end());
    if (collectionView_) collectionView_->reloadData();
}

void bbonlioneViewController::apiRequestDidFailLoadWithError(const CloudFailure& error) {
    auto log = platform::log::logger("cameraList");
    if (error.kind == CloudFailure::Kind::reply) {
        log->info("error_code = {}", pj::describe(error.reply.value("error_code", Json())));
    } else {
        log->info("nserror = {}", error.code);
    }
}

std::size_t bbonlioneViewController::numberOfItemsInSection(CollectionView&, std::size_t) {
    return cameras_.size() + (isYouke_ ? 0 : 1);
}

std::optional<Size> bbonlioneViewController::sizeForItemAtIndexPath(CollectionView&, const IndexPath& indexPath) {
    if (!isYouke_ && indexPath.row == 0) return Size{view()->bounds().size.width, kBannerHeight};
    return std::nullopt;
}

CollectionViewCellPtr bbonlioneViewController::cellForItemAtIndexPath(CollectionView& grid, const IndexPath& indexPath) {
    if (!isYouke_ && indexPath.row == 0) {
        auto cell = grid.dequeueReusableCell(BannerCell::kReuseIdentifier, indexPath);
        for (const auto& sub : cell->contentView()->subviews()) sub->removeFromSuperview();
        const Rect frame{0, 0, view()->bounds().size.width, kBannerHeight};
        if (slides_.size() == 1) {
            auto image = std::make_shared<ImageView>();
            image->setFrame(frame);
            image->setImageURL(slides_[0].pic_url);
            cell->contentView()->addSubview(image);
        } else {
            std::vector<std::string> pictures, titles;
            for (const auto& s : slides_) pictures.push_back(s.pic_url), titles.push_back(s.title);
            auto banner = RulvoView::create(frame, pictures, titles);
            banner->delegate = std::static_pointer_cast<RulvoViewDelegate>(self());
            cell->contentView()->addSubview(banner);
        }
        return cell;
    }
    const std::size_t index = indexPath.row - (isYouke_ ? 0 : 1);
    auto cell = std::static_pointer_cast<CameraCell>(grid.dequeueReusableCell(CameraCell::kReuseIdentifier, indexPath));
    const auto& record = cameras_.at(index);
    cell->configure(record);
    cell->thumbnail->removeTarget(this);
    cell->thumbnail->addAction(ControlEvent::touchUpInside,
                               [weak = weakSelf(), index, online = record.online](Control&) {
                                   auto self = weak.lock();
                                   if (!self) return;
                                   if (online) {
                                       self->shipinBtnClick(index);
                                   } else {
                                       self->buzaixianshipinBtnClick();
                                   }
                               },
                               this);
    return cell;
}

void bbonlioneViewController::shipinBtnClick(std::size_t index) {
    if (index >= cameras_.size()) return;
    const auto& record = cameras_[index];
    auto live = std::make_shared<shipinzhiboViewController>(services());
    live->picImage = record.thumbnail;
    live->miaoshuStr = record.description;
    live->id = record.item.id;
    live->deviceid = record.item.shareId;
    live->uk = record.item.uk;
    request({.action = "addVideoCount", .parameters = {{"pid", record.item.id}}, .showHud = false},
            &bbonlioneViewController::countedView);
    if (isYouke_) {
        live->isyouke = true;
        if (auto nav = navigationController()) nav->pushViewController(live, true);
        return;
    }
    pushWithBareBackButton(*this, live);
}

void bbonlioneViewController::buzaixianshipinBtnClick() { showLogoToastBar("视频离线中,请稍后观看!"); }
