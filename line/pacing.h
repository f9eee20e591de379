// Drawing a screen at a modem's speed (--baud): its bytes go out in short
// bursts, each when the line's speed allows it, so that art made to unfold
// on a slow line unfolds so again. A key pressed meanwhile asks for the rest
// of the screen at once. The console sends the bytes and reads the caller's
// keys; this unit only decides when.
#pragma once

#include <chrono>
#include <string_view>

namespace lumen {

// What the caller did while a paced screen waited for its next burst.
enum class WhileWaiting {
  nothing,  // no key (a timeout, or bytes that made no key yet)
  key,      // a key, used up: it asks for the rest of the screen at once
  ended,    // the caller's input ended, and that is no hang-up
};

// How a paced screen reaches the caller: the console's own functions.
struct PacedOutput {
  void (*send)(std::string_view bytes);                  // writes one burst
  WhileWaiting (*wait)(std::chrono::milliseconds at_most);  // waits for a key
};

// Screens are drawn at `bits_per_second` (ten bits a byte, as a modem sends
// them) from now on; 0 sends them as fast as the line takes them.
void set_pace(int bits_per_second);

// A new screen begins: a key that asked for the rest of the last screen at
// once does not hurry this one.
void start_paced_screen();

// True when the screen now going out is to be paced: a speed is set and no
// key asked for the rest of it.
bool pacing();

// Sends `screen` at the speed set, in bursts, waiting on the caller's input
// between them. Returns what is left to send at full speed: nothing, or the
// rest after a key. Where the end of the input is no hang-up (the output's
// `wait` decides: a host that hands a pipe or a file) the screen still goes
// out whole at its pace, as it would to a caller who presses nothing.
std::string_view send_paced(std::string_view screen, const PacedOutput& output);

}  // namespace lumen
