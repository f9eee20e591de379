// The page of a board: one self-contained HTML file (its pictures inside it
// as data: addresses, its style inline, no script) that shows the board as
// callers meet it: the settings, the rotation in its order with the next
// screen marked, the date screens against the calendar, Easel's list and
// pictures, the supporters list, and every finding beside the file it
// names, errors first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "checker/inventory.h"
#include "checker/report.h"

namespace lumen::check {

// What a page draws at most: pictures of kPagePixels pixels in all (as many
// as Inventory::kKept screens of 80x25 in the VGA font take; a second or two
// of drawing at the most a picture may take, 25 of the largest), and PNGs of
// kMostPageImageBytes in all. The rest is shown as text.
constexpr std::uint64_t kPagePixels = 1000ull * 80 * 8 * 25 * 16;
constexpr std::size_t kMostPageImageBytes = std::size_t{64} << 20;

// Text from the board's files (CP437) as HTML: each byte as the character it
// draws, control bytes in caret notation as the text report writes them.
std::string html(std::string_view cp437);

// The page of the board in the current directory, as `inventory` and
// `report` found it; `board` is the directory's name for the title (in the
// locale's character set). Reads the screens and pictures again to draw
// them; writes nothing. `more` (whole sections, such as the door log's)
// ends the page.
std::string board_page(const Inventory& inventory, const Report& report, std::string_view board,
                       std::string_view more = {});

}  // namespace lumen::check
