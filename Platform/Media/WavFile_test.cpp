/*
 * Checks the WAV parser on containers built byte by byte in memory, and the writer by reading back
 * what it wrote. The builders nest: the put functions append little-endian fields, fmtBody makes a
 * format chunk's contents, and riff wraps chunks in a container. They do not use the writer's own
 * header code, so a mistake there is not repeated in the parser's input.
 */
#include "Platform/Media/WavFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Platform/Core/AppFolders.h"
#include "Platform/Core/FileSystem.h"

namespace {

using namespace platform::media;
using Bytes = std::vector<std::uint8_t>;

// Copies exactly four characters, so a tag must have that length, with blanks where needed, as in
// "fmt ".
void put(Bytes& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }
void put32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

struct Chunk {
    const char* tag;
    Bytes body;
};

// Makes the 16 basic bytes of a format chunk, deriving byte rate and frame size from the
// arguments. The values are not checked, which lets the refusal cases ask for 0 channels or 12
// bits.
Bytes fmtBody(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    Bytes b;
    put16(b, tag);
    put16(b, channels);
    put32(b, rate);
    put32(b, rate * channels * bits / 8);
    put16(b, static_cast<std::uint16_t>(channels * bits / 8));
    put16(b, bits);
    return b;
}

// The RIFF size counts everything after its own 8 bytes, which is why the body is built first.
Bytes riff(const std::vector<Chunk>& chunks) {
    Bytes body;
    put(body, "WAVE");
    for (const auto& chunk : chunks) {
        put(body, chunk.tag);
        // The chunk size leaves out the padding byte: a chunk of 4093 bytes says 4093 but takes up
        // 4094.
        put32(body, static_cast<std::uint32_t>(chunk.body.size()));
        body.insert(body.end(), chunk.body.begin(), chunk.body.end());
        if (chunk.body.size() % 2) body.push_back(0);
    }
    Bytes out;
    put(out, "RIFF");
    put32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

TEST(WavLayout, FindsTheSamplesBehindAnyChunksBeforeThem) {
    // A recorder that writes a list chunk (odd-sized, so padded) ahead of the samples: the
    // samples start after it, not at a fixed offset.
    const Bytes samples(400, 0x11);
    const auto bytes = riff({{"fmt ", fmtBody(1, 2, 11025, 16)}, {"LIST", Bytes(4093, 'x')}, {"data", samples}});
    const auto layout = parseWavLayout(bytes);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->format.sampleRate, 11025u);
    EXPECT_EQ(layout->format.channels, 2);
    // The data is the last chunk, so it must begin its own length before the end: 12 + 24 + 8 +
    // 4094 + 8 = 4146. 400 bytes at 4 per frame make 100 frames.
    EXPECT_EQ(layout->dataOffset, bytes.size() - samples.size());
    EXPECT_EQ(layout->frames(), 100u);
}

TEST(WavLayout, ExtensibleFormatCarryingPcm) {
    Bytes ext = fmtBody(0xFFFE, 1, 8000, 16);
    // The extension: 22 more bytes follow, 16 valid bits, then a channel mask.
    put16(ext, 22);
    put16(ext, 16);
    put32(ext, 4);
    put16(ext, 1);  // the sub-format's tag: PCM
    // Fills the chunk up to the full 40 bytes (16 + 2 + 2 + 4 + 2 + 14); one byte less would be
    // refused as cut short.
    ext.resize(ext.size() + 14, 0);
    const auto layout = parseWavLayout(riff({{"fmt ", ext}, {"data", Bytes(10, 0)}}));
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->format.channels, 1);
    EXPECT_EQ(layout->frames(), 5u);
}

TEST(WavLayout, CutShortDataIsClippedToWholeFrames) {
    auto bytes = riff({{"fmt ", fmtBody(1, 2, 11025, 16)}, {"data", Bytes(400, 1)}});
    // Leaves 397 of the 400 bytes that the chunk still declares; the last whole 4-byte frame ends
    // at 396.
    bytes.erase(bytes.end() - 3, bytes.end());
    const auto layout = parseWavLayout(bytes);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->dataBytes, 396u);
}

TEST(WavLayout, RefusesWhatIsNotIntegerPcm) {
    struct Case {
        const char* name;
        Bytes bytes;
    };
    auto noRiff = riff({{"fmt ", fmtBody(1, 2, 11025, 16)}, {"data", Bytes(4, 0)}});
    // Only the first tag is damaged, so the refusal can come from nothing else in the container.
    std::memcpy(noRiff.data(), "RIFX", 4);
    const Case cases[] = {
        {"empty", {}},
        {"not riff", noRiff},
        {"float samples", riff({{"fmt ", fmtBody(3, 2, 11025, 32)}, {"data", Bytes(8, 0)}})},
        {"no channels", riff({{"fmt ", fmtBody(1, 0, 11025, 16)}, {"data", Bytes(8, 0)}})},
        {"odd sample size", riff({{"fmt ", fmtBody(1, 2, 11025, 12)}, {"data", Bytes(8, 0)}})},
        {"rate 0", riff({{"fmt ", fmtBody(1, 2, 0, 16)}, {"data", Bytes(8, 0)}})},
        {"data first", riff({{"data", Bytes(8, 0)}, {"fmt ", fmtBody(1, 2, 11025, 16)}})},
        {"no data", riff({{"fmt ", fmtBody(1, 2, 11025, 16)}})},
        {"short fmt", riff({{"fmt ", Bytes(10, 0)}, {"data", Bytes(8, 0)}})},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parseWavLayout(c.bytes, &error)) << c.name;
        // A refusal without a reason counts as a failure too.
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

TEST(WavWriter, WritesAFileItsOwnReaderAndSizesAgreeOn) {
    platform::ScopedAppRoot root;
    const auto path = platform::AppFolders::temporary() + "/tone.wav";
    WavWriter writer;
    ASSERT_TRUE(writer.open(path, {.sampleRate = 11025, .channels = 2}));
    const std::vector<std::int16_t> block = {1, -1, 300, -300, 32767, -32768};
    ASSERT_TRUE(writer.append(block));
    // The second block shows that append continues after the first: 12 samples in two channels
    // make 6 frames and 24 bytes.
    ASSERT_TRUE(writer.append(block));
    ASSERT_TRUE(writer.finish());
    const auto layout = readWavLayout(path);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->frames(), 6u);
    EXPECT_EQ(layout->dataOffset, 44u);
    const auto bytes = platform::files::readFile(path);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 44u + 24u);
    // 32767 is the fifth sample, so it lies 4 x 2 = 8 bytes into the data.
    EXPECT_EQ(static_cast<std::uint8_t>((*bytes)[44 + 8]), 0xFF);  // 32767, little-endian
    EXPECT_EQ(static_cast<std::uint8_t>((*bytes)[44 + 9]), 0x7F);
}

TEST(WavWriter, AFileThatCannotBeCreatedFails) {
    WavWriter writer;
    EXPECT_FALSE(writer.open("/nonexistent-folder/x.wav", {}));
    // After a failed open there is no file, and append must report that.
    EXPECT_FALSE(writer.append(std::vector<std::int16_t>{1, 2}));
}

}  // namespace
