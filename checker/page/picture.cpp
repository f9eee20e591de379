#include "checker/page/picture.h"

#include <ansilove.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "art/utf8_art.h"

namespace lumen::check {
namespace {

constexpr unsigned char kEsc = 0x1b;
constexpr unsigned char kEndOfFile = 0x1a;
// The renderer looks this far past "ESC [" for the letter that ends a
// sequence, and reads a little past the end of its input while it looks.
constexpr std::size_t kSequenceReach = 14;
constexpr std::size_t kSlack = 64;
constexpr int kDefaultColumns = 80;

// The sequence letters the renderer acts on; any of them ends its search.
bool renderer_final(unsigned char c) {
  constexpr std::string_view kFinals = "HfABCDsuJmphlKt";
  return kFinals.find(static_cast<char>(c)) != std::string_view::npos;
}

// A parameter as the renderer reads it (strtonum from 0 to 2^32 - 1):
// blanks, a sign and decimal digits; any other text, or a number out of
// range, is 0.
std::uint32_t number(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
  const bool negative = at < text.size() && text[at] == '-';
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  if (at == text.size()) return 0;
  std::uint64_t value = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > UINT32_MAX) return 0;
  }
  return negative && value != 0 ? 0 : static_cast<std::uint32_t>(value);
}

// The first two parameters, split at ';' with empty ones skipped (as
// strtok splits them), and how many there were.
struct Params {
  std::array<std::uint32_t, 2> values{0, 0};
  std::size_t count = 0;
};
Params first_two(std::string_view params) {
  Params found;
  std::size_t at = 0;
  while (found.count < 2 && at < params.size()) {
    const std::size_t end = std::min(params.find(';', at), params.size());
    if (end > at) found.values[found.count++] = number(params.substr(at, end - at));
    at = end + 1;
  }
  return found;
}

// TInfoS, the font's name, to the renderer's font; the VGA's own when the
// renderer has none of that name.
std::uint8_t font_of(std::string name) {
  name = name.substr(0, name.find('\0'));
  struct Font {
    std::string_view name;
    std::uint8_t font;
  };
  static constexpr std::array<Font, 27> kFonts = {{
      {"IBM VGA", ANSILOVE_FONT_CP437},
      {"IBM VGA 437", ANSILOVE_FONT_CP437},
      {"IBM VGA50", ANSILOVE_FONT_CP437_80x50},
      {"IBM VGA50 437", ANSILOVE_FONT_CP437_80x50},
      {"IBM VGA 737", ANSILOVE_FONT_CP737},
      {"IBM VGA 775", ANSILOVE_FONT_CP775},
      {"IBM VGA 850", ANSILOVE_FONT_CP850},
      {"IBM VGA 852", ANSILOVE_FONT_CP852},
      {"IBM VGA 855", ANSILOVE_FONT_CP855},
      {"IBM VGA 857", ANSILOVE_FONT_CP857},
      {"IBM VGA 860", ANSILOVE_FONT_CP860},
      {"IBM VGA 861", ANSILOVE_FONT_CP861},
      {"IBM VGA 862", ANSILOVE_FONT_CP862},
      {"IBM VGA 863", ANSILOVE_FONT_CP863},
      {"IBM VGA 865", ANSILOVE_FONT_CP865},
      {"IBM VGA 866", ANSILOVE_FONT_CP866},
      {"IBM VGA 869", ANSILOVE_FONT_CP869},
      {"Amiga Topaz 1", ANSILOVE_FONT_TOPAZ},
      {"Amiga Topaz 1+", ANSILOVE_FONT_TOPAZ_PLUS},
      {"Amiga Topaz 2", ANSILOVE_FONT_TOPAZ500},
      {"Amiga Topaz 2+", ANSILOVE_FONT_TOPAZ500_PLUS},
      {"Amiga P0T-NOoDLE", ANSILOVE_FONT_POT_NOODLE},
      {"Amiga MicroKnight", ANSILOVE_FONT_MICROKNIGHT},
      {"Amiga MicroKnight+", ANSILOVE_FONT_MICROKNIGHT_PLUS},
      {"Amiga mOsOul", ANSILOVE_FONT_MOSOUL},
      {"Terminus", ANSILOVE_FONT_TERMINUS},
      {"Terminus Font", ANSILOVE_FONT_TERMINUS},
  }};
  for (const Font& font : kFonts) {
    if (font.name == name) return font.font;
  }
  return ANSILOVE_FONT_CP437;
}

struct Hints {
  int columns = kDefaultColumns;
  std::uint8_t bits = 8;
  bool ice = false;
  std::uint8_t font = ANSILOVE_FONT_CP437;
};

std::optional<Picture> render(std::string_view art, const Hints& hints) {
  Picture picture;
  if (art.size() > kMostPictureBytes) {
    art = art.substr(0, kMostPictureBytes);
    picture.cut = true;
  }
  const std::size_t within = bytes_within_rows(art, hints.columns, kMostPictureRows);
  if (within < art.size()) {
    art = art.substr(0, within);
    picture.cut = true;
  }
  // Nothing drawn is still a screen: one blank row.
  const std::string_view blank = " ";
  if (art.empty()) art = blank;

  ansilove_ctx ctx;
  ansilove_options options;
  if (ansilove_init(&ctx, &options) != 0) return std::nullopt;
  // The renderer's input is a mapping of its own, which ansilove_clean
  // unmaps; a few zero bytes after the art cover its look past the end.
  const std::size_t length = art.size() + kSlack;
  void* map = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) return std::nullopt;
  std::memcpy(map, art.data(), art.size());
  ctx.buffer = static_cast<std::uint8_t*>(map);
  ctx.maplen = length;
  ctx.length = art.size();
  options.columns = static_cast<std::int16_t>(hints.columns);
  options.bits = hints.bits;
  options.icecolors = hints.ice;
  options.font = hints.font;
  const bool drawn = ansilove_ansi(&ctx, &options) == 0 && ctx.png.buffer != nullptr && ctx.png.length > 0;
  if (drawn) picture.png.assign(reinterpret_cast<const char*>(ctx.png.buffer), static_cast<std::size_t>(ctx.png.length));
  ansilove_clean(&ctx);
  if (!drawn) return std::nullopt;
  return picture;
}

}  // namespace

std::string mapped_to_cp437(std::string shown) {
  Utf8Detector detector;
  detector.feed(shown);
  if (!detector.utf8()) return shown;
  // Drawn as a CP437 caller is sent it: each character CP437 has becomes its
  // byte, any other a '?'.
  std::string cp437;
  Utf8ToCp437 to_cp437;
  to_cp437.convert(shown, cp437);
  to_cp437.finish(cp437);
  return cp437;
}

std::size_t bytes_within_rows(std::string_view art, int columns, int most_rows) {
  std::int32_t row = 0, column = 0, saved_row = 0, saved_column = 0;
  std::size_t at = 0;
  while (at < art.size()) {
    if (column == columns) {
      ++row;
      column = 0;
    }
    const auto c = static_cast<unsigned char>(art[at]);
    if (c == '\n') {
      ++row;
      column = 0;
    } else if (c == '\r') {
    } else if (c == '\t') {
      column += 8;
    } else if (c == kEndOfFile) {
      return art.size();  // the renderer stops here: nothing after it is drawn
    } else if (c == kEsc) {
      if (at + 1 < art.size() && art[at + 1] == '[') {
        at += 2;  // the parameters
        const std::size_t reach = std::min(art.size() - at, kSequenceReach);
        std::size_t end = 0;
        while (end < reach && !renderer_final(static_cast<unsigned char>(art[at + end]))) ++end;
        if (end < reach) {
          // The renderer copies the parameters as a C string: a NUL ends them.
          std::string_view params = art.substr(at, end);
          params = params.substr(0, params.find('\0'));
          const auto n = [](std::uint32_t v) { return v != 0 ? v : 1u; };
          switch (art[at + end]) {
            case 'H':
            case 'f': {
              // "ESC [ ; c H" gives row 1, column c; a parameter left out is 1.
              const Params p = first_two(params);
              std::uint32_t line = 1, col = 1;
              if (params.starts_with(";")) {
                if (p.count > 0) col = p.values[0];
              } else {
                if (p.count > 0) line = p.values[0];
                if (p.count > 1) col = p.values[1];
              }
              row = static_cast<std::int32_t>(line - 1u);
              column = static_cast<std::int32_t>(col - 1u);
              break;
            }
            case 'A':
              row = static_cast<std::int32_t>(static_cast<std::uint32_t>(row) - n(number(params)));
              row = std::max(row, 0);
              break;
            case 'B':
              row = static_cast<std::int32_t>(static_cast<std::uint32_t>(row) + n(number(params)));
              break;
            case 'C':
              column = static_cast<std::int32_t>(static_cast<std::uint32_t>(column) + n(number(params)));
              column = std::min(column, columns);
              break;
            case 'D':
              column = static_cast<std::int32_t>(static_cast<std::uint32_t>(column) - n(number(params)));
              column = std::max(column, 0);
              break;
            case 's':
              saved_row = row;
              saved_column = column;
              break;
            case 'u':
              row = saved_row;
              column = saved_column;
              break;
            case 'J':
              if (number(params) == 2) row = column = 0;
              break;
            default:
              break;
          }
          at += end;
        }
        // Without a letter to end it, the renderer reads on from the second
        // byte after the '[' as text.
      }
    } else {
      if (row >= most_rows) return at;
      ++column;
    }
    ++at;
  }
  return art.size();
}

std::optional<Picture> draw_picture(std::string_view shown, const Sauce* sauce) {
  Hints hints;
  if (sauce != nullptr) {
    if (sauce->width() > 0) hints.columns = static_cast<int>(std::min<unsigned>(sauce->width(), kMostPictureColumns));
    hints.bits = static_cast<std::uint8_t>(sauce->letter_width());
    hints.ice = sauce->ice_colours();
    hints.font = font_of(sauce->font);
  }
  return render(mapped_to_cp437(std::string(shown)), hints);
}

std::vector<std::optional<Picture>> draw_pictures(const std::vector<Screen>& screens) {
  std::vector<std::optional<Picture>> pictures(screens.size());
  const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
  const std::size_t most = static_cast<std::size_t>(std::clamp<long>(cores, 1, 8));
  struct Worker {
    std::size_t index;
    pid_t pid;
    int fd;
    std::string png;
  };
  std::vector<Worker> running;
  std::size_t next = 0;
  // A worker that cannot be started draws nothing side by side: its screen
  // is drawn here instead.
  const auto start = [&](std::size_t index) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    const pid_t pid = ::fork();
    if (pid < 0) {
      ::close(fds[0]);
      ::close(fds[1]);
      return false;
    }
    if (pid == 0) {
      ::close(fds[0]);
      const Screen& screen = screens[index];
      const auto picture = draw_picture(screen.shown, screen.sauce ? &*screen.sauce : nullptr);
      int status = picture ? 0 : 1;
      if (picture) {
        std::string_view left = picture->png;
        while (!left.empty()) {
          const ssize_t n = ::write(fds[1], left.data(), left.size());
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) {
            status = 1;
            break;
          }
          left.remove_prefix(static_cast<std::size_t>(n));
        }
      }
      ::_exit(status);  // nothing of the parent's buffers is written
    }
    ::close(fds[1]);
    running.push_back({index, pid, fds[0], {}});
    return true;
  };
  while (next < screens.size() || !running.empty()) {
    while (next < screens.size() && running.size() < most) {
      if (!start(next)) {
        const Screen& screen = screens[next];
        pictures[next] = draw_picture(screen.shown, screen.sauce ? &*screen.sauce : nullptr);
      }
      ++next;
    }
    if (running.empty()) continue;
    std::vector<pollfd> polls;
    for (const Worker& w : running) polls.push_back({w.fd, POLLIN, 0});
    if (::poll(polls.data(), polls.size(), -1) < 0 && errno != EINTR) break;
    for (std::size_t i = running.size(); i-- > 0;) {
      if (polls[i].revents == 0) continue;
      Worker& w = running[i];
      char chunk[1 << 16];
      const ssize_t n = ::read(w.fd, chunk, sizeof chunk);
      if (n > 0) {
        w.png.append(chunk, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      ::close(w.fd);
      int status = 0;
      while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
      }
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && !w.png.empty()) {
        Picture picture;
        picture.png = std::move(w.png);
        std::string_view art = screens[w.index].shown;
        const int columns = screens[w.index].sauce && screens[w.index].sauce->width() > 0
                                ? static_cast<int>(std::min<unsigned>(screens[w.index].sauce->width(), kMostPictureColumns))
                                : kDefaultColumns;
        picture.cut = art.size() > kMostPictureBytes ||
                      bytes_within_rows(art.substr(0, std::min(art.size(), kMostPictureBytes)), columns,
                                        kMostPictureRows) < std::min(art.size(), kMostPictureBytes);
        pictures[w.index] = std::move(picture);
      }
      running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  return pictures;
}

std::optional<Picture> draw_text(std::string_view text) { return render(std::string(text) + "\r\n", Hints{}); }

}  // namespace lumen::check

