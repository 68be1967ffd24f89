#pragma once
// Fixture files of the repository for tests. ctest names the repository in PROJECT_SOURCE_DIR;
// __FILE__ cannot serve, as the compiler cache makes it relative to the build tree.

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace testkit {

// `relative` is a path from the repository root, such as "Platform/Media/testdata/a.mp4".
inline std::filesystem::path sourceTreePath(std::string_view relative) {
    const char* root = std::getenv("PROJECT_SOURCE_DIR");
    return std::filesystem::path(root && *root ? root : ".") / relative;
}

}  // namespace testkit
