#pragma once

#include <memory>
#include <string>
#include <vector>

#include "App/Backend/Answers.h"
#include "App/Backend/SchoolAnswers.h"
#include "App/Kit/RulvoView.h"
#include "App/Menu/MenuRootScreen.h"
#include "LiveVideo/cloudApiRequest/cloudApiRequest.h"
#include "LiveVideo/screens/CameraListModel.h"
#include "Platform/UI/CollectionView.h"

namespace platform {
class DropDownMenu;
class LoadMoreFooter;
}

// The camera list "ruvu": the kindergarten's, the public and the favourite cameras as a grid
// with their cloud state, from which a camera's live screen opens. As a guest screen
// (`setIsYouke`) it shows the public cameras only, titled "游客访问", with "返回登录".
// Each camera is one record (backend item and cloud entry, matched by share id); a further
// public page appends its records.
class bbonlioneViewController : public MenuRootScreen<bbonlioneViewController>,
                                public CloudRequestDelegate,
                                public platform::CollectionViewDataSource,
                                public platform::CollectionViewDelegate,
                                public RulvoViewDelegate {
public:
    static constexpr const char* kClassName = "bbonlioneViewController";
    static constexpr double kClassMenuWidth = 190;
    static constexpr int kKindergartenTab = 1001, kPublicTab = 1002, kFavouritesTab = 1003, kFavouritesReload = 1004;

    using MenuRootScreen::MenuRootScreen;
    ~bbonlioneViewController() override;

    void setIsYouke(bool youke) { isYouke_ = youke; }
    bool isYouke() const { return isYouke_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    unsigned supportedInterfaceOrientations() const override;

    // The tabs (the head's screen has the first two).
    void titleBtnClik(int tag);
    // The head's class picker: class `index` of the classes.
    void pickClass(std::size_t index);
    // Opens camera `index` of the grid's cameras.
    void shipinBtnClick(std::size_t index);
    void buzaixianshipinBtnClick();
    void youkefanhui();

    int tag() const { return tag_; }
    const std::vector<CameraRecord>& cameras() const { return cameras_; }
    bool isMore() const { return isMore_; }
    std::shared_ptr<platform::CollectionView> collectionView() const { return collectionView_; }
    std::shared_ptr<platform::LoadMoreFooter> footer() const { return footer_; }
    std::shared_ptr<platform::Button> tabButton(int tag) const;
    std::shared_ptr<platform::DropDownMenu> classMenu() const { return menu_; }

    // The cloud client's reports.
    void apiRequestDidFinishLoadWithResult(const platform::Json& result) override;
    void apiRequestDidFailLoadWithError(const CloudFailure& error) override;

    // The grid.
    std::size_t numberOfItemsInSection(platform::CollectionView&, std::size_t) override;
    platform::CollectionViewCellPtr cellForItemAtIndexPath(platform::CollectionView&, const platform::IndexPath&) override;
    std::optional<platform::Size> sizeForItemAtIndexPath(platform::CollectionView&, const platform::IndexPath&) override;
    // Taps on the banner do nothing.
    void RulvoViewDidClicked(std::uint64_t) override {}

private:
    enum class Load { replace, append };
    void buildGrid();
    void buildTabs();
    void showSlides(const std::vector<answers::Slide>& slides);
    void showClasses(const backend::BackendAnswer& answer);
    void loadTab(int tag, const platform::Json& ownKeys);
    void onList(const backend::BackendAnswer& answer);
    void onNextPage(const backend::BackendAnswer& answer);
    void nextPage();
    void lookUp(std::vector<CameraItem> items, Load load);
    // Nothing is read of the view count's answer but the session-lost road.
    void countedView(const backend::BackendAnswer&) {}
    bool isCurrentHeadScreen() const { return power_ == "2"; }

    bool isYouke_ = false;
    int tag_ = 0;
    std::string power_;
    std::string banjiid_;
    std::vector<answers::SchoolClass> classes_;
    std::shared_ptr<platform::DropDownMenu> menu_;  // the head's class picker
    platform::Json allParameter_ = platform::Json::object();
    bool isMore_ = false;
    std::vector<CameraRecord> cameras_;
    // The cloud lookup in flight: the items sent and whether its records replace or join.
    std::vector<CameraItem> sent_;
    Load load_ = Load::replace;
    std::vector<answers::Slide> slides_;
    std::shared_ptr<cloudApiRequest> cloud_;
    std::shared_ptr<platform::CollectionView> collectionView_;
    std::shared_ptr<platform::LoadMoreFooter> footer_;
    std::vector<std::shared_ptr<platform::Button>> tabs_;
};
