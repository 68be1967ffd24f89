// Layout and render of a screen of 50 text rows into a 640 × 1136 surface (320 × 568 points at
// scale 2), the work of one frame of a busy screen.
#include <benchmark/benchmark.h>

#include <string>

#include "Platform/Graphics/Renderer.h"

namespace {

using namespace platform;

const char* kTexts[] = {
    "今天的午饭是米饭、青菜和鸡蛋汤",
    "Parents' meeting on Friday at 4 pm in the music room",
    "小明今天在幼儿园表现很好 👍",
    "Homework: draw your family and bring it on Monday 🎨",
    "通知：明天上午九点举行亲子运动会，请穿运动鞋",
};

// Frame 0 gives the plain texts; a later frame adds its number, so no two frames from 1 on share a
// text.
RenderNode screen(int frame = 0) {
    RenderNode root;
    root.frame = {0, 0, 320, 568};
    root.backgroundColor = Color::fromRGBHex(0xF2F2F2);
    // Row 30 lands at x 164 and y 4 + 5 × 22.5 = 116.5; the last row of a column ends at 544 + 21
    // = 565, inside the root's 568.
    for (int i = 0; i < 50; ++i) {
        RenderNode row;
        // Two columns of 25 rows, each 22 points high.
        row.frame = {i < 25 ? 4.0 : 164.0, 4.0 + (i % 25) * 22.5, 152, 21};
        // The differing moduli mix fills, corners, clips, borders and fonts across the rows. As 4
        // is a multiple of 2, each clipping row also has rounded corners.
        row.backgroundColor = i % 3 == 0 ? Color::white() : Color::fromRGBHex(0xE8F4FF);
        row.cornerRadius = i % 2 == 0 ? 4 : 0;
        row.clipsToBounds = i % 4 == 0;
        if (i % 5 == 0) {
            row.borderWidth = 0.5;
            row.borderColor = Color::lightGray();
        }
        RenderText text;
        text.request.text = kTexts[i % 5];
        if (frame > 0) text.request.text += " " + std::to_string(frame);
        text.request.style.font = i % 7 == 0 ? Font::boldSystemFont(12) : Font::systemFont(12);
        text.request.style.color = Color::darkGray();
        text.request.style.lineBreakMode = LineBreakMode::truncateTail;
        text.rect = {4, 0, 144, 21};
        row.text = text;
        root.children.push_back(row);
    }
    return root;
}

void BM_RenderScreenOf50TextNodes(benchmark::State& state) {
    Renderer renderer({320, 568}, 2);
    // Built once and drawn unchanged, so whatever the renderer can reuse between passes lowers
    // this figure.
    RenderNode root = screen();
    for (auto _ : state) {
        renderer.render(root);
        benchmark::DoNotOptimize(renderer.argbPixels());
    }
    state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(BM_RenderScreenOf50TextNodes)->Unit(benchmark::kMillisecond);

// Every frame with new texts, so each of the 50 is laid out again.
void BM_LayoutAndRenderScreenOf50TextNodes(benchmark::State& state) {
    Renderer renderer({320, 568}, 2);
    int frame = 0;
    for (auto _ : state) {
        // Building the tree is set-up, so the clock stands still for it. The counter is raised
        // first because frame 0 would carry no number.
        state.PauseTiming();
        RenderNode root = screen(++frame);
        state.ResumeTiming();
        renderer.render(root);
        benchmark::DoNotOptimize(renderer.argbPixels());
    }
    state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(BM_LayoutAndRenderScreenOf50TextNodes)->Unit(benchmark::kMillisecond);

// Times layout with no drawing, at the 144-point width the rows use; building the request falls
// inside the timed loop.
void BM_LayoutOf50Texts(benchmark::State& state) {
    for (auto _ : state) {
        for (int i = 0; i < 50; ++i) {
            TextRequest request;
            request.text = kTexts[i % 5];
            request.style.font = Font::systemFont(12);
            TextLayout layout(request, {144, 0});
            benchmark::DoNotOptimize(layout.usedRect());
        }
    }
    state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(BM_LayoutOf50Texts)->Unit(benchmark::kMillisecond);

void BM_ResizeToFill(benchmark::State& state) {
    // Made outside the loop so that only the resize is timed. The shapes differ: 640 to 160 is a
    // factor of 4, 960 to 160 one of 6.
    Image photo = Image::filled({640, 960}, Color::fromRGBHex(0x3366CC));
    for (auto _ : state) benchmark::DoNotOptimize(photo.resizedToFill({160, 160}));
}
BENCHMARK(BM_ResizeToFill)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
