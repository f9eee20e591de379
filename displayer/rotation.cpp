#include "displayer/rotation.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "common/board_rules.h"
#include "common/command_interpreter.h"
#include "common/data_files.h"
#include "common/files.h"
#include "common/rewrite_lock.h"
#include "common/unused_turn.h"

namespace lumen {

void rotation_step(const Settings& settings) {
  close(1);  // the date list may still be open when entered through the recovery point
  // The turn spans the read of LAST.RAN and the rewrite, never the screen:
  // logons at the same moment take consecutive positions, and a caller
  // whose line is slow or stalled keeps nobody else waiting. Until the
  // screen has gone out the turn is unused: a program ended meanwhile
  // puts the old position back.
  std::optional<UnusedTurn> unused;
  std::optional<FileError> unwritten;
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
    unused.emplace(turn, data_file::last_ran, next + "\r\n");
    try {
      open(data_file::last_ran, Mode::output, 1, Commit::atomic);
      write_line(1, next);
      close(1);
      unused->rewritten();
    } catch (const FileError& error) {
      // A LAST.RAN that cannot be rewritten still shows its screen; the
      // failure follows it, as when the rewrite came after the screen.
      unwritten = error;
      unused->used();
    }
    turn.release();
  }

  run_command("TYPE " + settings.screen_path + rotation_screen(k));
  unused->used();
  if (unwritten) throw *unwritten;
}

}  // namespace lumen
