// LUMEN-3: the logon-screen displayer a bulletin board runs as a door.
//   LUMEN-3      the logon flow
//   LUMEN-3 /A   Easel, the picture viewer
//   LUMEN-3 /R   the supporters list
//   LUMEN-3 /D   today's date screen only
#include "common/clock.h"
#include "common/console.h"
#include "common/recovery.h"
#include "displayer/logon.h"
#include "displayer/picture_viewer.h"
#include "displayer/special_dates.h"
#include "displayer/supporters_list.h"

int main(int argc, char** argv) {
  lumen::set_program_name("LUMEN-3");
  lumen::Terminal terminal;
  const std::string tail = lumen::command_tail(argc, argv);
  try {
    if (tail == "/A" || tail == "/a") lumen::picture_viewer();
    if (tail == "/R" || tail == "/r") lumen::supporters_list();
    if (tail == "/D" || tail == "/d") lumen::special_date_option();
    lumen::logon_flow();
  } catch (const lumen::FileError& error) {
    lumen::end_with_error(error);  // an error while no recovery point is armed
  }
  lumen::end_program(0);
}
