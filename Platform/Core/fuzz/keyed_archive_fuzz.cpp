// Archive decoding over arbitrary bytes: it must fail whole or give records whose every value
// reads back without a crash.
#include <cstddef>
#include <cstdint>

#include "Platform/Core/Json.h"
#include "Platform/Core/KeyedArchiver.h"

namespace {

// Decodes the same bytes both as one record and as an array, then reads every key of what came
// back through the typed look-ups, whatever type the value has. Nested records and lists of
// records are walked the same way, one level deeper each time.
void readAll(const platform::ArchiveRecord& record, int depth) {
    // Bounds the recursion: the top record has depth 0, so levels 0 to 70 are read and level 71
    // returns at once.
    if (depth > 70) return;
    for (const auto& key : record.keys()) {
        (void)record.decodeStringForKey(key);
        (void)record.decodeIntegerForKey(key);
        (void)record.decodeDoubleForKey(key);
        (void)record.decodeBoolForKey(key);
        (void)record.decodeDataForKey(key);
        if (const auto object = record.decodeObjectForKey(key)) (void)platform::json::describe(*object);
        if (const auto nested = record.decodeRecordForKey(key)) readAll(*nested, depth + 1);
        if (const auto list = record.decodeRecordsForKey(key)) {
            for (const auto& element : *list) readAll(element, depth + 1);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const platform::ByteView bytes(data, size);
    const platform::ArchiveTypes types{"QKConversation", {"QKMessage", "ApplyEntity"}};
    if (const auto record = platform::KeyedUnarchiver::unarchiveObjectWithData(bytes, types)) {
        readAll(*record, 0);
    }
    // Bytes refused as a single record are still tried as an array.
    if (const auto records = platform::KeyedUnarchiver::unarchiveArrayWithData(bytes, types)) {
        for (const auto& record : *records) readAll(record, 0);
    }
    return 0;
}
