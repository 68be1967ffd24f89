/*
 * Runs the archive functions on real files in a scratch folder and compares what comes back byte
 * for byte. Round trips cover packing with unpacking and cutting with joining; the remaining tests
 * feed extractArchive names and bytes it must refuse and check that nothing was written for
 * refused names. The fixture makes a fresh root for each test and removes it afterwards, so tests
 * share no files.
 */
#include "ChatService/Backup/QKBackupArchive.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <minizip/zip.h>

#include "Platform/Core/FileSystem.h"

namespace fs = std::filesystem;

namespace {

// A missing file reads as "", so comparing with non-empty content also proves that the file
// exists.
std::string readFile(const fs::path& path) {
    return platform::files::readFile(path.string()).value_or("");
}

// The write returns an error value that is false on success. A failed assertion here leaves only
// this helper; the calling test is marked as failed but runs on.
void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    ASSERT_FALSE(platform::files::writeFileAtomically(path.string(), bytes));
}

// A zip whose entries carry exactly these names.
void writeRawZip(const fs::path& path, const std::vector<std::string>& names) {
    // Going to minizip directly allows names that backupEntries would not produce, such as
    // "../evil". Each entry holds the single byte "x".
    zipFile zip = zipOpen64(path.string().c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const auto& name : names) {
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                        Z_DEFLATED, 6, 0),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, "x", 1), ZIP_OK);
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
}

class BackupArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep test processes running at the same time out of
        // each other's folders.
        root = fs::temp_directory_path() /
               ("backup-archive-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process with the same id may have died earlier and left its folder behind.
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

TEST_F(BackupArchiveTest, PacksTheAccountFolderAndDatabaseAndUnpacksTheSameContents) {
    writeFile(root / "appdata/anna/chat/bob/messages/a.jpg", std::string(5000, 'j'));
    writeFile(root / "appdata/anna/chat/bob/messages/b.amr", "voice");
    writeFile(root / "quorvixDB/anna.db", "database bytes");
    auto entries = qkbackup::backupEntries((root / "quorvixDB/anna.db").string(),
                                           (root / "appdata/anna").string());
    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(entry.name);
    // The attachments come first in sorted order, under the folder's own name; the database
    // follows under its bare file name.
    EXPECT_EQ(names, (std::vector<std::string>{"anna/chat/bob/messages/a.jpg",
                                               "anna/chat/bob/messages/b.amr", "anna.db"}));

    ASSERT_TRUE(qkbackup::writeArchive((root / "out.zip").string(), entries));
    std::string error;
    ASSERT_TRUE(
        qkbackup::extractArchive((root / "out.zip").string(), (root / "restored").string(), &error))
        << error;
    EXPECT_EQ(readFile(root / "restored/anna/chat/bob/messages/a.jpg"), std::string(5000, 'j'));
    EXPECT_EQ(readFile(root / "restored/anna/chat/bob/messages/b.amr"), "voice");
    EXPECT_EQ(readFile(root / "restored/anna.db"), "database bytes");
}

TEST_F(BackupArchiveTest, EntriesThatWouldLeaveTheFolderRefuseTheWholeArchive) {
    // Between them the names reach the separate checks: a ".." part at the front and in the
    // middle, a leading slash, backslashes and a drive letter.
    const std::vector<std::string> escapes = {"../evil", "/tmp/evil-absolute", "anna/../../evil",
                                              "anna\\..\\..\\evil", "C:/evil"};
    for (const auto& escape : escapes) {
        const auto archive = root / "bad.zip";
        fs::remove(archive);
        fs::remove_all(root / "target");
        // The harmless entry comes first, so unpacking while checking would leave "anna/first"
        // behind and be caught below.
        writeRawZip(archive, {"anna/first", escape});
        std::string error;
        // Unpacking one level deeper gives an escape a place to show: from target/inner, both
        // "../evil" and "anna/../../evil" would land at target/evil.
        EXPECT_FALSE(qkbackup::extractArchive(archive.string(),
                                              (root / "target" / "inner").string(), &error))
            << escape;
        // The text proves that the name check refused the archive and not some other failure.
        EXPECT_NE(error.find("outside"), std::string::npos) << escape;
        // Nothing of it was written, inside or out.
        EXPECT_FALSE(fs::exists(root / "target" / "evil")) << escape;
        EXPECT_FALSE(fs::exists(root / "evil")) << escape;
        EXPECT_FALSE(fs::exists(root / "target" / "inner" / "anna" / "first")) << escape;
    }
    EXPECT_FALSE(fs::exists("/tmp/evil-absolute"));
}

TEST_F(BackupArchiveTest, AnEntryNameLongerThanAnyPathRefusesTheWholeArchive) {
    const auto archive = root / "long.zip";
    // The name has 5 + 5000 = 5005 characters, more than the 4096-byte name buffer in
    // extractArchive.
    writeRawZip(archive, {"anna/first", "anna/" + std::string(5000, 'n')});
    std::string error;
    EXPECT_FALSE(qkbackup::extractArchive(archive.string(), (root / "target").string(), &error));
    EXPECT_EQ(error, "entry name too long");
    EXPECT_FALSE(fs::exists(root / "target" / "anna" / "first"));
}

TEST_F(BackupArchiveTest, DamagedOrMissingArchivesAreReported) {
    writeFile(root / "not.zip", "this is not a zip file at all");
    std::string error;
    EXPECT_FALSE(
        qkbackup::extractArchive((root / "not.zip").string(), (root / "t").string(), &error));
    EXPECT_FALSE(
        qkbackup::extractArchive((root / "missing.zip").string(), (root / "t").string(), &error));

    writeFile(root / "f", std::string(20000, 'a') + "tail");
    ASSERT_TRUE(
        qkbackup::writeArchive((root / "good.zip").string(), {{(root / "f").string(), "f"}}));
    auto bytes = readFile(root / "good.zip");
    // Flipping bits in one byte keeps the file's length. The test asks only for a false result and
    // leaves open which step notices the damage.
    bytes[bytes.size() / 3] ^= 0x55;  // inside the compressed data
    writeFile(root / "broken.zip", bytes);
    EXPECT_FALSE(
        qkbackup::extractArchive((root / "broken.zip").string(), (root / "t2").string(), &error));
}

TEST_F(BackupArchiveTest, ArchivesAreCutAtThePartSizeAndJoinedBack) {
    // This is 9 MiB, or 144 full buffers of 64 KiB.
    constexpr std::uint64_t kPart = 9'437'184;
    struct Case {
        std::uint64_t size;
        std::vector<std::uint64_t> parts;  // empty: the archive is its own part
    };
    // The sizes sit on the boundaries: exactly one part is not cut, one byte more needs a second
    // part of 1 byte, and 2 * kPart + 5 ends in a part of 5 bytes.
    const Case cases[] = {{kPart, {}}, {kPart + 1, {kPart, 1}}, {2 * kPart + 5, {kPart, kPart, 5}}};
    for (const auto& testCase : cases) {
        const auto archive = root / ("anna_1700000000000.zip");
        std::string bytes(testCase.size, '\0');
        // The pattern repeats every 1792 bytes, which does not divide 64 KiB, so swapping two
        // neighbouring buffers would change the content.
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + i / 7);
        writeFile(archive, bytes);
        auto parts = qkbackup::splitArchive(archive.string(), kPart, nullptr);
        ASSERT_TRUE(parts);
        if (testCase.parts.empty()) {
            EXPECT_EQ(*parts, std::vector<std::string>{archive.string()});
        } else {
            ASSERT_EQ(parts->size(), testCase.parts.size());
            for (std::size_t i = 0; i < parts->size(); ++i) {
                char suffix[32];
                std::snprintf(suffix, sizeof suffix, "_%03zu", i);
                EXPECT_EQ((*parts)[i],
                          (root / ("anna_1700000000000" + std::string(suffix))).string());
                EXPECT_EQ(fs::file_size((*parts)[i]), testCase.parts[i]);
            }
        }
        ASSERT_TRUE(qkbackup::joinParts(*parts, (root / "joined").string()));
        EXPECT_EQ(readFile(root / "joined"), bytes) << testCase.size;
        // In the uncut case this removes the archive itself; otherwise the archive stays and the
        // next round overwrites it.
        for (const auto& part : *parts) fs::remove(part);
    }
    // The file must be larger than one part, since a smaller one is returned before the callback
    // is asked.
    writeFile(root / "c.zip", std::string(100, 'c'));
    EXPECT_FALSE(qkbackup::splitArchive((root / "c.zip").string(), 10, [] { return true; }));
}

}  // namespace
