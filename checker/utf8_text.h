// Whether text from a board's files, which the programs read as CP437, was
// written as UTF-8 instead: an editor that saves UTF-8 turns "ë" into the
// two bytes that CP437 shows as "├½".
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "art/utf8_art.h"

namespace lumen::check {

// True when `text` holds at least one well-formed UTF-8 sequence of two to
// four bytes and every byte above 0x7F belongs to one: UTF-8 text, which
// CP437 text almost never is by chance (its letters and lines above 0x7F
// seldom fall into that form).
bool holds_utf8(std::string_view text);

// True when `text` begins with the UTF-8 byte-order mark EF BB BF.
bool starts_with_byte_order_mark(std::string_view text);

// What of a list was saved as UTF-8, seen item by item: a byte-order mark
// before its first item, and items holding UTF-8 characters; the first of
// each is kept, to be quoted as CP437 shows it.
struct Utf8Items {
  std::optional<std::string> marked;  // the first item, when the mark begins it
  int items = 0;                      // items in UTF-8, the mark left aside
  std::string first;
  void see(const std::string& item, bool first_item);
};

}  // namespace lumen::check
