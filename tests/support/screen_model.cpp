#include "tests/support/screen_model.h"

#include <vterm.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <stdexcept>

#include "tests/support/cp437.h"

namespace lumen::test {
namespace {

void discard_terminal_answer(const char*, size_t, void*) {}

// ANSI colour order (red = 1, blue = 4) to the DOS one (blue = 1, red = 4): bits 0 and 2 swap.
int dos_colour(int ansi_index) {
  return (ansi_index & 0b1010) | ((ansi_index & 1) << 2) | ((ansi_index & 4) >> 2);
}

}  // namespace

ScreenModel::ScreenModel(int rows, int cols, bool cp437) : rows_(rows), cols_(cols), cp437_(cp437) {
  if (rows_ < 1 || cols_ < 1 || rows_ > USHRT_MAX || cols_ > USHRT_MAX) {
    throw std::invalid_argument("lumen::test: bad terminal size");
  }
  vt_ = vterm_new(rows_, cols_);
  if (vt_ == nullptr) throw std::runtime_error("lumen::test: vterm_new failed");
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, discard_terminal_answer, nullptr);
  screen_ = vterm_obtain_screen(vt_);
  state_ = vterm_obtain_state(vt_);
  vterm_screen_reset(screen_, 1);
  vterm_state_set_bold_highbright(state_, 0);
}

ScreenModel::ScreenModel(std::string_view bytes) : ScreenModel() { draw(bytes); }

ScreenModel::~ScreenModel() { vterm_free(vt_); }

void ScreenModel::resize(int rows, int cols) {
  if (rows < 1 || cols < 1 || rows > USHRT_MAX || cols > USHRT_MAX) {
    throw std::invalid_argument("lumen::test: bad terminal size");
  }
  vterm_set_size(vt_, rows, cols);
  rows_ = rows;
  cols_ = cols;
}

void ScreenModel::draw(std::string_view bytes) {
  if (cp437_) {
    const std::string utf8 = cp437_utf8(bytes);
    vterm_input_write(vt_, utf8.data(), utf8.size());
    return;
  }
  // libvterm 0.1 can misdraw a UTF-8 character whose bytes arrive in two
  // writes, so an unfinished character at the end waits for the next bytes.
  std::string text = std::move(utf8_tail_);
  text.append(bytes);
  utf8_tail_.clear();
  std::size_t lead = text.size();
  while (lead > 0 && text.size() - lead < 4 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) --lead;
  if (lead > 0) {
    const auto b = static_cast<unsigned char>(text[lead - 1]);
    const std::size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (need > 1 && text.size() - (lead - 1) < need) {
      utf8_tail_ = text.substr(lead - 1);
      text.resize(lead - 1);
    }
  }
  vterm_input_write(vt_, text.data(), text.size());
}

std::string ScreenModel::text(int row, int col, int length) const {
  std::string out;
  if (row < 1 || row > rows_) return out;
  for (int c = std::max(col, 1); c < col + length && c <= cols_; ++c) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, c - 1}, &cell);
    if (cell.chars[0] == 0) {
      out += ' ';
      continue;
    }
    if (cell.chars[0] == static_cast<std::uint32_t>(-1)) continue;  // right half of a wide character
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) append_utf8(out, cell.chars[i]);
  }
  return out;
}

std::string ScreenModel::row_text(int row) const { return text(row, 1, cols_); }

std::string ScreenModel::screen() const {
  std::string out;
  for (int row = 1; row <= rows_; ++row) out += row_text(row) + "\n";
  return out;
}

int ScreenModel::fg(int row, int col) const {
  if (row < 1 || row > rows_ || col < 1 || col > cols_) return -1;
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
  int colour;
  if (VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) {
    colour = 7;
  } else if (VTERM_COLOR_IS_INDEXED(&cell.fg) && cell.fg.indexed.idx < 16) {
    colour = dos_colour(cell.fg.indexed.idx);
  } else {
    return -1;
  }
  if (cell.attrs.bold && colour < 8) colour += 8;
  if (cell.attrs.blink) colour += 16;
  return colour;
}

bool ScreenModel::reverse(int row, int col) const {
  if (row < 1 || row > rows_ || col < 1 || col > cols_) return false;
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
  return cell.attrs.reverse;
}

bool ScreenModel::own_colours(int row, int col) const {
  if (row < 1 || row > rows_ || col < 1 || col > cols_) return false;
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
  return VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) || VTERM_COLOR_IS_DEFAULT_BG(&cell.bg);
}

int ScreenModel::bg(int row, int col) const {
  if (row < 1 || row > rows_ || col < 1 || col > cols_) return -1;
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
  if (VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) return 0;
  if (VTERM_COLOR_IS_INDEXED(&cell.bg) && cell.bg.indexed.idx < 16) return dos_colour(cell.bg.indexed.idx);
  return -1;
}

bool ScreenModel::default_fg(int row, int col) const {
  if (row < 1 || row > rows_ || col < 1 || col > cols_) return false;
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
  return VTERM_COLOR_IS_DEFAULT_FG(&cell.fg);
}

bool ScreenModel::default_bg(int row, int col) const {
  if (row < 1 || row > rows_ || col < 1 || col > cols_) return false;
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
  return VTERM_COLOR_IS_DEFAULT_BG(&cell.bg);
}

std::pair<int, int> ScreenModel::cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(state_, &pos);
  return {pos.row + 1, pos.col + 1};
}

}  // namespace lumen::test
