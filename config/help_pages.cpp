#include "config/lumsetup.h"

namespace lumen::setup {

Screen information(State&) { return Screen::main_menu; }
Screen parameters(State&) { return Screen::main_menu; }
Screen easel(State&) { return Screen::main_menu; }
Screen enrolled(State&) { return Screen::main_menu; }

}  // namespace lumen::setup
