// LAST.RAN, the position of the rotation, as LUMEN-3 reads and replaces it,
// and the rotation screens up to screen_count.
#include <unistd.h>

#include <string>

#include "board/board_rules.h"
#include "board/data_files.h"
#include "checker/checks/check_state.h"

namespace lumen::check {
namespace {

// The highest position accepted, whatever screen_count says. It also stands in as the upper end of
// the range in the message when the count is not positive.
constexpr int kMostScreens = 30;

}  // namespace

// Looks at what the file holds first, and only for a usable position at whether it can be
// replaced. Each finding made here ends the check, so one cause is named even when several apply.
void check_position(BoardCheck& check) {
  std::string position;
  try {
    open(data_file::last_ran, Mode::input, kFile);
    position = read_item(kFile);
    close(kFile);
  } catch (const FileError& error) {
    // Reached from a failed open as well as a failed read. An empty file opens and then fails in
    // read_item, so without this call kFile would stay open.
    close(kFile);
    // "empty" means not even one item could be read. A file holding just a blank line reads as an
    // empty string and is reported further down as "an empty line".
    const std::string what = error.reason == "file not found" ? "missing"
                             : error.reason == kPastEnd       ? "empty"
                                                              : "cannot be read (" + error.reason + ")";
    check.report.error(data_file::last_ran, what + ": LUMEN-3 ends with " + door_error(error) +
                                                " at every logon, before the rotation screen; reset the rotation with "
                                                "LUMSETUP (File Creation)");
    return;
  }
  const int count = check.count;
  // The limit is kMostScreens and not the count, so that two faults stay apart: with a count of
  // 12, a k of 15 is reported as above screen_count, while 0 means the text is no position.
  const int k = rotation_position(position, kMostScreens);
  if (k == 0) {
    check.report.error(data_file::last_ran,
                       "holds " + (position.empty() ? std::string("an empty line") : quoted(position)) +
                           ", which is no screen position (a number from 1 to " +
                           std::to_string(count > 0 ? count : kMostScreens) +
                           ", no leading zero): LUMEN-3 shows no rotation screen at any logon; reset the "
                           "rotation with LUMSETUP (File Creation)");
    return;
  }
  // Set before the tests for replacing, so a frozen rotation still has its next screen recorded.
  // With a count of 0 neither this nor the next test applies, and the check goes on.
  if (count > 0 && k <= count) check.seen.next = k;
  if (count > 0 && k > count) {
    check.report.error(data_file::last_ran, "holds " + position + ", above screen_count " + check.settings.screen_count +
                                                ": LUMEN-3 shows no rotation screen at any logon until LAST.RAN is "
                                                "reset; reset the rotation with LUMSETUP (File Creation)");
    return;
  }
  const std::string shown = count > 0 ? "every logon shows " + rotation_screen(k) + " again" : "the screen never changes";
  if (check_user_reads(check, data_file::last_ran, "LUMEN-3", " at every logon, before the rotation screen")) {
    return;
  }
  const auto path = check.find("", data_file::last_ran);
  // The order of the branches picks the cause named: a protected file in a directory that is not
  // writable gets the chmod advice alone.
  if (path && write_protected(*path)) {
    check.report.warning(data_file::last_ran, "is write-protected, so the rotation is frozen: " + shown +
                                                  ", then LUMEN-3 ends with \"LUMEN-3: LAST.RAN: access denied\" "
                                                  "instead of waiting for Enter; if that is not meant, make it "
                                                  "writable (chmod u+w)");
  } else if (::access(".", W_OK) != 0) {
    // A rewrite renames a temporary file over this one, so the directory must be writable too. The
    // test is on ".", so it relies on the board directory being the working directory.
    check.report.warning(data_file::last_ran,
                         "cannot be replaced: the board directory is not writable, so the rotation is frozen: " +
                             shown +
                             ", then LUMEN-3 ends with \"LUMEN-3: LAST.RAN: access denied\"; if that is not meant, "
                             "make the directory writable");
  } else if (path && check.user) {
    // The access test above spoke for the user running the check; this one asks about the door's
    // user.
    if (const auto denied = replace_denied(*check.user, *path)) {
      check.report.warning(data_file::last_ran, "cannot be replaced by " + check.user->name + ", the door's user (" +
                                                    denied->why + "), so the rotation is frozen: " + shown +
                                                    ", then LUMEN-3 ends with \"LUMEN-3: LAST.RAN: access denied\" "
                                                    "instead of waiting for Enter; give it to that user: " +
                                                    denied->fix);
    }
  } else if (path && !check.user_given && ::geteuid() == 0) {
    // Boards are set up as root and doors run as the BBS's own user.
    if (const auto denied = only_root_may_replace(*path)) {
      // For root the access test passes whatever the permission bits say, so this case needs its
      // own question.
      check.report.warning(data_file::last_ran,
                           "only root may replace it (" + denied->why +
                               "): a door run as the BBS's user, as doors are, cannot move the rotation on: " + shown +
                               ", then LUMEN-3 ends with \"LUMEN-3: LAST.RAN: access denied\"; give it to the user "
                               "the BBS runs doors as (" +
                               denied->fix + ", USER being that user), or check as that user with --user=USER");
    }
  }
}

// With a count of 0 the loop never runs and nothing is reported.
void check_rotation_screens(BoardCheck& check) {
  for (int k = 1; k <= check.count; ++k) {
    check_art(
        check, check.prefix + rotation_screen(k),
        [k](const std::string& complaint) {
          return ": the caller at rotation position " + std::to_string(k) + " sees \"" + complaint +
                 "\" instead of a screen";
        },
        "add the screen");
  }
}

}  // namespace lumen::check
