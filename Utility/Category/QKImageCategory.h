#pragma once

#include <optional>
#include <string>

namespace platform {
class Image;
}

// The scale that fits a picture of (width, height) into a box of (boxWidth, boxHeight): 1 when
// it fits already, else the smaller of the two ratios, all in single precision.
float _calculateInSampleSize(float boxWidth, float boxHeight, double width, double height);
// The same for a picture's size in points.
float _calculateInSampleSize(float boxWidth, float boxHeight, const platform::Image& image);

// Saves the picture as JPEG at `jpgName` (a full path whose folder exists), replacing any file
// there in one step: scaled by the quality (0 counts as 1) with its aspect ratio kept, encoded
// at half the quality. Answers the path, or nothing when the picture is empty, the scaled size
// is not a picture, or encoding or writing fails (a file already there stays as it was).
std::optional<std::string> saveImage(const platform::Image& image, const std::string& jpgName,
                                     double compressionQuality);
// Quality 0.6 when optimising, else 1.0 (full size).
std::optional<std::string> saveImage(const platform::Image& image, const std::string& jpgName,
                                     bool optimize);
