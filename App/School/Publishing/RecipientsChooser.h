#pragma once
// The bottom panel of the notice screen in which staff pick the recipients (RecipientChoice):
// the "发布到" field opens it over a dimming view, "确定" closes it and writes the summary into
// the field. Built from the stored address books the first time it opens; the choice lasts as
// long as the notice screen.

#include <memory>
#include <optional>

#include "App/School/Publishing/RecipientChoice.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/TextInput.h"

namespace platform {
class Button;
class ViewController;
}  // namespace platform

class RecipientsChooser : public platform::TableViewDataSource,
                          public platform::TableViewDelegate,
                          public platform::TextFieldDelegate,
                          public std::enable_shared_from_this<RecipientsChooser> {
public:
    static constexpr double kPanelHeight = 350;
    static constexpr int kDimmingTag = 999;
    static constexpr const char* kChosenMark = "\uE602";
    static constexpr const char* kCollapsedMark = "\uE607";
    static constexpr const char* kExpandedMark = "\uE608";
    static constexpr double kSlideSeconds = 0.3;

    // `host` (held weakly, it owns the chooser) shows the panel; `field` is "发布到".
    RecipientsChooser(const std::shared_ptr<platform::ViewController>& host,
                      const std::shared_ptr<platform::TextField>& field);

    // Opens the panel (the field's tap); answers false so no keyboard shows.
    bool shouldBeginEditing(platform::TextField& field) override;
    void open();
    // "确定": hides the panel and writes the summary.
    void duixiangxuanzewancheng();
    void SingleTap(std::size_t section);
    void xuanzebanji(std::size_t section);

    bool isShown() const { return shown_; }
    // Nothing before the first opening.
    const std::optional<RecipientChoice>& choice() const { return choice_; }
    std::vector<std::string> recipientIds() const { return choice_ ? choice_->recipientIds() : std::vector<std::string>{}; }
    std::shared_ptr<platform::View> bottomview() const { return panel_; }
    std::shared_ptr<platform::TableView> TableView() const { return table_; }

    std::size_t numberOfSections(platform::TableView&) override;
    std::size_t numberOfRowsInSection(platform::TableView&, std::size_t section) override;
    platform::TableViewCellPtr cellForRowAtIndexPath(platform::TableView& table, const platform::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override { return 40; }
    double heightForHeaderInSection(platform::TableView&, std::size_t) override { return 44; }
    double heightForFooterInSection(platform::TableView&, std::size_t) override { return 1; }
    std::shared_ptr<platform::View> viewForHeaderInSection(platform::TableView& table, std::size_t section) override;
    std::shared_ptr<platform::View> viewForFooterInSection(platform::TableView& table, std::size_t section) override;
    void didSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& indexPath) override;

private:
    void buildPanel();
    void slide(bool up);

    std::weak_ptr<platform::ViewController> host_;
    std::weak_ptr<platform::TextField> field_;
    std::optional<RecipientChoice> choice_;
    std::shared_ptr<platform::View> panel_;
    std::shared_ptr<platform::TableView> table_;
    bool shown_ = false;
};
