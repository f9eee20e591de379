// A scratch board directory for one test: the working directory the programs
// run in, with the state files they read and leave behind.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumen::test {

class Board {
 public:
  Board();   // a fresh directory named lumen-board-XXXXXX under $TMPDIR, or /tmp
  ~Board();  // removes it with everything in it
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  std::string path() const;
  void write(std::string_view name, std::string_view bytes);  // creates or replaces the file, bytes exact
  std::string read(std::string_view name) const;             // the file's bytes; a test failure if it is missing
  bool exists(std::string_view name) const;
  bool is_directory(std::string_view name) const;
  // The names in the board, sorted: after a run, every file it left, so
  // that a temporary file left behind shows.
  std::vector<std::string> names() const;
  // The same of a directory inside it, or of any directory.
  static std::vector<std::string> names_in(const std::string& dir);
  void copy_from(const std::string& dir);  // copies the regular files of `dir` (not subdirectories) into the board

 private:
  std::string path_;
};

// True when `last_ran` (LAST.RAN's bytes) is a whole position: a screen
// number from 1 to `count` and CR LF, nothing more.
bool is_position(std::string_view last_ran, int count);

// A settings file: the five values, each line ended by CR LF.
std::string settings_lines(std::string ask_first, std::string special_dates, std::string screen_path,
                           std::string screen_count, std::string board_name);

}  // namespace lumen::test
