#pragma once
// The teaching plan: five day cards of the week plan or one card of the month plan, chosen with
// a two-button switch; a staff member's tap on a card opens the entry's editor, whose
// publication reloads the plan.

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "App/Backend/SchoolAnswers.h"
#include "App/Kit/AppScreen.h"
#include "Platform/UI/CollectionView.h"

namespace platform {
struct Notification;
}

// The notification of a published plan entry, with the text object "ispublish".
inline constexpr const char* kPlanPublishedNotification = "postData";
inline constexpr const char* kPlanPublishedObject = "ispublish";

class xinjiaoxuejihuaViewController : public AppScreen<xinjiaoxuejihuaViewController>,
                                      public platform::CollectionViewDataSource,
                                      public platform::CollectionViewDelegate {
public:
    static constexpr const char* kClassName = "xinjiaoxuejihuaViewController";
    static constexpr int kWeekButtonTag = 998, kMonthButtonTag = 999;
    using AppScreen::AppScreen;

    void viewDidLoad() override;
    void GetData();
    void GetNewData() { GetData(); }
    void needGetData(const platform::Notification& notification);
    void titleBtnClick(platform::Button& button);

    // "\t" and the entry's text trimmed of spaces and tabs at both ends; nothing without an entry.
    static std::optional<std::string> cardText(const std::optional<answers::PlanEntry>& entry);
    // 80 without a text, else the text's height in a 280-point box (system font 14) plus 100.
    static double cardHeight(const std::optional<std::string>& text);
    static int getRandomNumber(int from, int to);

    int btnTag() const { return btnTag_; }
    const answers::Plan& plan() const { return plan_; }
    std::shared_ptr<platform::CollectionView> collectionView() const { return cards_; }

    std::size_t numberOfItemsInSection(platform::CollectionView&, std::size_t) override;
    platform::CollectionViewCellPtr cellForItemAtIndexPath(platform::CollectionView& grid,
                                                           const platform::IndexPath& indexPath) override;
    std::optional<platform::Size> sizeForItemAtIndexPath(platform::CollectionView& grid,
                                                         const platform::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(platform::CollectionView& grid, const platform::IndexPath& indexPath) override;

private:
    void showPlan(const backend::BackendAnswer& answer);
    void showCards();
    void SetUI2();
    void SetUI1();
    const std::optional<answers::PlanEntry>& entryAt(std::size_t item) const;

    answers::Plan plan_;  // the month plan stays once an answer brought one
    int btnTag_ = 0;
    bool isData_ = false;
    std::shared_ptr<platform::CollectionView> cards_;
};
