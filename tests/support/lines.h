// The lines a test hands a door as a BBS host would: a connected pair of
// loopback TCP sockets, or a pseudo-terminal as the kernel makes it; and the
// caller's end of either, written without a SIGPIPE and read as it comes.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <utility>

namespace lumen::test {

// A loopback listener on a free port, its number in `port`; -1 when there is none.
int listen_loopback(int& port);

// A connected pair of loopback TCP sockets: {door's end, caller's end},
// both closed on exec; {-1, -1} when there is none.
std::pair<int, int> tcp_pair();

// A pseudo-terminal of `rows` by `cols` with line editing and echo on, as
// the kernel makes it: {master, slave}, both closed on exec. Throws when
// there is none.
std::pair<int, int> open_pty(int rows = 25, int cols = 80);

// In a child about to exec: `fd` open as `target`, without close-on-exec.
void place_at(int fd, int target);

// Writes `bytes` to a socket or a pty master, waiting up to 5 s for room;
// a peer that is gone (EPIPE, EIO) takes nothing, without a SIGPIPE.
void send_all(int fd, std::string_view bytes);

// Waits up to `timeout` for bytes on `fd` and appends what one read gives;
// true when some came. At end of file (or an error) it still waits out
// `timeout`, so that a caller's loop on it does not spin.
bool receive(int fd, std::string& into, std::chrono::milliseconds timeout);

}  // namespace lumen::test
