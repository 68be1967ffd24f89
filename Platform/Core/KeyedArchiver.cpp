/*
 * Turns records of named, typed values into a self-checking byte archive and back. Encoding wraps
 * each value in a one-member object that names its kind, and package() puts a header with the
 * payload's length and digest in front. Reading runs the other way in a fixed order: unpack()
 * checks header, length and digest, validRecord() walks the whole tree, and only then are
 * ArchiveRecords built from it. The first failed check gives an empty result, so callers get the
 * complete tree or nothing.
 */
#include "Platform/Core/KeyedArchiver.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Platform/Core/Base64.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/Json.h"

namespace platform {
namespace {

constexpr std::string_view kFormat = "keyed-archive";
constexpr int kVersion = 1;
// The root is depth 0, so 64 levels of records below it are accepted and a record at depth 65 is
// refused.
constexpr int kMaxRecordDepth = 64;
constexpr std::size_t kMaxHeaderLength = 512;

// Builds an object such as {"int": 5}. The kind travels with the value, which tells validValue()
// what to check and field() what it has found.
Json tagged(std::string_view kind, Json value) {
    Json result = Json::object();
    result[std::string(kind)] = std::move(value);
    return result;
}

// JSON has no number form for NaN or the infinities, so these travel as strings; decodedDouble()
// must know the same three spellings.
Json encodedDouble(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    return value;
}

std::optional<double> decodedDouble(const Json& value) {
    if (value.is_number()) return value.get<double>();
    if (value == "nan") return std::numeric_limits<double>::quiet_NaN();
    if (value == "inf") return std::numeric_limits<double>::infinity();
    if (value == "-inf") return -std::numeric_limits<double>::infinity();
    return std::nullopt;
}

// A JSON integer may be unsigned and exceed the signed range: 9223372036854775807 passes,
// 9223372036854775808 does not. Negative numbers skip the comparison, which would turn them into
// huge unsigned values.
bool fitsInt64(const Json& value) {
    return value.is_number_integer() &&
           (!value.is_number_unsigned() ||
            value.get<std::uint64_t>() <=
                static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
}

// Declared early because validRecord() and validValue() call each other for nested records.
bool validRecord(const Json& record, const ArchiveTypes& types, bool isRoot, int depth);

bool validValue(const std::string& kind, const Json& value, const ArchiveTypes& types, int depth) {
    if (kind == "text") return value.is_string();
    if (kind == "int") return fitsInt64(value);
    if (kind == "double") return decodedDouble(value).has_value();
    if (kind == "bool") return value.is_boolean();
    if (kind == "data")
        return value.is_string() && base64Decode(value.get_ref<const std::string&>()).has_value();
    // Plain JSON has no schema here, so whatever the parser accepted passes, and its own nesting
    // does not count towards kMaxRecordDepth.
    if (kind == "object") return true;
    if (kind == "record") return validRecord(value, types, false, depth + 1);
    if (kind == "records") {
        return value.is_array() &&
               std::all_of(value.begin(), value.end(), [&](const Json& element) {
                   return validRecord(element, types, false, depth + 1);
               });
    }
    // An unknown kind fails the archive, so a new encode method needs a branch above or its output
    // cannot be read back.
    return false;
}

bool validRecord(const Json& record, const ArchiveTypes& types, bool isRoot, int depth) {
    // The depth test comes first, so the recursion ends before it looks into a record that is too
    // deep. Two members are required and both are looked up below, so an extra one is refused as
    // well.
    if (depth > kMaxRecordDepth || !record.is_object() || record.size() != 2) return false;
    const Json* type = json::value(record, "type");
    const Json* fields = json::object(record, "fields");
    if (!type || !type->is_string() || !fields) return false;
    const auto& name = type->get_ref<const std::string&>();
    const bool allowed = name == types.root ||
                         (!isRoot && std::find(types.nested.begin(), types.nested.end(), name) !=
                                         types.nested.end());
    if (!allowed) return false;
    for (const auto& [key, entry] : fields->items()) {
        // Exactly one member makes the kind unambiguous and lets begin() below be read without a
        // separate test for an empty object.
        if (!entry.is_object() || entry.size() != 1) return false;
        if (!validValue(entry.begin().key(), entry.begin().value(), types, depth)) return false;
    }
    return true;
}

Bytes package(Json root) {
    // Serialized once, before the header, because length and digest must describe the very bytes
    // that are appended.
    const std::string payload = json::serialize(Json{{"root", std::move(root)}});
    const Json header = {{"format", kFormat},
                         {"version", kVersion},
                         {"length", payload.size()},
                         {"sha256", sha256Hex(payload)}};
    // unpack() splits at the first newline, so the header text itself must not contain one.
    const std::string text = json::serialize(header) + "\n" + payload;
    return Bytes(text.begin(), text.end());
}

// The root value of a sound archive, or nothing.
std::optional<Json> unpack(ByteView data) {
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    const auto newline = text.find('\n');
    // The newline's position is also the header's length, so a header of exactly 512 bytes still
    // passes. Longer ones are refused before any parsing.
    if (newline == std::string_view::npos || newline > kMaxHeaderLength) return std::nullopt;
    const auto header = json::parse(text.substr(0, newline));
    if (!header || json::string(*header, "format") != kFormat) return std::nullopt;
    const Json* version = json::value(*header, "version");
    const Json* length = json::value(*header, "length");
    // The type is tested before get(), which throws on a value that is not a number.
    if (!version || !version->is_number_integer() || version->get<std::int64_t>() != kVersion)
        return std::nullopt;
    const std::string_view payload = text.substr(newline + 1);
    // The sizes must be equal, so a cut payload and one with bytes added both fail here, before
    // the digest is computed.
    if (!length || !length->is_number_unsigned() || length->get<std::uint64_t>() != payload.size())
        return std::nullopt;
    // A match shows only that header and payload belong together; the shape of the records is left
    // to validRecord().
    if (json::string(*header, "sha256") != sha256Hex(payload)) return std::nullopt;
    auto document = json::parse(payload);
    if (!document || !document->is_object() || document->size() != 1 || !document->contains("root"))
        return std::nullopt;
    return std::move((*document)["root"]);
}

// Copies both parts, so the source record stays usable and later changes to it do not reach the
// archive.
Json recordJson(const Json& typeName, const Json& fields) {
    return Json{{"type", typeName}, {"fields", fields}};
}

}  // namespace

ArchiveRecord::ArchiveRecord(std::string typeName)
    : typeName_(std::move(typeName)), fields_(std::make_unique<Json>(Json::object())) {}

ArchiveRecord::ArchiveRecord(std::string typeName, std::unique_ptr<Json> fields)
    : typeName_(std::move(typeName)), fields_(std::move(fields)) {}

ArchiveRecord::ArchiveRecord(const ArchiveRecord& other)
    : typeName_(other.typeName_), fields_(std::make_unique<Json>(*other.fields_)) {}

// A moved-from record has no field tree: assign to it before encoding into it or decoding from it.
ArchiveRecord::ArchiveRecord(ArchiveRecord&& other) noexcept
    : typeName_(std::move(other.typeName_)), fields_(std::move(other.fields_)) {
    other.fields_ = nullptr;
}

ArchiveRecord& ArchiveRecord::operator=(const ArchiveRecord& other) {
    if (this != &other) {
        typeName_ = other.typeName_;
        fields_ = std::make_unique<Json>(*other.fields_);
    }
    return *this;
}

ArchiveRecord& ArchiveRecord::operator=(ArchiveRecord&& other) noexcept {
    typeName_ = std::move(other.typeName_);
    fields_ = std::move(other.fields_);
    return *this;
}

// Defined here, where Json is a complete type, as unique_ptr needs that to delete it.
ArchiveRecord::~ArchiveRecord() = default;

void ArchiveRecord::encodeString(std::string_view value, std::string_view key) {
    (*fields_)[std::string(key)] = tagged("text", std::string(value));
}
void ArchiveRecord::encodeInteger(std::int64_t value, std::string_view key) {
    (*fields_)[std::string(key)] = tagged("int", value);
}
void ArchiveRecord::encodeDouble(double value, std::string_view key) {
    (*fields_)[std::string(key)] = tagged("double", encodedDouble(value));
}
void ArchiveRecord::encodeBool(bool value, std::string_view key) {
    (*fields_)[std::string(key)] = tagged("bool", value);
}
void ArchiveRecord::encodeData(ByteView value, std::string_view key) {
    (*fields_)[std::string(key)] = tagged("data", base64Encode(value));
}
void ArchiveRecord::encodeRecord(const ArchiveRecord& value, std::string_view key) {
    (*fields_)[std::string(key)] = tagged("record", recordJson(value.typeName_, *value.fields_));
}
void ArchiveRecord::encodeRecords(const std::vector<ArchiveRecord>& value, std::string_view key) {
    Json list = Json::array();
    for (const auto& record : value) list.push_back(recordJson(record.typeName_, *record.fields_));
    (*fields_)[std::string(key)] = tagged("records", std::move(list));
}
void ArchiveRecord::encodeObject(const Json& value, std::string_view key) {
    (*fields_)[std::string(key)] = tagged("object", value);
}

// Looks up the key, then the kind inside its entry. With {"int": 1} stored, asking for "text"
// finds the entry but no such member and gives null, just as a missing key does.
const Json* ArchiveRecord::field(std::string_view key, std::string_view kind) const {
    const Json* entry = json::value(*fields_, key);
    return entry ? json::value(*entry, kind) : nullptr;
}

std::optional<std::string> ArchiveRecord::decodeStringForKey(std::string_view key) const {
    const Json* value = field(key, "text");
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::optional<std::int64_t> ArchiveRecord::decodeIntegerForKey(std::string_view key) const {
    const Json* value = field(key, "int");
    if (!value || !fitsInt64(*value)) return std::nullopt;
    return value->get<std::int64_t>();
}

std::optional<double> ArchiveRecord::decodeDoubleForKey(std::string_view key) const {
    // A double entry decides the result alone. The int branch is reached only when there is none,
    // so a stored integer 1 reads as 1.0.
    if (const Json* value = field(key, "double")) return decodedDouble(*value);
    if (const Json* value = field(key, "int"); value && value->is_number_integer())
        return value->get<double>();
    return std::nullopt;
}

std::optional<bool> ArchiveRecord::decodeBoolForKey(std::string_view key) const {
    const Json* value = field(key, "bool");
    if (!value || !value->is_boolean()) return std::nullopt;
    return value->get<bool>();
}

std::optional<Bytes> ArchiveRecord::decodeDataForKey(std::string_view key) const {
    const Json* value = field(key, "data");
    if (!value || !value->is_string()) return std::nullopt;
    return base64Decode(value->get_ref<const std::string&>());
}

// Type names are not compared with ArchiveTypes here; for unarchived data validRecord() has done
// that. The result is an independent copy of the subtree.
std::optional<ArchiveRecord> ArchiveRecord::decodeRecordForKey(std::string_view key) const {
    const Json* value = field(key, "record");
    if (!value) return std::nullopt;
    const auto type = json::string(*value, "type");
    const Json* fields = json::object(*value, "fields");
    if (!type || !fields) return std::nullopt;
    return ArchiveRecord(*type, std::make_unique<Json>(*fields));
}

std::optional<std::vector<ArchiveRecord>> ArchiveRecord::decodeRecordsForKey(
    std::string_view key) const {
    const Json* value = field(key, "records");
    if (!value || !value->is_array()) return std::nullopt;
    std::vector<ArchiveRecord> records;
    for (const auto& element : *value) {
        const auto type = json::string(element, "type");
        const Json* fields = json::object(element, "fields");
        // One bad element gives up the whole list, so a caller never receives a shortened one.
        if (!type || !fields) return std::nullopt;
        records.push_back(ArchiveRecord(*type, std::make_unique<Json>(*fields)));
    }
    return records;
}

std::optional<Json> ArchiveRecord::decodeObjectForKey(std::string_view key) const {
    const Json* value = field(key, "object");
    if (!value) return std::nullopt;
    return *value;
}

bool ArchiveRecord::containsValueForKey(std::string_view key) const {
    return json::value(*fields_, key) != nullptr;
}

std::vector<std::string> ArchiveRecord::keys() const {
    std::vector<std::string> result;
    for (const auto& [key, ignored] : fields_->items()) result.push_back(key);
    return result;
}

// Neither type names nor depth are checked on writing; those rules apply when the data is read.
Bytes KeyedArchiver::archivedDataWithRootObject(const ArchiveRecord& root) {
    return package(recordJson(root.typeName_, *root.fields_));
}

Bytes KeyedArchiver::archivedDataWithRootObject(const std::vector<ArchiveRecord>& roots) {
    Json list = Json::array();
    for (const auto& record : roots) list.push_back(recordJson(record.typeName_, *record.fields_));
    return package(std::move(list));
}

std::error_code KeyedArchiver::archiveRootObject(const ArchiveRecord& root,
                                                 const std::string& path) {
    const auto data = archivedDataWithRootObject(root);
    return files::writeFileAtomically(path, bytesToString(data));
}

std::error_code KeyedArchiver::archiveRootObject(const std::vector<ArchiveRecord>& roots,
                                                 const std::string& path) {
    const auto data = archivedDataWithRootObject(roots);
    return files::writeFileAtomically(path, bytesToString(data));
}

std::optional<ArchiveRecord> KeyedUnarchiver::unarchiveObjectWithData(ByteView data,
                                                                      const ArchiveTypes& types) {
    auto root = unpack(data);
    if (!root || !validRecord(*root, types, true, 0)) return std::nullopt;
    // After validation both members exist with the right types, so [] adds nothing and get() does
    // not throw. The name and the fields are separate members, so the evaluation order of the
    // arguments does not matter.
    return ArchiveRecord((*root)["type"].get<std::string>(),
                         std::make_unique<Json>(std::move((*root)["fields"])));
}

std::optional<std::vector<ArchiveRecord>> KeyedUnarchiver::unarchiveArrayWithData(
    ByteView data, const ArchiveTypes& types) {
    auto root = unpack(data);
    if (!root || !root->is_array()) return std::nullopt;
    std::vector<ArchiveRecord> records;
    for (auto& element : *root) {
        // Every element is held to the root rule and starts its own depth count at 0. An empty
        // array skips the loop and gives an empty vector, not a failure.
        if (!validRecord(element, types, true, 0)) return std::nullopt;
        records.push_back(ArchiveRecord(element["type"].get<std::string>(),
                                        std::make_unique<Json>(std::move(element["fields"]))));
    }
    return records;
}

std::optional<ArchiveRecord> KeyedUnarchiver::unarchiveObjectWithFile(const std::string& path,
                                                                      const ArchiveTypes& types) {
    const auto text = files::readFile(path);
    if (!text) return std::nullopt;
    return unarchiveObjectWithData(asBytes(*text), types);
}

std::optional<std::vector<ArchiveRecord>> KeyedUnarchiver::unarchiveArrayWithFile(
    const std::string& path, const ArchiveTypes& types) {
    const auto text = files::readFile(path);
    if (!text) return std::nullopt;
    return unarchiveArrayWithData(asBytes(*text), types);
}

}  // namespace platform
