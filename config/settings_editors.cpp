#include "config/lumsetup.h"

namespace lumen::setup {

Screen main_configuration(State&) { return Screen::main_menu; }
Screen paths(State&) { return Screen::main_menu; }

}  // namespace lumen::setup
