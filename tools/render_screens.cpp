// Draws the main screens of LUMEN-3 and LUMSETUP as SVG pictures for the
// README. Each program runs on a scratch copy of the demo board in a
// pseudo-terminal, the keys an operator or caller would press are typed, and
// what the terminal then shows (drawn by libvterm) is written out cell by
// cell: background rectangles, text in the 16 CGA colours, block characters
// as rectangles so that ANSI art keeps its shape whatever the font, blinking
// characters blinking (an SVG animation) as on the terminal. A picture may
// have its own terminal size (80x25 unless it says otherwise) and put
// screens of its own into the board first (the before-and-after pictures
// drawn from examples/terminals/).
//
//   render_screens OUTPUT_DIRECTORY
//
// A picture is written only when its screen came up as expected; otherwise
// the program names the screen that did not and ends with status 1.
#include <array>
#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/board.h"
#include "tests/support/terminal_run.h"

namespace {

using lumen::test::Board;
using lumen::test::RunOptions;
using lumen::test::TerminalRun;

constexpr int kCellWidth = 9;
constexpr int kCellHeight = 18;
constexpr int kFontSize = 15;
constexpr int kBaseline = 14;  // from the top of a cell

// The colour numbers of the PC text palette, as the CGA showed them.
constexpr std::array<unsigned, 16> kPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

std::string hex_colour(unsigned rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", rgb);
  return text;
}

unsigned palette(int colour, int fallback) { return kPalette[(colour < 0 ? fallback : colour) & 15]; }

// `share` parts in four of `over` laid on `under`, channel by channel: the
// flat colour a shade character shows from a distance.
unsigned mix(unsigned under, unsigned over, int share) {
  unsigned out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const unsigned a = (under >> shift) & 0xFF, b = (over >> shift) & 0xFF;
    out |= ((a * static_cast<unsigned>(4 - share) + b * static_cast<unsigned>(share)) / 4) << shift;
  }
  return out;
}

struct Cell {
  std::string text;  // UTF-8, " " for an empty cell
  unsigned fg, bg;
  bool blink;
};

// Shows and hides the element it is put in, once a second, as a terminal
// blinks a character.
constexpr std::string_view kBlink =
    "<animate attributeName=\"opacity\" values=\"1;0\" dur=\"1s\" calcMode=\"discrete\" "
    "repeatCount=\"indefinite\"/>";

// The part of a cell that a block character fills, in eighths of the cell
// (x, y, width, height), and how much of the foreground a shade shows.
struct Block {
  std::string_view glyph;
  int x, y, w, h, share;
};
constexpr Block kBlocks[] = {
    {"█", 0, 0, 8, 8, 4}, {"▀", 0, 0, 8, 4, 4}, {"▄", 0, 4, 8, 4, 4}, {"▌", 0, 0, 4, 8, 4},
    {"▐", 4, 0, 4, 8, 4}, {"░", 0, 0, 8, 8, 1}, {"▒", 0, 0, 8, 8, 2}, {"▓", 0, 0, 8, 8, 3},
};

const Block* block_of(std::string_view text) {
  for (const Block& block : kBlocks) {
    if (block.glyph == text) return &block;
  }
  return nullptr;
}

void escape_into(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
}

std::string rect(double x, double y, double w, double h, unsigned rgb, bool blink = false) {
  std::ostringstream out;
  out << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << w << "\" height=\"" << h
      << "\" fill=\"" << hex_colour(rgb) << '"';
  if (blink) {
    out << '>' << kBlink << "</rect>\n";
  } else {
    out << "/>\n";
  }
  return out.str();
}

// Drawn as on a terminal whose own colours are black on white (xterm as it
// ships) when `light`, else as on a DOS one: light grey on black.
std::string svg_of(const TerminalRun& run, std::string_view title, bool light) {
  const int rows = run.screen_model().rows();
  const int columns = run.screen_model().cols();
  std::vector<std::vector<Cell>> cells(rows + 1, std::vector<Cell>(columns + 1));
  for (int row = 1; row <= rows; ++row) {
    for (int col = 1; col <= columns; ++col) {
      const int fg = run.fg(row, col);
      const unsigned fore = light && run.default_fg(row, col) ? kPalette[0] : palette(fg, 7);
      const unsigned back = light && run.default_bg(row, col) ? 0xFFFFFFu : palette(run.bg(row, col), 0);
      cells[row][col] = {run.text(row, col, 1), fore, back, fg >= 16};
    }
  }
  std::ostringstream svg;
  const int width = columns * kCellWidth, height = rows * kCellHeight;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
      << "\" viewBox=\"0 0 " << width << ' ' << height << "\">\n";
  std::string escaped_title;
  escape_into(escaped_title, title);
  svg << "<title>" << escaped_title << "</title>\n";
  const unsigned page = light ? 0xFFFFFFu : kPalette[0];
  svg << rect(0, 0, width, height, page);

  for (int row = 1; row <= rows; ++row) {
    const int y = (row - 1) * kCellHeight;
    // Backgrounds: one rectangle for each run of a colour other than the page's.
    for (int col = 1; col <= columns;) {
      int end = col;
      while (end + 1 <= columns && cells[row][end + 1].bg == cells[row][col].bg) ++end;
      if (cells[row][col].bg != page) {
        svg << rect((col - 1) * kCellWidth, y, (end - col + 1) * kCellWidth, kCellHeight, cells[row][col].bg);
      }
      col = end + 1;
    }
    // Block characters, drawn as the part of the cell they fill.
    for (int col = 1; col <= columns; ++col) {
      const Cell& cell = cells[row][col];
      if (const Block* block = block_of(cell.text)) {
        const double x = (col - 1) * kCellWidth + block->x * kCellWidth / 8.0;
        svg << rect(x, y + block->y * kCellHeight / 8.0, block->w * kCellWidth / 8.0,
                    block->h * kCellHeight / 8.0, mix(cell.bg, cell.fg, block->share), cell.blink);
      }
    }
    // Text: one element for each run of characters in one colour, every
    // character placed at its own cell.
    for (int col = 1; col <= columns;) {
      const Cell& first = cells[row][col];
      if (first.text == " " || block_of(first.text)) {
        ++col;
        continue;
      }
      std::string xs, text;
      int end = col;
      for (; end <= columns; ++end) {
        const Cell& cell = cells[row][end];
        if (cell.text == " " || block_of(cell.text) || cell.fg != first.fg || cell.blink != first.blink) break;
        if (!xs.empty()) xs += ' ';
        xs += std::to_string((end - 1) * kCellWidth);
        escape_into(text, cell.text);
      }
      svg << "<text x=\"" << xs << "\" y=\"" << y + kBaseline << "\" fill=\"" << hex_colour(first.fg) << "\">"
          << (first.blink ? kBlink : "") << text << "</text>\n";
      col = end;
    }
  }
  // The cursor, as the underline a PC shows, where the program waits for keys.
  const auto [cursor_row, cursor_col] = run.cursor();
  if (cursor_row >= 1 && cursor_row <= rows && cursor_col >= 1 && cursor_col <= columns) {
    svg << rect((cursor_col - 1) * kCellWidth, cursor_row * kCellHeight - 3, kCellWidth, 2,
                cells[cursor_row][cursor_col].fg);
  }
  svg << "</svg>\n";
  std::string out = svg.str();
  // Every text element shares the font; set it once on the root.
  const std::string font = " font-family=\"'DejaVu Sans Mono','Liberation Mono',Consolas,Menlo,monospace\" font-size=\"" +
                           std::to_string(kFontSize) + "\" xml:space=\"preserve\"";
  out.insert(out.find('>'), font);
  return out;
}

struct Picture {
  std::string file;
  std::string title;
  std::string program;
  std::vector<std::string> args;
  // Types the keys that lead to the screen and waits for it; false when the
  // screen did not come up.
  std::function<bool(TerminalRun&)> reach;
  int cols = 80, rows = 25;  // the terminal's size
  // Screens put into the board first: a name in the board, and the file of
  // examples/ to copy there.
  std::vector<std::pair<std::string, std::string>> screens = {};
  bool light = false;  // drawn on a terminal whose own background is white
};

bool type_and_wait(TerminalRun& run, std::string_view keys, int row, int col, std::string_view text) {
  run.send(keys);
  return run.wait_for_text(row, col, text);
}

// The logon up to the rotation screen, waited for until `text` shows.
std::function<bool(TerminalRun&)> logon_showing(std::string text) {
  return [text](TerminalRun& run) {
    if (!run.wait_for_text(2, 1, " Would you like to see the Login Screen?")) return false;
    run.send("\r");
    return run.wait_until([&] { return run.screen().find(text) != std::string::npos; });
  };
}

// The logon showing a screen of examples/terminals/ as the rotation
// screen, on a terminal of `cols` x `rows`, fitted or with --art=as-is.
Picture terminal_picture(std::string file, std::string title, std::string screen, bool fitted, int cols,
                         int rows) {
  std::vector<std::string> args;
  if (!fitted) args.push_back("--art=as-is");
  return {std::move(file), std::move(title), LUMEN3_PATH, args, logon_showing(screen), cols, rows,
          {{"W1.ANS", "terminals/" + screen}}};
}

std::vector<Picture> pictures() {
  return {
      {"logon.svg", "LUMEN-3: the logon banner and the question", LUMEN3_PATH, {},
       [](TerminalRun& run) { return run.wait_for_text(2, 1, " Would you like to see the Login Screen? (Y/n) -> "); }},
      {"logon-screen.svg", "LUMEN-3: a rotation screen of the demo board (W1.ANS)", LUMEN3_PATH, {},
       logon_showing("Screen 1 of 5")},
      {"easel-logo.svg", "LUMEN-3 /A: the logo of Easel", LUMEN3_PATH, {"/A"},
       [](TerminalRun& run) { return run.wait_until([&] { return run.screen().find("Vireo") != std::string::npos; }); }},
      {"easel.svg", "LUMEN-3 /A: Easel's picture list and command bar", LUMEN3_PATH, {"/A"},
       [](TerminalRun& run) {
         return run.wait_until([&] { return run.screen().find("Vireo") != std::string::npos; }) &&
                type_and_wait(run, "\r", 20, 1, " View   Help   Quit ");
       }},
      {"supporters.svg", "LUMEN-3 /R: the supporters list", LUMEN3_PATH, {"/R"},
       [](TerminalRun& run) {
         return run.wait_until([&] { return run.screen().find("Press Enter to Return to") != std::string::npos; });
       }},
      {"lumsetup-menu.svg", "LUMSETUP: the main menu", LUMSETUP_PATH, {},
       [](TerminalRun& run) { return run.wait_for_text(19, 22, "8) Exit Configuration"); }},
      {"lumsetup-board-name.svg", "LUMSETUP: the settings page of the board name", LUMSETUP_PATH, {},
       [](TerminalRun& run) {
         return run.wait_for_text(19, 22, "8) Exit Configuration") &&
                type_and_wait(run, "2", 19, 27, "Option: ") &&
                type_and_wait(run, "2\r", 19, 34, "What is your Bulletin Board's Name ");
       }},
      {"light-before.svg", "LUMEN-3 --art=as-is: the demo W1.ANS on a terminal with a white background",
       LUMEN3_PATH, {"--art=as-is"}, logon_showing("Screen 1 of 5"), 80, 25, {}, true},
      {"light-after.svg", "LUMEN-3: the demo W1.ANS on a terminal with a white background, in DOS colours",
       LUMEN3_PATH, {}, logon_showing("Screen 1 of 5"), 80, 25, {}, true},
      terminal_picture("ice-before.svg", "LUMEN-3 --art=as-is: iCE art on a UTF-8 terminal, blinking on dark backgrounds",
                       "ICE.ANS", false, 80, 25),
      terminal_picture("ice-after.svg", "LUMEN-3: iCE art on a UTF-8 terminal, with bright backgrounds", "ICE.ANS",
                       true, 80, 25),
      terminal_picture("wide-before.svg", "LUMEN-3 --art=as-is: 80-column art on 132 columns, its rows run together",
                       "WIDE.ANS", false, 132, 25),
      terminal_picture("wide-after.svg", "LUMEN-3: 80-column art on 132 columns, each row whole", "WIDE.ANS", true,
                       132, 25),
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: render_screens OUTPUT_DIRECTORY\n";
    return 2;
  }
  const std::filesystem::path out_dir = argv[1];
  std::filesystem::create_directories(out_dir);
  int failures = 0;
  for (const Picture& picture : pictures()) {
    Board board;
    board.copy_from(EXAMPLES_DIR "/board");
    for (const auto& [name, source] : picture.screens) {
      std::ifstream in(std::filesystem::path(EXAMPLES_DIR) / source, std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      if (!in) {
        std::cerr << "render_screens: cannot read examples/" << source << '\n';
        return 1;
      }
      board.write(name, bytes.str());
    }
    RunOptions options;
    options.dir = board.path();
    options.cols = picture.cols;
    options.rows = picture.rows;
    // The logon on a day with no date screen in the demo board, so that the
    // rotation screen comes next.
    const bool logon = std::none_of(picture.args.begin(), picture.args.end(),
                                    [](const std::string& arg) { return arg.starts_with('/'); });
    if (picture.program == LUMEN3_PATH && logon) {
      options.faketime = "2026-06-15 12:00:00";
    }
    TerminalRun run(picture.program, picture.args, options);
    if (!picture.reach(run)) {
      std::cerr << "render_screens: " << picture.file << ": the screen did not come up; stderr: "
                << run.error_output() << "\nscreen:\n" << run.screen();
      ++failures;
      continue;
    }
    run.settle();
    std::ofstream file(out_dir / picture.file, std::ios::binary);
    file << svg_of(run, picture.title, picture.light);
    if (!file.flush()) {
      std::cerr << "render_screens: cannot write " << (out_dir / picture.file).string() << '\n';
      ++failures;
      continue;
    }
    std::cout << (out_dir / picture.file).string() << '\n';
  }
  return failures == 0 ? 0 : 1;
}
