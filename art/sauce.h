// SAUCE, the record ANSI editors put at the end of a picture: 128 bytes
// beginning "SAUCE00", after an end-of-file byte 0x1A and an optional block
// of comment lines ("COMNT" and 64 bytes a line). TYPE stops at the 0x1A, so
// callers never see it. The parser takes bytes and does no I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumen {

constexpr std::size_t kSauceRecordSize = 128;
constexpr std::size_t kCommentLineSize = 64;
constexpr std::size_t kMaxCommentLines = 255;
// The most a record and its comment block can take at the end of a file.
constexpr std::size_t kSauceTailMax = kSauceRecordSize + 5 + kMaxCommentLines * kCommentLineSize;

struct Sauce {
  // Text fields, CP437, without the blanks or NULs that pad them.
  std::string title, author, group, date;
  unsigned data_type = 0, file_type = 0;
  unsigned tinfo1 = 0, tinfo2 = 0;
  unsigned flags = 0;
  // TInfoS: the font the picture was drawn in ("IBM VGA", "Amiga Topaz 1+"),
  // empty when the record names none.
  std::string font;
  std::vector<std::string> comments;  // empty when there is no comment block
  // The record says it has comment lines, but no comment block stands
  // before it.
  bool comment_block_missing = false;
  // Bytes the record and its comment block take at the end of the file.
  std::size_t size = kSauceRecordSize;

  // Columns the picture is drawn for, for character art (ASCII, ANSI,
  // ANSiMation and the like); 0 when the record does not say.
  unsigned width() const;
  // The picture was drawn with iCE colours: the blink attribute stands for
  // a bright background.
  bool ice_colours() const;
  // Letter spacing for character art: 9 when the record asks for 9-pixel
  // wide letters (the VGA's own), 8 when it asks for 8 or does not say.
  unsigned letter_width() const;
};

// The record at the end of `tail`, the last bytes of a file (up to
// kSauceTailMax of them), or nullopt when the file carries none.
std::optional<Sauce> parse_sauce(std::string_view tail);

}  // namespace lumen
