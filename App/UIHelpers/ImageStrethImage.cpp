/*
 * Loads a named picture and sets its stretch caps in points, handing an empty picture back as it
 * is.
 */
#include "App/UIHelpers/ImageStrethImage.h"

#include <cmath>

platform::Image strethImageWith(std::string_view imageName) {
    auto image = platform::Image::named(imageName);
    if (image.isEmpty()) return image;
    return image.stretchable(std::floor(image.size().width / 2), std::floor(image.size().height / 2));
}
