/*
 * Computes the scale that fits a picture into a box, and saves pictures as JPEG by scaling,
 * encoding and writing in that order, giving up at the first step that yields nothing.
 */
#include "Utility/Category/QKImageCategory.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "Platform/Core/FileSystem.h"
#include "Platform/Graphics/Image.h"

float _calculateInSampleSize(float boxWidth, float boxHeight, double width, double height) {
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    if (h <= boxHeight && w <= boxWidth) return 1.0F;
    // A 400 x 200 picture in a 100 x 100 box gives min(0.5, 0.25) = 0.25; the larger ratio would
    // leave the width at 200.
    return std::min(boxHeight / h, boxWidth / w);
}

float _calculateInSampleSize(float boxWidth, float boxHeight, const platform::Image& image) {
    const platform::Size size = image.size();
    return _calculateInSampleSize(boxWidth, boxHeight, size.width, size.height);
}

std::optional<std::string> saveImage(const platform::Image& image, const std::string& jpgName,
                                     double compressionQuality) {
    if (image.isEmpty()) return std::nullopt;
    const double quality = compressionQuality == 0 ? 1.0 : compressionQuality;
    const platform::Size size = image.size();
    // Same aspect ratio as the source, so filling only trims what rounding to pixels leaves.
    const platform::Image scaled =
        image.resizedToFill(platform::Size(size.width * quality, size.height * quality));
    if (scaled.isEmpty()) return std::nullopt;
    // One number sets both size and encoding: at 0.6 a 1000 x 500 picture is scaled to 600 x 300
    // and encoded at 0.3.
    const std::vector<std::uint8_t> jpeg = scaled.jpegData(quality * 0.5);
    if (jpeg.empty()) return std::nullopt;
    const std::string_view bytes(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
    if (platform::files::writeFileAtomically(jpgName, bytes)) return std::nullopt;
    return jpgName;
}

// An int argument is ambiguous between this overload and the double one, so pass a real bool or
// double.
std::optional<std::string> saveImage(const platform::Image& image, const std::string& jpgName,
                                     bool optimize) {
    return saveImage(image, jpgName, optimize ? 0.6 : 1.0);
}
