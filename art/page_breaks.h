// Pages a screen taller than the caller's terminal (--page): a streaming
// model of the art's cursor row on that terminal, which finds where a
// terminal-full ends and holds the rest until the caller has read it. Every
// byte of the screen goes on unchanged and in order; at a page's end the
// console shows kPagePrompt on the bottom row, and what comes after the
// prompt puts back the art's column and colours.
//
// A page is the terminal's rows less the prompt's, counted from the row
// where the art first prints: the first page holds the rows from there to
// the one above the bottom row, each later page the terminal's rows less
// one. The page ends when the cursor, moving down (LF, VT, FF, ESC D, ESC E,
// a wrap, a cursor move down), has just come onto the bottom row with the
// page's rows above it, so that one more scroll would take its top row away
// unseen. Nothing stops yet: the bytes from there on are held until a
// character is printed below that row (the screen is taller than the
// terminal: the page stops, the prompt goes on the bottom row, still blank,
// and the held bytes follow it) or until the screen ends (it fitted: they
// go out as they came, no prompt).
//
// Art that moves the cursor above the row it stands on once it has printed
// something (CUP, VPA or CPL to a row above, CUU, ESC M, a restored cursor
// above, CSI 1J or 2J, ESC c, scrolling region, insert or delete lines,
// CSI S or T) draws a picture rather than scrolling: from there on this
// screen is not paged and what was held goes on. Before the first character
// any move is free: it places where the art begins.
//
// A consumer of the ANSI tokenizer. The model: a byte of text takes a
// column (CP437: every one; UTF-8: every one that begins a character), with
// the wrap pending at the last column and DECAWM (CSI ?7 h/l) followed;
// CR, LF, VT, FF, BS, TAB, inside a sequence as anywhere; CSI A-H, a, d, e,
// f, `; save and restore (ESC 7/8, CSI s/u). The art's colours are followed
// through its SGR sequences (the attributes 1-9 and their offs, foreground
// and background in every form), from the colours the screen begins in, so
// that they can be set again after the prompt. A sequence with
// intermediates, cut short or too long to hold, and strings (OSC, DCS, APC,
// PM, SOS) do nothing.
//
// Pieces may split the screen anywhere: fed in any pieces, the same bytes
// go out with the same page ends between them. No I/O.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "art/ansi_tokenizer.h"
#include "platform/terminal_types.h"

namespace lumen {

inline constexpr std::string_view kPagePrompt = "-- more -- Enter/Space: next page, N/Q: skip the rest";

// The size a page is counted in when the terminal's is not known: the
// smallest common terminal's, so that no row scrolls away unseen on it.
inline constexpr int kUnknownPageRows = 24;
inline constexpr int kUnknownPageColumns = 80;

class PageBreaks {
 public:
  // What is held back at a page's end is one row of art; past this many
  // bytes (at the end of the piece where they pass it) the page ends all the same.
  static constexpr std::size_t kMaxHeld = 1 << 16;

  // A terminal of fewer than 3 rows, or of fewer than 2 columns, is not
  // paged. The screen begins in the colours of the SGR sequence of these
  // parameters ("0;1;33;44"; "" for the terminal's own), the cursor at the
  // start of `row`.
  PageBreaks(TerminalSize size, Charset charset = Charset::cp437, std::string_view colours = {}, int row = 1);

  // Takes the next bytes of the screen and appends to `out` what can go to
  // the caller now. Returns how many bytes of `bytes` it took: all of them,
  // or fewer when a page ended (page_ended()); the rest is given again after
  // next_page().
  std::size_t take(std::string_view bytes, std::string& out);
  bool page_ended() const { return ended_; }

  // At a page's end, after what take() gave: the prompt on the bottom row
  // (reverse video, cut to the terminal's width less one column), with the
  // wrap the terminal would make first when the page ended there.
  std::string prompt() const;
  // The caller asked for the next page: appends what erases the prompt's
  // row (in the art's colours, as a row scrolled in takes them), puts back
  // the art's column and colours, and the bytes held since the page ended.
  void next_page(std::string& out);
  // What next_page() appends before the held bytes.
  std::string resume() const;
  // The caller skipped the rest of the screen: appends what erases the
  // prompt's row and drops what was held; take() is not called again.
  void skip(std::string& out);
  // The screen ended: appends what was held (it fitted on the page).
  void finish(std::string& out);

  bool paging() const { return paging_; }  // false once the art draws a picture

 private:
  // A colour as the art set it ("31", "38;5;200", "48:2::1:2:3"), in plain
  // bytes: it is copied at every SGR that sets it.
  struct Colour {
    unsigned char length = 0;
    std::array<char, AnsiTokenizer::kMaxHeld> text{};
    std::string_view view() const { return {text.data(), length}; }
    void set(std::string_view code);
    void clear() { length = 0; }
  };
  struct Colours {
    std::uint16_t attributes = 0;  // bit n: SGR n is on, for n from 1 to 9
    Colour foreground, background;  // empty for the default
    std::string sgr() const;         // CSI 0 ... m: these colours from nothing
  };
  struct Motion {
    bool entered = false;  // the cursor came onto the bottom row moving down
    bool wrapped = false;  // by the wrap before a character
    bool printed = false;  // a character was printed
    bool upward = false;   // a move above what is drawn: a picture
  };

  // The tokenizer's consumer.
  friend class AnsiTokenizer;
  static constexpr bool kColoursArePlain = false;
  [[gnu::always_inline]] inline std::size_t text(const char* p, std::size_t n, std::uint64_t columns);
  [[gnu::always_inline]] inline void control(const char* p, bool inside);
  inline void sequence(const AnsiSequence& s);
  bool stop() const { return ended_; }

  // What a motion at `at` in the piece (just after the byte or sequence
  // that made it; `before` just before it) means for the page: true when
  // the page ended there.
  bool moved(const Motion& m, std::size_t before, std::size_t at);
  void move_control(unsigned char byte, Motion& m);
  void print(Motion& m);
  void line_feed(Motion& m);
  void to_row(int row, Motion& m);
  void up(int rows, Motion& m);
  void picture(Motion& m);
  void csi(const AnsiSequence& s, Motion& m);
  void escape_final(unsigned char final, Motion& m);
  void sgr(std::string_view parameters);

  AnsiTokenizer tokenizer_;
  int rows_, columns_;
  bool paging_ = true;

  int row_ = 1, column_ = 1;
  bool pending_ = false;  // the next character wraps first
  bool autowrap_ = true;
  int saved_row_ = 1, saved_column_ = 1;
  Colours colours_, saved_colours_, starting_colours_;
  bool drawn_ = false;  // the art has printed a character

  // Rows are counted as lines of the whole scroll: the line the cursor
  // stands on is scrolled_ + row_.
  std::int64_t scrolled_ = 0;
  std::int64_t page_top_ = 1;  // the first line the caller has not seen whole
  int page_rows_ = 1;          // the lines the page holds

  // The piece take() reads: its bytes before sent_ have gone to the caller
  // or to held_.
  std::string* out_ = nullptr;
  const char* piece_ = nullptr;
  std::size_t sent_ = 0;

  bool holding_ = false;  // held_ waits to know whether the page ends before it
  std::string held_;
  std::int64_t held_line_ = 0, held_scrolled_ = 0;
  int held_column_ = 1;
  bool held_wrap_ = false;  // the page ends at a wrap: the prompt makes it
  Colours held_colours_;
  bool ended_ = false;
};

}  // namespace lumen
