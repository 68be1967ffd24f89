// Message cells in a real table: made per visible slot and identifier, never per message, and a
// reused cell shows the row it is given now.
#include <gtest/gtest.h>

#include <set>

#include "Chat/Cells/CellsTestSupport.h"
#include "Chat/Cells/MessageCell.h"
#include "Chat/Cells/RowHeights.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/UIDriver.h"

namespace chatui {
namespace {

class Conversation : public platform::TableViewDataSource, public platform::TableViewDelegate {
public:
    std::vector<MessageRow> rows;
    int cellsMade = 0;

    std::size_t numberOfRowsInSection(platform::TableView&, std::size_t) override { return rows.size(); }
    platform::TableViewCellPtr cellForRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override {
        const MessageRow& row = rows[path.row];
        auto cell = std::static_pointer_cast<MessageCell>(table.dequeueReusableCell(rows::cellIdentifier(row)));
        if (!cell) {
            ++cellsMade;
            return std::make_shared<MessageCell>(row);
        }
        cell->setRow(row);
        return cell;
    }
    double heightForRowAtIndexPath(platform::TableView&, const platform::IndexPath& path) override {
        return rows::rowHeight(rows[path.row], false);
    }
};

TEST(CellReuse, ATableMakesCellsPerVisibleSlotNotPerMessage) {
    platform::ScopedUITestEnvironment env;
    auto screen = std::make_shared<platform::ViewController>();
    env.show(screen);
    auto conversation = std::make_shared<Conversation>();
    const BodyKind kinds[] = {BodyKind::text, BodyKind::image, BodyKind::voice, BodyKind::location};
    for (int i = 0; i < 400; ++i) {
        auto row = test::makeRow(kinds[i % 4], i % 3 == 0, ConversationKind::group);
        row.messageId = std::to_string(i);
        row.content = "message " + std::to_string(i);
        conversation->rows.push_back(row);
    }
    auto table = std::make_shared<platform::TableView>(platform::Rect{0, 0, 320, 480}, platform::TableView::Style::plain);
    table->dataSource = conversation;
    table->setDelegate(conversation);
    screen->view()->addSubview(table);
    table->reloadData();
    table->layoutIfNeeded();

    std::set<std::string> shown;
    for (double y = 0; y < table->contentSize().height - 480; y += 97) {
        table->setContentOffset({0, y});
        table->layoutIfNeeded();
        for (const auto& cell : table->visibleCells()) {
            auto& message = static_cast<MessageCell&>(*cell);
            // Each visible cell shows its own row: the id and the text of the message at its place.
            auto path = table->indexPathForCell(*cell);
            ASSERT_TRUE(path);
            EXPECT_EQ(message.row().messageId, conversation->rows[path->row].messageId);
            EXPECT_EQ(message.reuseIdentifier(), rows::cellIdentifier(message.row()));
            shown.insert(message.row().messageId);
        }
    }
    EXPECT_GT(shown.size(), 350u);
    // 8 identifiers, a few screens' worth of slots: far fewer cells than messages.
    EXPECT_LT(conversation->cellsMade, 60);
}

}  // namespace
}  // namespace chatui
