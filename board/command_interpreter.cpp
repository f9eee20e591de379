#include "board/command_interpreter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "art/art_fitter.h"
#include "art/cterm_fonts.h"
#include "art/dos_colours.h"
#include "board/door_log.h"
#include "line/console.h"
#include "platform/dos_path.h"
#include "platform/regular_files.h"
#include "art/ice_colours.h"
#include "art/page_breaks.h"
#include "art/plain_text.h"
#include "art/sauce.h"
#include "line/terminal.h"
#include "art/utf8_art.h"

namespace lumen {
namespace {

// A screen is read in pieces of this size, as cat reads a file. The buffer is
// never cleared: a page of it is only touched once a screen needs it.
constexpr std::size_t kChunk = 1 << 17;
char g_chunk[kChunk];

// Screens pass the fitter in pieces of this size: what it adds needs
// little room.
constexpr std::size_t kFitPiece = kChunk;

void complain(std::string_view text) { show_screen_bytes(std::string(text) + "\r\n"); }

// The SAUCE record at the end of the screen file, if it carries one.
std::optional<Sauce> read_sauce(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(kSauceRecordSize)) return std::nullopt;
  char record[kSauceRecordSize];
  const off_t at = st.st_size - static_cast<off_t>(kSauceRecordSize);
  if (::pread(fd, record, sizeof record, at) != static_cast<ssize_t>(sizeof record)) return std::nullopt;
  return parse_sauce(std::string_view(record, sizeof record));
}

// How much of a screen is looked at to tell UTF-8 art from CP437 art: CP437
// art gives itself away within its first rows, and a screen still valid
// UTF-8 this far is taken for UTF-8.
constexpr std::size_t kUtf8Looked = 1 << 20;

// Whether the screen file is UTF-8 art (see Utf8Detector), from its first
// kUtf8Looked bytes, read with pread(2) into `room`.
bool utf8_screen(int fd, char* room, std::size_t size) {
  Utf8Detector detector;
  for (off_t at = 0; !detector.decided() && at < static_cast<off_t>(kUtf8Looked);) {
    const ssize_t n = ::pread(fd, room, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    detector.feed(std::string_view(room, static_cast<std::size_t>(n)));
    at += n;
  }
  return detector.utf8();
}

// CTerm's switch for blinking characters (SyncTERM's "no blink" mode): on,
// SGR 5 stands only for a bright background. A CTerm client decides blinking
// when it draws a cell, not when the cell is written, so the switch stays on
// until the screen is cleared.
constexpr std::string_view kBlinkOff = "\x1b[?35h";
constexpr std::string_view kBlinkOn = "\x1b[?35l";

// A screen on its way to the caller, as `ScreenOptions` says: UTF-8 art sent
// as it is (without its byte-order mark) to a UTF-8 caller and mapped to
// CP437 for a CP437 one; fitted to the art's width on a wider terminal; with
// the SAUCE record's iCE flag, bright backgrounds where the art blinks; with
// --page, stopped at each terminal-full of a tall screen that only scrolls
// (see PageBreaks), whether fitted or not.
class ScreenWay {
 public:
  ScreenWay(int fd, char* room, std::size_t size, const ScreenOptions& screen) {
    prepare(fd, room, size, screen);
    if (screen.plain) {
      plain_.emplace();
      return;
    }
    if (screen.page) {
      const int rows = screen.size.rows > 0 ? screen.size.rows : kUnknownPageRows;
      const int columns = screen.size.columns > 0 ? screen.size.columns : kUnknownPageColumns;
      const ScreenStart start = screen_start();
      pages_.emplace(TerminalSize{columns, rows}, as_is_ ? Charset::utf8 : Charset::cp437, start.colours, start.row);
    }
  }

  // After N or Q at a page's prompt: nothing more of the screen goes out.
  bool skipped() const { return skipped_; }

  void send(std::string_view bytes) {
    if (skipped_) return;
    if (to_cp437_) {
      mapped_.clear();
      to_cp437_->convert(bytes, mapped_);
      bytes = mapped_;
    }
    while (bom_left_ > 0 && !bytes.empty()) {
      // The mark goes only as far as the bytes match it.
      if (bytes.front() != kUtf8ByteOrderMark[kUtf8ByteOrderMark.size() - bom_left_]) {
        bom_left_ = 0;
        break;
      }
      bytes.remove_prefix(1);
      --bom_left_;
    }
    through(bytes);
  }

  void finish() {
    if (to_cp437_ && !skipped_) {
      mapped_.clear();
      to_cp437_->finish(mapped_);
      through(mapped_);
    }
    room_.clear();
    if (fitter_ && !skipped_) fitter_->finish(room_);
    show(room_);
    if (dos_ && !skipped_) {
      dosed_.clear();
      dos_->finish(dosed_);
      ice_out(dosed_);
    }
    if (ice_ && !skipped_) {
      iced_.clear();
      ice_->finish(iced_);
      out(iced_);
    }
    if (pages_ && !skipped_) {
      paged_.clear();
      pages_->finish(paged_);
      send_out(paged_);
    }
    if (plain_ && !skipped_) {
      plained_.clear();
      plain_->finish(plained_);
      deliver(plained_);
    }
    if (ice_switch_) show_screen_bytes(kIceColoursOff);
  }

 private:
  void prepare(int fd, char* room, std::size_t size, const ScreenOptions& screen) {
    const bool utf8_caller = screen.charset == Charset::utf8;
    if (screen.utf8_art && utf8_screen(fd, room, size)) {
      if (utf8_caller) {
        as_is_ = true;
        bom_left_ = kUtf8ByteOrderMark.size();
      } else {
        to_cp437_.emplace();
      }
    }
    if (screen.dos_colours && utf8_caller && !screen.plain) dos_.emplace();
    const bool fonts = screen.fonts && screen.terminal_selects_fonts;
    if (screen.plain || (!screen.fit && !screen.ice && !fonts)) return;
    const std::optional<Sauce> sauce = read_sauce(fd);
    if (fonts && sauce) select_font(sauce->font);
    if (screen.fit) {
      if (const auto width = fitting_width(sauce ? sauce->width() : 0, screen.size.columns)) {
        fitter_.emplace(*width, as_is_ ? Charset::utf8 : Charset::cp437);
      }
    }
    if (!screen.ice || !sauce || !sauce->ice_colours()) return;
    if (utf8_caller) {
      ice_.emplace();
      return;
    }
    // CTerm's switch goes to a terminal that answered as CTerm-class, or to
    // one that did not answer; a terminal of another kind might take CSI ?33
    // for something else.
    if (screen.kind && *screen.kind != TerminalKind::cterm) return;
    ice_switch_ = true;
    if (screen.kind == TerminalKind::cterm) {
      show_screen_bytes(std::string(kIceColoursOn) + std::string(kBlinkOff));
      before_next_clear(kBlinkOn);
    } else {
      show_screen_bytes(kIceColoursOn);
    }
  }

  // The font the picture was drawn in, when the client has it and it is not
  // the one the client shows already.
  static void select_font(std::string_view name) {
    const auto font = cterm_font(name);
    if (!font || *font == kCtermDefaultFont) return;
    show_screen_bytes(cterm_font_selection(*font));
    static const std::string back = cterm_font_selection(kCtermDefaultFont);
    before_next_clear(back, AlsoAtTheEnd::yes);
  }

  void through(std::string_view bytes) {
    if (!fitter_ && !ice_ && !dos_) {
      out(bytes);
      return;
    }
    while (!bytes.empty() && !skipped_) {
      const std::string_view piece = bytes.substr(0, kFitPiece);
      bytes.remove_prefix(piece.size());
      // The fitter gives the piece itself back where it changed nothing.
      show(fitter_ ? fitter_->fit_piece(piece, room_) : piece);
    }
  }

  void show(std::string_view bytes) {
    if (dos_) {
      dosed_.clear();
      dos_->convert(bytes, dosed_);
      bytes = dosed_;
    }
    ice_out(bytes);
  }

  void ice_out(std::string_view bytes) {
    if (!ice_) {
      out(bytes);
      return;
    }
    out(ice_->convert_piece(bytes, iced_));
  }

  void out(std::string_view bytes) {
    if (!pages_) {
      send_out(bytes);
      return;
    }
    while (!bytes.empty() && !skipped_) {
      paged_.clear();
      bytes.remove_prefix(pages_->take(bytes, paged_));
      send_out(paged_);
      if (pages_->page_ended()) page_prompt();
    }
  }

  // The page's prompt on the bottom row, and the caller's answer: the next
  // page (paced afresh with --baud), or the rest of the screen skipped.
  void page_prompt() {
    const PageAnswer answer = page_prompt_answer(pages_->prompt());
    paged_.clear();
    if (answer == PageAnswer::next) {
      pages_->next_page(paged_);
      start_screen();
    } else {
      pages_->skip(paged_);
      skipped_ = true;
    }
    send_out(paged_);
  }

  void send_out(std::string_view bytes) {
    if (plain_) {
      plained_.clear();
      plain_->convert(bytes, plained_);
      bytes = plained_;
    }
    deliver(bytes);
  }

  void deliver(std::string_view bytes) {
    if (bytes.empty()) return;
    if (as_is_) {
      show_screen_bytes_as_is(bytes);
    } else {
      show_screen_bytes(bytes);
    }
  }

  bool as_is_ = false;         // UTF-8 art for a UTF-8 caller
  std::size_t bom_left_ = 0;   // bytes of a byte-order mark still to drop
  std::optional<Utf8ToCp437> to_cp437_;  // UTF-8 art for a CP437 caller
  std::optional<ArtFitter> fitter_;
  std::optional<DosColours> dos_;  // a UTF-8 caller: a reset is DOS's light grey on black
  std::optional<IceColours> ice_;
  bool ice_switch_ = false;  // CSI ?33h was sent before the screen
  std::optional<PageBreaks> pages_;  // --page
  bool skipped_ = false;
  std::optional<PlainText> plain_;  // a caller without ANSI
  std::string mapped_, room_, dosed_, iced_, paged_, plained_;
};



void type_file(std::string_view name, const ScreenOptions& screen) {
  TypeSource source{-1, ""};
  if (screen.plain) source = open_for_type(plain_twin(name));
  if (source.fd < 0) source = open_for_type(name);
  log_screen(name, source.complaint);
  if (source.fd < 0) {
    complain(source.complaint);
    return;
  }
  const int fd = source.fd;
  ScreenWay way(fd, g_chunk, kChunk, screen);
  for (;;) {
    const ssize_t n = ::read(fd, g_chunk, kChunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    const std::string_view bytes(g_chunk, static_cast<std::size_t>(n));
    const auto stop = bytes.find('\x1a');
    way.send(bytes.substr(0, stop));
    if (stop != std::string_view::npos || way.skipped()) break;
  }
  way.finish();
  ::close(fd);
}

bool starts_with_type(std::string_view line) {
  if (line.size() < 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    if ((line[i] | 0x20) != "type"[i]) return false;
  }
  return line.size() == 4 || line[4] == ' ';
}

}  // namespace

TypeSource open_for_type(std::string_view name, const EntryLookup& find) {
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  const auto path = resolve_dos_path(name, find);
  if (!path) return {-1, "File not found - " + std::string(name)};
  std::string why;
  const int fd = open_regular(*path, O_RDONLY, why);
  if (fd < 0) return {-1, "Access denied", why == kNotRegular};
  return {fd, ""};
}

std::string plain_twin(std::string_view name) {
  const std::size_t base = name.find_last_of("\\/:");
  const std::size_t dot = name.rfind('.');
  const bool has_extension = dot != std::string_view::npos && (base == std::string_view::npos || dot > base);
  return std::string(has_extension ? name.substr(0, dot) : name) + ".ASC";
}

ScreenOptions for_this_screen(const ScreenOptions& chosen) {
  const CallerLine& line = caller_line();
  ScreenOptions screen = chosen;
  screen.charset = line.charset;
  screen.size = line.size.value_or(TerminalSize{});
  screen.kind = line.kind;
  screen.plain = !line.ansi;
  screen.terminal_selects_fonts = line.kind == TerminalKind::cterm && line.selects_fonts;
  return screen;
}

void run_command(std::string_view line, const ScreenOptions& screen) {
  start_screen();
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  if (!starts_with_type(line)) {
    complain("Bad command or file name");
    return;
  }
  line.remove_prefix(4);
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  if (line.empty()) {
    complain("Required parameter missing");
    return;
  }
  type_file(line, screen);
  flush_output();
}

}  // namespace lumen
