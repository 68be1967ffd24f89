// Our AMR-NB files against another implementation: the ffmpeg tool decodes what we encode, and
// we decode what it encodes, to the same sound within the codec's loss.
#include <gtest/gtest.h>

#include <string>

#include "Chat/Media/AmrWavCodec.h"
#include "Chat/Media/VoiceFixtures.h"
#include "Platform/Core/AppFolders.h"

namespace {

using namespace voicefixtures;

// Each test gets two seconds of synthetic speech, 8000 * 2 = 16000 samples. AMR-NB codes 160
// samples, or 20 ms, per frame, so a whole conversion is 100 frames; the counts in both tests
// follow from this.
struct FfmpegCrossCheck : ::testing::Test {
    // Must stay above dir: members are initialised in order, and the temporary folder has to be
    // looked up while the scoped root is in place.
    platform::ScopedAppRoot root;
    std::string dir = platform::AppFolders::temporary();
    std::vector<std::int16_t> speech = speechLike(8000 * 2);
};

TEST_F(FfmpegCrossCheck, TheToolDecodesOurFilesAsWeDo) {
    if (!ffmpegHas("-decoders", "amrnb", dir + "/list")) GTEST_SKIP() << "the ffmpeg tool has no AMR-NB decoder";
    const std::string wav = dir + "/in.wav", amr = dir + "/ours.amr", ours = dir + "/ours.wav", theirs = dir + "/theirs.raw";
    writeBytes(wav, wavFile(speech));
    ASSERT_EQ(wavToAmrFile(wav.c_str(), amr.c_str(), 1, 16), 100);
    ASSERT_EQ(amrToWavFile(amr.c_str(), ours.c_str()), 100);
    ASSERT_EQ(runProgram({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", amr, "-f", "s16le", "-ac", "1", "-ar",
                          "8000", theirs}),
              0);
    // The tool was asked for bare s16le, which has no header, so its samples start at byte 0,
    // while those of our WAV are read from byte 48.
    const auto byTool = wavSamples(readBytes(theirs), 0);
    const auto byUs = wavSamples(readBytes(ours), 48);
    // Both sides decode the same 100 frames, so the lengths must agree exactly before the
    // waveforms are compared.
    ASSERT_EQ(byTool.size(), byUs.size());
    EXPECT_GT(bestCorrelation(byUs, byTool), 0.95);
    // As close to what was recorded as our own decoding is.
    EXPECT_NEAR(bestCorrelation(speech, byTool), bestCorrelation(speech, byUs), 0.05);
}

TEST_F(FfmpegCrossCheck, WeDecodeTheToolsFiles) {
    const std::string scratch = dir + "/list";
    // Builds of the tool differ in which AMR-NB encoder they carry. The names are tried in order,
    // and the test is skipped when neither is listed.
    const char* encoder = ffmpegHas("-encoders", "libopencore_amrnb", scratch) ? "libopencore_amrnb"
                          : ffmpegHas("-encoders", "amr_nb", scratch)          ? "amr_nb"
                                                                               : nullptr;
    if (!encoder) GTEST_SKIP() << "the ffmpeg tool has no AMR-NB encoder";
    const std::string wav = dir + "/in.wav", amr = dir + "/theirs.amr", ours = dir + "/ours.wav";
    writeBytes(wav, wavFile(speech));
    ASSERT_EQ(runProgram({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", wav, "-c:a", encoder, "-b:a", "12.2k", amr}), 0);
    const int frames = amrToWavFile(amr.c_str(), ours.c_str());
    // A lower bound, because a foreign encoder may add a frame to flush its delay.
    EXPECT_GE(frames, 100);
    // Looser than the 0.95 above: this compares lossy output with the recorded samples, not two
    // decodings of the same bits.
    EXPECT_GT(bestCorrelation(speech, wavSamples(readBytes(ours), 48)), 0.6);
}

}  // namespace
