/*
 * Runs view and controller calls on a worker thread in debug builds and expects the main thread
 * assertion to end the process.
 */
#include "Platform/UI/MainThreadCheck.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "Platform/UI/View.h"
#include "Platform/UI/ViewController.h"

namespace platform {
namespace {

// A screen touched from a worker fails at once instead of racing the main thread.
TEST(MainThreadCheckDeathTest, TheViewTreeAndControllersRefuseOtherThreads) {
#ifdef NDEBUG
    GTEST_SKIP() << "release builds compile the check away";
#endif
    // This style starts the test program afresh for each death check, which suits a test that
    // makes threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Until a main thread is bound the check lets any thread pass, so nothing below would die.
    RunLoop::main().bindToCurrentThread();
    auto parent = std::make_shared<View>();
    auto child = std::make_shared<View>();
    parent->addSubview(child);
    auto controller = std::make_shared<ViewController>();
    struct Case {
        const char* name;
        std::function<void()> touch;
    };
    const Case cases[] = {
        {"adding a subview", [&] { parent->addSubview(std::make_shared<View>()); }},
        {"removing a view", [&] { child->removeFromSuperview(); }},
        {"laying out", [&] { parent->layoutIfNeeded(); }},
        {"loading a controller's view", [&] { controller->view(); }},
    };
    for (const auto& c : cases) {
        EXPECT_DEATH(std::thread(c.touch).join(), "belong to the main thread") << c.name;
    }
    // On the main thread the same calls pass.
    for (const auto& c : cases) c.touch();
    // The deaths happened in child processes, so this tree saw only the loop above: one child,
    // plus one added, minus one removed.
    EXPECT_EQ(parent->subviews().size(), 1u);
    EXPECT_TRUE(controller->isViewLoaded());
}

}  // namespace
}  // namespace platform
