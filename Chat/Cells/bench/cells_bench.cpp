// 1,000 mixed message rows (texts short and long with links, pictures, videos, voice, places,
// both sides): their row heights alone, and each row set into the reused cell of its identifier,
// laid out and drawn, as a table does while it scrolls. Compare the per-row time with a 16 ms
// frame of about 60 new rows.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Chat/Cells/MessageCell.h"
#include "Chat/Cells/RowHeights.h"
#include "Platform/Core/Clock.h"
#include "Platform/Graphics/Renderer.h"

namespace {

using namespace chatui;

std::vector<MessageRow> mixedRows() {
    const BodyKind kinds[] = {BodyKind::text, BodyKind::text, BodyKind::image, BodyKind::voice,
                              BodyKind::text, BodyKind::video, BodyKind::location, BodyKind::text};
    std::vector<std::uint8_t> px(160 * 120 * 4, 200);
    platform::Image picture = platform::Image::fromPixels(160, 120, px);
    std::vector<MessageRow> rows;
    for (int i = 0; i < 1000; ++i) {
        MessageRow row;
        row.messageId = std::to_string(i);
        row.kind = kinds[i % 8];
        row.isSender = i % 3 == 0;
        row.conversation = ConversationKind::group;
        row.status = DeliveryState(i % 4);
        row.nickName = "Parent " + std::to_string(i % 20);
        row.content = i % 2 ? "今天的午饭是米饭、青菜和鸡蛋汤 😊 详情见 http://example.com/menu/" + std::to_string(i)
                            : "See you at 4 pm " + std::to_string(i);
        row.size = i % 4 ? platform::Size{160, 120} : platform::Size{90, 160};
        row.image = row.thumbnailImage = picture;
        row.time = i % 60;
        row.address = "Haidian District, Zhongguancun Street " + std::to_string(i);
        rows.push_back(std::move(row));
    }
    return rows;
}

void BM_RowHeightsOf1000Rows(benchmark::State& state) {
    const auto rows = mixedRows();
    for (auto _ : state) {
        double total = 0;
        for (const auto& row : rows) total += rows::rowHeight(row, false);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_RowHeightsOf1000Rows)->Unit(benchmark::kMillisecond);

// Draws each row when `draw`; lays it out only otherwise, to tell the two costs apart.
void layoutRows(benchmark::State& state, bool draw) {
    platform::ScopedVirtualClock clock;
    const auto rows = mixedRows();
    std::map<std::string, std::shared_ptr<MessageCell>> reused;
    platform::Renderer renderer({320, 200}, 2);
    for (auto _ : state) {
        for (const auto& row : rows) {
            auto& cell = reused[rows::cellIdentifier(row)];
            if (!cell) cell = std::make_shared<MessageCell>(row);
            else cell->setRow(row);
            cell->setFrame({0, 0, 320, rows::rowHeight(row, false)});
            cell->layoutIfNeeded();
            if (!draw) continue;
            renderer.render(cell->renderNode());
            benchmark::DoNotOptimize(renderer.argbPixels());
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    state.counters["cells"] = double(reused.size());
}

void BM_Layout1000RowsInReusedCells(benchmark::State& state) { layoutRows(state, false); }
BENCHMARK(BM_Layout1000RowsInReusedCells)->Unit(benchmark::kMillisecond);

void BM_LayoutAndDraw1000RowsInReusedCells(benchmark::State& state) { layoutRows(state, true); }
BENCHMARK(BM_LayoutAndDraw1000RowsInReusedCells)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
