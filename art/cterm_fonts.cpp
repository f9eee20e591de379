#include "art/cterm_fonts.h"

#include <array>

namespace lumen {
namespace {

struct FontName {
  std::string_view sauce;  // TInfoS as SAUCE spells it
  int cterm;
};

// The IBM fonts of the code pages CTerm has a font for (the size variants
// VGA50, VGA25G, EGA and EGA43 draw the same letters), and every Amiga,
// Commodore and Atari font SAUCE names: Topaz 1 and 2 are the same letters
// to CTerm (its Topaz), and so are their "+" forms (Topaz Plus).
constexpr std::array<FontName, 35> kFonts = {{
    {"IBM VGA", 0},
    {"IBM VGA50", 0},
    {"IBM VGA25G", 0},
    {"IBM EGA", 0},
    {"IBM EGA43", 0},
    {"IBM VGA 437", 0},
    {"IBM VGA50 437", 0},
    {"IBM VGA25G 437", 0},
    {"IBM EGA 437", 0},
    {"IBM EGA43 437", 0},
    {"IBM VGA 850", 18},
    {"IBM VGA50 850", 18},
    {"IBM EGA 850", 18},
    {"IBM EGA43 850", 18},
    {"IBM VGA 865", 28},
    {"IBM VGA50 865", 28},
    {"IBM EGA 865", 28},
    {"IBM EGA43 865", 28},
    {"IBM VGA 866", 25},
    {"IBM VGA50 866", 25},
    {"IBM EGA 866", 25},
    {"IBM EGA43 866", 25},
    {"IBM VGA 1251", 20},
    {"IBM VGA 1131", 31},
    {"Amiga Topaz 1", 42},
    {"Amiga Topaz 1+", 40},
    {"Amiga Topaz 2", 42},
    {"Amiga Topaz 2+", 40},
    {"Amiga P0T-NOoDLE", 37},
    {"Amiga MicroKnight", 41},
    {"Amiga MicroKnight+", 39},
    {"Amiga mOsOul", 38},
    {"C64 PETSCII unshifted", 32},
    {"C64 PETSCII shifted", 33},
    {"Atari ATASCII", 36},
}};

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<int> cterm_font(std::string_view sauce_font) {
  for (const FontName& font : kFonts) {
    if (same_name(font.sauce, sauce_font)) return font.cterm;
  }
  return std::nullopt;
}

std::string cterm_font_selection(int font) { return "\x1b[0;" + std::to_string(font) + " D"; }

}  // namespace lumen
