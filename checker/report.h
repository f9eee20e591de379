// The findings of a board check, one a line on stdout as they are found:
//   error: FILE: text      a caller will see something wrong, or nothing
//   warning: FILE: text    likely a mistake
//   note: FILE: text       information only (a SAUCE record)
// and a summary line at the end.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace lumen::check {

// One line of the report, kept for the page that shows it beside its file.
struct Finding {
  enum class Level { error, warning, note };
  Level level;
  std::string file;  // as the line names it, CP437
  std::string text;
};

class Report {
 public:
  // `utf8`: the sysop's terminal takes UTF-8, so CP437 bytes in names and
  // SAUCE texts are shown as their characters; otherwise as <HH>.
  explicit Report(bool utf8) : utf8_(utf8) {}
  // The lines go to `out` (stdout by default).
  Report(bool utf8, std::FILE* out) : utf8_(utf8), out_(out) {}

  // `count`: how many findings the line stands for ("... and 40 more"),
  // each counted in the summary.
  void error(std::string_view file, std::string_view text, int count = 1);
  void warning(std::string_view file, std::string_view text, int count = 1);
  void note(std::string_view file, std::string_view text);

  int errors() const { return errors_; }
  int warnings() const { return warnings_; }
  // Every finding so far, in the order of the report.
  const std::vector<Finding>& findings() const { return findings_; }

  // "LUMCHECK: <board>: 2 errors, 1 warning", control bytes in the board's
  // directory name written as \xNN.
  void summary(std::string_view board) const;

 private:
  void line(Finding::Level level, std::string_view file, std::string_view text);

  bool utf8_;
  std::FILE* out_ = stdout;
  std::vector<Finding> findings_;
  int errors_ = 0;
  int warnings_ = 0;
};

// `value` in double quotes, for a setting or an item as the file holds it.
std::string quoted(std::string_view value);

}  // namespace lumen::check
