// The findings of a board check, one a line on stdout as they are found:
//   error: FILE: text      a caller will see something wrong, or nothing
//   warning: FILE: text    likely a mistake
//   note: FILE: text       information only (a SAUCE record)
// and a summary line at the end.
#pragma once

#include <string>
#include <string_view>

namespace lumen::check {

class Report {
 public:
  // `utf8`: the sysop's terminal takes UTF-8, so CP437 bytes in names and
  // SAUCE texts are shown as their characters; otherwise as <HH>.
  explicit Report(bool utf8) : utf8_(utf8) {}

  void error(std::string_view file, std::string_view text);
  void warning(std::string_view file, std::string_view text);
  void note(std::string_view file, std::string_view text);

  int errors() const { return errors_; }
  int warnings() const { return warnings_; }

  // "LUMCHECK: <board>: 2 errors, 1 warning", control bytes in the board's
  // directory name written as \xNN.
  void summary(std::string_view board) const;

 private:
  void line(std::string_view level, std::string_view file, std::string_view text) const;

  bool utf8_;
  int errors_ = 0;
  int warnings_ = 0;
};

// `value` in double quotes, for a setting or an item as the file holds it.
std::string quoted(std::string_view value);

}  // namespace lumen::check
