// LUMEN-3: the logon-screen displayer a bulletin board runs as a door.
//   LUMEN-3      the logon flow
//   LUMEN-3 /A   Easel, the picture viewer
//   LUMEN-3 /R   the supporters list
//   LUMEN-3 /D   today's date screen only
// Options before the tail say where the caller is and how to draw for them
// (LUMEN-3 --help).
#include <exception>
#include <new>

#include "line/console.h"
#include "board/recovery.h"
#include "board/startup.h"
#include "displayer/logon.h"
#include "displayer/picture_viewer.h"
#include "displayer/special_dates.h"
#include "displayer/supporters_list.h"

int main(int argc, char** argv) {
  using namespace lumen;
  open_standard_descriptors("LUMEN-3");
  const Started started = start_program(argc, argv, Program::lumen3);
  const std::string& tail = started.tail;
  const ScreenOptions& screens = started.screens;
  try {
    if (tail == "/A" || tail == "/a") {
      picture_viewer(screens);
    } else if (tail == "/R" || tail == "/r") {
      supporters_list();
    } else if (tail == "/D" || tail == "/d") {
      special_date_option(screens);
    } else {
      logon_flow(screens);
    }
  } catch (const FileError& error) {
    end_with_error(error);  // an error while no recovery point is armed
  } catch (const std::bad_alloc&) {
    end_with_error("out of memory");
  } catch (const std::exception& error) {
    end_with_error(error.what());
  }
  end_program(0);
}
