#include "tests/support/png.h"

#include <png.h>

#include <array>

namespace lumen::test {

std::optional<Image> decode_png(std::string_view bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  Image out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return std::nullopt;
  }
  return out;
}

Rgb vga_colour(int dos) {
  static constexpr std::array<Rgb, 16> kVga = {{{0, 0, 0},
                                                {0, 0, 170},
                                                {0, 170, 0},
                                                {0, 170, 170},
                                                {170, 0, 0},
                                                {170, 0, 170},
                                                {170, 85, 0},
                                                {170, 170, 170},
                                                {85, 85, 85},
                                                {85, 85, 255},
                                                {85, 255, 85},
                                                {85, 255, 255},
                                                {255, 85, 85},
                                                {255, 85, 255},
                                                {255, 255, 85},
                                                {255, 255, 255}}};
  return kVga[static_cast<std::size_t>(dos & 15)];
}

}  // namespace lumen::test
