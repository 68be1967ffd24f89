/*
 * Runs the file operations on real files below an app root that the fixture creates for each test.
 * The results read in opposite ways: an error_code is false on success, so EXPECT_FALSE on
 * createDirectories or copyItem expects it to work, while an optional is false on failure, so
 * EXPECT_FALSE on readFile or itemSize expects it to fail. The name checks at the end use tables
 * of good and bad input, and the joins also run against a real link.
 */
#include "Platform/Core/FileSystem.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Platform/Core/AppFolders.h"

namespace platform {
namespace {

class FileSystemTest : public ::testing::Test {
protected:
    std::string at(const std::string& relative) const { return root.path() + "/" + relative; }
    // A failed ASSERT leaves only this helper, not the calling test. No folder is created here, so
    // the parent must already exist.
    void write(const std::string& relative, std::string_view bytes) const {
        ASSERT_FALSE(files::writeFileAtomically(at(relative), bytes));
    }
    ScopedAppRoot root;
};

TEST_F(FileSystemTest, AppFoldersLiveBelowTheRootAndExist) {
    EXPECT_EQ(AppFolders::home(), root.path());
    EXPECT_EQ(AppFolders::documents(), root.path() + "/Documents");
    EXPECT_EQ(AppFolders::caches(), root.path() + "/Library/Caches");
    EXPECT_EQ(AppFolders::temporary(), root.path() + "/tmp");
    for (const auto& folder : {AppFolders::documents(), AppFolders::library(), AppFolders::caches(),
                               AppFolders::preferences(), AppFolders::temporary()})
        EXPECT_TRUE(files::isDirectory(folder)) << folder;
}

TEST_F(FileSystemTest, ScopedRootsNestAndCleanUp) {
    std::string inner;
    const auto before = AppFolders::generation();
    {
        // The nested root lives only in this block; the checks after it see the outer root
        // restored and the inner folder deleted.
        ScopedAppRoot nested;
        inner = nested.path();
        EXPECT_EQ(AppFolders::home(), inner);
        EXPECT_NE(AppFolders::generation(), before);
    }
    EXPECT_EQ(AppFolders::home(), root.path());
    EXPECT_FALSE(files::exists(inner));
}

TEST_F(FileSystemTest, CreateDirectoriesIsMkdirP) {
    EXPECT_FALSE(files::createDirectories(at("a/b/c")));
    EXPECT_TRUE(files::isDirectory(at("a/b/c")));
    EXPECT_FALSE(files::createDirectories(at("a/b/c")));
    write("a/file", "x");
    // Two different failures: for "a/file" mkdir reports EEXIST and the final folder check refuses
    // it, while for "a/file/below" mkdir itself fails because its parent is a file.
    EXPECT_TRUE(files::createDirectories(at("a/file")));
    EXPECT_TRUE(files::createDirectories(at("a/file/below")));
}

TEST_F(FileSystemTest, AtomicWriteReplacesWholeAndLeavesNoTemporaryFile) {
    // The length 14 (5 + 1 + 8) keeps the bytes after the NUL. The second text has only 6 bytes,
    // so a write that did not replace the whole file would leave a visible tail.
    write("data.bin", std::string("first\0with nul", 14));
    write("data.bin", "second");
    EXPECT_EQ(files::readFile(at("data.bin")), "second");
    const auto names = *files::listFolder(root.path());
    for (const auto& name : names) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;

    struct stat info {};
    ASSERT_EQ(::stat(at("data.bin").c_str(), &info), 0);
    // The mask leaves only the permission bits. The mode comes from the temporary file and
    // survives the rename.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(FileSystemTest, CreatedFoldersArePrivate) {
    ASSERT_FALSE(files::createDirectories(at("a/b/c")));
    // Every level is checked, since a mode applied only to the last folder would leave its parents
    // open to others.
    for (const char* folder : {"a", "a/b", "a/b/c"}) {
        struct stat info {};
        ASSERT_EQ(::stat(at(folder).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
    EXPECT_FALSE(files::createDirectories(at("a/b")));  // already there
    write("file", "x");
    EXPECT_EQ(files::createDirectories(at("file")), std::errc::not_a_directory);
}

TEST_F(FileSystemTest, AtomicWriteIntoAMissingFolderFails) {
    // The temporary file goes beside the target, so a missing parent already fails at its
    // creation.
    EXPECT_TRUE(files::writeFileAtomically(at("missing/file"), "x"));
    std::error_code error;
    EXPECT_FALSE(files::readFile(at("missing/file"), &error));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

TEST_F(FileSystemTest, ACrashBeforeTheRenameLeavesTheOldFileIntact) {
    write("prefs.json", "old");
    // The crash is played in a child process. The hook is set only in the child's memory, so the
    // parent's later writes run without it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Ends the child when the temporary file is complete but not yet renamed. _exit skips
        // destructors, so the child does not delete the root it shares with the parent.
        files::testing::setBeforeRenameHook([](const std::string&) { ::_exit(0); });
        files::writeFileAtomically(at("prefs.json"), "new");
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Status 1 would mean that the write returned without the hook ending the process, and the
    // test would prove nothing.
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the child did not reach the rename";
    EXPECT_EQ(files::readFile(at("prefs.json")), "old");
    // The temporary file left by the child does not block this write, which picks a fresh name.
    write("prefs.json", "newer");
    EXPECT_EQ(files::readFile(at("prefs.json")), "newer");
}

TEST_F(FileSystemTest, StaleTemporaryFilesOfOnePathAreRemovedAndNothingElse) {
    write("prefs.json", "kept");
    // Only this name has the right prefix and six characters after it; "short" has five, and the
    // next one belongs to another target.
    write(".prefs.json.tmp-a1b2c3", "stale");
    write(".prefs.json.tmp-short", "not ours");
    write(".other.json.tmp-a1b2c3", "another file's");
    files::removeStaleTemporaryFiles(at("prefs.json"));
    EXPECT_FALSE(files::exists(at(".prefs.json.tmp-a1b2c3")));
    EXPECT_TRUE(files::exists(at(".prefs.json.tmp-short")));
    EXPECT_TRUE(files::exists(at(".other.json.tmp-a1b2c3")));
    EXPECT_EQ(files::readFile(at("prefs.json")), "kept");
}

TEST_F(FileSystemTest, MoveCopyRemoveAndSize) {
    write("Documents/a.txt", "12345");
    ASSERT_FALSE(files::createDirectories(at("Documents/sub/deeper")));
    write("Documents/sub/deeper/b.txt", "123");
    EXPECT_EQ(files::itemSize(at("Documents/a.txt")), 5u);
    // 5 bytes of a.txt plus 3 of b.txt; the folders themselves add nothing.
    EXPECT_EQ(files::itemSize(at("Documents")), 8u);

    EXPECT_FALSE(files::copyItem(at("Documents"), at("copy")));
    EXPECT_EQ(files::readFile(at("copy/sub/deeper/b.txt")), "123");
    EXPECT_EQ(files::copyItem(at("Documents"), at("copy")), std::errc::file_exists);

    EXPECT_FALSE(files::moveItem(at("copy/a.txt"), at("moved.txt")));
    EXPECT_FALSE(files::exists(at("copy/a.txt")));
    EXPECT_EQ(files::readFile(at("moved.txt")), "12345");
    // A refused move must leave both sides alone, which the next line checks for the target.
    EXPECT_EQ(files::moveItem(at("moved.txt"), at("Documents/a.txt")), std::errc::file_exists);
    EXPECT_EQ(files::readFile(at("Documents/a.txt")), "12345");
    EXPECT_EQ(files::moveItem(at("nothing"), at("x")), std::errc::no_such_file_or_directory);

    EXPECT_FALSE(files::removeItem(at("copy")));
    EXPECT_FALSE(files::exists(at("copy")));
    EXPECT_EQ(files::removeItem(at("copy")), std::errc::no_such_file_or_directory);
    EXPECT_FALSE(files::itemSize(at("copy")));
}

TEST_F(FileSystemTest, ListFolderIsSortedAndFailsOnMissingFolder) {
    ASSERT_FALSE(files::createDirectories(at("list")));
    // Created out of order, so that the sorted result cannot come from creation order.
    write("list/b", "");
    write("list/a", "");
    write("list/c", "");
    EXPECT_EQ(files::listFolder(at("list")), (std::vector<std::string>{"a", "b", "c"}));
    std::error_code error;
    EXPECT_FALSE(files::listFolder(at("nope"), &error));
    EXPECT_TRUE(error);
}

TEST(FileNames, SafeNamesAreSingleHarmlessComponents) {
    // Safe and sanitised are separate questions: "line\nbreak" is safe, as only separators and NUL
    // are barred, yet its control character is still replaced. "..hidden" passes because only the
    // exact names "." and ".." are refused. The NUL row gives its length so that the text does not
    // end at "a".
    const struct {
        std::string name;
        bool safe;
        std::optional<std::string> sanitized;
    } cases[] = {
        {"photo.jpg", true, "photo.jpg"},
        {"你好.amr", true, "你好.amr"},
        {"..hidden", true, "..hidden"},
        {"", false, std::nullopt},
        {".", false, std::nullopt},
        {"..", false, std::nullopt},
        {"a/b", false, "a_b"},
        {"../etc/passwd", false, ".._etc_passwd"},
        {"/abs", false, "_abs"},
        {"a\\b", false, "a_b"},
        {std::string("a\0b", 3), false, "a_b"},
        {"line\nbreak", true, "line_break"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(files::isSafeFileName(c.name), c.safe) << c.name;
        EXPECT_EQ(files::sanitizedFileName(c.name), c.sanitized) << c.name;
    }
}

TEST_F(FileSystemTest, JoinInsideRefusesToLeaveItsFolder) {
    const std::string base = at("Documents");
    EXPECT_EQ(files::joinInside(base, "a.txt"), base + "/a.txt");
    // A folder that already ends in a slash gets no second one.
    EXPECT_EQ(files::joinInside(base + "/", "user/sub/a.txt"), base + "/user/sub/a.txt");
    // Each entry has a component that is empty, "." or ".."; "/etc/passwd", for example, starts
    // with an empty one.
    for (const char* bad : {"", "..", "../x", "a/../../x", "/etc/passwd", "a//b", "a/", "./a"})
        EXPECT_EQ(files::joinInside(base, bad), std::nullopt) << bad;

    // Both components of "link/passwd" are valid names, so only resolving the link shows that the
    // path leaves the folder.
    ASSERT_EQ(::symlink("/etc", at("Documents/link").c_str()), 0);
    EXPECT_EQ(files::joinInside(base, "link/passwd"), std::nullopt);
}

}  // namespace
}  // namespace platform
