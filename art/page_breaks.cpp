#include "art/page_breaks.h"

#include <algorithm>

namespace lumen {
namespace {

constexpr unsigned char kEscape = 0x1b, kCancel = 0x18, kSubstitute = 0x1a;
constexpr int kLargestNumber = 65535;

// A parameter's number: 0 when left out, -1 when it holds anything but digits.
int number(std::string_view text) {
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    value = std::min(kLargestNumber, value * 10 + (c - '0'));
  }
  return value;
}

// The parameters of a sequence, one at a time.
struct Parameters {
  std::string_view rest;
  bool more = true;
  std::string_view next() {
    const auto semicolon = rest.find(';');
    const std::string_view one = rest.substr(0, semicolon);
    if (semicolon == std::string_view::npos) {
      rest = {};
      more = false;
    } else {
      rest.remove_prefix(semicolon + 1);
    }
    return one;
  }
};

}  // namespace

std::string PageBreaks::Colours::sgr() const {
  std::string out = "\x1b[0";
  for (int n = 1; n <= 9; ++n) {
    if (attributes & (1u << n)) {
      out += ';';
      out += static_cast<char>('0' + n);
    }
  }
  if (!foreground.empty()) out += ";" + foreground;
  if (!background.empty()) out += ";" + background;
  out += 'm';
  return out;
}

PageBreaks::PageBreaks(int rows, int columns, Encoding encoding)
    : rows_(rows), columns_(columns), utf8_(encoding == Encoding::utf8), paging_(rows >= 3 && columns >= 2) {}

std::size_t PageBreaks::take(std::string_view bytes, std::string& out) {
  if (!paging_) {
    out.append(bytes);
    return bytes.size();
  }
  std::size_t sent = 0;  // bytes before this have gone to `out` or to held_
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const Motion m = step(static_cast<unsigned char>(bytes[i]));
    if (m.upward) {
      out.append(held_);
      held_.clear();
      holding_ = false;
      out.append(bytes.substr(sent));
      return bytes.size();
    }
    if (holding_) {
      if ((m.printed && scrolled_ + row_ > held_line_) || held_.size() + (i + 1 - sent) > kMaxHeld) {
        held_.append(bytes.substr(sent, i + 1 - sent));
        holding_ = false;
        ended_ = true;
        page_top_ = held_scrolled_ + rows_;
        return i + 1;
      }
      continue;
    }
    if (m.entered && drawn_ && scrolled_ + 1 >= page_top_) {
      // The top row of the page goes with the next scroll: hold what
      // follows until it is known whether anything is printed below.
      const std::size_t at = m.wrapped ? i : i + 1;
      out.append(bytes.substr(sent, at - sent));
      sent = at;
      holding_ = true;
      held_line_ = scrolled_ + row_;
      held_scrolled_ = scrolled_;
      held_column_ = m.wrapped ? 1 : column_;
      held_wrap_ = m.wrapped;
      held_colours_ = colours_;
    }
  }
  (holding_ ? held_ : out).append(bytes.substr(sent));
  return bytes.size();
}

std::string PageBreaks::prompt() const {
  std::string out = held_wrap_ ? "\r\n" : "";
  out += "\r\x1b[0;7m";
  out += kPagePrompt.substr(0, static_cast<std::size_t>(columns_ - 1));
  out += "\x1b[0m";
  return out;
}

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

void PageBreaks::skip(std::string& out) {
  out += '\r';
  out += held_colours_.sgr();
  out += "\x1b[2K";
  held_.clear();
  ended_ = false;
  paging_ = false;
}

void PageBreaks::finish(std::string& out) {
  out += held_;
  held_.clear();
  holding_ = false;
}

PageBreaks::Motion PageBreaks::step(unsigned char b) {
  Motion m;
  for (;;) {  // a byte of art that cuts a sequence short is taken again in the ground state
    switch (state_) {
      case State::ground:
        if (b == kEscape) {
          state_ = State::escape;
        } else if (b < 0x20 || b == 0x7f) {
          control(b, m);
        } else if (!(utf8_ && b >= 0x80 && b < 0xc0)) {
          print(m);
        }
        return m;
      case State::escape:
        if (b == '[') {
          state_ = State::csi;
          parameters_.clear();
          too_long_ = intermediate_ = false;
        } else if (b == ']' || b == 'P' || b == '_' || b == '^' || b == 'X') {
          state_ = State::string;
        } else if (b >= 0x20 && b < 0x30) {
          state_ = State::escape_intermediate;
        } else if (b >= 0x30 && b < 0x7f) {
          state_ = State::ground;
          escape_final(b, m);
        } else if (b == kCancel || b == kSubstitute) {
          state_ = State::ground;
        } else if (b < 0x20 && b != kEscape) {
          control(b, m);
        } else if (b >= 0x80) {
          state_ = State::ground;
          continue;
        }
        return m;
      case State::escape_intermediate:
        if (b >= 0x30 && b < 0x7f) {
          state_ = State::ground;
        } else if (b == kEscape) {
          state_ = State::escape;
        } else if (b == kCancel || b == kSubstitute) {
          state_ = State::ground;
        } else if (b < 0x20) {
          control(b, m);
        } else if (b >= 0x80) {
          state_ = State::ground;
          continue;
        }
        return m;
      case State::csi:
        if (b >= 0x40 && b < 0x7f) {
          state_ = State::ground;
          csi_final(b, m);
        } else if (b >= 0x30 && b < 0x40) {
          if (parameters_.size() < kMaxParameters) {
            parameters_ += static_cast<char>(b);
          } else {
            too_long_ = true;
          }
          if (intermediate_) too_long_ = true;  // a parameter after an intermediate: no sequence we read
        } else if (b >= 0x20 && b < 0x30) {
          intermediate_ = true;
        } else if (b == kEscape) {
          state_ = State::escape;
        } else if (b == kCancel || b == kSubstitute) {
          state_ = State::ground;
        } else if (b < 0x20) {
          control(b, m);
        } else if (b >= 0x80) {
          state_ = State::ground;
          continue;
        }
        return m;
      case State::string:
        if (b == 0x07 || b == kCancel || b == kSubstitute) state_ = State::ground;
        if (b == kEscape) state_ = State::string_escape;
        return m;
      case State::string_escape:
        if (b == '\\') {
          state_ = State::ground;
          return m;
        }
        state_ = State::escape;  // ESC and this byte begin a sequence
        continue;
    }
  }
}

void PageBreaks::control(unsigned char b, Motion& m) {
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
      column_ = std::min(columns_, (column_ - 1) / 8 * 8 + 9);
      pending_ = false;
      break;
    default:
      break;
  }
}

void PageBreaks::print(Motion& m) {
  if (pending_) {
    column_ = 1;
    line_feed(m);
    m.wrapped = true;
  }
  if (!drawn_) {
    drawn_ = true;
    page_top_ = scrolled_ + row_;
  }
  m.printed = true;
  if (column_ < columns_) {
    ++column_;
  } else if (autowrap_) {
    pending_ = true;
  }
}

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

void PageBreaks::csi_final(unsigned char final, Motion& m) {
  if (too_long_ || intermediate_) return;
  if (!parameters_.empty() && static_cast<unsigned char>(parameters_[0]) >= 0x3c) {
    // Private: only DECAWM, which decides whether the last column wraps.
    if (parameters_[0] != '?' || (final != 'h' && final != 'l')) return;
    Parameters list{std::string_view(parameters_).substr(1)};
    while (list.more) {
      if (number(list.next()) == 7) {
        autowrap_ = final == 'h';
        pending_ = false;
      }
    }
    return;
  }
  if (final == 'm') {
    sgr();
    return;
  }
  Parameters list{parameters_};
  const int first = std::max(0, number(list.next()));
  const int second = list.more ? std::max(0, number(list.next())) : 0;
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

void PageBreaks::sgr() {
  if (too_long_) return;
  Parameters list{parameters_};
  while (list.more) {
    const std::string_view code = list.next();
    if (code.find(':') != std::string_view::npos) {  // 38:2::r:g:b and the like, whole in one parameter
      const int which = number(code.substr(0, code.find(':')));
      if (which == 38) colours_.foreground = std::string(code);
      if (which == 48) colours_.background = std::string(code);
      continue;
    }
    const int n = number(code);
    if (n == 0) {
      colours_ = Colours{};
    } else if (n >= 1 && n <= 9) {
      colours_.attributes |= static_cast<std::uint16_t>(1u << n);
    } else if (n >= 22 && n <= 29 && n != 26) {
      const unsigned off = n == 22 ? (1u << 1 | 1u << 2) : n == 25 ? (1u << 5 | 1u << 6) : 1u << (n - 20);
      colours_.attributes &= static_cast<std::uint16_t>(~off);
    } else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97)) {
      colours_.foreground = std::to_string(n);
    } else if (n == 39) {
      colours_.foreground.clear();
    } else if ((n >= 40 && n <= 47) || (n >= 100 && n <= 107)) {
      colours_.background = std::to_string(n);
    } else if (n == 49) {
      colours_.background.clear();
    } else if (n == 38 || n == 48) {
      // 38;5;index or 38;2;r;g;b: the colour's parameters follow.
      std::string colour = std::to_string(n);
      const int kind = list.more ? number(list.next()) : -1;
      const int count = kind == 5 ? 1 : kind == 2 ? 3 : 0;
      if (count == 0) continue;
      colour += ";" + std::to_string(kind);
      for (int k = 0; k < count && list.more; ++k) colour += ";" + std::to_string(std::max(0, number(list.next())));
      (n == 38 ? colours_.foreground : colours_.background) = colour;
    }
  }
}

}  // namespace lumen
