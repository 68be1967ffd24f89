#pragma once
// Flags the community keeps per device, not per account, in the user defaults under a key
// named after the item ("tongyanquyudianzan%@" filled with a saying's id). A flag is set when
// its stored value reads as a non-zero integer; a missing key reads as unset.

#include <string>
#include <string_view>

namespace community {

struct DeviceFlag {
    enum class Stored { text, boolean };  // "1" / "0", or YES / NO
    std::string_view keyFormat;
    Stored stored = Stored::text;

    std::string key(std::string_view id) const;
    bool isSet(std::string_view id) const;
    // Stored and written to disk at once.
    void set(std::string_view id, bool on) const;
};

inline constexpr DeviceFlag sayingLiked{"tongyanquyudianzan%@"};
inline constexpr DeviceFlag swapPostLiked{"huanhuanbadianzan%@"};
inline constexpr DeviceFlag letterRead{"yuanzhangxinxiang%@", DeviceFlag::Stored::boolean};
inline constexpr DeviceFlag cameraFavourite{"shipinshoucang%@"};

}  // namespace community
