// Fuzzes the ANSI tokenizer on any bytes in any pieces: the tokens (runs of
// text joined, the parts of a string or too-long sequence joined) are the
// same fed a byte at a time, in any pieces, and at once, read in bulk with
// every width of compares the processor has, in either character set; every
// byte comes back once and in order from a consumer that copies its
// input as the filters do; runs of text hold no control and at most 64
// bytes, their column bits only their own bytes; a whole sequence is at most
// kMaxHeld bytes, begins with ESC and ends with its final byte.
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "art/ansi_tokenizer.h"
#include "fuzz/check.h"

namespace {

using lumen::AnsiSequence;
using lumen::fuzz::check;

struct Recorder {
  static constexpr bool kColoursArePlain = false;
  std::string out, copy, run_text, part;
  int columns = 0;
  const char* run = nullptr;

  void flush() {
    if (run_text.empty()) return;
    out += "T" + std::to_string(run_text.size()) + "," + std::to_string(columns) + ":" + run_text;
    run_text.clear();
    columns = 0;
  }
  std::size_t text(const char* p, std::size_t n, std::uint64_t marks) {
    check(n > 0 && n <= 64, "a run of text of no byte, or of more than 64");
    check(n == 64 || marks >> n == 0, "column bits past the run");
    for (std::size_t i = 0; i < n; ++i) {
      const auto b = static_cast<unsigned char>(p[i]);
      check(b >= 0x20 && b != 0x7f, "a control in a run of text");
    }
    run_text.append(p, n);
    columns += std::popcount(marks);
    return n;
  }
  void control(const char* p, bool inside) {
    flush();
    out += inside ? "I" : "C";
    out += *p;
  }
  void sequence(const AnsiSequence& s) {
    flush();
    if (s.held) {
      copy += s.bytes;
      run = s.end_in_piece;
    }
    if (s.end == AnsiSequence::End::whole) {
      check(s.bytes.size() <= lumen::AnsiTokenizer::kMaxHeld, "a whole sequence longer than is held");
      check(!s.bytes.empty() && s.bytes.front() == '\x1b' && static_cast<unsigned char>(s.bytes.back()) == s.final,
            "a whole sequence that is not ESC ... final");
      out += "W" + std::string(s.parameters) + "|" + std::string(s.intermediates) + "|" + std::string(1, s.final);
      return;
    }
    part += s.bytes;
    if (s.end == AnsiSequence::End::part) return;
    out += (s.end == AnsiSequence::End::cut ? "X" : "L") + std::to_string(static_cast<int>(s.kind)) + ":" + part +
           ":" + std::to_string(s.cut_by);
    part.clear();
  }
};

// Pieces of splits[i] % 80 bytes (0 for a byte at a time, whatever splits say).
std::string tokens(std::string_view bytes, lumen::Charset charset, const std::uint8_t* splits, std::size_t count,
                   bool bytewise, lumen::art_scan::Isa isa = lumen::art_scan::best_isa()) {
  lumen::AnsiTokenizer tokenizer(charset, isa);
  Recorder recorder;
  std::size_t at = 0;
  for (std::size_t i = 0; at < bytes.size(); ++i) {
    std::size_t length = bytewise ? 1 : i < count ? splits[i] % 80 : bytes.size();
    length = std::min(length, bytes.size() - at);
    const std::string_view piece = bytes.substr(at, length);
    recorder.run = piece.data();
    check(tokenizer.read(piece, recorder) == piece.size(), "stopped by a consumer that never stops");
    check(tokenizer.held_in_piece() <= piece.size(), "more held of a piece than it has");
    recorder.copy.append(recorder.run, piece.data() + piece.size() - tokenizer.held_in_piece());
    at += piece.size();
  }
  tokenizer.finish(recorder);
  recorder.flush();
  check(recorder.copy == bytes, "the tokens do not give the bytes back");
  return recorder.out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::size_t half = size / 2;
  const std::string_view bytes(reinterpret_cast<const char*>(data), half);
  const std::uint8_t* splits = data + half;
  const std::size_t count = size - half;
  using lumen::art_scan::Isa;
  std::vector<Isa> isas = {Isa::plain};
#ifdef LUMEN_ART_SCAN_X86
  isas.push_back(Isa::sse2);
  if (__builtin_cpu_supports("avx2")) isas.push_back(Isa::avx2);
  if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512f")) isas.push_back(Isa::avx512);
#endif
  for (const auto charset : {lumen::Charset::cp437, lumen::Charset::utf8}) {
    const std::string whole = tokens(bytes, charset, nullptr, 0, true);
    check(tokens(bytes, charset, splits, count, false) == whole, "a split changed the tokens");
    for (const Isa isa : isas) {
      check(tokens(bytes, charset, nullptr, 0, false, isa) == whole, "the bulk path changed the tokens");
    }
  }
  return 0;
}
