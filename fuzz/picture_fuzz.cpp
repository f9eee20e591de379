// Fuzzes the drawing of a screen as a picture for LUMCHECK's page: the cut
// at the picture's last row, which follows the renderer's reading of the
// art, and libansilove drawing what is kept, with SAUCE hints. The page's
// budget counts each picture's pixels before it is drawn, so the image the
// renderer makes must be exactly as large as counted, and never larger
// than one picture may be: a screen that made the renderer reach further
// than the count would draw a page past its bounds.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "art/sauce.h"
#include "checker/page/page.h"
#include "checker/page/picture.h"
#include "fuzz/check.h"

using lumen::fuzz::check;

namespace {

// The width and height a PNG's header gives.
std::pair<std::uint64_t, std::uint64_t> png_size(const std::string& png) {
  const auto word = [&](std::size_t at) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(png[at + i]);
    return value;
  };
  return {word(16), word(20)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size < 2) return 0;
  const std::string_view data(reinterpret_cast<const char*>(bytes + 2), size - 2);
  // A few rows, so that the cut is met often.
  const int rows = 1 + bytes[0] % 8;
  const std::size_t kept = lumen::check::bytes_within_rows(data, 80, rows);
  check(kept <= data.size(), "more bytes kept than there are");
  check(lumen::check::bytes_within_rows(data.substr(0, kept), 80, rows) == kept, "the kept bytes cut again");

  // The hints a SAUCE record may give: width, 9-pixel letters, iCE colours,
  // the 8-row font of 80x50.
  lumen::Sauce sauce;
  sauce.data_type = 1;
  sauce.file_type = 1;
  constexpr unsigned kWidths[] = {80, 1, 40, 132, 160, 1024, 4000};
  sauce.tinfo1 = kWidths[bytes[1] % 7];
  sauce.flags = (bytes[1] & 0x08 ? 0x04 : 0) | (bytes[1] & 0x10 ? 0x01 : 0);
  if (bytes[1] & 0x20) sauce.font = "IBM VGA50";
  const lumen::Sauce* hints = bytes[1] & 0x40 ? &sauce : nullptr;

  const std::string_view shown = data.substr(0, data.find('\x1a'));
  const lumen::check::Drawable drawable = lumen::check::art_drawable(shown, hints);
  check(drawable.pixels <= lumen::check::kMostPicturePixels, "a picture of more pixels than one may have");
  check(drawable.pixels <= lumen::check::kPagePixels, "a picture past the page's whole budget");
  const std::optional<std::string> png = lumen::check::render(drawable);
  check(png.has_value() && png->starts_with("\x89PNG") && png->size() >= 24, "no picture drawn");
  const auto [width, height] = png_size(*png);
  check(width == static_cast<std::uint64_t>(drawable.columns) * drawable.bits, "a picture of another width");
  check(width * height == drawable.pixels, "a picture of other pixels than counted");
  return 0;
}
