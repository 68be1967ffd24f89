/*
 * Feeds hand-made and generated chunk streams to RtmpChunkParser and checks the messages, the
 * times and the refusals. rtmpWriteChunks() produces most of the input, so those tests check
 * writer and parser against each other, while literal bytes cover headers the writer does not
 * emit. The last test is about the AMF0 encoder and reader instead.
 */
#include "LiveVideo/media/RtmpChunk.h"

#include <gtest/gtest.h>

#include "LiveVideo/media/Amf0.h"

namespace live {
namespace {

std::vector<RtmpMessage> parseAll(RtmpChunkParser& parser) {
    std::vector<RtmpMessage> out;
    // One message object serves all calls; push_back() copies it before the next call overwrites
    // it.
    RtmpMessage message;
    while (parser.next(message) == RtmpChunkParser::Result::message) out.push_back(message);
    // Running out of bytes and an error both end the loop, so callers notice an error through the
    // number of messages.
    return out;
}

TEST(RtmpChunkParser, ReassemblesMessagesWhateverTheSplitAcrossReads) {
    std::vector<std::uint8_t> stream;
    std::vector<std::uint8_t> big(1000);
    // Bytes 128 apart differ in this pattern, so a repeated or skipped chunk would show in the
    // comparison.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7);
    rtmpWriteChunks(stream, 6, kRtmpVideo, 1, 40, big, 128);
    rtmpWriteChunks(stream, 4, kRtmpAudio, 1, 0x1000000, {1, 2, 3}, 128);  // extended timestamp
    rtmpWriteChunks(stream, 300, kRtmpData, 1, 5, std::vector<std::uint8_t>(300, 9),
                    128);  // 3-byte basic header
    // The pieces are the whole stream, single bytes, and sizes that do not line up with the
    // 128-byte chunks, so headers and payloads get cut at many places.
    for (std::size_t piece : {stream.size(), std::size_t{1}, std::size_t{7}, std::size_t{129}}) {
        RtmpChunkParser parser;
        std::vector<RtmpMessage> got;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            parser.feed(stream.data() + at, std::min(piece, stream.size() - at));
            auto more = parseAll(parser);
            got.insert(got.end(), more.begin(), more.end());
        }
        ASSERT_EQ(got.size(), 3u) << piece;
        EXPECT_EQ(got[0].payload, big);
        EXPECT_EQ(got[0].timestamp, 40u);
        EXPECT_EQ(got[1].timestamp, 0x1000000u);
        EXPECT_EQ(got[2].chunkStreamId, 300u);
        EXPECT_EQ(got[2].payload.size(), 300u);
    }
}

TEST(RtmpChunkParser, AppliesChunkSizeAndDeltasAndAbort) {
    std::vector<std::uint8_t> stream;
    rtmpWriteChunks(stream, 6, kRtmpVideo, 1, 100, std::vector<std::uint8_t>(300, 1), 128);
    // 12 is one basic header byte plus the 11 bytes of a type 0 header. 128 of the 300 payload
    // bytes remain, so the message is still open when the abort names chunk stream 6.
    stream.resize(12 + 128);  // only the first chunk (full header and 128 bytes) of it
    rtmpWriteChunks(stream, 2, kRtmpAbort, 0, 0, {0, 0, 0, 6}, 128);
    // Type 1 header: delta 10, length 2, video; then a type 3 header starting the next
    // message repeats the delta.
    stream.insert(stream.end(), {0x46, 0, 0, 10, 0, 0, 2, 9, 0x11, 0x22, 0xC6, 0x33, 0x44});
    // The payload 00 00 10 00 is 4096 in big-endian order.
    rtmpWriteChunks(stream, 2, kRtmpSetChunkSize, 0, 0, {0, 0, 0x10, 0}, 128);
    // The 3000 bytes go out as one chunk, which parses only if the new size is already in force;
    // at 128 the parser would take payload bytes for a header.
    rtmpWriteChunks(stream, 6, kRtmpVideo, 1, 200, std::vector<std::uint8_t>(3000, 1), 4096);
    RtmpChunkParser parser;
    parser.feed(stream.data(), stream.size());
    RtmpMessage m;
    ASSERT_EQ(parser.next(m), RtmpChunkParser::Result::message);
    EXPECT_EQ(m.type, kRtmpAbort);
    ASSERT_EQ(parser.next(m), RtmpChunkParser::Result::message);
    // The aborted message had set the time to 100, and the type 1 delta of 10 is added to it.
    EXPECT_EQ(m.timestamp, 110u);
    EXPECT_EQ(m.payload, (std::vector<std::uint8_t>{0x11, 0x22}));
    ASSERT_EQ(parser.next(m), RtmpChunkParser::Result::message);
    // 0xC6 is type 3 on chunk stream 6: its length of 2 and delta of 10 come from the previous
    // header, giving 120.
    EXPECT_EQ(m.timestamp, 120u);
    ASSERT_EQ(parser.next(m), RtmpChunkParser::Result::message);
    EXPECT_EQ(parser.chunkSize(), 4096u);
    ASSERT_EQ(parser.next(m), RtmpChunkParser::Result::message);
    EXPECT_EQ(m.payload.size(), 3000u);
    EXPECT_EQ(parser.next(m), RtmpChunkParser::Result::needMore);
}

TEST(RtmpChunkParser, RejectsMalformedFraming) {
    const std::vector<std::vector<std::uint8_t>> cases = {
        {0xC5, 1, 2, 3},                                      // continuation of nothing
        {0x42, 0, 0, 0, 0, 0, 4, 1, 0, 0, 0, 0},              // type 1 before any full header
        {0x02, 0, 0, 0, 0, 0, 4, 1, 0, 0, 0, 0, 0, 0, 0, 0},  // chunk size 0
    };
    // Each case gets its own parser, because an error sticks to the parser that met it.
    for (const auto& bytes : cases) {
        RtmpChunkParser parser;
        parser.feed(bytes.data(), bytes.size());
        RtmpMessage m;
        EXPECT_EQ(parser.next(m), RtmpChunkParser::Result::error);
    }
}

TEST(Amf0, RoundTripsAndStopsAtTruncatedInput) {
    std::vector<std::uint8_t> bytes;
    amf0Encode(bytes, Amf0Value::makeString("onStatus"));
    amf0Encode(bytes, Amf0Value::makeNumber(3));
    amf0Encode(bytes, Amf0Value::makeNull());
    amf0Encode(bytes,
               Amf0Value::makeObject(
                   {{"level", Amf0Value::makeString("error")},
                    {"nested", Amf0Value::makeObject({{"b", Amf0Value::makeBoolean(true)}})}}));
    Amf0Reader reader(bytes.data(), bytes.size());
    const auto values = reader.readAll();
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[3].stringProperty("level"), "error");
    // The property exists but holds an object, so asking for it as a string gives nothing.
    EXPECT_EQ(values[3].stringProperty("nested"), std::nullopt);
    // Each shorter length is tried, from empty input to one byte missing, so the end falls at
    // every position within the encoded values.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        Amf0Reader partial(bytes.data(), cut);
        EXPECT_LE(partial.readAll().size(), 4u);
    }
    std::vector<std::uint8_t> deep(200, 0x0A);  // nested strict arrays without end
    // A level needs its marker and a 4-byte count, so 200 bytes hold at most 40 levels and none of
    // them is ever completed.
    Amf0Reader hostile(deep.data(), deep.size());
    EXPECT_FALSE(hostile.read().has_value());
}

}  // namespace
}  // namespace live
