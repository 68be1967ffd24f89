/*
 * Exercises archiving from both ends: records built in memory must come back unchanged, and
 * damaged, malformed or disallowed archives must give nothing at all. message() and conversation()
 * build the sample data, while forged() and headerFor() put arbitrary payloads under a matching
 * header, so that the checks behind the digest can be reached. The tests move from round trips
 * through type limits and byte damage to wrong shapes and excessive nesting.
 */
#include "Platform/Core/KeyedArchiver.h"

#include <cmath>

#include <gtest/gtest.h>

#include "Platform/Core/AppFolders.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/UserDefaults.h"

namespace platform {
namespace {

ArchiveRecord message(const std::string& id) {
    ArchiveRecord record("QKMessage");
    record.encodeString("alice", "from");
    record.encodeString(id, "messageId");
    record.encodeBool(true, "isRead");
    // Too large for 32 bits, so a narrowing anywhere on the way would show.
    record.encodeInteger(1767225600123, "timestamp");
    // The keys are out of alphabetical order, so a serializer that sorted them would fail the text
    // comparison in the round-trip test.
    record.encodeObject(Json{{"z", 1}, {"a", {"x", "y"}}}, "ext");
    return record;
}

ArchiveRecord conversation() {
    ArchiveRecord record("QKConversation");
    record.encodeString("bob", "chatter");
    record.encodeInteger(1, "type");
    record.encodeDouble(2.5, "ratio");
    record.encodeDouble(std::nan(""), "notANumber");
    // The length 2 is given because the data starts with a zero byte; measured as a C string it
    // would be empty.
    record.encodeData(asBytes(std::string_view("\0\xff", 2)), "blob");
    record.encodeRecord(message("18f2a"), "latestMessage");
    record.encodeRecords({message("1"), message("2")}, "history");
    return record;
}

const ArchiveTypes kConversationTypes{"QKConversation", {"QKMessage"}};

Bytes forged(const std::string& header, const std::string& payload) {
    const std::string text = header + "\n" + payload;
    return Bytes(text.begin(), text.end());
}

// Length and digest are computed from the payload given, so a refusal must come from the version
// or from what the payload contains.
std::string headerFor(const std::string& payload, int version = 1) {
    return json::serialize(Json{{"format", "keyed-archive"},
                                {"version", version},
                                {"length", payload.size()},
                                {"sha256", sha256Hex(payload)}});
}

TEST(KeyedArchiver, RecordsRoundTripWithEveryKindOfValue) {
    const auto data = KeyedArchiver::archivedDataWithRootObject(conversation());
    const auto decoded = KeyedUnarchiver::unarchiveObjectWithData(data, kConversationTypes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->typeName(), "QKConversation");
    // Compares order as well as content: the keys must return in the order conversation() encoded
    // them.
    EXPECT_EQ(decoded->keys(), (std::vector<std::string>{"chatter", "type", "ratio", "notANumber",
                                                         "blob", "latestMessage", "history"}));
    EXPECT_EQ(decoded->decodeStringForKey("chatter"), "bob");
    EXPECT_EQ(decoded->decodeIntegerForKey("type"), 1);
    EXPECT_EQ(decoded->decodeDoubleForKey("type"), 1.0);
    EXPECT_EQ(decoded->decodeDoubleForKey("ratio"), 2.5);
    // NaN compares unequal to itself, so EXPECT_EQ cannot be used.
    EXPECT_TRUE(std::isnan(decoded->decodeDoubleForKey("notANumber").value()));
    EXPECT_EQ(decoded->decodeDataForKey("blob"), (Bytes{0, 0xff}));

    const auto latest = decoded->decodeRecordForKey("latestMessage");
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->typeName(), "QKMessage");
    EXPECT_EQ(latest->decodeStringForKey("messageId"), "18f2a");
    EXPECT_EQ(latest->decodeIntegerForKey("timestamp"), 1767225600123);
    EXPECT_EQ(latest->decodeBoolForKey("isRead"), true);
    EXPECT_EQ(json::serialize(latest->decodeObjectForKey("ext").value()),
              R"({"z":1,"a":["x","y"]})");

    const auto history = decoded->decodeRecordsForKey("history");
    ASSERT_TRUE(history);
    ASSERT_EQ(history->size(), 2u);
    EXPECT_EQ((*history)[1].decodeStringForKey("messageId"), "2");
}

TEST(KeyedArchiver, WrongKindsAndMissingKeysDecodeAsAbsent) {
    const auto record = conversation();
    EXPECT_EQ(record.decodeStringForKey("type"), std::nullopt);
    EXPECT_EQ(record.decodeIntegerForKey("chatter"), std::nullopt);
    // 2.5 is stored as a double, and decodeIntegerForKey() looks only for the integer kind, so
    // nothing is rounded.
    EXPECT_EQ(record.decodeIntegerForKey("ratio"), std::nullopt);
    EXPECT_EQ(record.decodeBoolForKey("type"), std::nullopt);
    EXPECT_EQ(record.decodeRecordForKey("history"), std::nullopt);
    EXPECT_EQ(record.decodeRecordsForKey("latestMessage"), std::nullopt);
    EXPECT_EQ(record.decodeObjectForKey("missing"), std::nullopt);
    EXPECT_FALSE(record.containsValueForKey("missing"));
    EXPECT_TRUE(record.containsValueForKey("chatter"));
}

TEST(KeyedArchiver, ArraysOfRecordsThroughFilesAndUserDefaults) {
    ScopedAppRoot root;
    const std::vector<ArchiveRecord> entries = {message("a"), message("b"), message("c")};
    const auto path = AppFolders::library() + "/applications.archive";
    // A default error_code converts to false, so false means the write succeeded.
    ASSERT_FALSE(KeyedArchiver::archiveRootObject(entries, path));
    // The braces fill only ArchiveTypes::root and leave nested empty, which is enough because
    // message() holds no nested records.
    const auto fromFile = KeyedUnarchiver::unarchiveArrayWithFile(path, {"QKMessage"});
    ASSERT_TRUE(fromFile);
    ASSERT_EQ(fromFile->size(), 3u);
    EXPECT_EQ((*fromFile)[0].decodeStringForKey("messageId"), "a");
    EXPECT_EQ((*fromFile)[2].decodeStringForKey("messageId"), "c");
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithFile(path, {"QKMessage"}))
        << "the root is an array";
    EXPECT_FALSE(KeyedUnarchiver::unarchiveArrayWithFile(path + ".missing", {"QKMessage"}));

    UserDefaults::standard()->setData(KeyedArchiver::archivedDataWithRootObject(entries),
                                      "velto_7");
    const auto stored = UserDefaults::standard()->dataForKey("velto_7");
    ASSERT_TRUE(stored);
    EXPECT_EQ(KeyedUnarchiver::unarchiveArrayWithData(*stored, {"QKMessage"})->size(), 3u);

    // An empty list is a valid archive: the result must hold a vector of size 0, which differs
    // from an empty optional.
    const auto empty = KeyedArchiver::archivedDataWithRootObject(std::vector<ArchiveRecord>{});
    EXPECT_EQ(KeyedUnarchiver::unarchiveArrayWithData(empty, {"QKMessage"})->size(), 0u);
}

TEST(KeyedArchiver, DecodingIsRestrictedToTheExpectedTypes) {
    const auto data = KeyedArchiver::archivedDataWithRootObject(conversation());
    // The same two names with their roles swapped: being allowed as a nested type does not make
    // QKConversation a valid root.
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithData(data, {"QKMessage", {"QKConversation"}}));
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithData(data, {"QKConversation", {}}))
        << "nested QKMessage";
    const auto messages =
        KeyedArchiver::archivedDataWithRootObject(std::vector<ArchiveRecord>{message("1")});
    EXPECT_FALSE(KeyedUnarchiver::unarchiveArrayWithData(messages, {"ApplyEntity"}));
}

TEST(KeyedArchiver, ATruncatedArchiveFailsWholeAtEveryLength) {
    const auto data = KeyedArchiver::archivedDataWithRootObject(conversation());
    // Short prefixes lack the newline that ends the header; longer ones have a whole header whose
    // length no longer matches the payload.
    for (std::size_t length = 0; length < data.size(); ++length) {
        EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithData(ByteView(data.data(), length),
                                                              kConversationTypes))
            << "length " << length;
    }
    Bytes padded = data;
    // JSON parsers ignore a trailing space, so it is the length comparison that must refuse this.
    padded.push_back(' ');
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithData(padded, kConversationTypes));
}

TEST(KeyedArchiver, AnyAlteredByteFailsWhole) {
    const auto data = KeyedArchiver::archivedDataWithRootObject(conversation());
    for (std::size_t i = 0; i < data.size(); ++i) {
        Bytes altered = data;
        // Flips the lowest bit: the version digit 1 becomes 0, the newline becomes a vertical tab,
        // and a changed payload byte no longer fits the digest.
        altered[i] ^= 0x01;
        EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithData(altered, kConversationTypes))
            << "byte " << i;
    }
}

TEST(KeyedArchiver, WellSealedButMalformedArchivesFail) {
    // The accepted case comes first: it shows that forged() and headerFor() produce a readable
    // archive, so the failures below are due to the version or the payload.
    const std::string good = R"({"root":{"type":"QKMessage","fields":{"from":{"text":"a"}}}})";
    ASSERT_TRUE(
        KeyedUnarchiver::unarchiveObjectWithData(forged(headerFor(good), good), {"QKMessage"}));
    EXPECT_FALSE(
        KeyedUnarchiver::unarchiveObjectWithData(forged(headerFor(good, 2), good), {"QKMessage"}));

    // Each payload carries a matching digest, so validRecord(), validValue() or the root check in
    // unpack() has to refuse it. The integer 18446744073709551615 is the largest unsigned 64-bit
    // value, beyond the signed range.
    const char* payloads[] = {
        R"({"root":{"type":"QKMessage","fields":{"from":{"shell":"a"}}}})",
        R"({"root":{"type":"QKMessage","fields":{"from":{"text":1}}}})",
        R"({"root":{"type":"QKMessage","fields":{"n":{"int":1.5}}}})",
        R"({"root":{"type":"QKMessage","fields":{"n":{"int":18446744073709551615}}}})",
        R"({"root":{"type":"QKMessage","fields":{"d":{"data":"%%%"}}}})",
        R"({"root":{"type":"QKMessage","fields":{"b":{"bool":"yes"}}}})",
        R"({"root":{"type":"QKMessage","fields":{"f":{"text":"a","int":1}}}})",
        R"({"root":{"type":"QKMessage","fields":{"r":{"record":{"type":"Evil","fields":{}}}}}})",
        R"({"root":{"type":"QKMessage","fields":[]}})",
        R"({"root":{"type":"QKMessage"}})",
        R"({"root":{"type":"QKMessage","fields":{},"extra":1}})",
        R"({"root":"QKMessage"})",
        R"({"root":{"type":"QKMessage","fields":{}},"more":1})",
        R"([1,2])",
    };
    for (const std::string payload : payloads) {
        EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithData(forged(headerFor(payload), payload),
                                                              {"QKMessage"}))
            << payload;
    }
}

TEST(KeyedArchiver, DeepNestingFailsInsteadOfOverflowingTheStack) {
    std::string records;
    // Each round opens three objects, the record, its fields and the tagged entry, matched by
    // three closing braces below. After 100 rounds the innermost record sits at depth 100, past
    // the limit of 64.
    for (int i = 0; i < 100; ++i) records += R"({"type":"QKMessage","fields":{"r":{"record":)";
    records += R"({"type":"QKMessage","fields":{}})";
    for (int i = 0; i < 100; ++i) records += "}}}";
    const std::string deepRecords = R"({"root":)" + records + "}";
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithData(
        forged(headerFor(deepRecords), deepRecords), {"QKMessage"}));

    // The brackets sit under the "object" kind, which validValue() accepts without looking inside,
    // so the refusal has to come from parsing the payload.
    const std::string deepObject = R"({"root":{"type":"QKMessage","fields":{"o":{"object":)" +
                                   std::string(200000, '[') + std::string(200000, ']') + "}}}}";
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithData(forged(headerFor(deepObject), deepObject),
                                                          {"QKMessage"}));
}

}  // namespace
}  // namespace platform
