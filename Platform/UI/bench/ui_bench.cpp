// A screen of 50 labelled views laid out and rendered into 640 × 1136 pixels, and a table of
// 1,000 rows scrolled through 100 frames: the work of busy frames of the app's screens.
#include <benchmark/benchmark.h>

#include <string>

#include "Platform/Core/Clock.h"
#include "Platform/Graphics/Renderer.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/Window.h"

namespace {

using namespace platform;

void BM_LayoutAndRender50Views(benchmark::State& state) {
    ScopedVirtualClock clock;
    auto window = std::make_shared<Window>(Rect{0, 0, 320, 568});
    for (int i = 0; i < 50; ++i) {
        // Fifty strips of 11 points end at 49 × 11 + 11 = 550, inside the 568-point window, so the
        // last row is drawn as well as the first.
        auto row = std::make_shared<View>(Rect{0, i * 11.0, 320, 11});
        row->setBackgroundColor(i % 2 ? Color::white() : Color::fromWhite(0.95));
        auto label = std::make_shared<Label>(Rect{8, 0, 300, 11});
        label->setFont(Font::systemFont(9));
        label->setText(i % 2 ? "今天的午饭是米饭、青菜和鸡蛋汤" : "Parents' meeting on Friday at 4 pm");
        row->addSubview(label);
        window->addSubview(row);
    }
    Renderer renderer({320, 568}, 2);
    for (auto _ : state) {
        // Nothing else changes between iterations, so the window is marked again each time to give
        // the layout pass work to measure.
        window->setNeedsLayout();
        window->layoutPass();
        renderer.render(window->renderNode());
        // Counts the pixels as used, so that the compiler can't drop the rendering as dead work.
        benchmark::DoNotOptimize(renderer.argbPixels());
    }
}
BENCHMARK(BM_LayoutAndRender50Views)->Unit(benchmark::kMillisecond);

class Rows : public TableViewDataSource {
public:
    std::size_t numberOfRowsInSection(TableView&, std::size_t) override { return 1000; }
    TableViewCellPtr cellForRowAtIndexPath(TableView& table, const IndexPath& ip) override {
        auto cell = table.dequeueReusableCell("Cell");
        // A new cell is made only when the table has none to hand back. A reused cell may still
        // hold another row's texts, which is why both labels are set on each call.
        if (!cell) cell = std::make_shared<TableViewCell>(TableViewCell::Style::subtitle, "Cell");
        cell->textLabel()->setText("Row " + std::to_string(ip.row));
        cell->detailTextLabel()->setText("小明今天在幼儿园表现很好");
        return cell;
    }
};

void BM_TableScroll100Frames(benchmark::State& state) {
    ScopedVirtualClock clock;
    auto window = std::make_shared<Window>(Rect{0, 0, 320, 568});
    auto rows = std::make_shared<Rows>();
    auto table = std::make_shared<TableView>(Rect{0, 0, 320, 568}, TableView::Style::plain);
    table->dataSource = rows;
    window->addSubview(table);
    // The first layout runs before the timed loop, so the initial filling of the table stays out
    // of the figures.
    window->layoutPass();
    Renderer renderer({320, 568}, 2);
    for (auto _ : state) {
        for (int frame = 0; frame < 100; ++frame) {
            // Offsets run from 0 to 99 × 30 = 2970 points. One iteration covers all 100 frames, so
            // the reported time is for the whole scroll and not for one frame.
            table->setContentOffset({0, frame * 30.0});
            window->layoutPass();
            renderer.render(window->renderNode());
        }
        table->setContentOffset({0, 0});
    }
}
BENCHMARK(BM_TableScroll100Frames)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
