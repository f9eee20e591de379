#include "displayer/rotation.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "board/board_rules.h"
#include "board/command_interpreter.h"
#include "board/data_files.h"
#include "platform/file_table.h"
#include "board/rewrite_lock.h"
#include "board/unused_turn.h"

namespace lumen {

namespace {

// The file number of LAST.RAN's rewrite, opened before the turn is taken.
constexpr int kRewrite = 2;

// Drops the rewrite if it was not committed: the step ended early, or an
// error left it.
struct DropUnfinished {
  ~DropUnfinished() { abandon(kRewrite); }
};

}  // namespace

void rotation_step(const Settings& settings, const ScreenOptions& screens) {
  close(1);  // the date list may still be open when entered through the recovery point
  // The turn spans the read of LAST.RAN and the rewrite, never the screen:
  // logons at the same moment take consecutive positions, and a caller
  // whose line is slow or stalled keeps nobody else waiting. Until the
  // screen has gone out the turn is unused: a program ended meanwhile
  // puts the old position back.
  //
  // Everything that does not depend on the position is done before the
  // turn, so that the others wait for as little as can be: the rewrite's
  // new file is made (with LAST.RAN's owner and permission bits) and the
  // file's name resolved. A rewrite that cannot even be begun (LAST.RAN
  // write-protected) fails only where the rewrite comes, after the read.
  std::optional<FileError> unwritten;
  const DropUnfinished drop;
  try {
    open(data_file::last_ran, Mode::output, kRewrite, Commit::atomic);
  } catch (const FileError& error) {
    unwritten = error;
  }
  UnusedTurn unused(data_file::last_ran);
  int k = 0;
  {
    RewriteLock turn(data_file::last_ran);
    open(data_file::last_ran, Mode::input, 1);
    const std::string position = read_item(1);
    close(1);

    // Counts and positions are compared as text, never converted: "05" and
    // "7" are no count, "0" and "05" no position, and either shows nothing.
    const int count = rotation_count(settings.screen_count);
    if (count == 0) return;
    k = rotation_position(position, count);
    if (k == 0) return;

    const std::string next = k == count ? "1" : std::to_string(k + 1);
    if (!unwritten) {
      unused.taken(turn, next + "\r\n");
      try {
        const std::optional<FileIdentity> made = rewrite_identity(kRewrite);
        write_line(kRewrite, next);
        // Under the turn no other program names a temporary file here, so
        // this one takes the fixed name: a kill before the rename leaves at
        // most that one, which the next turn removes.
        close(kRewrite, turn.held() ? TemporaryName::fixed : TemporaryName::unique);
        if (made) unused.rewritten(*made);
      } catch (const FileError& error) {
        // A LAST.RAN that cannot be rewritten still shows its screen; the
        // failure follows it, as when the rewrite came after the screen.
        unwritten = error;
        unused.used();
      }
    }
    turn.release();
  }

  run_command("TYPE " + settings.screen_path + rotation_screen(k), for_this_screen(screens));
  unused.used();
  if (unwritten) throw *unwritten;
}

}  // namespace lumen
