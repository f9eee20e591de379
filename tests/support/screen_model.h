// A libvterm screen fed with bytes by the test itself: for a console run
// in-process over pipes, and for replaying a prefix of what a program printed
// (a line that the next screen clears at once). Reads cells the way
// TerminalRun does: text as UTF-8, colours as DOS numbers.
#pragma once

#include <vterm.h>

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "common/cp437.h"

namespace lumen::test {

class ScreenModel {
 public:
  ScreenModel() : vt_(vterm_new(25, 80)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  explicit ScreenModel(std::string_view bytes) : ScreenModel() { draw(bytes); }
  ~ScreenModel() { vterm_free(vt_); }
  ScreenModel(const ScreenModel&) = delete;
  ScreenModel& operator=(const ScreenModel&) = delete;

  void draw(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  // `len` cells from (row, col), counted from 1; empty cells read as ' '.
  std::string text(int row, int col, int len) const {
    std::string out;
    for (int c = col; c < col + len; ++c) {
      const VTermScreenCell cell = at(row, c);
      append_utf8(out, cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]));
    }
    return out;
  }
  std::string row_text(int row) const { return text(row, 1, 80); }
  // The cursor, (row, col) counted from 1.
  std::pair<int, int> cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return {pos.row + 1, pos.col + 1};
  }

  // DOS colour numbers: bold lifts a foreground 0-7 to 8-15, blink adds 16.
  int fg(int row, int col) const {
    const VTermScreenCell cell = at(row, col);
    int colour = dos_colour(cell.fg, 7);
    if (cell.attrs.bold) colour |= 8;
    if (cell.attrs.blink) colour |= 16;
    return colour;
  }
  int bg(int row, int col) const { return dos_colour(at(row, col).bg, 0); }

 private:
  VTermScreenCell at(int row, int col) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
    return cell;
  }
  static int dos_colour(const VTermColor& colour, int default_colour) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
      return default_colour;
    }
    if (!VTERM_COLOR_IS_INDEXED(&colour)) return -1;
    // ANSI numbers red 1 and blue 4; DOS the other way round.
    constexpr std::array<int, 8> kDos = {0, 4, 2, 6, 1, 5, 3, 7};
    return kDos[colour.indexed.idx & 7] | (colour.indexed.idx & 8);
  }

  VTerm* vt_;
  VTermScreen* screen_;
};

}  // namespace lumen::test
