/*
 * Tests the export on real files in a temporary app folder. A small fixture movie is copied in,
 * exported, and probed again to show that the result can be decoded, while refused inputs must
 * leave the folder with only the source in it. The partial file's ".part" name is checked too, so
 * changing that suffix in the exporter means changing it here.
 */
#include "Platform/Media/VideoExport.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Platform/Core/AppFolders.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Media/VideoProbe.h"
#include "Testing/testkit/SourceTree.h"

namespace platform::media {
namespace {

namespace fs = std::filesystem;

class VideoExportTest : public ::testing::Test {
protected:
    // A camera movie: the fixture under a QuickTime name.
    std::string movie(const std::string& name = "clip.mov") {
        const auto path = (folder / name).string();
        fs::copy_file(testkit::sourceTreePath("Platform/Media/testdata/plain_64x48_2s.mp4"), path);
        return path;
    }
    ScopedAppRoot root;
    // Declared after root because it is initialised from it.
    fs::path folder = root.path();
};

TEST_F(VideoExportTest, AMovieBecomesAnMpeg4FileBesideItWithItsPicturesAndLength) {
    const auto source = movie();
    const auto output = mpeg4PathFor(source);
    EXPECT_EQ(output, (folder / "clip.mp4").string());
    ASSERT_EQ(exportToMpeg4(source, output), std::nullopt);
    ASSERT_TRUE(files::exists(output));
    EXPECT_TRUE(files::exists(source)) << "the source is the caller's to remove";
    EXPECT_FALSE(files::exists(output + ".part"));
    auto probe = probeVideo(output);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->firstFrame.pixelWidth(), 64);
    EXPECT_NEAR(probe->durationSeconds, 2.0, 0.2);
}

TEST_F(VideoExportTest, AnExportOntoItsOwnMpeg4SourceReadsTheIntactSource) {
    const auto source = movie("clip.mp4");
    // For a source already named .mp4 the path does not change, so source and destination are the
    // same file.
    ASSERT_EQ(exportToMpeg4(source, mpeg4PathFor(source)), std::nullopt);
    ASSERT_TRUE(probeVideo(source));
}

TEST_F(VideoExportTest, AFileTheExporterRefusesLeavesNoFileAndTheSourceAsItWas) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Three ways to fail: text no container format recognises, no bytes at all, and a movie's
    // first 64 bytes without the rest.
    const Case cases[] = {
        {"not a movie", "this is a shopping list, not a film"},
        {"an empty file", ""},
        {"a cut-off movie", files::readFile(testkit::sourceTreePath("Platform/Media/testdata/plain_64x48_2s.mp4"))
                                .value_or("")
                                .substr(0, 64)},
    };
    for (const auto& c : cases) {
        const auto source = (folder / "refused.mov").string();
        // A false result means the write succeeded. Each round overwrites the same source file
        // with the next case.
        ASSERT_FALSE(files::writeFileAtomically(source, c.bytes)) << c.what;
        const auto output = mpeg4PathFor(source);
        EXPECT_NE(exportToMpeg4(source, output), std::nullopt) << c.what;
        EXPECT_FALSE(files::exists(output)) << c.what << ": no empty or half file";
        EXPECT_FALSE(files::exists(output + ".part")) << c.what;
        // The "?" stands in for a file that cannot be read, so a source that vanished is not
        // mistaken for the empty case.
        EXPECT_EQ(files::readFile(source).value_or("?"), c.bytes) << c.what << ": the movie is kept";
    }
    // A source that does not exist must come back as an error too.
    EXPECT_NE(exportToMpeg4((folder / "missing.mov").string(), (folder / "missing.mp4").string()),
              std::nullopt);
}

}  // namespace
}  // namespace platform::media
