// Fuzzes line input on a console whose input is the fuzzer's bytes (then
// Enter) and whose output is kept, checking the line returned and its echo.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/console.h"
#include "common/cp437.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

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

// What the echo leaves visible: characters, each erased by "\b \b".
std::string visible_echo(std::string_view echo, bool utf8) {
  std::string shown;
  while (!echo.empty()) {
    if (echo.starts_with("\b \b")) {
      // Take off one whole character (a UTF-8 sequence in a UTF-8 locale).
      while (utf8 && !shown.empty() && (static_cast<unsigned char>(shown.back()) & 0xC0) == 0x80) shown.pop_back();
      check(!shown.empty(), "an erase with nothing to erase");
      shown.pop_back();
      echo.remove_prefix(3);
      continue;
    }
    shown += echo.front();
    echo.remove_prefix(1);
  }
  return shown;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool utf8 = data[0] & 1;
  std::string keys(reinterpret_cast<const char*>(data + 1), size - 1);
  // Ctrl-C ends the program by design; this runs in the fuzzer's process.
  std::erase(keys, '\x03');
  const std::string input = keys + "\r";

  const int in = memory_file(input);
  const int out = memory_file("");
  std::string line;
  {
    lumen::Terminal terminal(in, out, utf8);
    line = lumen::line_input("");
    lumen::flush_output();
  }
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

  // The echo ends with the move to the next line: CR LF, or a cursor
  // position when the text filled the last column.
  std::string_view shown(echo);
  if (shown.ends_with("\r\n")) {
    shown.remove_suffix(2);
  } else {
    const auto csi = shown.rfind("\x1b[");
    check(csi != std::string_view::npos && shown.ends_with(";1H"), "the echo does not end the line");
    shown = shown.substr(0, csi);
  }
  std::string expected;
  if (utf8) {
    lumen::append_cp437_as_utf8(expected, line);
  } else {
    expected = line;
  }
  check(visible_echo(shown, utf8) == expected, "the echo shows something else than the line");
  return 0;
}
