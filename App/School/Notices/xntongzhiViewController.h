#pragma once
// The kindergarten's notices (class and school notices), newest first, paged; a row opened
// from here loses its unread dot.

#include "App/Backend/Answers.h"
#include "App/Kit/BackendListScreen.h"
#include "App/Kit/ModelCell.h"

namespace platform {
class Button;
class Label;
class View;
}  // namespace platform

// A notice row, 75 points high: unread dot (tag 1), title (2), publisher (3), time (4),
// thumbnail (5) and two views kept hidden (6, 7).
class NoticeCell : public ModelCell<answers::Notice> {
public:
    static constexpr const char* kReuseIdentifier = "tonzhicell";
    NoticeCell(Style style, std::string reuseIdentifier);
    void configure(const answers::Notice& notice) override;
    static double height(const answers::Notice&, double) { return 75; }
    void markRead();

    // "班级通知：" / "校园通知：" before the title by the notice's `power`.
    static std::string titleText(const answers::Notice& notice);
    // "MM-dd HH:mm" of "yyyy-MM-dd HH:mm:ss"; what there is of it when shorter.
    static std::string timeText(const std::string& thistime);
    // No dot once opened from the list, nor on the user's own notices.
    static bool isUnread(const answers::Notice& notice);

private:
    std::shared_ptr<platform::View> dot_;
    std::shared_ptr<platform::Label> title_;
    std::shared_ptr<platform::Label> publisher_;
    std::shared_ptr<platform::Label> time_;
    std::shared_ptr<platform::Button> thumbnail_;
};

struct NoticeList : BackendListTraits {
    static constexpr const char* kClassName = "xntongzhiViewController";
    static constexpr const char* kAction = "getTongZhi";
    static constexpr bool kHudOnFirstPage = true;
    // A failed transfer leaves the HUD and the refreshing view until the user leaves.
    static constexpr backend::FailureForm kFailure = backend::FailureForm::nothing;
    using Cell = NoticeCell;
    static answers::Notice parseRow(const platform::Json& element) { return answers::notice(element); }
    // `tzi`: the newest notice id of the last first page, empty the first time.
    static platform::Json ownKeys();
    // Further pages go only while that id is known.
    static std::optional<platform::Json> nextPageKeys();
    static void afterFirstPage(const std::vector<answers::Notice>& rows);
    static void didSelect(platform::TableView& table, const platform::IndexPath& indexPath, const answers::Notice& notice);
    static void setUp(platform::ViewController& screen, platform::TableView& table);

    // The bool user default "tongzhi<id>": opened from the list.
    static std::string readKey(const std::string& id) { return "tongzhi" + id; }
};

using xntongzhiViewController = BackendListScreen<NoticeList>;
