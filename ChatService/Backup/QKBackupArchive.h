#pragma once

// The backup archive: a standard zip of the account's database file and attachment folder, cut
// into parts for the file store, and joined and unpacked again. Every failure is reported.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qkbackup {

struct ArchiveEntry {
    std::string path;  // file on disk
    std::string name;  // its name inside the archive
};

// The entries of a backup: every file below `attachmentFolder` (when it exists) named from the
// folder's own name on ("<account>/..."), and the database file under its file name.
std::vector<ArchiveEntry> backupEntries(const std::string& databasePath,
                                        const std::string& attachmentFolder);

// Writes the entries into a new zip at `archivePath`; false when any entry or the archive
// cannot be written.
bool writeArchive(const std::string& archivePath, const std::vector<ArchiveEntry>& entries);

// Cuts a file into parts of at most `partSize` bytes named "<path without .zip>_000", "_001"...
// A file no larger than one part is its own only part. `cancelled` is asked before each part;
// none is returned when it says yes or a part cannot be written.
std::optional<std::vector<std::string>> splitArchive(const std::string& archivePath,
                                                     std::uint64_t partSize,
                                                     const std::function<bool()>& cancelled);

// Appends the parts, in order, into a new file at `destination`.
bool joinParts(const std::vector<std::string>& parts, const std::string& destination);

// Unpacks the archive into `folder`. Entries whose names would leave the folder (absolute
// paths, ".." parts, backslashes) are refused, and so is the whole archive: nothing is written
// for it outside the folder. The error text says why it failed.
bool extractArchive(const std::string& archivePath, const std::string& folder, std::string* error);

}  // namespace qkbackup
