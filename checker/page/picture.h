// A screen drawn as a picture, as the ANSI art field draws it: by
// libansilove, in its CP437 fonts, into a PNG image. libansilove (and the
// image libraries behind it) is loaded only when a page is drawn, so that
// the text report starts without them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "art/sauce.h"

namespace lumen::check {

// The most one picture shows: rows of characters, columns, bytes of the
// screen drawn, and pixels (an 80-column screen of kMostPictureRows rows
// in the VGA font). Art reaching past them is cut there: a caller's screen
// shows 25 rows, and the limits keep a hostile file from asking for an
// image of gigabytes.
constexpr int kMostPictureRows = 1000;
constexpr int kMostPictureColumns = 1024;
constexpr std::size_t kMostPictureBytes = 1 << 20;
constexpr std::uint64_t kMostPicturePixels = 80 * 8 * 16 * kMostPictureRows;

// Loads libansilove, once; false, with the loader's reason in `why`, when
// it cannot be loaded.
bool load_renderer(std::string& why);

// How a picture is drawn: the CP437 bytes handed to the renderer, already
// cut, and the renderer's options.
struct Drawable {
  std::string art;
  int columns = 80;
  std::uint8_t bits = 8;  // the letters' width in pixels: 8, or 9 (the VGA's ninth column)
  bool ice = false;
  std::uint8_t font = 0;  // the renderer's font number; 0 for the VGA's
  bool cut = false;       // the art reached past what one picture shows
  int rows = 1;           // of the image the renderer makes
  std::uint64_t pixels = 0;
};

// `shown` (the bytes TYPE sends, up to the first 0x1A) to be drawn with the
// hints of `sauce` (width, letter spacing, iCE colours, font) where there
// is a record, at 80 columns in the VGA font where there is none. A screen
// saved as UTF-8 is mapped to CP437, as the door maps it for a CP437
// caller.
Drawable art_drawable(std::string_view shown, const Sauce* sauce);

// CP437 bytes a program prints (a complaint of TYPE, a screen of the
// door's), to be drawn as they are at 80 columns: no mapping; with `ice`,
// blinking stands for a bright background.
Drawable text_drawable(std::string_view cp437, bool ice = false);

// The PNG of a drawable, or nullopt when the renderer fails (or cannot be
// loaded). Runs the renderer in this process.
std::optional<std::string> render(const Drawable& drawable);

struct Picture {
  std::string png;   // the PNG file's bytes
  bool cut = false;  // the art reached past what one picture shows
};

// art_drawable, then render.
std::optional<Picture> draw_picture(std::string_view shown, const Sauce* sauce);

// The bytes a CP437 caller is sent for `shown`, the bytes TYPE sends. This
// is where a screen saved as UTF-8 is mapped back to CP437, as the door
// maps it for a CP437 caller.
std::string mapped_to_cp437(std::string shown);

// How far the renderer draws `art` (CP437, drawn `columns` wide), following
// its own reading of line ends, wraps, tabs and cursor sequences: the bytes
// drawn before a character would land on row `most_rows` (from 0) or
// below, the rows of the image it makes of them, and whether it makes that
// image in 24-bit colour (a PabloDraw colour sequence, CSI ... t). Does no
// I/O.
struct Reach {
  std::size_t kept = 0;
  int rows = 1;
  bool truecolor = false;
};
Reach renderer_reach(std::string_view art, int columns, int most_rows);

inline std::size_t bytes_within_rows(std::string_view art, int columns, int most_rows) {
  return renderer_reach(art, columns, most_rows).kept;
}

}  // namespace lumen::check
