// The main of every test program: the test thread is the main thread of the run loop.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Platform/Core/RunLoop.h"

int main(int argc, char** argv) {
    platform::RunLoop::main().bindToCurrentThread();
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
