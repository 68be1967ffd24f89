#pragma once
// The list of notices the platform publishes to all its users, in one answer, read only.
// Leaving it tells the home screen not to reload once.

#include "App/Backend/Answers.h"
#include "App/Kit/BackendListScreen.h"
#include "App/Kit/ModelCell.h"

namespace platform {
class Label;
class View;
}  // namespace platform

// A platform notice: title, text, date and separator, from top to bottom.
class PlatformNoticeCell : public ModelCell<answers::PlatformNotice> {
public:
    static constexpr const char* kReuseIdentifier = "Cell";
    PlatformNoticeCell(Style style, std::string reuseIdentifier);
    void configure(const answers::PlatformNotice& notice) override;
    static double height(const answers::PlatformNotice& notice, double width);

private:
    std::shared_ptr<platform::Label> title_;
    std::shared_ptr<platform::Label> text_;
    std::shared_ptr<platform::Label> date_;
    std::shared_ptr<platform::View> separator_;
};

struct PlatformNoticeList : BackendListTraits {
    static constexpr const char* kClassName = "gonggaoxiangqingViewController";
    static constexpr const char* kAction = "getNotices";
    static constexpr bool kPaged = false;
    static constexpr bool kHudOnFirstPage = true;
    static constexpr bool kHudGoesOnAnyAnswer = true;
    // The HUD stays until the user leaves.
    static constexpr backend::FailureForm kFailure = backend::FailureForm::nothing;
    using Cell = PlatformNoticeCell;
    static answers::PlatformNotice parseRow(const platform::Json& element) { return answers::platformNotice(element); }
    static platform::Json ownKeys() { return platform::Json{{"typ", "2"}}; }
    static void setUp(platform::ViewController& screen, platform::TableView& table);
};

class gonggaoxiangqingViewController : public BackendListScreen<PlatformNoticeList> {
public:
    using BackendListScreen::BackendListScreen;
    void viewWillDisappear(bool animated) override;
};
