/*
 * Marks a path with an extended attribute or, when setting that fails, with a sidecar file; the
 * query looks in the same two places in the same order.
 */
#include "Utility/Category/QKFileManagerCategory.h"

#include <sys/xattr.h>

#include <filesystem>

#include "Platform/Core/FileSystem.h"

namespace {
constexpr const char* kAttribute = "user.skip-backup";

std::string sidecarOf(const std::string& path) {
    std::filesystem::path item(path);
    auto name = item.filename().string();
    if (name.empty()) name = item.parent_path().filename().string();
    return (item.parent_path() / ("." + name + ".skip-backup")).string();
}
}  // namespace

bool qkAddSkipBackupAttributeToItemAtPath(const std::string& path) {
    if (!platform::files::exists(path)) return false;
    // Flags 0 creates or replaces the attribute, so marking an item twice succeeds.
    if (::setxattr(path.c_str(), kAttribute, "1", 1, 0) == 0) return true;
    // The write answers with an error, hence the negation.
    return !platform::files::writeFileAtomically(sidecarOf(path), "1");
}

bool qkHasSkipBackupAttribute(const std::string& path) {
    char value[2];
    if (::getxattr(path.c_str(), kAttribute, value, sizeof value) > 0) return true;
    return platform::files::exists(sidecarOf(path));
}
