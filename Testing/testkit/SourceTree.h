#pragma once
// Fixture files of the repository for tests. ctest names the repository in PROJECT_SOURCE_DIR;
// __FILE__ cannot serve, as the compiler cache makes it relative to the build tree.

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace testkit {

// `relative` is a path from the repository root, such as "Platform/Media/testdata/a.mp4". Run by
// hand without PROJECT_SOURCE_DIR, the root is the first folder above the current one that holds
// the repository's sources.
inline std::filesystem::path sourceTreePath(std::string_view relative) {
    namespace fs = std::filesystem;
    if (const char* root = std::getenv("PROJECT_SOURCE_DIR"); root && *root) return fs::path(root) / relative;
    std::error_code error;
    for (auto folder = fs::current_path(error); !folder.empty(); folder = folder.parent_path()) {
        if (fs::exists(folder / "Platform/Core/Bundle.cpp", error)) return folder / relative;
        if (folder == folder.root_path()) break;
    }
    return fs::path(".") / relative;
}

}  // namespace testkit
