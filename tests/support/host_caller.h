// A caller reaching a door the way a BBS host hands it over: the test plays
// the host and the caller's terminal. The door (or the host program in front
// of it) runs on a pseudo-terminal or on one end of a loopback TCP
// connection (lines.h); what reaches the caller is drawn by libvterm, and the
// terminal answers a cursor position request (CSI 6n) with the position
// libvterm has. On a socket the test is the caller's telnet client
// (telnet_data.h).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/board.h"
#include "tests/support/screen_model.h"
#include "tests/support/telnet_data.h"

namespace lumen::test {

// How the host hands the door its caller.
enum class Handoff {
  line_edited_pty,  // a pty left as it comes, line editing and echo on (Synchronet Standard I/O, ENiGMA½)
  raw_pty,          // a pty made raw on both ends before the door starts (Talisman, a plain telnetd)
  stdin_socket,     // the caller's TCP socket as stdin and stdout (WWIV "none", Magicka without Stdio)
  socket_option,    // the socket as descriptor 5, --socket=5, stdio on /dev/null
  drop_file,        // the socket as descriptor 5, named by a DOOR32.SYS of type 2 (Synchronet Socket I/O)
  telnet_client,    // Debian's telnet client on a pty, connected to the door on a socket
  telnetd,          // Debian's telnet client, connected to telnetd, which runs the door on its pty
};

// How the caller's screen shows the bytes that reach it: CP437 (a BBS client
// such as SyncTERM, or a UTF-8 terminal behind a host that converts CP437)
// or UTF-8 (an xterm-type terminal with nothing converting in front).
enum class Shows { cp437, utf8 };

// When the caller's terminal answers a cursor position request.
enum class Answers { at_once, late, never };

struct Host {
  std::string name;  // a test name: letters, digits and underscores
  Handoff handoff;
  Shows shows = Shows::cp437;
  std::string locale = "C";          // the door's LC_ALL
  std::vector<std::string> options = {};  // door options put in front of the tail
  bool writes_telnet = false;        // the host writes its own telnet replies into the door's input
  Answers answers = Answers::at_once;
  bool non_blocking = false;         // the door's socket is handed over non-blocking
  // The caller's window: libvterm's screen, the NAWS a client sends on a
  // socket, the size of the door's pty or of the telnet client's pty.
  int cols = 80, rows = 25;
  // What the terminal sends when asked its kind (CSI c), keys typed meanwhile
  // and all; nothing when empty.
  std::string attributes_answer = {};
  // The answer to CTerm's own attributes query (CSI < c), if any.
  std::string cterm_attributes_answer = {};
  std::string faketime = {};  // the door's clock starts there (RunOptions::faketime)
};

inline void PrintTo(const Host& host, std::ostream* out) { *out << host.name; }

inline const char* kTelnetClient = "/usr/bin/inetutils-telnet";
inline const char* kTelnetd = "/usr/sbin/telnetd";

class Caller {
 public:
  // Starts `program` (LUMEN-3 or LUMSETUP) with the host's options and then
  // `tail` in `board`, handed over as the host does.
  Caller(const Host& host, const Board& board, const std::string& program, std::vector<std::string> tail);
  ~Caller();
  Caller(const Caller&) = delete;
  Caller& operator=(const Caller&) = delete;

  // Keys as the caller types them, "\r" for Enter. On a socket the test is
  // the telnet client: Enter goes as CR NUL. A host that writes telnet
  // replies into the door's input puts one inside the keys.
  void type(std::string_view keys);
  // Bytes as they go on the line, telnet commands and all.
  void send_raw(std::string_view bytes) { send(bytes); }

  // Reads until `condition` holds (true), the time is up or the door has
  // ended and all it sent is in.
  bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  bool wait_for_text(int row, int col, std::string_view utf8,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Reads until `bytes` are among what reached the terminal (looking only at
  // what is new, so that a long screen costs no more than its reading).
  bool wait_for_received(std::string_view bytes, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Reads whatever arrives for `how_long`.
  void read_for(std::chrono::milliseconds how_long);

  // The door's exit status (128 + signal when killed), once it has ended.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // The caller's window becomes `cols` by `rows`: on a socket the test's
  // client sends NAWS, on a pty (the door's or the telnet client's) its size
  // is set, and the screen model takes the new size.
  void resize(int cols, int rows);

  // The caller goes away: the connection (or the client's terminal) is closed.
  void hang_up();

  // The caller's screen, rows and columns from 1.
  std::string text(int row, int col, int length) const { return screen_.text(row, col, length); }
  std::string row_text(int row) const { return screen_.row_text(row); }
  int fg(int row, int col) const { return screen_.fg(row, col); }
  int bg(int row, int col) const { return screen_.bg(row, col); }
  std::pair<int, int> cursor() const { return screen_.cursor(); }
  std::string screen() const;
  // The screen as it stood when the first `bytes` bytes had arrived.
  std::unique_ptr<ScreenModel> replay(std::size_t bytes) const;

  // Every byte that reached the caller's terminal (telnet commands removed).
  const std::string& received() const { return received_; }
  std::size_t times_received(std::string_view text) const;
  // Whether the test is the caller's telnet client (the door on a socket).
  bool speaks_telnet() const { return telnet_; }
  // The telnet commands that came first from the door, before the client
  // answered anything (socket only).
  const std::string& telnet_offers() const { return offers_; }
  // Data bytes 0xFF the door sent without doubling them (socket only).
  int undoubled() const { return decoder_.undoubled(); }

 private:
  void start_behind_client(const Host& host, const Board& board, const std::string& program,
                           const std::vector<std::string>& args, int err_out);
  void send(std::string_view bytes);
  bool ended();
  bool pump(long timeout_ms);
  void read_errors();
  void arrive(const std::string& bytes);
  std::string drawable(std::string_view bytes) const;
  void draw_to(std::size_t end);

  Host host_;
  int link_ = -1;    // the caller's end: a socket, the door's pty master, or the client's pty master
  int error_ = -1;   // the door's stderr
  pid_t door_ = -1;  // the door, or telnetd in front of it
  pid_t client_ = -1;
  bool telnet_ = false;  // the test itself is the caller's telnet client
  TelnetData decoder_;
  std::string offers_;
  std::optional<int> status_;
  std::unique_ptr<Board> wrapper_;
  std::string received_;
  std::size_t drawn_ = 0;
  std::string utf8_tail_;
  std::string errors_;
  std::string pending_answer_;
  std::optional<std::chrono::steady_clock::time_point> due_answer_;
  ScreenModel screen_;
};

}  // namespace lumen::test
