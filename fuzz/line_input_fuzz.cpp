// Fuzzes line input on a console whose input is the fuzzer's bytes (then
// Enter) and whose output is kept, checking the line returned and its echo
// as a terminal draws it.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "line/console.h"
#include "art/cp437.h"
#include "fuzz/check.h"
#include "tests/support/screen_model.h"

namespace {

using lumen::fuzz::check;

// A file in memory holding `bytes`, positioned at its start.
int memory_file(std::string_view bytes) {
  const int fd = ::memfd_create("line-input", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  for (std::size_t at = 0; at < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n <= 0) std::abort();
    at += static_cast<std::size_t>(n);
  }
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

std::string contents(int fd) {
  std::string out;
  char buffer[4096];
  ::lseek(fd, 0, SEEK_SET);
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  return out;
}

// The line a C-locale console must return for keys without escape sequences.
std::string typed_line(std::string_view bytes) {
  std::string line;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b == '\r' || b == '\n') break;
    if (b == 8 || b == 127) {
      if (!line.empty()) line.pop_back();
    } else if (b >= 0x20 && line.size() < 255) {
      line += c;
    }
  }
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the locale and the length of the prompt.
  const bool utf8 = data[0] & 1;
  const std::string prompt(data[0] >> 1, 'p');
  std::string keys(reinterpret_cast<const char*>(data + 1), size - 1);
  // Ctrl-C ends the program by design; this runs in the fuzzer's process.
  std::erase(keys, '\x03');
  const std::string input = keys + "\r";

  const int in = memory_file(input);
  const int out = memory_file("");
  lumen::attach_terminal(in, out, utf8 ? lumen::Charset::utf8 : lumen::Charset::cp437);
  lumen::attach_console(lumen::caller_line());
  const std::string line = lumen::line_input(prompt);
  lumen::flush_output();
  const std::string echo = contents(out);
  ::close(in);
  ::close(out);

  check(line.size() <= 255, "a line longer than 255 characters");
  for (char c : line) {
    const auto b = static_cast<unsigned char>(c);
    check(b >= 0x20 && b != 0x7f, "a control byte in the line");
  }
  if (!utf8 && keys.find('\x1b') == std::string::npos) {
    check(line == typed_line(keys), "the line is not what was typed");
  }

  // Drawn on a terminal, the echo shows the prompt and the line from the
  // top-left corner, wrapped at 80 columns, and leaves the cursor at the
  // start of the next row.
  std::string drawn;
  if (utf8) {
    drawn = echo;
  } else {
    lumen::append_cp437_as_utf8(drawn, echo);
  }
  lumen::test::ScreenModel screen(drawn);
  const std::string text = prompt + line;
  std::string expected;
  lumen::append_cp437_as_utf8(expected, text + std::string(400 - text.size(), ' '));
  std::string shown;
  for (int row = 1; row <= 5; ++row) shown += screen.row_text(row);
  check(shown == expected, "the screen shows something else than the prompt and the line");
  const int rows = std::max(1, static_cast<int>((text.size() + 79) / 80));
  check(screen.cursor() == std::make_pair(rows + 1, 1), "the cursor is not at the start of the next row");
  return 0;
}
