#include "checker/page/typed_screens.h"

#include <vterm.h>

#include <algorithm>
#include <array>
#include <vector>

#include "art/cp437.h"
#include "checker/art.h"
#include "checker/escape_guard.h"
#include "displayer/list_screens.h"
#include "line/console.h"

namespace lumen::check {
namespace {

constexpr int kRows = 25, kColumns = 80;
constexpr std::array<int, 8> kAnsi = {0, 4, 2, 6, 1, 5, 3, 7};  // DOS colour to ANSI, and back

// The console's colours, as SGR: bold for the bright foregrounds.
std::string sgr(int fg, int bg) {
  return "\x1b[0;" + std::string(fg >= 8 ? "1;" : "") + std::to_string(30 + kAnsi[static_cast<std::size_t>(fg & 7)]) +
         ";" + std::to_string(40 + kAnsi[static_cast<std::size_t>(bg & 7)]) + "m";
}

// The items as the door prints them, one a line. Of a list longer than was
// kept, the rows before its last items have scrolled off a screen by the
// time it ends: blank rows stand for them.
std::string item_lines(const Inventory::ListItems& items) {
  std::string out;
  if (items.left_out() == 0) {
    for (const std::string& item : items.first) out += item + "\r\n";
    return out;
  }
  const std::size_t before = std::min<std::size_t>(items.count - items.last.size(), kRows);
  for (std::size_t i = 0; i < before; ++i) out += "\r\n";
  for (const std::string& item : items.last) out += item + "\r\n";
  return out;
}

// A libvterm colour as a DOS colour number.
int dos_colour(const VTermColor& colour, int otherwise) {
  if (!VTERM_COLOR_IS_INDEXED(&colour)) return otherwise;
  const int index = colour.indexed.idx;
  if (index >= 16) return otherwise;
  const auto position = std::find(kAnsi.begin(), kAnsi.end(), index & 7);
  return static_cast<int>(position - kAnsi.begin()) + (index & 8);
}

}  // namespace

std::string easel_list_bytes(const Inventory::ListItems& items, bool ended) {
  std::string out = "\x1b[2J\x1b[H" + sgr(14, 1) + padded(list_screens::kEaselTitle) + "\r\n" +
                    padded(list_screens::easel_credit()) + "\r\n" + sgr(14, 0) + "\r\n" + item_lines(items);
  if (!ended) return out;
  out += "\x1b[" + std::to_string(list_screens::kEaselBarRow) + ";1H";
  for (const list_screens::BarPiece& piece : list_screens::kEaselBar) out += sgr(piece.fg, piece.bg) + std::string(piece.text);
  return out + sgr(14, 0);
}

std::string supporters_bytes(const Inventory::ListItems& names, bool ended, std::string_view board_name) {
  std::string out = "\x1b[2J\x1b[H" + sgr(14, 1) + padded(list_screens::kSupportersTitle) + "\r\n\r\n" + sgr(11, 0) +
                    item_lines(names);
  if (!ended) return out;
  return out + "\r\n" + sgr(14, 1) + padded(list_screens::kSupportersThanks) + "\r\n" + sgr(12, 0) + "\r\n" +
         sgr(11, 0) + list_screens::supporters_credit() + "\r\n" + std::string(list_screens::kSupportersVersion) +
         "\r\n" + sgr(12, 0) + std::string(list_screens::kSupportersPrompt) + std::string(board_name);
}

std::string as_shown(std::string_view bytes) {
  VTerm* vt = vterm_new(kRows, kColumns);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_state_set_bold_highbright(vterm_obtain_state(vt), 0);
  vterm_screen_reset(screen, 1);
  // libvterm 0.1.4 loops for ever on a repeat (CSI b) before any character:
  // a blank drawn before the reset gives it one (see art.cpp).
  vterm_input_write(vt, " ", 1);
  vterm_screen_reset(screen, 1);
  // What the lists hold reaches the caller's terminal as it is, escape
  // sequences too: libvterm is given it as the board check gives it a
  // screen.
  EscapeGuard guard;
  CursorSaves saves;
  std::string guarded, saved, utf8;
  std::vector<std::size_t> quiet, quiet_saved;
  guard.pass(bytes, guarded, quiet);
  saves.pass(guarded, quiet, saved, quiet_saved);
  append_cp437_as_utf8(utf8, saved);
  vterm_input_write(vt, utf8.data(), utf8.size());

  std::string out;
  int fg = -1, bg = -1;
  for (int row = 0; row < kRows; ++row) {
    out += "\x1b[" + std::to_string(row + 1) + ";1H";
    for (int col = 0; col < kColumns; ++col) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen, VTermPos{row, col}, &cell);
      int cell_fg = dos_colour(cell.fg, 7), cell_bg = dos_colour(cell.bg, 0);
      if (cell.attrs.bold) cell_fg |= 8;
      if (cell.attrs.reverse) std::swap(cell_fg, cell_bg);
      if (cell_fg != fg || cell_bg != bg) {
        fg = cell_fg;
        bg = cell_bg;
        out += "\x1b[0;" + std::string(fg >= 8 ? "1;" : "") + std::to_string(30 + kAnsi[static_cast<std::size_t>(fg & 7)]) +
               (bg >= 8 ? ";5" : "") + ";" + std::to_string(40 + kAnsi[static_cast<std::size_t>(bg & 7)]) + "m";
      }
      const auto byte = cell.chars[0] == 0 ? std::optional<unsigned char>(' ') : unicode_to_cp437(cell.chars[0]);
      out += static_cast<char>(byte && *byte >= 0x20 ? *byte : '?');
    }
  }
  vterm_free(vt);
  return out;
}

}  // namespace lumen::check
