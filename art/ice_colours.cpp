#include "art/ice_colours.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

namespace lumen {
namespace {

using Background = IceColours::Background;

int number(std::string_view text) {
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
    if (value > 65535) return -1;
  }
  return value;
}

const Background kDefault = Background::other("49");

// What the terminal is shown for the art's background and blink.
Background shown(const Background& background, bool blink) {
  if (!blink) return background;
  if (background.kind == Background::Kind::normal) return Background::of(Background::Kind::bright, background.colour);
  if (background == kDefault) return Background::of(Background::Kind::bright, 0);
  return background;
}

std::string code(const Background& background) {
  const char digit = static_cast<char>('0' + background.colour);
  switch (background.kind) {
    case Background::Kind::normal: return {'4', digit};
    case Background::Kind::bright: return {'1', '0', digit};
    default: return std::string(background.code());
  }
}

}  // namespace

void IceColours::Background::set_other(std::string_view code) {
  kind = Kind::other;
  colour = 0;
  length = static_cast<unsigned char>(std::min(code.size(), sizeof text));
  std::memcpy(text, code.data(), length);
}

bool IceColours::sgr(std::string_view parameters, std::string& out) {
  for (const char c : parameters) {
    if ((c < '0' || c > '9') && c != ';' && c != ':') return false;  // no colours of ours
  }
  // A held sequence is at most kMaxHeldSequence bytes: that many items at
  // most. Left uninitialised: an SGR is most of any art, and zeroing the
  // room for 64 items each time cost more than reading the sequence.
  struct Item {
    std::uint8_t at, length;
  };
  Item items_space[kMaxHeldSequence];
  auto item_text = [parameters](Item item) { return parameters.substr(item.at, item.length); };
  std::size_t count = 0, at = 0;
  for (std::size_t i = 0; i < parameters.size(); ++i) {  // items are a few bytes: no memchr
    if (parameters[i] != ';') continue;
    items_space[count++] = {static_cast<std::uint8_t>(at), static_cast<std::uint8_t>(i - at)};
    at = i + 1;
  }
  items_space[count++] = {static_cast<std::uint8_t>(at), static_cast<std::uint8_t>(parameters.size() - at)};
  const std::span<const Item> items(items_space, count);

  const bool blinking = blink_;
  const Background before = shown(background_, blink_);
  Item kept_space[kMaxHeldSequence];
  std::size_t kept_count = 0;
  auto keep = [&](std::string_view item) {
    kept_space[kept_count++] = {static_cast<std::uint8_t>(item.data() - parameters.data()),
                                static_cast<std::uint8_t>(item.size())};
  };
  bool touched = false, reset_kept = false, blink_given = false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string_view item = item_text(items[i]);
    const int value = item.empty() ? 0 : number(item);
    // 38;5;n or 38;2;r;g;b: the numbers after it are no attributes. Without
    // all of them a terminal sets no colour: they are kept as they came.
    const int kind = (value == 38 || value == 48) && i + 1 < items.size() ? number(item_text(items[i + 1])) : -1;
    const std::size_t group_items = kind == 5 ? 3 : kind == 2 ? 5 : 0;
    if (group_items > 0 && i + group_items <= items.size()) {
      const std::string_view last = item_text(items[i + group_items - 1]);
      const std::string_view group(item.data(), static_cast<std::size_t>(last.data() + last.size() - item.data()));
      if (value == 48) {
        background_.set_other(group);
        touched = true;
      } else {
        keep(group);
      }
      i += group_items - 1;
    } else if (item.starts_with("48:")) {
      background_.set_other(item);
      touched = true;
    } else if (value == 0) {
      blink_ = false;
      background_.set_other(kDefault.code());
      keep(item);
      reset_kept = true;
    } else if (value == 5 || value == 6) {
      blink_ = true;
      touched = blink_given = true;
    } else if (value == 25) {
      blink_ = false;
      touched = blink_given = true;
    } else if (value >= 40 && value <= 47) {
      background_.set(Background::Kind::normal, value - 40);
      touched = true;
    } else if (value == 49) {
      background_.set_other(kDefault.code());
      touched = true;
    } else if (value >= 100 && value <= 107) {
      background_.set(Background::Kind::bright, value - 100);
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
    out.append(item_text(kept_space[i]));
  }
  if (!extra.empty()) {
    if (kept_count > 0) out += ';';
    out.append(extra);
  }
  out += 'm';
  return true;
}

inline void IceColours::control(const char* p, bool inside) {
  if (inside) inside_ += *p;
}

inline void IceColours::sequence(const AnsiSequence& s) {
  if (s.end == AnsiSequence::End::whole && s.kind == AnsiSequence::Kind::escape && s.intermediates.empty()) {
    // DECSC and DECRC save and restore the colours with the cursor; a reset
    // puts the terminal's back.
    if (s.final == '7') {
      saved_blink_ = blink_;
      saved_background_ = background_;
    } else if (s.final == '8') {
      blink_ = saved_blink_;
      background_ = saved_background_;
    } else if (s.final == 'c') {
      blink_ = false;
      background_ = kDefault;
    }
  }
  const bool sgr_sequence = s.sgr();
  rewritten_.clear();
  const bool rewritten = sgr_sequence && sgr(s.parameters, rewritten_);
  // One left with nothing to say whose ESC ended a sequence cut short
  // (which went on as it came): CAN ends that instead.
  if (rewritten && rewritten_.empty() && after_cut_) rewritten_ = '\x18';
  after_cut_ = s.end == AnsiSequence::End::cut && s.cut_by == 0x1b;
  if (rewritten || s.held) {
    if (run_ != nullptr) out_->append(run_, s.held ? piece_ : s.bytes.data());
    changed_ = true;
    if (rewritten) {
      out_->append(inside_);
      out_->append(rewritten_);
    } else {
      out_->append(s.bytes);
    }
    run_ = s.end_in_piece;
  }
  if (s.end != AnsiSequence::End::part) inside_.clear();
}

const char* IceColours::read_piece(std::string_view piece, std::string& out) {
  out_ = &out;
  piece_ = run_ = piece.data();
  changed_ = false;
  tokenizer_.read(piece, *this);
  out_ = nullptr;
  return piece.data() + piece.size() - tokenizer_.held_in_piece();
}

std::string_view IceColours::convert_piece(std::string_view piece, std::string& room) {
  room.clear();
  const char* const end = read_piece(piece, room);
  if (!changed_) return piece.substr(0, static_cast<std::size_t>(end - piece.data()));
  room.append(run_, end);
  return room;
}

void IceColours::convert(std::string_view piece, std::string& out) {
  const char* const end = read_piece(piece, out);
  out.append(run_, end);
}

void IceColours::finish(std::string& out) {
  out_ = &out;
  piece_ = run_ = nullptr;
  tokenizer_.finish(*this);
  out_ = nullptr;
}

}  // namespace lumen
