#pragma once

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace platform {

// Puts a fuzz input into the file a target reads, with a plain write: the atomic write of the
// file layer syncs to disk, which would dominate every run.
inline void writeFuzzInput(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// A fresh folder of the temporary area for the files a target reads, removed again when the
// process ends normally (a target keeps one in a function-local static). A run that crashes
// leaves it behind on purpose, beside the crash input.
class FuzzScratchFolder {
public:
    explicit FuzzScratchFolder(const std::string& prefix) {
        std::error_code error;
        std::string pattern = (std::filesystem::temp_directory_path(error) / (prefix + "_XXXXXX")).string();
        if (error) pattern = "/tmp/" + prefix + "_XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::fprintf(stderr, "fuzz: cannot make a scratch folder %s\n", pattern.c_str());
            std::exit(1);
        }
        path_ = pattern;
    }
    ~FuzzScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    FuzzScratchFolder(const FuzzScratchFolder&) = delete;
    FuzzScratchFolder& operator=(const FuzzScratchFolder&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace platform
