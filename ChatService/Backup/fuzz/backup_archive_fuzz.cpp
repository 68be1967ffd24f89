// A downloaded backup archive as outside bytes: unpacking any bytes writes only inside the
// restore folder, or refuses the archive with a reason.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "ChatService/Backup/QKBackupArchive.h"
#include "Testing/testkit/FuzzInput.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const platform::FuzzScratchFolder scratch("backup_archive_fuzz");
    // The archive and the restore folder sit one level down, so that anything written beside
    // them shows as a third entry of the scratch folder.
    static const fs::path work = fs::path(scratch.path()) / "work";
    const fs::path archive = work / "backup.zip", restored = work / "content";
    std::error_code ignored;
    fs::remove_all(work, ignored);
    fs::create_directories(restored, ignored);
    platform::writeFuzzInput(archive.string(), data, size);
    std::string why;
    if (!qkbackup::extractArchive(archive.string(), restored.string(), &why) && why.empty()) __builtin_trap();
    for (const auto& entry : fs::directory_iterator(scratch.path())) {
        if (entry.path() != work) __builtin_trap();  // written outside the restore folder
    }
    for (const auto& entry : fs::directory_iterator(work)) {
        if (entry.path() != archive && entry.path() != restored) __builtin_trap();
    }
    return 0;
}
