#pragma once
// The row of the notices and the homework lists: an item as its list shows it.

#include <memory>
#include <string>

#include "App/Backend/Answers.h"
#include "App/Kit/ModelCell.h"

namespace platform {
class Button;
class Label;
class View;
}  // namespace platform

// One row: the item, the title its list gives it and the bool user default that marks it read.
struct InfoRow {
    answers::Notice item;
    std::string title;
    std::string readKey;
};

// 75 points high: unread dot (tag 1), title (2), publisher (3), time (4), thumbnail (5) and
// two views kept hidden (6, 7).
class ZuoyetongzhixinxiangcellTableViewCell : public ModelCell<InfoRow> {
public:
    static constexpr const char* kReuseIdentifier = "tonzhicell";
    ZuoyetongzhixinxiangcellTableViewCell(Style style, std::string reuseIdentifier);
    void configure(const InfoRow& row) override;
    static double height(const InfoRow&, double) { return 75; }
    void markRead();
    // The delete sheet's mark: red while it is open, white again after.
    void setMarkedForDelete(bool marked);

    // "MM-dd HH:mm" of "yyyy-MM-dd HH:mm:ss"; what there is of it when shorter.
    static std::string timeText(const std::string& thistime);
    // No dot once opened from its list, nor on the user's own items.
    static bool isUnread(const InfoRow& row);

private:
    std::shared_ptr<platform::View> dot_;
    std::shared_ptr<platform::Label> title_;
    std::shared_ptr<platform::Label> publisher_;
    std::shared_ptr<platform::Label> time_;
    std::shared_ptr<platform::Button> thumbnail_;
};
