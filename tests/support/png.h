// PNG files read back into pixels (libpng's simplified API), for the
// pictures of LUMCHECK's page and a browser's screenshot of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace lumen::test {

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // RGB, row by row
  Rgb at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    return {pixels[i], pixels[i + 1], pixels[i + 2]};
  }
};

// The image a PNG file holds, or nullopt when it is none.
std::optional<Image> decode_png(std::string_view bytes);

// The VGA's colour of a DOS colour number (0 black ... 4 red ... 15 white),
// as art is drawn on a PC.
Rgb vga_colour(int dos);

}  // namespace lumen::test
