#include "checker/page/picture.h"

#include <ansilove.h>
#include <dlfcn.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "art/utf8_art.h"

namespace lumen::check {
namespace {

constexpr unsigned char kEsc = 0x1b;
constexpr unsigned char kEndOfFile = 0x1a;
// The renderer looks this far past "ESC [" for the letter that ends a
// sequence, and reads a little past the end of its input while it looks.
constexpr std::size_t kSequenceReach = 14;
constexpr std::size_t kSlack = 64;

// The sequence letters the renderer acts on; any of them ends its search.
bool renderer_final(unsigned char c) {
  constexpr std::string_view kFinals = "HfABCDsuJmphlKt";
  return kFinals.find(static_cast<char>(c)) != std::string_view::npos;
}

// A parameter as the renderer reads it (strtonum from 0 to 2^32 - 1):
// blanks, a sign and decimal digits; any other text, or a number out of
// range, is 0.
std::uint32_t number(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
  const bool negative = at < text.size() && text[at] == '-';
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  if (at == text.size()) return 0;
  std::uint64_t value = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > UINT32_MAX) return 0;
  }
  return negative && value != 0 ? 0 : static_cast<std::uint32_t>(value);
}

// The first two parameters, split at ';' with empty ones skipped (as
// strtok splits them), and how many there were.
struct Params {
  std::array<std::uint32_t, 2> values{0, 0};
  std::size_t count = 0;
};
Params first_two(std::string_view params) {
  Params found;
  std::size_t at = 0;
  while (found.count < 2 && at < params.size()) {
    const std::size_t end = std::min(params.find(';', at), params.size());
    if (end > at) found.values[found.count++] = number(params.substr(at, end - at));
    at = end + 1;
  }
  return found;
}

// TInfoS, the font's name, to the renderer's font; the VGA's own when the
// renderer has none of that name.
std::uint8_t font_of(std::string name) {
  name = name.substr(0, name.find('\0'));
  struct Font {
    std::string_view name;
    std::uint8_t font;
  };
  static constexpr std::array<Font, 27> kFonts = {{
      {"IBM VGA", ANSILOVE_FONT_CP437},
      {"IBM VGA 437", ANSILOVE_FONT_CP437},
      {"IBM VGA50", ANSILOVE_FONT_CP437_80x50},
      {"IBM VGA50 437", ANSILOVE_FONT_CP437_80x50},
      {"IBM VGA 737", ANSILOVE_FONT_CP737},
      {"IBM VGA 775", ANSILOVE_FONT_CP775},
      {"IBM VGA 850", ANSILOVE_FONT_CP850},
      {"IBM VGA 852", ANSILOVE_FONT_CP852},
      {"IBM VGA 855", ANSILOVE_FONT_CP855},
      {"IBM VGA 857", ANSILOVE_FONT_CP857},
      {"IBM VGA 860", ANSILOVE_FONT_CP860},
      {"IBM VGA 861", ANSILOVE_FONT_CP861},
      {"IBM VGA 862", ANSILOVE_FONT_CP862},
      {"IBM VGA 863", ANSILOVE_FONT_CP863},
      {"IBM VGA 865", ANSILOVE_FONT_CP865},
      {"IBM VGA 866", ANSILOVE_FONT_CP866},
      {"IBM VGA 869", ANSILOVE_FONT_CP869},
      {"Amiga Topaz 1", ANSILOVE_FONT_TOPAZ},
      {"Amiga Topaz 1+", ANSILOVE_FONT_TOPAZ_PLUS},
      {"Amiga Topaz 2", ANSILOVE_FONT_TOPAZ500},
      {"Amiga Topaz 2+", ANSILOVE_FONT_TOPAZ500_PLUS},
      {"Amiga P0T-NOoDLE", ANSILOVE_FONT_POT_NOODLE},
      {"Amiga MicroKnight", ANSILOVE_FONT_MICROKNIGHT},
      {"Amiga MicroKnight+", ANSILOVE_FONT_MICROKNIGHT_PLUS},
      {"Amiga mOsOul", ANSILOVE_FONT_MOSOUL},
      {"Terminus", ANSILOVE_FONT_TERMINUS},
      {"Terminus Font", ANSILOVE_FONT_TERMINUS},
  }};
  for (const Font& font : kFonts) {
    if (font.name == name) return font.font;
  }
  return ANSILOVE_FONT_CP437;
}

// The renderer's entry points, from the library loaded by load_renderer.
struct Renderer {
  int (*init)(ansilove_ctx*, ansilove_options*) = nullptr;
  int (*ansi)(ansilove_ctx*, ansilove_options*) = nullptr;
  int (*clean)(ansilove_ctx*) = nullptr;
};
Renderer g_renderer;

// The height of the font's letters in pixels.
int font_height(std::uint8_t font) { return font == ANSILOVE_FONT_CP437_80x50 ? 8 : 16; }

// `art` cut where one picture of `drawable`'s width ends, its size counted.
void fit(Drawable& drawable, std::string_view art) {
  if (art.size() > kMostPictureBytes) {
    art = art.substr(0, kMostPictureBytes);
    drawable.cut = true;
  }
  const std::uint64_t row_pixels =
      static_cast<std::uint64_t>(drawable.columns) * drawable.bits * static_cast<unsigned>(font_height(drawable.font));
  const int most_rows = static_cast<int>(std::min<std::uint64_t>(kMostPictureRows, kMostPicturePixels / row_pixels));
  const Reach reach = renderer_reach(art, drawable.columns, most_rows);
  if (reach.kept < art.size()) {
    art = art.substr(0, reach.kept);
    drawable.cut = true;
  }
  // Nothing drawn is still a screen: one blank row.
  drawable.art = art.empty() ? std::string(" ") : std::string(art);
  drawable.rows = reach.rows;
  drawable.pixels = row_pixels * static_cast<unsigned>(reach.rows);
}

}  // namespace

bool load_renderer(std::string& why) {
  if (g_renderer.clean != nullptr) return true;
  void* library = ::dlopen(LUMEN_ANSILOVE_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    why = ::dlerror();
    return false;
  }
  Renderer found;
  found.init = reinterpret_cast<decltype(found.init)>(::dlsym(library, "ansilove_init"));
  found.ansi = reinterpret_cast<decltype(found.ansi)>(::dlsym(library, "ansilove_ansi"));
  found.clean = reinterpret_cast<decltype(found.clean)>(::dlsym(library, "ansilove_clean"));
  if (found.init == nullptr || found.ansi == nullptr || found.clean == nullptr) {
    why = std::string(LUMEN_ANSILOVE_SONAME) + " lacks ansilove_init, ansilove_ansi or ansilove_clean";
    ::dlclose(library);
    return false;
  }
  g_renderer = found;
  return true;
}

Drawable art_drawable(std::string_view shown, const Sauce* sauce) {
  Drawable drawable;
  if (sauce != nullptr) {
    if (sauce->width() > 0) drawable.columns = static_cast<int>(std::min<unsigned>(sauce->width(), kMostPictureColumns));
    drawable.bits = static_cast<std::uint8_t>(sauce->letter_width());
    drawable.ice = sauce->ice_colours();
    drawable.font = font_of(sauce->font);
  }
  fit(drawable, mapped_to_cp437(std::string(shown)));
  return drawable;
}

Drawable text_drawable(std::string_view cp437, bool ice) {
  Drawable drawable;
  drawable.ice = ice;
  fit(drawable, cp437);
  return drawable;
}

std::optional<std::string> render(const Drawable& drawable) {
  std::string why;
  if (!load_renderer(why)) return std::nullopt;
  ansilove_ctx ctx;
  ansilove_options options;
  if (g_renderer.init(&ctx, &options) != 0) return std::nullopt;
  // The renderer's input is a mapping of its own, which ansilove_clean
  // unmaps; a few zero bytes after the art cover its look past the end.
  const std::size_t length = drawable.art.size() + kSlack;
  void* map = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) return std::nullopt;
  std::memcpy(map, drawable.art.data(), drawable.art.size());
  ctx.buffer = static_cast<std::uint8_t*>(map);
  ctx.maplen = length;
  ctx.length = drawable.art.size();
  options.columns = static_cast<std::int16_t>(drawable.columns);
  options.bits = drawable.bits;
  options.icecolors = drawable.ice;
  options.font = drawable.font != 0 ? drawable.font : ANSILOVE_FONT_CP437;
  std::optional<std::string> png;
  if (g_renderer.ansi(&ctx, &options) == 0 && ctx.png.buffer != nullptr && ctx.png.length > 0) {
    png.emplace(reinterpret_cast<const char*>(ctx.png.buffer), static_cast<std::size_t>(ctx.png.length));
  }
  g_renderer.clean(&ctx);
  return png;
}

std::optional<Picture> draw_picture(std::string_view shown, const Sauce* sauce) {
  const Drawable drawable = art_drawable(shown, sauce);
  auto png = render(drawable);
  if (!png) return std::nullopt;
  return Picture{std::move(*png), drawable.cut};
}

std::string mapped_to_cp437(std::string shown) {
  Utf8Detector detector;
  detector.feed(shown);
  if (!detector.utf8()) return shown;
  // Drawn as a CP437 caller is sent it: each character CP437 has becomes its
  // byte, any other a '?'.
  std::string cp437;
  Utf8ToCp437 to_cp437;
  to_cp437.convert(shown, cp437);
  to_cp437.finish(cp437);
  return cp437;
}

Reach renderer_reach(std::string_view art, int columns, int most_rows) {
  Reach reach;
  std::int32_t row = 0, column = 0, saved_row = 0, saved_column = 0, lowest = 0;
  const auto done = [&](std::size_t kept) {
    reach.kept = kept;
    reach.rows = lowest + 1;
    return reach;
  };
  std::size_t at = 0;
  while (at < art.size()) {
    if (column == columns) {
      ++row;
      column = 0;
    }
    const auto c = static_cast<unsigned char>(art[at]);
    if (c == '\n') {
      ++row;
      column = 0;
    } else if (c == '\r') {
    } else if (c == '\t') {
      column += 8;
    } else if (c == kEndOfFile) {
      return done(art.size());  // the renderer stops here: nothing after it is drawn
    } else if (c == kEsc) {
      if (at + 1 < art.size() && art[at + 1] == '[') {
        at += 2;  // the parameters
        const std::size_t reach_end = std::min(art.size() - at, kSequenceReach);
        std::size_t end = 0;
        while (end < reach_end && !renderer_final(static_cast<unsigned char>(art[at + end]))) ++end;
        if (end < reach_end) {
          // The renderer copies the parameters as a C string: a NUL ends them.
          std::string_view params = art.substr(at, end);
          params = params.substr(0, params.find('\0'));
          const auto n = [](std::uint32_t v) { return v != 0 ? v : 1u; };
          switch (art[at + end]) {
            case 'H':
            case 'f': {
              // "ESC [ ; c H" gives row 1, column c; a parameter left out is 1.
              const Params p = first_two(params);
              std::uint32_t line = 1, col = 1;
              if (params.starts_with(";")) {
                if (p.count > 0) col = p.values[0];
              } else {
                if (p.count > 0) line = p.values[0];
                if (p.count > 1) col = p.values[1];
              }
              row = static_cast<std::int32_t>(line - 1u);
              column = static_cast<std::int32_t>(col - 1u);
              break;
            }
            case 'A':
              row = static_cast<std::int32_t>(static_cast<std::uint32_t>(row) - n(number(params)));
              row = std::max(row, 0);
              break;
            case 'B':
              row = static_cast<std::int32_t>(static_cast<std::uint32_t>(row) + n(number(params)));
              break;
            case 'C':
              column = static_cast<std::int32_t>(static_cast<std::uint32_t>(column) + n(number(params)));
              column = std::min(column, columns);
              break;
            case 'D':
              column = static_cast<std::int32_t>(static_cast<std::uint32_t>(column) - n(number(params)));
              column = std::max(column, 0);
              break;
            case 's':
              saved_row = row;
              saved_column = column;
              break;
            case 'u':
              row = saved_row;
              column = saved_column;
              break;
            case 'J':
              // Erasing the display starts the picture afresh.
              if (number(params) == 2) row = column = lowest = 0;
              break;
            case 't':
              // A PabloDraw colour: the renderer draws the whole picture in
              // 24-bit colour, four bytes a pixel.
              if (params.find_first_not_of(';') != std::string_view::npos) reach.truecolor = true;
              break;
            default:
              break;
          }
          at += end;
        }
        // Without a letter to end it, the renderer reads on from the second
        // byte after the '[' as text.
      }
    } else {
      if (row >= most_rows) return done(at);
      lowest = std::max(lowest, row);
      ++column;
    }
    ++at;
  }
  return done(art.size());
}

}  // namespace lumen::check

