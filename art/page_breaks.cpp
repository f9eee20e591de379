/*
 * Splits a stream of terminal art into screen-sized pages by tracking the cursor the art would
 * move. Bytes enter through take(), whose tokenizer calls back text(), control() and sequence();
 * these update row, column, wrap and colours and describe the effect in a Motion, from which
 * moved() decides whether to send, hold or end the page. Once a page has ended, prompt() gives the
 * text to show, and next_page() or skip() must run before take() gets the remaining bytes. Art
 * that moves up or clears after it has drawn counts as a picture and goes through unpaged from
 * there.
 */
#include "art/page_breaks.h"

#include <algorithm>
#include <bit>

namespace lumen {

void PageBreaks::Colour::set(std::string_view code) {
  length = static_cast<unsigned char>(std::min(code.size(), text.size()));
  std::copy_n(code.data(), length, text.data());
}

// Bit n of attributes stands for SGR n. The leading 0 clears whatever the terminal had, so the
// result stands alone: bit 1, foreground 33 and background 44 give ESC [0;1;33;44m.
std::string PageBreaks::Colours::sgr() const {
  std::string out = "\x1b[0";
  for (int n = 1; n <= 9; ++n) {
    if (attributes & (1u << n)) {
      out += ';';
      out += static_cast<char>('0' + n);
    }
  }
  if (foreground.length > 0) {
    out += ';';
    out += foreground.view();
  }
  if (background.length > 0) {
    out += ';';
    out += background.view();
  }
  out += 'm';
  return out;
}

PageBreaks::PageBreaks(TerminalSize size, Charset charset, std::string_view colours, int row)
    : tokenizer_(charset),
      rows_(size.rows),
      columns_(size.columns),
      paging_(size.rows >= 3 && size.columns >= 2),
      row_(std::clamp(row, 1, std::max(1, size.rows))) {
  // The caller's colours are read as if the art had set them. They are also the saved ones, so an
  // ESC 8 with no ESC 7 before it brings them back.
  sgr(colours);
  starting_colours_ = saved_colours_ = colours_;
}

// Returns the number of bytes consumed, which is less than given when a page ends inside them; the
// caller passes the rest again after next_page(). sent_ is the offset up to which moved() has
// already put this piece into out or held_.
std::size_t PageBreaks::take(std::string_view bytes, std::string& out) {
  if (!paging_) {
    out.append(bytes);
    return bytes.size();
  }
  out_ = &out;
  piece_ = bytes.data();
  sent_ = 0;
  const std::size_t read = tokenizer_.read(bytes, *this);
  out_ = nullptr;
  if (!paging_) {  // a picture: from the move on nothing is paged
    out.append(held_);
    held_.clear();
    holding_ = false;
    out.append(bytes.substr(sent_));
    return bytes.size();
  }
  // moved() has put everything up to the break into held_, so nothing is left to append.
  if (ended_) return read;
  (holding_ ? held_ : out).append(bytes.substr(sent_));
  // Tested after the append, so held_ can pass kMaxHeld by up to one piece.
  if (holding_ && held_.size() > kMaxHeld) {  // what waits is no row: the page ends all the same
    holding_ = false;
    ended_ = true;
    page_top_ = held_scrolled_ + rows_;
    page_rows_ = rows_ - 1;
  }
  return bytes.size();
}

// `before` and `at` are the offsets in the piece just before and after what caused the motion.
// True means the page has ended and reading must stop.
bool PageBreaks::moved(const Motion& m, std::size_t before, std::size_t at) {
  if (m.upward) return false;  // take() sends the rest as it is
  if (holding_) {
    if (m.printed && scrolled_ + row_ > held_line_) {
      held_.append(piece_ + sent_, at - sent_);
      sent_ = at;
      holding_ = false;
      ended_ = true;
      page_top_ = held_scrolled_ + rows_;
      page_rows_ = rows_ - 1;
      return true;
    }
    return false;
  }
  if (m.entered && drawn_ && scrolled_ + rows_ - page_top_ >= page_rows_) {
    // The top row of the page goes with the next scroll: hold what follows
    // until it is known whether anything is printed below.
    const std::size_t from = m.wrapped ? before : at;
    // A character that wrapped is held along with what follows, because the terminal wraps only on
    // receiving it.
    out_->append(piece_ + sent_, from - sent_);
    sent_ = from;
    holding_ = true;
    held_line_ = scrolled_ + row_;
    held_scrolled_ = scrolled_;
    held_column_ = m.wrapped ? 1 : column_;
    held_wrap_ = m.wrapped;
    held_colours_ = colours_;
  }
  return false;
}

inline std::size_t PageBreaks::text(const char* p, std::size_t n, std::uint64_t columns) {
  if (!paging_ || columns == 0) return n;
  // A run that does not reach the last column moves only the cursor's
  // column (and, on the row held, ends no page).
  const int count = std::popcount(columns);
  // With 80 columns and the cursor at 71, nine characters fit here and leave it at 80; a tenth
  // would set pending_ and takes the loop below.
  if (drawn_ && !pending_ && count < columns_ - column_ + 1 && (!holding_ || scrolled_ + row_ <= held_line_)) {
    column_ += count;
    return n;
  }
  const std::size_t base = static_cast<std::size_t>(p - piece_);
  for (; columns != 0; columns &= columns - 1) {
    const auto i = static_cast<std::size_t>(std::countr_zero(columns));
    Motion m;
    print(m);
    if (moved(m, base + i, base + i + 1)) return i + 1;
  }
  return n;
}

inline void PageBreaks::control(const char* p, bool) {
  if (!paging_) return;
  Motion m;
  move_control(static_cast<unsigned char>(*p), m);
  const auto at = static_cast<std::size_t>(p + 1 - piece_);
  moved(m, at, at);
}

inline void PageBreaks::sequence(const AnsiSequence& s) {
  if (!paging_ || s.end_in_piece == nullptr) return;
  Motion m;
  if (s.end == AnsiSequence::End::whole && s.kind == AnsiSequence::Kind::csi && !s.malformed && s.intermediates.empty()) {
    csi(s, m);
  } else if (s.end == AnsiSequence::End::whole && s.kind == AnsiSequence::Kind::escape && s.intermediates.empty()) {
    escape_final(s.final, m);
  } else {
    return;
  }
  if (m.upward) return;
  const auto at = static_cast<std::size_t>(s.end_in_piece - piece_);
  moved(m, at, at);
}

// After a held wrap the terminal's cursor is still on the row above, hence the line feed. The text
// stops one column short of the width so that it cannot wrap.
std::string PageBreaks::prompt() const {
  std::string out = held_wrap_ ? "\r\n" : "";
  out += "\r\x1b[0;7m";
  out += kPagePrompt.substr(0, static_cast<std::size_t>(columns_ - 1));
  out += "\x1b[0m";
  return out;
}

// Erases the prompt after the colours are set, since many terminals fill erased cells with the
// current background, then returns to the column where the hold began.
std::string PageBreaks::resume() const {
  std::string out = "\r" + held_colours_.sgr() + "\x1b[2K";
  if (held_column_ > 1) out += "\x1b[" + std::to_string(held_column_ - 1) + "C";
  return out;
}

void PageBreaks::next_page(std::string& out) {
  out += resume();
  out += held_;
  held_.clear();
  ended_ = false;
}

// Drops the held bytes for good; take() copies whatever comes later straight through.
void PageBreaks::skip(std::string& out) {
  out += '\r';
  out += held_colours_.sgr();
  out += "\x1b[2K";
  held_.clear();
  ended_ = false;
  paging_ = false;
}

// The art ended with nothing printed below the held row, so that row still fits the page and needs
// no prompt.
void PageBreaks::finish(std::string& out) {
  out += held_;
  held_.clear();
  holding_ = false;
}

void PageBreaks::move_control(unsigned char b, Motion& m) {
  switch (b) {
    case '\r':
      column_ = 1;
      pending_ = false;
      break;
    case '\n': case '\v': case '\f':
      line_feed(m);
      break;
    case '\b':
      column_ = std::max(1, column_ - 1);
      pending_ = false;
      break;
    case '\t':
      // Stops are every 8 columns: from column 10, 9 / 8 * 8 + 9 gives 17.
      column_ = std::min(columns_, (column_ - 1) / 8 * 8 + 9);
      pending_ = false;
      break;
    default:
      break;
  }
}

// A character in the last column leaves the cursor there with pending_ set, and the wrap happens
// at the next character. Without autowrap, later characters overwrite that column.
void PageBreaks::print(Motion& m) {
  if (pending_) {
    column_ = 1;
    line_feed(m);
    m.wrapped = true;
  }
  if (!drawn_) {
    // The first page: from this row to the one above the bottom row (a
    // screen that begins on the bottom row pages as the later pages do).
    drawn_ = true;
    page_top_ = scrolled_ + row_;
    page_rows_ = row_ < rows_ ? rows_ - row_ : rows_ - 1;
  }
  m.printed = true;
  if (column_ < columns_) {
    ++column_;
  } else if (autowrap_) {
    pending_ = true;
  }
}

// The column stays as it is. On the bottom row the screen scrolls instead, and each such feed
// counts as entering the row anew.
void PageBreaks::line_feed(Motion& m) {
  pending_ = false;
  if (row_ == rows_) {
    ++scrolled_;
    m.entered = true;
  } else {
    ++row_;
    m.entered = row_ == rows_;
  }
}

// Never scrolls: a row beyond the screen is clamped. Going up is harmless before the first
// character, but afterwards makes the art a picture.
void PageBreaks::to_row(int row, Motion& m) {
  row = std::clamp(row, 1, rows_);
  pending_ = false;
  if (row < row_) {
    if (drawn_) picture(m);
    row_ = row;
  } else if (row > row_) {
    row_ = row;
    m.entered = row_ == rows_;
  }
}

void PageBreaks::up(int rows, Motion& m) {
  if (row_ > 1) to_row(row_ - rows, m);
  pending_ = false;
}

void PageBreaks::picture(Motion& m) {
  m.upward = true;
  paging_ = false;
}

// A whole CSI sequence without intermediates.
void PageBreaks::csi(const AnsiSequence& s, Motion& m) {
  const unsigned char final = s.final;
  if (s.private_marker()) {
    // Private: only DECAWM, which decides whether the last column wraps.
    if (s.parameters[0] != '?' || (final != 'h' && final != 'l')) return;
    AnsiParameters list{s.parameters.substr(1)};
    while (list.more) {
      if (ansi_number(list.next()) == 7) {
        autowrap_ = final == 'h';
        pending_ = false;
      }
    }
    return;
  }
  if (final == 'm') {
    sgr(s.parameters);
    return;
  }
  AnsiParameters list{s.parameters};
  const int first = std::max(0, ansi_number(list.next()));
  const int second = list.more ? std::max(0, ansi_number(list.next())) : 0;
  // A count of 0 or none moves by one.
  const int n = std::max(1, first);
  switch (final) {
    case 'A': up(n, m); break;
    case 'F': up(n, m); column_ = 1; break;
    case 'B': case 'e': to_row(row_ + n, m); break;
    case 'E': to_row(row_ + n, m); column_ = 1; break;
    case 'd': to_row(n, m); break;
    case 'H': case 'f':
      to_row(n, m);
      column_ = std::min(columns_, std::max(1, second));
      break;
    case 'C': case 'a':
      column_ = std::min(columns_, column_ + n);
      pending_ = false;
      break;
    case 'D':
      column_ = std::max(1, column_ - n);
      pending_ = false;
      break;
    case 'G': case '`':
      column_ = std::min(columns_, n);
      pending_ = false;
      break;
    case 'J':
      if (first == 1 || first == 2) {
        if (drawn_) {
          picture(m);
        } else if (first == 2) {  // homes, as on the terminals the art was drawn for
          row_ = column_ = 1;
          pending_ = false;
        }
      }
      break;
    case 'L': case 'M': case 'S': case 'T':
      if (drawn_) picture(m);
      break;
    case 'r':  // a scrolling region, which homes the cursor
      if (drawn_) {
        picture(m);
      } else {
        row_ = column_ = 1;
        pending_ = false;
      }
      break;
    // Shares the saved position with ESC 7 and 8, but leaves the saved colours alone.
    case 's':
      saved_row_ = row_;
      saved_column_ = column_;
      break;
    case 'u':
      to_row(saved_row_, m);
      column_ = saved_column_;
      break;
    default:
      break;
  }
}

void PageBreaks::escape_final(unsigned char final, Motion& m) {
  switch (final) {
    case '7':
      saved_row_ = row_;
      saved_column_ = column_;
      saved_colours_ = colours_;
      break;
    case '8':
      to_row(saved_row_, m);
      column_ = saved_column_;
      colours_ = saved_colours_;
      break;
    case 'D':
      line_feed(m);
      break;
    case 'E':
      column_ = 1;
      line_feed(m);
      break;
    case 'M':  // reverse index: up a row, or the screen down a row at the top
      if (drawn_) {
        picture(m);
      } else if (row_ > 1) {
        --row_;
      }
      break;
    case 'c':  // reset: the screen cleared
      if (drawn_) {
        picture(m);
      } else {
        row_ = column_ = 1;
        pending_ = false;
        autowrap_ = true;
        colours_ = Colours{};
      }
      break;
    default:
      break;
  }
}

void PageBreaks::sgr(std::string_view parameters) {
  AnsiParameters list{parameters};
  while (list.more) {
    const std::string_view code = list.next();
    if (code.find(':') != std::string_view::npos) {  // 38:2::r:g:b and the like, whole in one parameter
      const int which = ansi_number(code.substr(0, code.find(':')));
      if (which == 38) colours_.foreground.set(code);
      if (which == 48) colours_.background.set(code);
      continue;
    }
    const int n = ansi_number(code);
    if (n == 0) {
      colours_ = Colours{};
    } else if (n >= 1 && n <= 9) {
      colours_.attributes |= static_cast<std::uint16_t>(1u << n);
    } else if (n >= 22 && n <= 29 && n != 26) {
      // 22 clears bits 1 and 2, and 25 clears 5 and 6; the others clear one bit, as 24 clears bit
      // 4.
      const unsigned off = n == 22 ? (1u << 1 | 1u << 2) : n == 25 ? (1u << 5 | 1u << 6) : 1u << (n - 20);
      colours_.attributes &= static_cast<std::uint16_t>(~off);
    } else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97)) {
      colours_.foreground.set(std::to_string(n));
    } else if (n == 39) {
      colours_.foreground.clear();
    } else if ((n >= 40 && n <= 47) || (n >= 100 && n <= 107)) {
      colours_.background.set(std::to_string(n));
    } else if (n == 49) {
      colours_.background.clear();
    } else if (n == 38 || n == 48) {
      // 38;5;index or 38;2;r;g;b: the colour's parameters follow.
      std::string colour = std::to_string(n);
      // The kind and the numbers after it are consumed here, so that the 5 in 38;5;17 is not read
      // as blink.
      const int kind = list.more ? ansi_number(list.next()) : -1;
      const int count = kind == 5 ? 1 : kind == 2 ? 3 : 0;
      if (count == 0) continue;
      colour += ";" + std::to_string(kind);
      for (int k = 0; k < count && list.more; ++k) colour += ";" + std::to_string(std::max(0, ansi_number(list.next())));
      (n == 38 ? colours_.foreground : colours_.background).set(colour);
    }
  }
}

}  // namespace lumen
