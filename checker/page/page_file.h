// The file a board's page is written to (--html=FILE), which must never
// harm the board: checked before anything of the board is read, and
// written, once the page is whole, to a temporary file beside it that is
// then renamed over it. A reader of FILE, and a check that is ended midway,
// never see a page in part.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace lumen::check {

class PageFile {
 public:
  // FILE, given as `path` (from the directory LUMCHECK started in), for
  // the page of the board in `board_dir`; or why it may not be one:
  //   - a FIFO, a device, a socket or a directory (it would hold the check
  //     up, or could not be replaced);
  //   - a file in the board directory, or below it (callers could read it
  //     in Easel, and it could take the place of one of the board's files);
  //   - a file in a directory that does not exist or may not be written,
  //     unless the file itself may be (it is then written in place).
  static std::variant<PageFile, std::string> prepare(const std::string& path, const std::string& board_dir);

  PageFile(PageFile&& other) noexcept;
  PageFile& operator=(PageFile&&) = delete;
  ~PageFile();

  // Writes `page` to the temporary file and renames it over FILE, keeping
  // an old FILE's permission bits (and owner, where this user may give
  // it). False, with the reason in `why`, when it could not be written: FILE
  // is then as it was, and no temporary file is left.
  bool commit(std::string_view page, std::string& why);

 private:
  PageFile() = default;

  int dir_ = -1;             // FILE's directory, opened before the check moves into the board
  std::string name_;         // FILE's name in it
  std::optional<struct stat> old_;  // FILE as it was, when there was one
  bool in_place_ = false;    // the directory may not be written: FILE is written where it is
};

}  // namespace lumen::check
