#pragma once
// Video export to MPEG-4: a movie of this device (a camera's QuickTime movie, say) rewritten
// as an MPEG-4 file with its streams as they are. The file appears only when the export
// finished; a failed export leaves no file behind and never touches the source. Blocking:
// call it off the main thread.

#include <optional>
#include <string>

namespace platform::media {

// The source's path with its extension replaced by "mp4".
std::string mpeg4PathFor(const std::string& sourcePath);

// Writes `destination` (replacing a file there only on success); none on success, else what
// went wrong.
std::optional<std::string> exportToMpeg4(const std::string& sourcePath,
                                         const std::string& destination);

}  // namespace platform::media
