#include "Utility/Category/QKImageCategory.h"

#include <algorithm>

float _calculateInSampleSize(float boxWidth, float boxHeight, double width, double height) {
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    if (h <= boxHeight && w <= boxWidth) return 1.0F;
    return std::min(boxHeight / h, boxWidth / w);
}
