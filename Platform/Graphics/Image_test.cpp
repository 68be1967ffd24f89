/*
 * Checks the image type through its public calls: raw pixels go in, are encoded, decoded, resized,
 * cropped, stretched or tinted, and are then read back by pixel or by size. Small builders make
 * the inputs in memory, so most expected values can be worked out by hand from a formula, a band
 * layout or a file's bytes. Damaged files are made by patching the bytes of sound ones, and the
 * tests then expect an empty image or an empty frame list. Tests that need real files use a
 * fixture that gives each test its own folder and clears the cache of named images before and
 * after.
 */
#include "Platform/Graphics/Image.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include <jpeglib.h>

#include "Platform/Core/Bundle.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocation hooks (its interface header is not always installed).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*));
#endif

namespace platform {
namespace {

namespace fs = std::filesystem;

// A picture whose every pixel has a distinct colour, so exact round trips show.
Image pattern(int w, int h, double scale = 1) {
    // Each channel is cut to a byte, so values wrap in wide pictures: red at x = 37 is 259, stored
    // as 3. Alpha is 255 - x, so the columns of a small picture differ in alpha too, which
    // exercises straight-alpha handling.
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            rgba.insert(rgba.end(), {std::uint8_t(x * 7), std::uint8_t(y * 11), std::uint8_t((x + y) * 3),
                                     std::uint8_t(255 - x)});
    return Image::fromPixels(w, h, std::move(rgba), scale);
}

// Horizontal bands of colour from top to bottom, `rows` pixels each.
Image bands(int w, const std::vector<std::pair<Color, int>>& layers) {
    std::vector<std::uint8_t> rgba;
    // The height is the sum of the layers: 80, 320 and 80 rows give a picture 480 pixels high. A
    // layer adds rows * w pixels, so fromPixels receives exactly w * h * 4 bytes.
    int h = 0;
    for (const auto& [color, rows] : layers) {
        for (int i = 0; i < rows * w; ++i)
            rgba.insert(rgba.end(), {std::uint8_t(color.r * 255), std::uint8_t(color.g * 255),
                                     std::uint8_t(color.b * 255), std::uint8_t(color.a * 255)});
        h += rows;
    }
    return Image::fromPixels(w, h, std::move(rgba));
}

// The default tolerance of 0.02 is about five steps of an 8-bit channel, enough for rounding and
// light resampling but far less than the gap between the plain colours compared here.
void expectColorNear(Color a, Color b, double tolerance = 0.02) {
    EXPECT_NEAR(a.r, b.r, tolerance);
    EXPECT_NEAR(a.g, b.g, tolerance);
    EXPECT_NEAR(a.b, b.b, tolerance);
    EXPECT_NEAR(a.a, b.a, tolerance);
}

// 2 × 2 frames alternating red and blue, 100 ms and 250 ms, written out by hand, on a
// screen of the given size.
std::vector<std::uint8_t> gifOfFrames(int frames, int screenSide = 2) {
    // GIF stores the screen sides as little-endian words: 3000 is 0x0BB8, written as B8 0B. The
    // frames stay 2 × 2 whatever the screen, so a large picture can be declared with a few bytes.
    auto lo = std::uint8_t(screenSide & 0xFF), hi = std::uint8_t(screenSide >> 8);
    std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', lo, hi, lo, hi, 0xF1, 0, 0,
                                     // palette: red, blue, black, white
                                     255, 0, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255};
    auto frame = [&](std::uint8_t colourIndex, std::uint8_t delayCs) {
        // The graphic control block carries the delay in hundredths of a second as a little-endian
        // word. Its high byte is fixed at 0, so a delay here can be at most 255, or 2.55 seconds.
        std::vector<std::uint8_t> control = {0x21, 0xF9, 4, 0, delayCs, 0, 0, 0};
        gif.insert(gif.end(), control.begin(), control.end());
        std::vector<std::uint8_t> descriptor = {0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0};
        gif.insert(gif.end(), descriptor.begin(), descriptor.end());
        // LZW with 3-bit codes: clear, p, p, clear, p, p, end (clear every two keeps the width).
        int codes[] = {4, colourIndex, colourIndex, 4, colourIndex, colourIndex, 5};
        std::vector<std::uint8_t> packed;
        unsigned bits = 0, count = 0;
        for (int code : codes) {
            // Codes are packed from the lowest bit up. For colour 0 the seven codes 4, 0, 0, 4, 0,
            // 0, 5 take 21 bits and become the bytes 04 08 14.
            bits |= unsigned(code) << count;
            count += 3;
            while (count >= 8) {
                packed.push_back(std::uint8_t(bits & 0xFF));
                bits >>= 8;
                count -= 8;
            }
        }
        // 21 bits fill two bytes and leave five over; without this last flush the end code would
        // be lost.
        if (count) packed.push_back(std::uint8_t(bits));
        gif.push_back(2);  // minimum code size
        // The data goes out as one sub-block, whose length must fit in a byte, and the 0 after it
        // ends the chain of sub-blocks.
        gif.push_back(std::uint8_t(packed.size()));
        gif.insert(gif.end(), packed.begin(), packed.end());
        gif.push_back(0);
    };
    // Even frames are red for 10 hundredths and odd ones blue for 25, so both colour and delay
    // tell whether the frames came out in order.
    for (int i = 0; i < frames; ++i) frame(std::uint8_t(i % 2), i % 2 ? 25 : 10);
    gif.push_back(0x3B);
    return gif;
}

std::vector<std::uint8_t> twoFrameGif() { return gifOfFrames(2); }

class ImageFolderTest : public ::testing::Test {
protected:
    // The folder is named after the running test, so tests do not see each other's files. It is
    // removed before it is created in case an interrupted run left one behind, and the cache is
    // cleared so that a picture loaded by name earlier cannot answer for a new file.
    void SetUp() override {
        folder_ = fs::path(::testing::TempDir()) /
                  ("images_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        Image::clearNamedCache();
    }
    void TearDown() override {
        fs::remove_all(folder_);
        Image::clearNamedCache();
    }
    fs::path folder_;
};

// An empty image must pass through encoding, resizing and cropping and give empty results. A 2 × 2
// picture needs 16 bytes, so 15 make fromPixels return an empty image.
TEST(ImageTest, EmptyImageIsAValidValue) {
    Image empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.size(), (Size{0, 0}));
    EXPECT_TRUE(empty.pngData().empty());
    EXPECT_TRUE(empty.jpegData(0.5).empty());
    EXPECT_TRUE(empty.resizedToFill({10, 10}).isEmpty());
    EXPECT_TRUE(empty.cropped({0, 0, 1, 1}).isEmpty());
    EXPECT_TRUE(Image::fromPixels(2, 2, std::vector<std::uint8_t>(15)).isEmpty());  // wrong length
}

TEST(ImageTest, FromRGBRowsWithPadding) {
    // 2 × 2 with rows padded to 8 bytes.
    std::vector<std::uint8_t> rgb = {255, 0, 0, 0, 255, 0, 9, 9, 0, 0, 255, 255, 255, 255};
    // The last row needs no padding: 8 bytes for the first row and 6 for the second make the 14
    // supplied, which is why 13 are refused below. A stride of 5 is refused because a row of two
    // pixels takes 6. Without a stride the rows are read as tightly packed.
    Image image = Image::fromRGB(2, 2, rgb, 8);
    ASSERT_EQ(image.pixelWidth(), 2);
    EXPECT_EQ(image.pixelAt(0, 0), Color::red());
    EXPECT_EQ(image.pixelAt(1, 0), Color::green());
    EXPECT_EQ(image.pixelAt(0, 1), Color::blue());
    EXPECT_EQ(image.pixelAt(1, 1), Color::white());
    EXPECT_TRUE(Image::fromRGB(2, 2, std::span(rgb).first(13), 8).isEmpty());  // one byte short
    EXPECT_TRUE(Image::fromRGB(2, 2, rgb, 5).isEmpty());                        // stride below a row
    EXPECT_EQ(Image::fromRGB(2, 1, rgb).pixelAt(1, 0), Color::green());
}

TEST(ImageTest, NonsenseSizesGiveEmptyImagesNotHugeOnes) {
    Image source = Image::filled({4, 4}, Color::red());
    // The sizes cover a pixel count far too large, a negative side, a side that is not a number, a
    // value beyond any integer type, and zero. NaN compares false with everything, so a plain "too
    // small or too large" test would let it through.
    for (Size size : {Size{1e9, 1e9}, Size{-5, 10}, Size{std::nan(""), 3}, Size{1e300, 1}, Size{0, 0}}) {
        EXPECT_TRUE(Image::filled(size, Color::red()).isEmpty());
        EXPECT_TRUE(source.resized(size).isEmpty());
        EXPECT_TRUE(source.resizedToFill(size).isEmpty());
        EXPECT_TRUE(source.drawnInSize(size).isEmpty());
    }
    // A scale that is not positive becomes 1, the same rule ImageAccess::make applies, so dividing
    // pixels by the scale to get points stays defined.
    EXPECT_EQ(source.withScale(0).scale(), 1);
    EXPECT_EQ(Image::filled({2, 2}, Color::red(), -1).scale(), 1);
}

TEST(ImageTest, PngRoundTripIsExact) {
    Image original = pattern(13, 7);
    std::vector<std::uint8_t> png = original.pngData();
    // The PNG signature alone takes eight bytes, with the letters "PNG" starting at index 1.
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png[1], 'P');
    Image decoded = Image::decode(png);
    ASSERT_FALSE(decoded.isEmpty());
    ASSERT_EQ(decoded.pixelWidth(), 13);
    ASSERT_EQ(decoded.pixelHeight(), 7);
    // All 364 bytes must match, including colours under partial alpha. A trip through
    // premultiplied pixels would round some of them.
    EXPECT_TRUE(std::equal(original.pixels(), original.pixels() + 13 * 7 * 4, decoded.pixels()));
}

TEST(ImageTest, JpegRoundTripIsCloseAndQualityMatters) {
    Image flat = Image::filled({32, 32}, Color::fromRGBHex(0x3366CC));
    std::vector<std::uint8_t> jpeg = flat.jpegData(0.9);
    ASSERT_GT(jpeg.size(), 2u);
    // FF D8 is the start-of-image marker that opens a JPEG file.
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    Image decoded = Image::decode(jpeg);
    ASSERT_EQ(decoded.pixelWidth(), 32);
    // JPEG is lossy, so even a flat colour is compared with a margin, here about seven steps of
    // 255.
    expectColorNear(decoded.pixelAt(16, 16), Color::fromRGBHex(0x3366CC), 0.03);
    Image busy = pattern(64, 64);
    EXPECT_LT(busy.jpegData(0.1).size(), busy.jpegData(1.0).size());
    // Quality outside 0..1 is clamped rather than refused.
    EXPECT_FALSE(busy.jpegData(-3).empty());
    EXPECT_FALSE(busy.jpegData(7).empty());
}

TEST(ImageTest, BrokenBytesDecodeToEmpty) {
    // The 30-byte cut below ends inside the header chunk: 8 bytes of signature, 4 of length, 4 of
    // type and 13 of data make 29, so just one byte of its checksum is left.
    std::vector<std::uint8_t> png = pattern(8, 8).pngData();
    std::vector<std::vector<std::uint8_t>> inputs = {
        {},
        {1, 2, 3, 4},
        std::vector<std::uint8_t>(png.begin(), png.begin() + 30),  // header only
    };
    for (const auto& bytes : inputs) EXPECT_TRUE(Image::decode(bytes).isEmpty());
    EXPECT_TRUE(Image::fromFile("/nonexistent/picture.png").isEmpty());
    EXPECT_TRUE(Image::decodeFrames(inputs[1]).empty());
}


TEST(ImageTest, PngWithAnEmptyFirstDataChunkDecodes) {
    // Empty data chunks are allowed anywhere among the data chunks; one ahead of the others
    // used to reach the decoder before it had any buffer for the data.
    Image original = pattern(3, 2);
    std::vector<std::uint8_t> png = original.pngData();
    // Signature, then the header chunk's length, type, 13 data bytes and checksum: 33 in total.
    // The assertion on the next line makes sure the data chunk follows directly, otherwise the
    // insertion would land elsewhere.
    constexpr std::size_t kAfterHeaderChunk = 8 + 4 + 4 + 13 + 4;
    ASSERT_EQ(std::string(png.begin() + kAfterHeaderChunk + 4, png.begin() + kAfterHeaderChunk + 8), "IDAT");
    // A complete chunk with length 0: four length bytes, the type, no data, and the checksum,
    // which covers just the type. The checksum has to be right so that the chunk is not rejected
    // for that reason.
    const std::vector<std::uint8_t> emptyData = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E};
    png.insert(png.begin() + kAfterHeaderChunk, emptyData.begin(), emptyData.end());
    Image decoded = Image::decode(png);
    ASSERT_EQ(decoded.pixelWidth(), 3);
    ASSERT_EQ(decoded.pixelHeight(), 2);
    EXPECT_TRUE(std::equal(original.pixels(), original.pixels() + 3 * 2 * 4, decoded.pixels()));
}
// The largest block asked of the allocator while `work` runs, as the address sanitizer sees
// it; none without the sanitizer.
template <class Work>
std::optional<std::size_t> largestAllocationDuring(Work&& work) {
#if defined(__SANITIZE_ADDRESS__)
    // The hooks are plain function pointers and cannot capture, so their state is static. It is
    // atomic because allocations may come from other threads, and those count as well while
    // recording is on.
    static std::atomic<bool> recording{false};
    static std::atomic<std::size_t> largest{0};
    static const int installed = __sanitizer_install_malloc_and_free_hooks(
        [](const volatile void*, std::size_t size) {
            // Once installed, the hook also runs for allocations outside the measured work; this
            // flag keeps them out of the result.
            if (!recording) return;
            std::size_t seen = largest;
            // Raises the maximum without a lock. When another thread changes it first, the failed
            // exchange reloads `seen`, and the loop ends as soon as the stored value is at least
            // `size`.
            while (size > seen && !largest.compare_exchange_weak(seen, size)) {
            }
        },
        [](const volatile void*) {});
    if (!installed) return std::nullopt;
    largest = 0;
    recording = true;
    work();
    recording = false;
    return largest.load();
#else
    work();
    return std::nullopt;
#endif
}

TEST(ImageTest, PngChunksBeyondTheFileAreRefusedBeforeAnyLargeAllocation) {
    const std::vector<std::uint8_t> sound = pattern(4, 3).pngData();
    constexpr std::size_t kDataChunk = 8 + 4 + 4 + 13 + 4;
    ASSERT_EQ(std::string(sound.begin() + kDataChunk + 4, sound.begin() + kDataChunk + 8), "IDAT");
    // Reads the low two bytes of the big-endian length, which is enough for the data of a 4 × 3
    // picture.
    const std::size_t dataLength = std::size_t{sound[kDataChunk + 2]} << 8 | sound[kDataChunk + 3];
    auto withDataLength = [&](std::uint32_t length) {
        auto png = sound;
        // Writes the length with the highest byte first: 0x55E675B7 becomes 55 E6 75 B7. The data
        // and its checksum stay as they were.
        for (int i = 0; i < 4; ++i) png[kDataChunk + i] = std::uint8_t(length >> (24 - 8 * i));
        return png;
    };
    auto withTail = [&](std::vector<std::uint8_t> tail) {
        auto png = sound;
        png.insert(png.end(), tail.begin(), tail.end());
        return png;
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool decodes;
    };
    // After the chunk's data come its 4-byte checksum and the 12-byte end chunk, 16 bytes in all.
    // A length 13 too large needs 13 + 4 = 17 of them, one more than there are. Cutting the last
    // 12 bytes removes exactly the end chunk.
    const Case cases[] = {
        {"as written", sound, true},
        {"bytes after the end chunk", withTail({1, 2, 3}), true},
        {"a data chunk declaring 1.4 GB", withDataLength(0x55E675B7), false},
        {"a data chunk one byte longer than the file holds",
         withDataLength(static_cast<std::uint32_t>(dataLength + 13)), false},
        {"no end chunk", std::vector<std::uint8_t>(sound.begin(), sound.end() - 12), false},
    };
    for (const auto& testCase : cases) {
        Image decoded;
        const auto largest = largestAllocationDuring([&] { decoded = Image::decode(testCase.bytes); });
        EXPECT_EQ(!decoded.isEmpty(), testCase.decodes) << testCase.name;
        // The limit of 1 MiB is checked just when an allocation size was measured; without the
        // sanitizer the test still checks which files decode.
        if (largest) {
            EXPECT_LT(*largest, 1u << 20) << testCase.name;
        }
    }
}

TEST(ImageTest, JpegWithOverfullHuffmanTableIsRefused) {
    const std::vector<std::uint8_t> sound = pattern(16, 16).jpegData(0.8);
    ASSERT_FALSE(Image::decode(sound).isEmpty());
    std::size_t dht = 0;
    // Starts after the two-byte start marker and stops at the first FF C4, the marker that opens a
    // Huffman table segment.
    for (std::size_t i = 2; i + 1 < sound.size(); ++i) {
        if (sound[i] == 0xFF && sound[i + 1] == 0xC4) {
            dht = i;
            break;
        }
    }
    ASSERT_NE(dht, 0u);
    // The 16 symbol counts follow the marker, the length and the class/id byte; 16 × 255
    // symbols would make a decoder that trusts them write far past its 256-entry table.
    std::vector<std::uint8_t> overfull = sound;
    // Offset 5 skips two marker bytes, two length bytes and the class/id byte. The counts then add
    // up to 16 × 255 = 4080 symbols, while the segment length stays unchanged.
    for (std::size_t i = 0; i < 16; ++i) overfull[dht + 5 + i] = 0xFF;
    // The same table again, before the frame header and behind a padding byte: decoders skip
    // padding between the segments ahead of the frame header, where no structure check looks.
    const std::size_t dhtLength = (std::size_t{overfull[dht + 2]} << 8 | overfull[dht + 3]) + 2;
    // The length field counts itself but not the marker. The first segment's marker is at bytes 2
    // and 3 and its length at 4 and 5, so a length of 16 puts the end at byte 20. The 2 added to
    // the table's length above covers its marker for the same reason.
    const std::size_t firstSegmentEnd = 4 + (std::size_t{sound[4]} << 8 | sound[5]);
    ASSERT_LT(firstSegmentEnd, dht);
    std::vector<std::uint8_t> padded(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(firstSegmentEnd));
    padded.push_back(0x00);
    padded.insert(padded.end(), overfull.begin() + static_cast<std::ptrdiff_t>(dht),
                  overfull.begin() + static_cast<std::ptrdiff_t>(dht + dhtLength));
    // The rest of the sound file follows with its own valid table, so the early copy is the one
    // bad part apart from the padding byte.
    padded.insert(padded.end(), sound.begin() + static_cast<std::ptrdiff_t>(firstSegmentEnd), sound.end());
    for (const auto* bytes : {&overfull, &padded}) {
        EXPECT_TRUE(Image::decode(*bytes).isEmpty());
        EXPECT_TRUE(Image::decodeFrames(*bytes).empty());
    }
}

TEST(ImageTest, GreyAndCmykJpegsDecodeToTheirColours) {
    // Written with libjpeg: one 8 × 8 picture in grey and one in inverted CMYK, as editors write it.
    const auto write = [](J_COLOR_SPACE space, int components, std::vector<std::uint8_t> pixel) {
        jpeg_compress_struct info{};
        jpeg_error_mgr errors{};
        info.err = jpeg_std_error(&errors);
        jpeg_create_compress(&info);
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&info, &buffer, &size);
        info.image_width = 8;
        info.image_height = 8;
        info.input_components = components;
        info.in_color_space = space;
        // The defaults depend on the input colour space, so that must be set first. They also set
        // a quality, so the wanted quality has to come after them.
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, 95, TRUE);
        jpeg_start_compress(&info, TRUE);
        std::vector<std::uint8_t> row;
        for (int x = 0; x < 8; ++x) row.insert(row.end(), pixel.begin(), pixel.end());
        while (info.next_scanline < info.image_height) {
            JSAMPROW rows[1] = {row.data()};
            jpeg_write_scanlines(&info, rows, 1);
        }
        jpeg_finish_compress(&info);
        // libjpeg allocates the memory buffer with malloc and leaves it to the caller, so the
        // bytes are copied out before it is freed. The pointer and size are final once
        // jpeg_finish_compress has run.
        std::vector<std::uint8_t> out(buffer, buffer + size);
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return out;
    };
    const Image grey = Image::decode(write(JCS_GRAYSCALE, 1, {0x80}));
    ASSERT_EQ(grey.pixelWidth(), 8);
    expectColorNear(grey.pixelAt(4, 4), Color::fromRGBHex(0x808080), 0.03);
    // Inverted CMYK: 255 means no ink; no cyan ink and full black "ink" value 255 gives red.
    const Image cmyk = Image::decode(write(JCS_CMYK, 4, {0xFF, 0x00, 0x00, 0xFF}));
    ASSERT_EQ(cmyk.pixelWidth(), 8);
    expectColorNear(cmyk.pixelAt(4, 4), Color::red(), 0.05);
}

TEST(ImageTest, HugeDeclaredSizeIsRefusedBeforeDecoding) {
    // A PNG header claiming 16384 × 16384 pixels with no data behind it.
    std::vector<std::uint8_t> png = pattern(1, 1).pngData();
    // Width and height are the big-endian words at bytes 16..23.
    for (int i : {16, 20}) {
        // 16384 is 0x4000, so each side becomes the bytes 00 00 40 00. Together they claim
        // 268,435,456 pixels, 1 GiB at four bytes each.
        png[i] = 0;
        png[i + 1] = 0;
        png[i + 2] = 0x40;
        png[i + 3] = 0;
    }
    EXPECT_TRUE(Image::decode(png).isEmpty());
}

TEST(ImageTest, GifFirstFrameAndAllFrames) {
    std::vector<std::uint8_t> gif = twoFrameGif();
    Image first = Image::decode(gif);
    ASSERT_EQ(first.pixelWidth(), 2);
    // Decoding a single image takes the first frame, which is red; the blue second one appears
    // just through decodeFrames.
    expectColorNear(first.pixelAt(1, 1), Color::red());
    auto frames = Image::decodeFrames(gif);
    ASSERT_EQ(frames.size(), 2u);
    expectColorNear(frames[1].image.pixelAt(0, 0), Color::blue());
    EXPECT_DOUBLE_EQ(frames[0].delay, 0.1);
    EXPECT_DOUBLE_EQ(frames[1].delay, 0.25);
    // Frames that would together exceed the pixel budget: only the first one is decoded.
    auto bounded = Image::decodeFrames(gifOfFrames(8, 3000));
    ASSERT_EQ(bounded.size(), 1u);
    EXPECT_EQ(bounded[0].image.pixelWidth(), 3000);
    EXPECT_EQ(Image::decodeFrames(gifOfFrames(3, 16)).size(), 3u);
    // A still picture comes back as one frame with no delay, so callers can treat both kinds
    // alike.
    auto single = Image::decodeFrames(pattern(3, 3).pngData());
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].delay, 0);
}

TEST(ImageTest, ResizeToFillCropsTheCentre) {
    // 320 × 480: 80 red rows, 320 blue rows, 80 green rows; the square fill keeps only blue.
    Image tall = bands(320, {{Color::red(), 80}, {Color::blue(), 320}, {Color::green(), 80}});
    // Filling takes the larger ratio: 160/320 = 0.5 beats 160/480. The picture becomes 160 × 240
    // and loses 40 rows at top and bottom, which are the 80 red and 80 green source rows.
    Image square = tall.resizedToFill({160, 160});
    ASSERT_EQ(square.pixelWidth(), 160);
    ASSERT_EQ(square.pixelHeight(), 160);
    for (auto [x, y] : {std::pair{0, 0}, {159, 0}, {80, 80}, {0, 159}, {159, 159}})
        expectColorNear(square.pixelAt(x, y), Color::blue(), 0.05);
}

TEST(ImageTest, ResizeTables) {
    Image source = pattern(320, 480);
    struct Case {
        Size target;
        Size fit;
    } cases[] = {
        {{160, 160}, {106.666, 160}},  // portrait into a square: height limits
        {{320, 100}, {66.666, 100}},
        {{100, 1000}, {100, 150}},  // width limits
        {{640, 960}, {640, 960}},  // growing keeps the ratio too
    };
    // Fitting takes the smaller ratio: for 160 × 160 it is 160/480, giving 106.67 × 160. The
    // margin of 1 allows for rounding to whole pixels. Filling and plain resizing must hit the
    // target exactly.
    for (const auto& c : cases) {
        Image fit = source.resizedToFit(c.target);
        EXPECT_NEAR(fit.size().width, c.fit.width, 1) << c.target.width;
        EXPECT_NEAR(fit.size().height, c.fit.height, 1) << c.target.width;
        EXPECT_EQ(source.resizedToFill(c.target).size(), c.target);
        EXPECT_EQ(source.resized(c.target).size(), c.target);
    }
    // Point sizes keep the picture's scale: a 2× picture resized to 50 points has 100 pixels.
    Image retina = pattern(200, 200, 2);
    EXPECT_EQ(retina.size(), (Size{100, 100}));
    Image half = retina.resizedToFill({50, 50});
    EXPECT_EQ(half.pixelWidth(), 100);
    EXPECT_EQ(half.scale(), 2);
}

TEST(ImageTest, CropTakesPointsAndClampsToThePicture) {
    Image source = pattern(40, 30, 2);  // 20 × 15 points
    // At scale 2 the points 5 to 10 are the pixels 10 to 19, so the first and last pixel of the
    // part match source pixels 10 and 19 on both axes.
    Image part = source.cropped({5, 5, 5, 5});
    ASSERT_EQ(part.pixelWidth(), 10);
    ASSERT_EQ(part.pixelHeight(), 10);
    expectColorNear(part.pixelAt(0, 0), source.pixelAt(10, 10), 0.001);
    expectColorNear(part.pixelAt(9, 9), source.pixelAt(19, 19), 0.001);
    // The picture ends at 20 × 15 points, so a rectangle from (15, 10) keeps 5 × 5 of its 100 ×
    // 100. One starting at (50, 50) shares nothing with the picture and gives an empty image.
    Image edge = source.cropped({15, 10, 100, 100});
    EXPECT_EQ(edge.size(), (Size{5, 5}));
    EXPECT_TRUE(source.cropped({50, 50, 5, 5}).isEmpty());
}

TEST(ImageTest, NineSliceKeepsCornersAndStretchesTheMiddle) {
    // 9 × 9: red corners of 4 × 4, a one-pixel cross of blue in the middle row and column.
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            bool middle = x == 4 || y == 4;
            rgba.insert(rgba.end(), {std::uint8_t(middle ? 0 : 255), 0, std::uint8_t(middle ? 255 : 0), 255});
        }
    // Caps of 4 on a side of 9 leave 9 - 4 - 1 = 4 for the opposite edge and one pixel in the
    // middle to stretch.
    Image cap = Image::fromPixels(9, 9, std::move(rgba)).stretchable(4, 4);
    EXPECT_EQ(cap.capInsets(), (EdgeInsets{4, 4, 4, 4}));
    Image big = cap.drawnInSize({40, 30});
    ASSERT_EQ(big.pixelWidth(), 40);
    ASSERT_EQ(big.pixelHeight(), 30);
    // The corners keep 4 × 4 pixels, so in a 40 × 30 result the right ones start at x = 36 and the
    // lower ones at y = 26.
    for (auto [x, y] : {std::pair{0, 0}, {3, 3}, {36, 0}, {39, 3}, {0, 26}, {39, 29}, {36, 26}})
        expectColorNear(big.pixelAt(x, y), Color::red(), 0.05);
    for (auto [x, y] : {std::pair{20, 15}, {5, 15}, {34, 15}, {20, 5}, {20, 24}, {5, 2}})
        expectColorNear(big.pixelAt(x, y), Color::blue(), 0.05);
    // Stretched plainly, the blue cross would be wide and the corners red only near the edges.
    Image plain = Image::fromPixels(9, 9, std::vector<std::uint8_t>(cap.pixels(), cap.pixels() + 324));
    expectColorNear(plain.drawnInSize({40, 30}).pixelAt(5, 2), Color::red(), 0.05);
}

TEST(ImageTest, StretchableCapsOfZeroStretchThatAxisWhole) {
    Image image = pattern(10, 10).stretchable(3, 0);
    // The left cap of 3 gives a right one of 10 - 3 - 1 = 6. A top cap of 0 leaves both vertical
    // insets at 0 instead of computing 9 for the bottom.
    EXPECT_EQ(image.capInsets(), (EdgeInsets{0, 3, 0, 6}));
    EXPECT_TRUE(image.isStretchable());
    EXPECT_FALSE(pattern(10, 10).stretchable(0, 0).isStretchable());
}

TEST(ImageTest, TintKeepsAlpha) {
    Image source = pattern(5, 5);
    Image tinted = source.tinted(Color::fromRGBHex(0x2DC80E));
    for (int x = 0; x < 5; ++x) {
        Color c = tinted.pixelAt(x, 2);
        // 0.003 is less than one step of 255, so the 8-bit values must match exactly.
        EXPECT_NEAR(c.r, 0x2D / 255.0, 0.003);
        EXPECT_NEAR(c.g, 0xC8 / 255.0, 0.003);
        EXPECT_NEAR(c.a, source.pixelAt(x, 2).a, 0.003);
    }
    // The tint's own alpha multiplies the picture's: the pixel at (0, 0) is opaque, so
    // half-transparent black leaves 0.5.
    EXPECT_NEAR(source.tinted(Color::black().withAlpha(0.5)).pixelAt(0, 0).a, 0.5, 0.01);
}

TEST_F(ImageFolderTest, NamedFindsTheBestFileOfTheName) {
    ASSERT_TRUE(pattern(20, 20).writePng((folder_ / "icon@2x.png").string()));
    ASSERT_TRUE(pattern(10, 10).writePng((folder_ / "icon.png").string()));
    ASSERT_TRUE(pattern(6, 4).writeJpeg((folder_ / "photo.jpg").string(), 0.8));
    std::string dir = folder_.string();
    // Both icon files measure 10 × 10 points, so the scale of 2 is what shows that the @2x file
    // was picked, even when the name asks for "icon.png".
    for (const char* name : {"icon", "icon.png", "icon@2x", "icon@2x.png"}) {
        Image image = Image::named(name, dir);
        ASSERT_FALSE(image.isEmpty()) << name;
        EXPECT_EQ(image.scale(), 2) << name;
        EXPECT_EQ(image.size(), (Size{10, 10})) << name;
    }
    Image photo = Image::named("photo", dir);
    EXPECT_EQ(photo.size(), (Size{6, 4}));
    EXPECT_EQ(photo.scale(), 1);
}

TEST_F(ImageFolderTest, MissingAndPathLikeNamesAreEmpty) {
    fs::create_directories(folder_ / "inner");
    // The files really exist, so an empty result shows that the name was refused, not that nothing
    // was there.
    ASSERT_TRUE(pattern(4, 4).writePng((folder_ / "inner" / "secret.png").string()));
    ASSERT_TRUE(pattern(4, 4).writePng((folder_.parent_path() / "outside.png").string()));
    std::string dir = folder_.string();
    EXPECT_TRUE(Image::named("missing", dir).isEmpty());
    EXPECT_TRUE(Image::named("", dir).isEmpty());
    EXPECT_TRUE(Image::named("inner/secret", dir).isEmpty());
    EXPECT_TRUE(Image::named("../outside", dir).isEmpty());
    EXPECT_TRUE(Image::named("..", dir).isEmpty());
    // This file lies beside the test's folder, so TearDown would not remove it.
    fs::remove(folder_.parent_path() / "outside.png");
    // A file that is not a picture is missing too.
    std::ofstream(folder_ / "broken.png") << "not a picture";
    EXPECT_TRUE(Image::named("broken", dir).isEmpty());
}

TEST_F(ImageFolderTest, NamedReadsTheResourcesImagesFolder) {
    fs::create_directories(folder_ / "images");
    ASSERT_TRUE(pattern(8, 8).writePng((folder_ / "images" / "chat_location_preview@2x.png").string()));
    Bundle::setResourcesPath(folder_.string());
    Image image = Image::named("chat_location_preview");
    Image missing = Image::named("imageDownloadFail.png");
    // The resources path is static state that outlasts the test, so it is set back before the
    // results are checked.
    Bundle::setResourcesPath("");
    EXPECT_EQ(image.size(), (Size{4, 4}));
    EXPECT_TRUE(missing.isEmpty());
}

TEST_F(ImageFolderTest, FromFileReadsTheScaleFromTheName) {
    fs::path path = folder_ / "badge@3x.png";
    ASSERT_TRUE(pattern(9, 9).writePng(path.string()));
    Image image = Image::fromFile(path.string());
    // The 9 pixels divided by the scale 3 from "@3x" give 3 points.
    EXPECT_EQ(image.scale(), 3);
    EXPECT_EQ(image.size(), (Size{3, 3}));
}

}  // namespace
}  // namespace platform
