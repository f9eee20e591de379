#include "checker/escape_guard.h"

#include <algorithm>

namespace lumen::check {
namespace {

constexpr char kCan = 0x18;

bool is_introducer(unsigned char b) { return b == '[' || b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_'; }

}  // namespace

void EscapeGuard::pass(std::string_view in, std::string& out, std::vector<std::size_t>& quiet) {
  out_ = &out;
  quiet_ = &quiet;
  piece_ = in.data();
  tokenizer_.read(in, *this);
  consumed_ += in.size();
  out_ = nullptr;
  quiet_ = nullptr;
}

std::size_t EscapeGuard::text(const char* p, std::size_t n, std::uint64_t) {
  out_->append(p, n);
  return n;
}

void EscapeGuard::control(const char* p, bool inside) {
  // One inside a sequence is given with the sequence's bytes.
  if (!inside) *out_ += *p;
}

std::uint64_t EscapeGuard::offset_of(const AnsiSequence& s) const {
  return consumed_ + static_cast<std::uint64_t>(s.end_in_piece - piece_) - s.bytes.size();
}

void EscapeGuard::sequence(const AnsiSequence& s) {
  if (s.end_in_piece == nullptr) return;  // the art ended inside it: nothing more is drawn
  if (s.kind == AnsiSequence::Kind::string) return;  // drawn as nothing
  if (s.kind == AnsiSequence::Kind::csi) {
    csi(s);
  } else {
    escape(s);
  }
}

void EscapeGuard::csi(const AnsiSequence& s) {
  using End = AnsiSequence::End;
  std::string_view body = s.bytes;
  if (s.end == End::whole && s.malformed) {
    // Nothing on a terminal: only the controls inside it act.
    for (const char c : s.bytes) {
      if (static_cast<unsigned char>(c) < 0x20 && c != '\x1b') *out_ += c;
    }
    return;
  }
  if (!in_csi_) {  // its first bytes: ESC, the controls after it, [
    const std::size_t bracket = body.find('[');
    for (const char c : body.substr(1, bracket - 1)) {
      if (c != '\0' && c != '\x7f') *out_ += c;  // libvterm ignores NUL and DEL after ESC
    }
    csi_begin(offset_of(s));
    body.remove_prefix(bracket + 1);
  }
  in_csi_ = s.end == End::part;
  const bool ends = s.end == End::whole || s.end == End::last;
  if (ends) body.remove_suffix(1);
  for (const char c : body) csi_byte(static_cast<unsigned char>(c));
  if (ends) {
    csi_end(s.final);
  } else if (s.end == End::cut && (s.cut_by == 0x1b || s.cut_by >= 0x80)) {
    // It was given on as it came: libvterm is told it ended, as a terminal knows.
    *out_ += kCan;
  }
}

void EscapeGuard::escape(const AnsiSequence& s) {
  using End = AnsiSequence::End;
  std::string_view body = s.bytes;
  if (!in_escape_) {
    held_.clear();
    body.remove_prefix(1);
  }
  in_escape_ = s.end == End::part;
  const bool ends = s.end == End::whole || s.end == End::last;
  if (ends) body.remove_suffix(1);
  for (const char c : body) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20) {
      if (b != 0) *out_ += c;  // a control acts at once; libvterm ignores NUL
    } else if (b != 0x7f && held_.size() < 2) {
      held_ += c;  // an intermediate
    }
  }
  if (!ends) return;  // cut short: dropped
  // Too long to hold (ESC and more controls than it holds, then a byte that
  // ends it, '[' too): nothing to the door's filters, so nothing to libvterm,
  // which would begin a sequence there.
  if (s.end == End::last) return;
  // DECALN, or after intermediates a byte that libvterm would take as the
  // start of a sequence where a terminal designates a character set.
  if ((held_ == "#" && s.final == '8') || (!held_.empty() && is_introducer(s.final))) return;
  *out_ += '\x1b';
  *out_ += held_;
  *out_ += static_cast<char>(s.final);
}

void EscapeGuard::csi_begin(std::uint64_t at) {
  *out_ += "\x1b[";
  sequence_at_ = at;
  separators_ = digits_ = 0;
  leading_ = true;
  leader_ = false;
  dropping_ = false;
  leader_byte_ = 0;
  param_ = 0;
  after_colour_set_ = false;
  extended_ = false;
  intermediate_ = false;
  sequence_.clear();
}

void EscapeGuard::csi_byte(unsigned char b) {
  if (b < 0x20) {  // a control acts within the sequence
    *out_ += static_cast<char>(b);
    return;
  }
  if (b == 0x7f) return;  // libvterm ignores DEL
  if (sequence_.size() < kMostKept) sequence_ += static_cast<char>(b);
  if (b >= 0x3c && b <= 0x3f && leading_) {
    *out_ += static_cast<char>(b);  // a leader: '<', '=', '>' or '?'
    leader_ = true;
    leader_byte_ = b;
    return;
  }
  leading_ = false;
  if (b >= '0' && b <= '9') {
    if (!dropping_ && ++digits_ <= kMostDigits) *out_ += static_cast<char>(b);
    param_ = std::min(param_ * 10 + (b - '0'), kLargestParam);
  } else if (b == ';' || b == ':') {
    end_param();
    digits_ = 0;
    dropping_ = ++separators_ > kMostSeparators;
    if (!dropping_) *out_ += static_cast<char>(b);
  } else {
    *out_ += static_cast<char>(b);  // an intermediate
    intermediate_ = true;
  }
}

void EscapeGuard::csi_end(unsigned char final) {
  end_param();
  if (intermediate_) {  // no sequence of the kinds noted
    *out_ += static_cast<char>(final);
    return;
  }
  if (!leader_ && (final == 'M' || final == 'L' || final == 'S' || final == 'T')) quiet_->push_back(out_->size());
  if (!leader_ && final == 'm' && extended_ && !extended_colour_at) extended_colour_at = sequence_at_;
  if (leader_byte_ == '?' && (final == 'h' || final == 'l') && !private_mode_at) {
    private_mode_at = sequence_at_;
    private_mode = "ESC[" + sequence_;
    if (sequence_.size() < kMostKept) private_mode += static_cast<char>(final);
  }
  *out_ += static_cast<char>(final);
}

void EscapeGuard::end_param() {
  if (after_colour_set_ && (param_ == 5 || param_ == 2)) extended_ = true;
  after_colour_set_ = param_ == 38 || param_ == 48;
  param_ = 0;
}

}  // namespace lumen::check
