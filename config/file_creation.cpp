#include "config/lumsetup.h"

namespace lumen::setup {

Screen file_creation(State&) { return Screen::main_menu; }

}  // namespace lumen::setup
