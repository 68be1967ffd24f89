/*
 * Checks the bytes FlvWriter appends for a single tag and for an aggregate, whose input is itself
 * built with tag(), and that a refused aggregate leaves the buffer as it was.
 */
#include "LiveVideo/media/FlvWriter.h"

#include <gtest/gtest.h>

namespace live {
namespace {

std::uint32_t tagTime(const std::vector<std::uint8_t>& out, std::size_t at) {
    return (std::uint32_t{out[at + 7]} << 24) | (std::uint32_t{out[at + 4]} << 16) |
           (out[at + 5] << 8) | out[at + 6];
}

TEST(FlvWriter, TagCarriesTheExtendedTimestampAndBackPointer) {
    std::vector<std::uint8_t> out;
    const std::uint8_t data[3] = {1, 2, 3};
    FlvWriter::tag(out, 9, 0x01020304, data, 3);
    ASSERT_EQ(out.size(), 11u + 3u + 4u);
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(tagTime(out, 0), 0x01020304u);
    // 11 header bytes and 3 payload bytes make 14, which fits in the last byte of the big-endian
    // back pointer.
    EXPECT_EQ(out.back(), 14);
}

TEST(FlvWriter, AggregateRebasesInnerTimestampsOnTheMessageTime) {
    std::vector<std::uint8_t> inner;
    for (const std::uint32_t time : {5000u, 5040u}) {
        FlvWriter::tag(inner, 9, time, reinterpret_cast<const std::uint8_t*>("ab"), 2);
    }
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(FlvWriter::aggregate(out, 100, inner.data(), inner.size()));
    ASSERT_EQ(out.size(), inner.size());
    EXPECT_EQ(tagTime(out, 0), 100u);
    // The second tag starts at 11 + 2 + 4 = 17, and its time is 100 + (5040 - 5000) = 140.
    EXPECT_EQ(tagTime(out, 17), 140u);

    std::vector<std::uint8_t> untouched = {7};
    // 12 bytes hold the 11-byte header and only one of the two payload bytes.
    EXPECT_FALSE(FlvWriter::aggregate(untouched, 0, inner.data(), 12)) << "a tag cut short";
    EXPECT_EQ(untouched, std::vector<std::uint8_t>{7});
    EXPECT_FALSE(FlvWriter::aggregate(untouched, 0, inner.data(), 0));
}

}  // namespace
}  // namespace live
