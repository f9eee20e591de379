// Fuzzes the drawing of a screen as a picture for LUMCHECK's page: the cut
// at the picture's last row, which follows the renderer's reading of the
// art, and libansilove drawing what is kept, with the file's SAUCE hints.
#include <cstdint>
#include <optional>
#include <string_view>

#include "checker/page/picture.h"
#include "art/sauce.h"
#include "fuzz/check.h"

using lumen::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view data(reinterpret_cast<const char*>(bytes), size);
  // A few rows, so that the cut is met often.
  const int rows = size > 0 ? 1 + bytes[0] % 8 : 1;
  const std::size_t kept = lumen::check::bytes_within_rows(data, 80, rows);
  check(kept <= size, "more bytes kept than there are");
  check(lumen::check::bytes_within_rows(data.substr(0, kept), 80, rows) == kept, "the kept bytes cut again");

  const std::optional<lumen::Sauce> sauce = lumen::parse_sauce(data);
  const auto picture = lumen::check::draw_picture(data.substr(0, data.find('\x1a')), sauce ? &*sauce : nullptr);
  check(picture.has_value() && picture->png.starts_with("\x89PNG"), "no picture drawn");
  return 0;
}
