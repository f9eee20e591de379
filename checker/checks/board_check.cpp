#include "checker/checks/board_check.h"

#include "board/board_rules.h"
#include "checker/checks/check_state.h"
#include "platform/clock.h"

namespace lumen::check {
namespace {

// A door user who cannot reach the board directory reads none of its
// files: said once, and the files are not checked for that user.
void check_door_user_enters(BoardCheck& check) {
  if (!check.user) return;
  const auto denied = enter_denied(*check.user, ".");
  if (!denied) return;
  check.report.error(board_directory(), "the board directory is closed to " + check.user->name +
                                            ", the door's user (" + denied->why + "): LUMEN-3 run as " +
                                            check.user->name + " reads none of its files; " + denied->fix);
  check.user = nullptr;
}

}  // namespace

BoardCheck::BoardCheck(Report& report_to, Inventory& inventory, const DoorUser* door_user)
    : report(report_to),
      seen(inventory),
      user(door_user),
      user_given(door_user != nullptr),
      find([this](const std::string& dir, std::string_view name) { return index.find(dir, name); }) {}

bool BoardCheck::say(Kind& kind, std::string_view file, const std::string& text) {
  if (kind.shown >= kShownPerKind) {
    ++kind.unshown;
    return false;
  }
  ++kind.shown;
  if (kind.level == Level::error) {
    report.error(file, text);
  } else if (kind.level == Level::warning) {
    report.warning(file, text);
  } else {
    report.note(file, text);
  }
  return true;
}

void BoardCheck::say_rest(const Kind& kind) {
  if (kind.unshown == 0) return;
  const std::string text = "... and " + std::to_string(kind.unshown) + " more " + kind.what + " (the first " +
                           std::to_string(kShownPerKind) + " are shown above)";
  if (kind.level == Level::error) {
    report.error(kind.list, text, kind.unshown);
  } else if (kind.level == Level::warning) {
    report.warning(kind.list, text, kind.unshown);
  } else {
    report.note(kind.list, text);
  }
}

void check_board(Report& report, Inventory* inventory, const DoorUser* user, bool plain_callers) {
  Inventory unused;
  BoardCheck check(report, inventory != nullptr ? *inventory : unused, user);
  check.plain_callers = plain_callers;
  Inventory& seen = check.seen;
  check_door_user_enters(check);
  check_settings(check);
  check.roots = board_roots(check.prefix, check.find);
  seen.roots = check.roots;
  seen.settings = check.settings;
  seen.values_read = check.values_read;
  seen.count = check.count;
  seen.today = today();
  for (int k = 1; k <= check.count; ++k) {
    seen.rotation.push_back({check.settings.screen_path + rotation_screen(k), check.prefix + rotation_screen(k)});
  }
  check_position(check);
  if (check.count > 0 && check.screens_findable) check_rotation_screens(check);
  if (check.known(1) && yes(check.settings.special_dates)) check_dates(check);
  check_pictures(check);
  check_supporters(check);
  check_stray_temporaries(check);
  if (check.without_twin > kShownPerKind) {
    report.note(board_directory(), "... and " + std::to_string(check.without_twin - kShownPerKind) +
                                       " more screens and pictures without a plain-text twin (the first " +
                                       std::to_string(kShownPerKind) + " are shown above)");
  }
  check_what_easel_shows(check);
}

}  // namespace lumen::check
