/*
 * Runs probeVideo against two small recordings and against files it must refuse. The parameterised
 * test compares size, rotation and duration, then samples the picture near two opposite edges, so
 * a rotation that was reported but not applied to the pixels still fails. The remaining tests
 * build their input in a temporary root and expect an empty result together with a reason.
 */
#include "Platform/Media/VideoProbe.h"

#include <string>

#include <gtest/gtest.h>

#include "Platform/Core/AppFolders.h"
#include "Platform/Core/FileSystem.h"
#include "Testing/testkit/SourceTree.h"

namespace {

std::string fixture(const std::string& name) {
    return testkit::sourceTreePath("Platform/Media/testdata/" + name).string();
}

// The fixtures are 64 x 48 pictures, red on the left half and blue on the right, two seconds
// long; the rotated one carries a display matrix of a quarter turn.
struct ProbeCase {
    // Width and height are those of the turned picture, so the quarter-turn case swaps 64 x 48 to
    // 48 x 64.
    const char* file;
    int width;
    int height;
    int rotation;
    bool blueOnTop;  // else blue on the right
};

class VideoProbeTest : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(VideoProbeTest, FirstPictureKeepsTheTracksOrientationAndDuration) {
    const ProbeCase& c = GetParam();
    std::string error;
    auto result = platform::media::probeVideo(fixture(c.file), &error);
    ASSERT_TRUE(result.has_value()) << error;
    EXPECT_EQ(result->firstFrame.pixelWidth(), c.width);
    EXPECT_EQ(result->firstFrame.pixelHeight(), c.height);
    EXPECT_EQ(result->rotationDegrees, c.rotation);
    EXPECT_NEAR(result->durationSeconds, 2.0, 0.15);

    const auto& image = result->firstFrame;
    // Decoded video colours are not exact, so a pixel counts as blue or red when one channel is
    // clearly high and the other clearly low.
    auto blueAt = [&](int x, int y) {
        auto colour = image.pixelAt(x, y);
        return colour.b > 0.6 && colour.r < 0.4;
    };
    auto redAt = [&](int x, int y) {
        auto colour = image.pixelAt(x, y);
        return colour.r > 0.6 && colour.b < 0.4;
    };
    if (c.blueOnTop) {
        // Samples sit a few pixels inside the edge: for the 48 x 64 picture these are (24, 4) and
        // (24, 59).
        EXPECT_TRUE(blueAt(c.width / 2, 4));
        EXPECT_TRUE(redAt(c.width / 2, c.height - 5));
    } else {
        EXPECT_TRUE(redAt(4, c.height / 2));
        EXPECT_TRUE(blueAt(c.width - 5, c.height / 2));
    }
}

// A clockwise turn of 270 degrees moves the right edge to the top, hence blueOnTop for the rotated
// file.
INSTANTIATE_TEST_SUITE_P(Fixtures, VideoProbeTest,
                         ::testing::Values(ProbeCase{"plain_64x48_2s.mp4", 64, 48, 0, false},
                                           ProbeCase{"rotated_64x48_2s.mp4", 48, 64, 270, true}));

TEST(VideoProbe, RefusesFilesWithoutAPicture) {
    platform::ScopedAppRoot root;
    std::string notVideo = root.path() + "/not-a-video.mp4";
    ASSERT_FALSE(platform::files::writeFileAtomically(notVideo, "plain text, not a container"));
    for (const std::string& path : {notVideo, root.path() + "/missing.mp4"}) {
        std::string error;
        EXPECT_FALSE(platform::media::probeVideo(path, &error).has_value()) << path;
        EXPECT_FALSE(error.empty()) << path;
    }
}

// A received video that is really a list of other files must not make the probe open them.
TEST(VideoProbe, DoesNotFollowAListOfOtherFiles) {
    platform::ScopedAppRoot root;
    auto video = platform::files::readFile(fixture("plain_64x48_2s.mp4"));
    ASSERT_TRUE(video);
    // The listed file really exists beside the list and is a playable video, so a probe that
    // followed the list would succeed and fail this test.
    ASSERT_FALSE(platform::files::writeFileAtomically(root.path() + "/source.mp4", *video));
    const std::string list = root.path() + "/clip.mp4";
    ASSERT_FALSE(platform::files::writeFileAtomically(list, "ffconcat version 1.0\nfile 'source.mp4'\n"));
    std::string error;
    EXPECT_FALSE(platform::media::probeVideo(list, &error).has_value());
    EXPECT_FALSE(error.empty());
}

}  // namespace
