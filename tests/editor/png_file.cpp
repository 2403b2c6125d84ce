// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/editor/png_file.h"

#include <cairo.h>

#include <cstring>

namespace editor_test {

bool writePng(const std::string& path, const Image& image) {
  // Zero or negative sizes are refused before cairo is asked for a surface.
  if (image.width <= 0 || image.height <= 0) return false;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width, image.height);
  // cairo reports a failed creation through the surface's status rather than a null pointer, so
  // the surface is still destroyed.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return false;
  }
  // cairo requires a flush before its pixel memory is touched directly, and mark_dirty afterwards
  // so the PNG writer sees the copied pixels.
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < image.height; ++y) {
    // RGB24 keeps each pixel as a native 32-bit 0x00RRGGBB, as our images do.
    std::memcpy(data + static_cast<std::ptrdiff_t>(y) * stride,
                image.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width),
                static_cast<std::size_t>(image.width) * 4);
  }
  cairo_surface_mark_dirty(surface);
  // The result is kept so the surface is destroyed on success and on failure alike.
  const bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return written;
}

}  // namespace editor_test

namespace editor_test {

Image readPng(const std::string& path) {
  Image image;
  cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    cairo_surface_flush(surface);
    image.width = cairo_image_surface_get_width(surface);
    image.height = cairo_image_surface_get_height(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < image.height; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
      // Keeps 0xRRGGBB and drops the top byte, which holds alpha when the PNG loads into an ARGB32
      // surface.
      for (int x = 0; x < image.width; ++x) image.pixels.push_back(row[x] & 0xffffff);
    }
  }
  cairo_surface_destroy(surface);
  return image;
}

}  // namespace editor_test
