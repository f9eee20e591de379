// A libvterm screen: the bytes a program printed, drawn as a terminal draws
// them, read back cell by cell as text (UTF-8) and DOS colour numbers.
// TerminalRun feeds one with a child's pty output; a test can also feed one
// itself, for a console run in-process over pipes or to replay a prefix of
// what a program printed (a line that the next screen clears at once).
#pragma once

#include <string>
#include <string_view>
#include <utility>

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace lumen::test {

class ScreenModel {
 public:
  // A blank screen of `rows` by `cols`. With `cp437` the bytes drawn are
  // code page 437 (what the programs print under a non-UTF-8 locale), else
  // UTF-8. Throws std::invalid_argument for a size libvterm cannot hold.
  explicit ScreenModel(int rows = 25, int cols = 80, bool cp437 = false);
  // A 25 by 80 UTF-8 screen with `bytes` drawn on it.
  explicit ScreenModel(std::string_view bytes);
  ~ScreenModel();
  ScreenModel(const ScreenModel&) = delete;
  ScreenModel& operator=(const ScreenModel&) = delete;

  // Draws the next bytes of the stream. Anything the terminal would answer
  // (a cursor position report, say) goes nowhere.
  void draw(std::string_view bytes);

  // Rows and cols count from 1. `length` cells from (row, col); empty cells
  // read as ' ', cells off the screen are left out.
  std::string text(int row, int col, int length) const;
  std::string row_text(int row) const;  // all columns, trailing blanks kept
  std::string screen() const;           // every row followed by '\n', for failure messages

  // DOS colour numbers: 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown,
  // 7 light grey, 8-15 their bright forms (SGR 30-37/40-47 give 0-7, SGR 90-97/100-107
  // give 8-15, e.g. 33 -> 6, 103 -> 14). fg adds 8 when bold (to 0-7 only) and 16 when
  // blinking; the default foreground is 7, the default background 0. -1 for colours
  // with no DOS number (256-colour, RGB) and for positions off the screen.
  // Reverse video (SGR 7) is not folded in: the cell keeps its own fg and bg.
  int fg(int row, int col) const;
  int bg(int row, int col) const;
  // The cell has the terminal's own background (bg() gives it as 0).
  bool default_bg(int row, int col) const;
  // The cell has the terminal's own foreground (fg() gives it as 7).
  bool default_fg(int row, int col) const;
  bool reverse(int row, int col) const;  // the cell is in reverse video (SGR 7)
  // The cell takes the terminal's own foreground or background (which fg
  // and bg read as 7 and 0), as a terminal whose own are black on white
  // shows them light.
  bool own_colours(int row, int col) const;
  std::pair<int, int> cursor() const;  // (row, col)

  // The terminal's window changed: libvterm keeps what fits and redraws nothing.
  void resize(int rows, int cols);

  int rows() const { return rows_; }
  int cols() const { return cols_; }

 private:
  int rows_, cols_;
  bool cp437_;
  std::string utf8_tail_;  // the start of a UTF-8 character whose end has not been drawn yet
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermState* state_ = nullptr;
};

}  // namespace lumen::test
