/*
 * Checks the life of a scratch folder: two made with one prefix differ, and the folder goes with
 * its nested files.
 */
#include "Testing/testkit/FuzzInput.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEST(FuzzScratchFolderTest, IsAFreshPrivateFolderRemovedWithItsFilesWhenItEnds) {
    std::string path;
    {
        platform::FuzzScratchFolder first("scratch_test");
        platform::FuzzScratchFolder second("scratch_test");
        path = first.path();
        ASSERT_TRUE(fs::is_directory(path));
        EXPECT_NE(first.path(), second.path());
        // mkdtemp creates the folder with mode 0700, so the permission bits must equal owner_all
        // exactly.
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_all);
        fs::create_directories(path + "/config");
        const std::uint8_t bytes[] = {'{', '}'};
        platform::writeFuzzInput(path + "/config/input.json", bytes, sizeof bytes);
        ASSERT_EQ(fs::file_size(path + "/config/input.json"), 2u);
    }
    EXPECT_FALSE(fs::exists(path));
}
