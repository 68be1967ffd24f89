#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace testkit {

// A file of the source tree, for tests that read fixtures kept beside their sources. ctest hands
// the tree's root over as PROJECT_SOURCE_DIR; run by hand, the test finds it above the current
// folder. (Not __FILE__: a compiler cache shared between work trees makes it relative to the
// build folder.)
inline std::string sourcePath(std::string_view relative) {
    namespace fs = std::filesystem;
    fs::path root;
    if (const char* given = std::getenv("PROJECT_SOURCE_DIR"); given && *given) {
        root = given;
    } else {
        std::error_code error;
        for (auto folder = fs::current_path(error); !folder.empty(); folder = folder.parent_path()) {
            if (fs::exists(folder / "Platform/Core/Bundle.cpp", error)) {
                root = folder;
                break;
            }
            if (folder == folder.root_path()) break;
        }
    }
    return (root / relative).string();
}

}  // namespace testkit
