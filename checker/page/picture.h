// A screen drawn as a picture, as the ANSI art field draws it: by
// libansilove, in its CP437 fonts, into a PNG image.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "art/sauce.h"

namespace lumen::check {

// The most a picture shows: rows of characters, columns, and bytes of the
// screen drawn. Art reaching past them is cut there (a caller's screen
// shows 25 rows; the limits keep a hostile file from asking for an image
// of gigabytes).
constexpr int kMostPictureRows = 1000;
constexpr int kMostPictureColumns = 1024;
constexpr std::size_t kMostPictureBytes = 1 << 20;

struct Picture {
  std::string png;   // the PNG file's bytes
  bool cut = false;  // the art reached past kMostPictureRows or kMostPictureBytes
};

// The bytes a CP437 caller is sent for `shown`, the bytes TYPE sends. Every
// screen's bytes pass through here before they are drawn: this is where a
// screen saved as UTF-8 is mapped back to CP437, as the door maps it for a
// CP437 caller.
std::string mapped_to_cp437(std::string shown);

// How many bytes of `art` (CP437, drawn `columns` wide) are drawn before a
// character would land on row `most_rows` (from 0) or below, following the
// renderer's own reading of line ends, wraps, tabs and cursor sequences.
// Does no I/O.
std::size_t bytes_within_rows(std::string_view art, int columns, int most_rows);

// `shown` (the bytes TYPE sends, up to the first 0x1A) drawn with the hints
// of `sauce` (width, letter spacing, iCE colours, font) where there is a
// record, at 80 columns in the VGA font where there is none; nullopt when
// the renderer fails.
std::optional<Picture> draw_picture(std::string_view shown, const Sauce* sauce);

// Many screens drawn as draw_picture draws each, side by side in worker
// processes (the renderer keeps parsing state in static storage, so it is
// never run in two threads); the pictures in the order of `screens`.
struct Screen {
  std::string shown;
  std::optional<Sauce> sauce;
};
std::vector<std::optional<Picture>> draw_pictures(const std::vector<Screen>& screens);

// A text printed by the command interpreter (its complaint about a file),
// drawn as the caller sees it: light grey on black, at 80 columns.
std::optional<Picture> draw_text(std::string_view text);

}  // namespace lumen::check
