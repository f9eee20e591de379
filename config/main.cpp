// LUMSETUP: the operator's configuration program for Lumen. Its options are
// the console's (LUMSETUP --help); any other argument is not looked at.
#include <exception>
#include <new>

#include "line/console.h"
#include "board/data_files.h"
#include "board/recovery.h"
#include "board/startup.h"
#include "config/lumsetup.h"

int main(int argc, char** argv) {
  using namespace lumen;
  using namespace lumen::setup;
  open_standard_descriptors("LUMSETUP");
  start_program(argc, argv, Program::lumsetup);
  State state;
  const auto screens = [&state] {
    for (Screen screen = Screen::main_menu; screen != Screen::done;) screen = show(screen, state);
  };
  try {
    RecoveryPoint recovery;
    recovery.arm(screens);  // the main menu, for the whole run
    recovery.run([&] {
      read_settings(state.settings, data_file::settings_as_setup_spells_it);
      screens();
    });
  } catch (const std::bad_alloc&) {
    end_with_error("out of memory");
  } catch (const std::exception& error) {
    end_with_error(error.what());
  }
  end_program(0);
}
