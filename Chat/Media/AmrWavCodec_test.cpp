/*
 * Runs the voice file codec on real files in a temporary folder and checks frame counts, exact
 * bytes and, where the coding loses detail, likeness of sound. The fixture's encode and decode
 * write an input file and call the codec on fixed paths, so a later call overwrites the files of
 * an earlier one. Results worth comparing are therefore read into memory first. Several tests
 * repeat the call through QKVoiceConverter, whose conversions return 0 for success and 1 for
 * failure, while the codec returns a frame count.
 */
#include "Chat/Media/AmrWavCodec.h"

#include <gtest/gtest.h>
#include <opencore-amrnb/interf_enc.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Chat/Media/QKVoiceConverter.h"
#include "Chat/Media/VoiceFixtures.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/FileSystem.h"

namespace {

using namespace voicefixtures;
namespace files = platform::files;

struct CodecTest : ::testing::Test {
    // Stands first because members are built in order: the root must be in place before dir asks
    // for the temporary folder.
    platform::ScopedAppRoot root;
    std::string dir = platform::AppFolders::temporary();
    std::string wav = dir + "/in.wav";
    std::string amr = dir + "/voice.amr";
    std::string back = dir + "/back.wav";

    // The channels and bits are what the caller claims; they do not change the bytes of the file,
    // so a test can make the two disagree.
    int encode(const Bytes& wavFile, int channels = 1, int bits = 16) {
        writeBytes(wav, wavFile);
        return wavToAmrFile(wav.c_str(), amr.c_str(), channels, bits);
    }
    // Replaces whatever an earlier encode left at the AMR path.
    int decode(const Bytes& amrFile) {
        writeBytes(amr, amrFile);
        return amrToWavFile(amr.c_str(), back.c_str());
    }
};

TEST_F(CodecTest, OneSecondEncodesToFiftyModeSevenFramesBehindTheMagic) {
    ASSERT_EQ(encode(wavFile(tone(8000, 440, 0.4))), 50);
    const Bytes out = readBytes(amr);
    // 8000 samples at 160 a frame are 50 frames, and 6 + 50 × 32 = 1606.
    ASSERT_EQ(out.size(), 1606u);
    EXPECT_EQ(std::string(out.begin(), out.begin() + 6), "#!AMR\n");
    // The frame type is in bits 3 to 6 of the header byte: 0x3C >> 3 = 7.
    for (std::size_t frame = 0; frame < 50; ++frame) EXPECT_EQ(out[6 + 32 * frame], 0x3C) << "frame " << frame;
}

TEST_F(CodecTest, ALastPartialFrameIsDropped) {
    // 8100 samples are 50 whole frames and 100 samples over.
    EXPECT_EQ(encode(wavFile(tone(8100, 440, 0.4))), 50);
    EXPECT_EQ(readBytes(amr).size(), 1606u);
}

TEST_F(CodecTest, DecodingBackWritesTheFortyEightByteHeaderWithTheFinalSizes) {
    ASSERT_EQ(encode(wavFile(tone(8000, 440, 0.4))), 50);
    ASSERT_EQ(amrToWavFile(amr.c_str(), back.c_str()), 50);
    const Bytes out = readBytes(back);
    ASSERT_EQ(out.size(), 16048u);
    // Numbers are stored low byte first: A8 3E is 0x3EA8 = 16040, the 16000 data bytes plus the 40
    // header bytes that follow this field. The decoder first writes a header for zero frames, so
    // these sizes also prove that it went back and rewrote it.
    const Bytes expected = {'R', 'I', 'F', 'F', 0xA8, 0x3E, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                            20, 0, 0, 0, 1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0,
                            2, 0, 16, 0, 0, 0, 0, 0, 'd', 'a', 't', 'a', 0x80, 0x3E, 0, 0};
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 48), expected);  // 16040 at 4, 16000 at 44
}

TEST_F(CodecTest, WhatComesBackSoundsLikeWhatWentIn) {
    const auto samples = tone(8000, 440, 0.4);
    ASSERT_EQ(encode(wavFile(samples)), 50);
    ASSERT_EQ(amrToWavFile(amr.c_str(), back.c_str()), 50);
    // AMR is lossy and the samples cannot be expected to match one by one, so only a close
    // correlation is asked for.
    EXPECT_GT(bestCorrelation(samples, wavSamples(readBytes(back), 48)), 0.9);
}

TEST_F(CodecTest, SniffersLookAtTheFirstBytesOnly) {
    struct Case {
        const char* name;
        std::string bytes;
        int amr, mp3;
    } cases[] = {
        {"amr magic", "#!AMR\n\x3c", 1, 0},
        {"magic alone", "#!AMR\n", 1, 0},
        {"five bytes of the magic", "#!AMRX", 0, 0},
        {"cut magic", "#!AM", 0, 0},
        {"id3 tag", "ID3\x04", 0, 1},
        {"two bytes of the tag", "ID", 0, 0},
        {"empty", "", 0, 0},
    };
    // The prefix is compared only after all its bytes were read, so a file shorter than the prefix
    // gives 0 whatever it holds.
    for (const auto& c : cases) {
        const std::string path = dir + "/sniffed";
        writeBytes(path, Bytes(c.bytes.begin(), c.bytes.end()));
        EXPECT_EQ(isAmrFileAtPath(path.c_str()), c.amr) << c.name;
        EXPECT_EQ(isMp3FileAtPath(path.c_str()), c.mp3) << c.name;
        EXPECT_EQ(QKVoiceConverter::isAMRFile(path), c.amr) << c.name;
        EXPECT_EQ(QKVoiceConverter::isMP3File(path), c.mp3) << c.name;
    }
    // Both give 0 because no file gets opened; the null path is caught before fopen is called.
    EXPECT_EQ(isAmrFileAtPath((dir + "/missing").c_str()), 0);
    EXPECT_EQ(isMp3FileAtPath(nullptr), 0);
}

TEST_F(CodecTest, AFileWithoutTheWholeMagicMakesNoWavFile) {
    Bytes file = amrFile({});
    // Only the closing newline of the magic is changed, which a check of the five visible
    // characters would miss.
    file[5] = 'X';
    EXPECT_EQ(decode(file), 0);
    // The magic is read before the output is opened, so a refused input leaves nothing behind.
    EXPECT_FALSE(files::exists(back));
    EXPECT_EQ(QKVoiceConverter::amrToWav(amr, back), 1);
    EXPECT_FALSE(files::exists(back));
}

TEST_F(CodecTest, FormatChunksOfEitherSizeAndChunksBeforeTheDataAreRead) {
    const auto samples = tone(8000, 300, 0.5);
    ASSERT_EQ(encode(wavFile(samples)), 50);
    // Kept as the reference: the samples are the same in all the cases below, so the encoded bytes
    // must be too, wherever the data chunk starts.
    const Bytes plain = readBytes(amr);
    struct Case {
        const char* name;
        WavShape shape;
    } cases[] = {
        {"16-byte format", {.formatBytes = 16}},
        {"20-byte format", {.formatBytes = 20}},
        {"18-byte format", {.formatBytes = 18}},
        {"list chunk before the data", {.extraChunk = "LIST", .extraBytes = 26}},
        {"odd chunk padded to even", {.extraChunk = "junk", .extraBytes = 3}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encode(wavFile(samples, c.shape)), 50) << c.name;
        EXPECT_EQ(readBytes(amr), plain) << c.name;
    }
}

TEST_F(CodecTest, AWavFileWithoutReachableSamplesGivesTheMagicAlone) {
    const auto samples = tone(8000, 300, 0.5);
    Bytes noData = wavFile(samples, {.extraChunk = "LIST", .extraBytes = 4});
    // The samples come last, 8000 × 2 = 16000 bytes, and the chunk's 8-byte name and size stand
    // just before them.
    std::memcpy(noData.data() + noData.size() - 16000 - 8, "fact", 4);  // the data chunk renamed
    Bytes negative = wavFile(samples, {.extraChunk = "LIST", .extraBytes = 4});
    // The extra chunk starts at 36, after the 12-byte RIFF header and a 24-byte format chunk, and
    // its size follows its 4-byte name.
    putLe32(negative.data() + 36 + 4, 0xFFFFFFF0u);  // a size that reads as negative
    Bytes oversized = wavFile(samples, {.extraChunk = "LIST", .extraBytes = 4});
    // Positive even as a signed 32-bit number, but far beyond the end of the file.
    putLe32(oversized.data() + 36 + 4, 0x7FFFFFF0u);
    Bytes notRiff = wavFile(samples);
    std::memcpy(notRiff.data(), "RIFX", 4);
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"no data chunk", noData},       {"negative chunk size", negative}, {"chunk past the end", oversized},
        {"not RIFF", notRiff},           {"header only", wavFile({})},      {"less than a frame", wavFile(tone(159, 300, 0.5))},
        {"empty file", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encode(c.file), 0) << c.name;
        // The encoder writes the magic before it looks at the WAV file, so a failed run still
        // leaves those six bytes.
        EXPECT_EQ(readBytes(amr), amrFile({})) << c.name;
        EXPECT_EQ(QKVoiceConverter::wavToAmr(wav, amr), 1) << c.name;
    }
}

TEST_F(CodecTest, EverySampleLayoutEncodesAsItsMonoSixteenBitEquivalent) {
    const auto mono = tone(8000, 500, 0.6);
    std::vector<std::int16_t> leftRight, eightBitMono;
    Bytes eightBit, eightBitStereo;
    for (const auto s : mono) {
        // 16-bit stereo: the pair (s, s - 1) averages with an arithmetic shift to s - 1 for odd sums.
        leftRight.push_back(s);
        leftRight.push_back(static_cast<std::int16_t>(s - 1));
        // 8-bit WAV samples are unsigned with silence at 128: a sample of 0 becomes 128, which the
        // codec turns into 128 << 7 = 16384.
        const auto u8 = static_cast<std::uint8_t>((s >> 8) + 128);
        eightBit.push_back(u8);
        eightBitStereo.push_back(u8);
        eightBitStereo.push_back(static_cast<std::uint8_t>(255 - u8));  // the second channel is ignored
        eightBitMono.push_back(static_cast<std::int16_t>(u8 << 7));
    }
    std::vector<std::int16_t> meanOfPairs;
    // The shift rounds down for either sign: s = 5 gives 9 >> 1 = 4 and s = -5 gives -11 >> 1 =
    // -6, where dividing by 2 would give -5.
    for (const auto s : mono) meanOfPairs.push_back(static_cast<std::int16_t>((2 * s - 1) >> 1));
    struct Case {
        const char* name;
        Bytes file;
        int channels, bits;
        std::vector<std::int16_t> equivalent;
    } cases[] = {
        {"2 x 16 bits", wavFile(leftRight, {.channels = 2}), 2, 16, meanOfPairs},
        {"1 x 8 bits", rawWavFile(eightBit, 1, 8), 1, 8, eightBitMono},
        {"2 x 8 bits", rawWavFile(eightBitStereo, 2, 8), 2, 8, eightBitMono},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(encode(wavFile(c.equivalent)), 50) << c.name;
        // Must be read before the next encode, which writes to the same path.
        const Bytes expected = readBytes(amr);
        EXPECT_EQ(encode(c.file, c.channels, c.bits), 50) << c.name;
        EXPECT_EQ(readBytes(amr), expected) << c.name;
    }
}

TEST_F(CodecTest, ALayoutOtherThanTheFilesOwnIsRefused) {
    EXPECT_EQ(encode(wavFile(tone(8000, 500, 0.6), {.channels = 2}), 1, 16), 0);
    // 24 bits is not a supported depth, so this fails whatever the file declares.
    EXPECT_EQ(encode(wavFile(tone(8000, 500, 0.6)), 1, 24), 0);
}

TEST_F(CodecTest, EveryFrameIsReadByItsOwnHeaderByte) {
    // Real frames: a tone in each of the eight modes, then silence from an encoder with
    // discontinuous transmission, which sends comfort noise and no-data frames.
    const auto samples = tone(160 * 24, 440, 0.4);
    auto frames = encodeFrames(samples, {MR475, MR515, MR59, MR67, MR74, MR795, MR102, MR122}, false);
    const auto silence = std::vector<std::int16_t>(160 * 30, 0);
    const auto quiet = encodeFrames(silence, {MR122}, /*dtx=*/true);
    int comfortNoise = 0, noData = 0;
    for (const auto& f : quiet) {
        // The shift binds tighter than the mask, so this takes the type from bits 3 to 6; the
        // comparison adds 1 or 0.
        comfortNoise += (f[0] >> 3 & 0x0F) == 8;
        noData += (f[0] >> 3 & 0x0F) == 15;
    }
    // Without both kinds in the input, the decoding below would prove nothing about them.
    ASSERT_GT(comfortNoise, 0);
    ASSERT_GT(noData, 0);
    frames.insert(frames.end(), quiet.begin(), quiet.end());

    ASSERT_EQ(decode(amrFile(frames)), static_cast<int>(frames.size()));
    const Bytes out = readBytes(back);
    // A frame gives 160 samples, or 320 bytes, whatever its own size in the AMR file.
    ASSERT_EQ(out.size(), 48 + 320 * frames.size());
    const auto decoded = wavSamples(out, 48);
    // Only the first 24 frames carry the tone; the silence after them is left out.
    EXPECT_GT(bestCorrelation(samples, {decoded.begin(), decoded.begin() + 160 * 24}), 0.8);
}

TEST_F(CodecTest, DecodingStopsAtATruncatedFrameOrAnUnsizableType) {
    const auto frames = encodeFrames(tone(160 * 5, 440, 0.4), {MR122}, false);
    Bytes cut = amrFile(frames);
    // The last frame's header still promises 32 bytes, so the read comes up one short and four
    // frames remain.
    cut.pop_back();
    auto unknownType = frames;
    // 0x64 & 0x83 is 0, so the byte passes as a header, but its type has no size and decoding ends
    // there.
    unknownType.insert(unknownType.begin() + 3, Bytes(32, 0x64));  // type 12, reserved
    auto stray = frames;
    // 0xFF & 0x83 is 0x83 and 0x3D & 0x83 is 1; both are skipped, and the next real header is
    // found.
    stray.insert(stray.begin() + 2, Bytes{0xFF, 0x3D});  // bytes that cannot begin a frame
    struct Case {
        const char* name;
        Bytes file;
        int frames;
    } cases[] = {
        {"whole", amrFile(frames), 5},
        {"stray bytes between frames skipped", amrFile(stray), 5},
        {"last frame cut short", cut, 4},
        {"reserved type after three frames", amrFile(unknownType), 3},
        {"magic alone", amrFile({}), 0},
        {"a header byte alone", amrFile({Bytes{0x3C}}), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode(c.file), c.frames) << c.name;
        // The header is written before the first frame is read, so even a result of 0 leaves a
        // 48-byte file here.
        EXPECT_EQ(readBytes(back).size(), 48u + 320u * static_cast<unsigned>(c.frames)) << c.name;
        EXPECT_EQ(QKVoiceConverter::amrToWav(amr, back), c.frames > 0 ? 0 : 1) << c.name;
    }
}

TEST_F(CodecTest, AFileOfTinyFramesDecodesToABoundedLength) {
    Bytes file = amrFile({});
    // 0x7C >> 3 = 15, a type of one byte. The 100 extra frames make the limit, not the end of the
    // file, stop the loop.
    file.resize(file.size() + kMaxDecodedFrames + 100, 0x7C);  // no-data frames, one byte each
    EXPECT_EQ(decode(file), kMaxDecodedFrames);
}

TEST_F(CodecTest, APathWithoutAnAsciiFormCannotBeOpened) {
    const std::string named = dir + "/语音.wav";
    writeBytes(named, wavFile(tone(8000, 440, 0.4)));
    EXPECT_EQ(QKVoiceConverter::wavToAmr(named, amr), 1);
    // The same bytes under a plain name convert, which ties the failure above to the name; the
    // output path is tried the same way below.
    writeBytes(wav, wavFile(tone(8000, 440, 0.4)));
    EXPECT_EQ(QKVoiceConverter::wavToAmr(wav, amr), 0);
    EXPECT_EQ(QKVoiceConverter::amrToWav(amr, dir + "/语音.wav"), 1);
    EXPECT_EQ(QKVoiceConverter::amrToWav(amr, back), 0);
}

}  // namespace
