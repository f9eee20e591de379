// A screen or picture opened as TYPE opens it, for the check and for the
// page, and kept within the board: a file whose real path leaves the
// board's directories (a symbolic link the door's user planted, a date
// entry naming /etc/shadow) is never read. The door follows such a path and
// shows callers what the door's user may read there; LUMCHECK, often run as
// root, would show far more.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "board/command_interpreter.h"
#include "platform/files.h"

namespace lumen::check {

// Where a board's screens and pictures may lie, by their real paths: the
// board directory and the directory screen_path names, and all below them.
struct BoardRoots {
  std::string board;
  std::optional<std::string> screens;  // when screen_path leads elsewhere

  bool hold(std::string_view real_path) const;
};

// The roots of the board in the current directory, whose screens are
// named `prefix` + a name: the directory the prefix leads to (what stands
// before its last separator), found by `find`.
BoardRoots board_roots(const std::string& prefix, const EntryLookup& find);

// What TYPE shows as `name`, as open_for_type gives it, unless the file
// opened lies out of the board: then it is closed again, unread (fd -1),
// and `outside` holds its real path. The path is taken from the open file,
// so a link changed between the lookup and the open cannot lead elsewhere.
struct ScreenFile {
  TypeSource source;
  std::optional<std::string> outside;
  bool through_link = false;  // the name leads into the board, and a link out of it
  dev_t device = 0;           // of the file opened, also when it lies outside
  ino_t inode = 0;
};
ScreenFile open_screen(std::string_view name, const EntryLookup& find, const BoardRoots& roots);

}  // namespace lumen::check
