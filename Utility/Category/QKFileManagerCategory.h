#pragma once

#include <string>

// Marks a file or folder as excluded from the device's backup (an extended attribute
// "user.skip-backup" where the file system keeps them, else a sidecar file
// ".<name>.skip-backup" beside it). False when the item does not exist.
bool qkAddSkipBackupAttributeToItemAtPath(const std::string& path);
bool qkHasSkipBackupAttribute(const std::string& path);
