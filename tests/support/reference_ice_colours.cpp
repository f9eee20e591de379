#include "tests/support/reference_filters.h"

#include <array>
#include <cstring>
#include <span>

namespace lumen::reference {

namespace {

using Background = IceColours::Background;

constexpr char kEscape = '\x1b';

int number(std::string_view text) {
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
    if (value > 65535) return -1;
  }
  return value;
}

const Background kDefault{Background::Kind::other, 0, "49"};

// What the terminal is shown for the art's background and blink.
Background shown(const Background& background, bool blink) {
  if (!blink) return background;
  if (background.kind == Background::Kind::normal) return {Background::Kind::bright, background.colour, {}};
  if (background == kDefault) return {Background::Kind::bright, 0, {}};
  return background;
}

std::string code(const Background& background) {
  switch (background.kind) {
    case Background::Kind::normal: return "4" + std::to_string(background.colour);
    case Background::Kind::bright: return "10" + std::to_string(background.colour);
    default: return background.code;
  }
}

}  // namespace

// A whole sequence ESC [ ... final. Returns false when it goes out as it
// came; otherwise appends what it becomes and returns true.
bool IceColours::sgr(std::string_view sequence, std::string& out) {
  if (sequence.back() != 'm') return false;
  const std::string_view parameters = sequence.substr(2, sequence.size() - 3);
  for (const char c : parameters) {
    if ((c < '0' || c > '9') && c != ';' && c != ':') return false;  // private or intermediate
  }
  // A held sequence is at most kMaxHeldSequence bytes: that many items at most.
  std::array<std::string_view, kMaxHeldSequence> items_space;
  std::size_t count = 0;
  for (std::size_t at = 0; count < items_space.size();) {
    const std::size_t semicolon = parameters.find(';', at);
    items_space[count++] =
        parameters.substr(at, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - at);
    if (semicolon == std::string_view::npos) break;
    at = semicolon + 1;
  }
  const std::span<const std::string_view> items(items_space.data(), count);

  const bool blinking = blink_;
  const Background before = shown(background_, blink_);
  std::array<std::string_view, kMaxHeldSequence> kept_space;
  std::size_t kept_count = 0;
  auto keep = [&](std::string_view item) { kept_space[kept_count++] = item; };
  bool touched = false, reset_kept = false, blink_given = false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string_view item = items[i];
    const int value = item.empty() ? 0 : number(item);
    if (value == 38 || value == 48) {  // 38;5;n or 38;2;r;g;b: the numbers after it are no attributes
      std::size_t group_items = 1;
      if (i + 1 < items.size()) group_items += number(items[i + 1]) == 5 ? 2 : number(items[i + 1]) == 2 ? 4 : 1;
      group_items = std::min(group_items, items.size() - i);
      const std::string_view last = items[i + group_items - 1];
      const std::string_view group(item.data(), static_cast<std::size_t>(last.data() + last.size() - item.data()));
      if (value == 48) {
        background_ = {Background::Kind::other, 0, std::string(group)};
        touched = true;
      } else {
        keep(group);
      }
      i += group_items - 1;
    } else if (item.starts_with("48:")) {
      background_ = {Background::Kind::other, 0, std::string(item)};
      touched = true;
    } else if (value == 0) {
      blink_ = false;
      background_ = kDefault;
      keep(item);
      reset_kept = true;
    } else if (value == 5 || value == 6) {
      blink_ = true;
      touched = blink_given = true;
    } else if (value == 25) {
      blink_ = false;
      touched = blink_given = true;
    } else if (value >= 40 && value <= 47) {
      background_ = {Background::Kind::normal, value - 40, {}};
      touched = true;
    } else if (value == 49) {
      background_ = kDefault;
      touched = true;
    } else if (value >= 100 && value <= 107) {
      background_ = {Background::Kind::bright, value - 100, {}};
      touched = true;
    } else {
      keep(item);
    }
  }
  // Without blink before, in or after it, the art's own bytes say it.
  if (!touched || (!blinking && !blink_given)) return false;

  const Background after = shown(background_, blink_);
  const Background& terminal = reset_kept ? kDefault : before;  // what the kept items leave shown
  std::string extra;
  if (!(after == terminal)) extra = code(after);
  if (kept_count == 0 && extra.empty()) return true;
  out.append("\x1b[");
  for (std::size_t i = 0; i < kept_count; ++i) {
    if (i > 0) out += ';';
    out.append(kept_space[i]);
  }
  if (!extra.empty()) {
    if (kept_count > 0) out += ';';
    out.append(extra);
  }
  out += 'm';
  return true;
}

void IceColours::convert(std::string_view piece, std::string& out) {
  const char* p = piece.data();
  const char* const end = p + piece.size();
  while (p < end) {
    if (state_ == State::ground) {
      const char* escape = static_cast<const char*>(std::memchr(p, kEscape, static_cast<std::size_t>(end - p)));
      if (!escape) {
        out.append(p, end);
        return;
      }
      out.append(p, escape);
      p = escape;
      if (end - p >= 3 && p[1] == '[') {  // a whole sequence in this piece is taken at once
        const char* q = p + 2;
        while (q < end && *q >= 0x20 && *q <= 0x3f) ++q;
        if (q < end && *q >= 0x40 && *q <= 0x7e && static_cast<std::size_t>(q + 1 - p) <= kMaxHeldSequence) {
          const std::string_view sequence(p, static_cast<std::size_t>(q + 1 - p));
          if (!sgr(sequence, out)) out.append(sequence);
          p = q + 1;
          continue;
        }
      }
      held_.assign(1, kEscape);
      state_ = State::escape;
      ++p;
      continue;
    }
    const char b = *p;
    switch (state_) {
      case State::escape:
        if (b == '[') {
          held_ += b;
          state_ = State::csi;
          ++p;
        } else {  // not a CSI: the ESC goes on, and this byte is taken afresh
          out.append(held_);
          held_.clear();
          state_ = State::ground;
          if (b == kEscape) {
            held_.assign(1, kEscape);
            state_ = State::escape;
            ++p;
          }
        }
        break;
      case State::csi:
        if (b >= 0x40 && b <= 0x7e) {
          held_ += b;
          if (!sgr(held_, out)) out.append(held_);
          held_.clear();
          state_ = State::ground;
          ++p;
        } else if (b >= 0x20 && b <= 0x3f) {
          held_ += b;
          ++p;
          if (held_.size() >= kMaxHeldSequence) {
            out.append(held_);
            held_.clear();
            state_ = State::given_up;
          }
        } else {  // a control or another byte ends it unread
          out.append(held_);
          held_.clear();
          state_ = State::ground;
        }
        break;
      case State::given_up:
        if (b >= 0x40 && b <= 0x7e) {
          out += b;
          state_ = State::ground;
          ++p;
        } else if (b >= 0x20 && b <= 0x3f) {
          out += b;
          ++p;
        } else {
          state_ = State::ground;
        }
        break;
      case State::ground:
        break;
    }
  }
}

void IceColours::finish(std::string& out) {
  out.append(held_);
  held_.clear();
  state_ = State::ground;
}

}  // namespace lumen::reference
