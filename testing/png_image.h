// A PNG as a picture reader sees it, for tests of what pclpreview draws:
// gray levels, paper 255, loaded with cairo.
#ifndef TESTING_PNG_IMAGE_H_
#define TESTING_PNG_IMAGE_H_

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace testing_support {

struct PngImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> gray;

  bool ink(int x, int y) const {
    return x >= 0 && x < width && y >= 0 && y < height &&
           gray[static_cast<size_t>(y) * width + x] < 128;
  }
};

// Loads the PNG at `path`, laying any transparency over white paper. Throws
// std::runtime_error when cairo cannot read it.
inline PngImage load_png_image(const std::string& path) {
  cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    std::string why = cairo_status_to_string(cairo_surface_status(surface));
    cairo_surface_destroy(surface);
    throw std::runtime_error(path + ": " + why);
  }
  PngImage image;
  image.width = cairo_image_surface_get_width(surface);
  image.height = cairo_image_surface_get_height(surface);
  int stride = cairo_image_surface_get_stride(surface);
  cairo_format_t format = cairo_image_surface_get_format(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  image.gray.resize(static_cast<size_t>(image.width) * image.height);
  for (int y = 0; y < image.height; ++y) {
    const unsigned char* row = data + static_cast<size_t>(y) * stride;
    for (int x = 0; x < image.width; ++x) {
      int value;
      if (format == CAIRO_FORMAT_A8) {
        value = 255 - row[x];
      } else {
        uint32_t pixel = reinterpret_cast<const uint32_t*>(row)[x];
        int alpha = format == CAIRO_FORMAT_ARGB32 ? pixel >> 24 : 255;
        // Premultiplied: the colour is already scaled by the alpha.
        int r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
        value = (r + g + b) / 3 + (255 - alpha);
      }
      image.gray[static_cast<size_t>(y) * image.width + x] =
          static_cast<uint8_t>(std::min(value, 255));
    }
  }
  cairo_surface_destroy(surface);
  return image;
}

}  // namespace testing_support

#endif  // TESTING_PNG_IMAGE_H_
