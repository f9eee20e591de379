// LUMSETUP: the operator's configuration program for Lumen. Takes no options.
#include "common/console.h"
#include "common/recovery.h"
#include "config/lumsetup.h"

int main() {
  using namespace lumen;
  using namespace lumen::setup;
  set_program_name("LUMSETUP");
  Terminal terminal;
  State state;
  const auto screens = [&state] {
    for (Screen screen = Screen::main_menu; screen != Screen::done;) screen = show(screen, state);
  };
  RecoveryPoint recovery;
  recovery.arm(screens);  // the main menu, for the whole run
  recovery.run([&] {
    read_settings(state.settings, kSettingsFile);
    screens();
  });
  end_program(0);
}
