// The one place the single-header image codecs are compiled (PNG and GIF reading; JPEG is read
// by libjpeg, see JpegDecoder.h).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#define STB_IMAGE_IMPLEMENTATION
// Pictures arrive from the network: bound what a header may make us allocate.
#define STBI_MAX_DIMENSIONS (1 << 14)
#define STBI_ONLY_PNG
#define STBI_ONLY_GIF
// The reader copies an empty PNG data chunk into its data buffer before it has one (a null
// pointer), which is undefined even for no bytes: its copies go through one that skips empty
// ones. The headers it includes come first, so the name stands only for its own code.
#include <assert.h>
#include <emmintrin.h>
#include <limits.h>
#include <math.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
static void* copyUnlessEmpty(void* to, const void* from, size_t count) {
    return count == 0 ? to : memcpy(to, from, count);
}
#define memcpy copyUnlessEmpty
#include <stb_image.h>
#undef memcpy
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>
#pragma GCC diagnostic pop
