#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "Platform/Core/Crypto.h"
#include "Platform/Core/JsonFwd.h"

namespace platform {

// One archived object: a type name and typed values under keys, in the order encoded.
// Decoding a key that is absent or holds another kind of value gives an empty result.
class ArchiveRecord {
public:
    explicit ArchiveRecord(std::string typeName);
    ArchiveRecord(const ArchiveRecord& other);
    ArchiveRecord(ArchiveRecord&& other) noexcept;
    ArchiveRecord& operator=(const ArchiveRecord& other);
    ArchiveRecord& operator=(ArchiveRecord&& other) noexcept;
    ~ArchiveRecord();

    const std::string& typeName() const { return typeName_; }

    // Encoding a key again replaces its value.
    void encodeString(std::string_view value, std::string_view key);
    void encodeInteger(std::int64_t value, std::string_view key);
    void encodeDouble(double value, std::string_view key);
    void encodeBool(bool value, std::string_view key);
    void encodeData(ByteView value, std::string_view key);
    void encodeRecord(const ArchiveRecord& value, std::string_view key);
    void encodeRecords(const std::vector<ArchiveRecord>& value, std::string_view key);
    // A plain JSON value (a dictionary such as `ext`, an array, a number...).
    void encodeObject(const Json& value, std::string_view key);

    std::optional<std::string> decodeStringForKey(std::string_view key) const;
    std::optional<std::int64_t> decodeIntegerForKey(std::string_view key) const;
    // Integers widen to doubles.
    std::optional<double> decodeDoubleForKey(std::string_view key) const;
    std::optional<bool> decodeBoolForKey(std::string_view key) const;
    std::optional<Bytes> decodeDataForKey(std::string_view key) const;
    std::optional<ArchiveRecord> decodeRecordForKey(std::string_view key) const;
    std::optional<std::vector<ArchiveRecord>> decodeRecordsForKey(std::string_view key) const;
    std::optional<Json> decodeObjectForKey(std::string_view key) const;

    bool containsValueForKey(std::string_view key) const;
    std::vector<std::string> keys() const;

private:
    friend class KeyedArchiver;
    friend class KeyedUnarchiver;
    ArchiveRecord(std::string typeName, std::unique_ptr<Json> fields);
    const Json* field(std::string_view key, std::string_view kind) const;

    std::string typeName_;
    std::unique_ptr<Json> fields_;  // key -> {"<kind>": value}
};

// The record types an archive may hold: the root (or every element of a root array) must be of
// type `root`; nested records may be of `root` or of one of `nested`. Anything else fails.
struct ArchiveTypes {
    std::string root;
    std::vector<std::string> nested;
};

// Our own archive format: a one-line JSON header (format, version, payload length, SHA-256 of
// the payload) followed by the JSON payload. Files are written atomically.
class KeyedArchiver {
public:
    static Bytes archivedDataWithRootObject(const ArchiveRecord& root);
    static Bytes archivedDataWithRootObject(const std::vector<ArchiveRecord>& roots);
    static std::error_code archiveRootObject(const ArchiveRecord& root, const std::string& path);
    static std::error_code archiveRootObject(const std::vector<ArchiveRecord>& roots,
                                             const std::string& path);
};

// Decoding fails whole (an empty result) on a missing, truncated, padded or altered archive, a
// newer version, a malformed value, a record of a type that is not allowed, a root of the other
// shape (one record / an array), or nesting deeper than 64 records.
class KeyedUnarchiver {
public:
    static std::optional<ArchiveRecord> unarchiveObjectWithData(ByteView data,
                                                                const ArchiveTypes& types);
    static std::optional<std::vector<ArchiveRecord>> unarchiveArrayWithData(
        ByteView data, const ArchiveTypes& types);
    static std::optional<ArchiveRecord> unarchiveObjectWithFile(const std::string& path,
                                                                const ArchiveTypes& types);
    static std::optional<std::vector<ArchiveRecord>> unarchiveArrayWithFile(
        const std::string& path, const ArchiveTypes& types);
};

}  // namespace platform
