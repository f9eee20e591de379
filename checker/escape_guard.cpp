#include "checker/escape_guard.h"

#include <algorithm>

namespace lumen::check {

void EscapeGuard::pass(std::string_view in, std::string& out, std::vector<std::size_t>& quiet) {
  quiet_ = &quiet;
  for (const char ch : in) {
    const auto b = static_cast<unsigned char>(ch);
    if (b == kEsc) sequence_at_ = consumed_;
    ++consumed_;
    switch (state_) {
      case State::text:
        if (b == kEsc) {
          state_ = State::escape;
        } else {
          out += ch;
        }
        break;
      case State::escape:
        escape(b, out);
        break;
      case State::csi_params:
        csi_param(b, out);
        break;
      case State::csi_intermediates:
        csi_intermediate(b, out);
        break;
      case State::string:
        if (b == kBel || b == kCan) {
          state_ = State::text;
        } else if (b == kEsc) {
          state_ = State::string_escape;
        }
        break;
      case State::string_escape:
        if (b == '\\') {
          state_ = State::text;
        } else {
          state_ = State::escape;  // another sequence begins
          escape(b, out);
        }
        break;
    }
  }
}

void EscapeGuard::escape(unsigned char b, std::string& out) {
  if (b == 0 || b == 0x7f) return;
  if (b == kEsc) {
    held_.clear();  // the first ESC is cancelled by the second
    return;
  }
  if (b < 0x20) {
    if (b == kCan) {
      held_.clear();
      state_ = State::text;
    } else {
      out += static_cast<char>(b);
    }
    return;
  }
  if (b <= 0x2f) {
    if (held_.size() < 2) held_ += static_cast<char>(b);  // an intermediate
    return;
  }
  state_ = State::text;
  const bool introducer = b == '[' || b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_';
  if (b >= 0x7f) {
    out += static_cast<char>(b);  // no sequence: the byte is text again
  } else if (held_.empty() && b == '[') {
    out += "\x1b[";
    state_ = State::csi_params;
    separators_ = digits_ = 0;
    leading_ = true;
    leader_ = false;
    dropping_ = false;
    leader_byte_ = 0;
    param_ = 0;
    after_colour_set_ = false;
    extended_ = false;
    sequence_.clear();
  } else if (held_.empty() && introducer) {
    state_ = State::string;
  } else if ((held_ == "#" && b == '8') || introducer) {
    // DECALN; or, after intermediates, a byte that libvterm would take
    // as the start of a sequence (a terminal designates a character set).
  } else {
    out += static_cast<char>(kEsc);
    out += held_;
    out += static_cast<char>(b);
  }
  held_.clear();
}

bool EscapeGuard::csi_common(unsigned char b, std::string& out) {
  if (b == kEsc) {
    // ESC cancels the sequence; as it is held back, libvterm is told
    // with CAN, which cancels a sequence on any terminal.
    out += static_cast<char>(kCan);
    state_ = State::escape;
  } else if (b == kCan) {
    out += static_cast<char>(b);
    state_ = State::text;
  } else if (b < 0x20) {
    out += static_cast<char>(b);
  } else if (b >= 0x7f) {
    // Never part of a sequence: left out, so that libvterm and this
    // filter stay in the same state.
  } else {
    return false;
  }
  return true;
}

void EscapeGuard::csi_param(unsigned char b, std::string& out) {
  if (csi_common(b, out)) return;
  if (sequence_.size() < kMostKept) sequence_ += static_cast<char>(b);
  if (b >= 0x3c && b <= 0x3f && leading_) {
    out += static_cast<char>(b);  // a leader: '<', '=', '>' or '?'
    leader_ = true;
    leader_byte_ = b;
    return;
  }
  leading_ = false;
  if (b >= '0' && b <= '9') {
    if (!dropping_ && ++digits_ <= kMostDigits) out += static_cast<char>(b);
    param_ = std::min(param_ * 10 + (b - '0'), kLargestParam);
  } else if (b == ';' || b == ':') {
    end_param();
    digits_ = 0;
    dropping_ = ++separators_ > kMostSeparators;
    if (!dropping_) out += static_cast<char>(b);
  } else if (b >= 0x20 && b <= 0x2f) {
    out += static_cast<char>(b);
    state_ = State::csi_intermediates;
  } else {
    end_param();
    if (!leader_ && (b == 'M' || b == 'L' || b == 'S' || b == 'T')) quiet_->push_back(out.size());
    if (!leader_ && b == 'm' && extended_ && !extended_colour_at) extended_colour_at = sequence_at_;
    if (leader_byte_ == '?' && (b == 'h' || b == 'l') && !private_mode_at) {
      private_mode_at = sequence_at_;
      private_mode = "ESC[" + sequence_;
    }
    out += static_cast<char>(b);  // the final byte, or one that ends the sequence
    state_ = State::text;
  }
}

void EscapeGuard::end_param() {
  if (after_colour_set_ && (param_ == 5 || param_ == 2)) extended_ = true;
  after_colour_set_ = param_ == 38 || param_ == 48;
  param_ = 0;
}

void EscapeGuard::csi_intermediate(unsigned char b, std::string& out) {
  if (csi_common(b, out)) return;
  out += static_cast<char>(b);
  if (b < 0x20 || b > 0x2f) state_ = State::text;
}

}  // namespace lumen::check
