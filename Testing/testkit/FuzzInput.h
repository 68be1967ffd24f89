#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

namespace platform {

// Puts a fuzz input into the file a target reads, with a plain write: the atomic write of the
// file layer syncs to disk, which would dominate every run.
inline void writeFuzzInput(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace platform
