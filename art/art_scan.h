// The classes of 64 bytes of art at once, one bit a byte (bit i for byte
// i): what the ANSI tokenizer's bulk path reads runs of characters and
// whole CSI sequences from. On x86-64 with AVX-512BW a class is one compare
// of the 64 bytes, with AVX2 two, with SSE2 (every x86-64) four; which one
// is asked of the processor once. Every other machine takes the plain
// loop, which gives the same masks.
#pragma once

#include <cstdint>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
// Decides which half of the file is compiled: with it set, the vector versions and the processor
// query exist; without it, best_isa() can answer nothing but plain.
#define LUMEN_ART_SCAN_X86 1
#endif

namespace lumen::art_scan {

// One block fills one 64-bit mask exactly. Every reader here loads all 64 bytes from p, so a
// shorter tail must not be passed as it is; p needs no alignment.
inline constexpr int kBlock = 64;

// The classes overlap, so one byte may set several bits: 'm' is in final, sgr_end, text and
// columns, '<' in middle, marker, text and columns. ESC, CR and LF each set only their own bit.
struct Masks {
  std::uint64_t escape = 0;   // ESC
  std::uint64_t bracket = 0;  // '['
  std::uint64_t middle = 0;   // 0x20-0x3F: what stands between CSI and its final byte
  std::uint64_t intermediate = 0;  // 0x20-0x2F
  std::uint64_t marker = 0;        // 0x3C-0x3F: a private marker
  std::uint64_t final = 0;         // 0x40-0x7E: a CSI sequence's final byte
  std::uint64_t sgr_end = 0;  // 'm'
  std::uint64_t text = 0;     // 0x20 and up but DEL: no control
  std::uint64_t columns = 0;  // text that takes a column: in UTF-8 no continuation byte
  std::uint64_t carriage_return = 0;  // CR
  std::uint64_t line_feed = 0;        // LF
};

// A value names the instruction set a caller may use: running the avx2 or avx512 functions on a
// processor without them is an illegal instruction.
enum class Isa : unsigned char { plain, sse2, avx2, avx512 };

inline std::uint64_t middle_plain(const unsigned char* p) {
  std::uint64_t middle = 0;
  for (int i = 0; i < kBlock; ++i) {
    if (p[i] >= 0x20 && p[i] <= 0x3f) middle |= std::uint64_t{1} << i;
  }
  return middle;
}

// States the classes one byte at a time. A change to a range here has to be made in the SSE2, AVX2
// and AVX-512 versions too, or the result depends on the machine.
inline Masks masks_plain(const unsigned char* p, bool utf8) {
  Masks m;
  for (int i = 0; i < kBlock; ++i) {
    const unsigned b = p[i];
    // The one is 64 bits wide before the shift, as i goes up to 63; shifting an int that far is
    // undefined.
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (b == 0x1b) m.escape |= bit;
    if (b == '[') m.bracket |= bit;
    if (b >= 0x20 && b <= 0x3f) m.middle |= bit;
    if (b >= 0x20 && b <= 0x2f) m.intermediate |= bit;
    if (b >= 0x3c && b <= 0x3f) m.marker |= bit;
    if (b >= 0x40 && b <= 0x7e) m.final |= bit;
    if (b == 'm') m.sgr_end |= bit;
    if (b >= 0x20 && b != 0x7f) m.text |= bit;
    // With utf8 the bytes C3 A9 set two bits in text but one in columns, the lead byte's; without
    // it they count as two columns.
    if (b >= 0x20 && b != 0x7f && !(utf8 && b >= 0x80 && b < 0xc0)) m.columns |= bit;
    if (b == '\r') m.carriage_return |= bit;
    if (b == '\n') m.line_feed |= bit;
  }
  return m;
}

#ifdef LUMEN_ART_SCAN_X86
// The compares are signed: bytes 0x80-0xFF are below 0.
[[gnu::always_inline]] inline Masks masks_sse2(const unsigned char* p, bool utf8) {
  Masks m;
  const auto splat = [](int b) { return _mm_set1_epi8(static_cast<char>(b)); };
  const __m128i escape = splat(0x1b), bracket = splat('['), sgr_end = splat('m'), del = splat(0x7f);
  const __m128i above_us = splat(0x1f), below_at = splat(0x40), negative = splat(-1), below_space = splat(0x20);
  const __m128i continuation = splat(0xc0), below_digits = splat(0x30);
  for (int chunk = 0; chunk < kBlock / 16; ++chunk) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * chunk));
    const auto bits = [chunk](__m128i x) {
      return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(x))) << (16 * chunk);
    };
    // The test against -1 keeps 0x80-0xFF out: as signed bytes they are below 0x20 as well, and
    // would otherwise count as controls.
    const __m128i control = _mm_or_si128(_mm_and_si128(_mm_cmpgt_epi8(v, negative), _mm_cmplt_epi8(v, below_space)),
                                         _mm_cmpeq_epi8(v, del));
    m.escape |= bits(_mm_cmpeq_epi8(v, escape));
    m.bracket |= bits(_mm_cmpeq_epi8(v, bracket));
    // Signed, this holds for 0x20-0x7F only, so the ranges built on it need just an upper bound.
    const __m128i space_up = _mm_cmpgt_epi8(v, above_us);
    m.middle |= bits(_mm_and_si128(space_up, _mm_cmplt_epi8(v, below_at)));
    m.intermediate |= bits(_mm_and_si128(space_up, _mm_cmplt_epi8(v, below_digits)));
    m.marker |= bits(_mm_and_si128(_mm_cmpgt_epi8(v, splat(0x3b)), _mm_cmplt_epi8(v, below_at)));
    m.final |= bits(_mm_and_si128(_mm_cmpgt_epi8(v, splat(0x3f)), _mm_cmplt_epi8(v, del)));
    m.sgr_end |= bits(_mm_cmpeq_epi8(v, sgr_end));
    m.carriage_return |= bits(_mm_cmpeq_epi8(v, splat('\r')));
    m.line_feed |= bits(_mm_cmpeq_epi8(v, splat('\n')));
    m.text |= bits(control);
    // Signed, 0x80-0xBF is -128 to -65 and 0xC0 is -64, so one compare finds the continuation
    // bytes; a lead byte such as 0xC3 (-61) stays out.
    if (utf8) m.columns |= bits(_mm_cmplt_epi8(v, continuation));
  }
  // The inversion comes first because the next line needs the finished text mask. Without utf8 no
  // continuation bit was collected, and columns equals text.
  m.text = ~m.text;
  m.columns = m.text & ~m.columns;
  return m;
}

// (No lambdas in these two: a lambda does not take its function's target.)
[[gnu::target("avx2")]] inline Masks masks_avx2(const unsigned char* p, bool utf8) {
  Masks m;
  const __m256i escape = _mm256_set1_epi8(0x1b), bracket = _mm256_set1_epi8('['), sgr_end = _mm256_set1_epi8('m');
  const __m256i del = _mm256_set1_epi8(0x7f), above_us = _mm256_set1_epi8(0x1f), below_at = _mm256_set1_epi8(0x40);
  const __m256i negative = _mm256_set1_epi8(-1), below_space = _mm256_set1_epi8(0x20);
  const __m256i continuation = _mm256_set1_epi8(static_cast<char>(0xc0)), below_digits = _mm256_set1_epi8(0x30);
  for (int chunk = 0; chunk < kBlock / 32; ++chunk) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * chunk));
    const int shift = 32 * chunk;
// The cast to unsigned matters: movemask returns an int, and a match at byte 31 makes it negative.
// Widened directly, it would set the upper 32 bits as well.
#define LUMEN_BITS(x) (static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(x))) << shift)
    const __m256i control = _mm256_or_si256(
        _mm256_and_si256(_mm256_cmpgt_epi8(v, negative), _mm256_cmpgt_epi8(below_space, v)), _mm256_cmpeq_epi8(v, del));
    const __m256i space_up = _mm256_cmpgt_epi8(v, above_us);
    m.escape |= LUMEN_BITS(_mm256_cmpeq_epi8(v, escape));
    m.bracket |= LUMEN_BITS(_mm256_cmpeq_epi8(v, bracket));
    m.middle |= LUMEN_BITS(_mm256_and_si256(space_up, _mm256_cmpgt_epi8(below_at, v)));
    m.intermediate |= LUMEN_BITS(_mm256_and_si256(space_up, _mm256_cmpgt_epi8(below_digits, v)));
    m.marker |= LUMEN_BITS(_mm256_and_si256(_mm256_cmpgt_epi8(v, _mm256_set1_epi8(0x3b)), _mm256_cmpgt_epi8(below_at, v)));
    m.final |= LUMEN_BITS(_mm256_and_si256(_mm256_cmpgt_epi8(v, _mm256_set1_epi8(0x3f)), _mm256_cmpgt_epi8(del, v)));
    m.sgr_end |= LUMEN_BITS(_mm256_cmpeq_epi8(v, sgr_end));
    m.carriage_return |= LUMEN_BITS(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\r')));
    m.line_feed |= LUMEN_BITS(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n')));
    m.text |= LUMEN_BITS(control);
    if (utf8) m.columns |= LUMEN_BITS(_mm256_cmpgt_epi8(continuation, v));
#undef LUMEN_BITS
  }
  m.text = ~m.text;
  m.columns = m.text & ~m.columns;
  return m;
}

// Each compare yields the 64-bit mask itself, so there are no chunks to join and text needs no
// inversion.
[[gnu::target("avx512f,avx512bw")]] inline Masks masks_avx512(const unsigned char* p, bool utf8) {
  Masks m;
  const __m512i v = _mm512_loadu_si512(p);
  // Subtracting the lower bound wraps smaller bytes round to large values, so one unsigned compare
  // tests both ends of a range: 0x1F becomes 0xFF and fails, '0' becomes 0x10, which is in middle
  // but not in intermediate.
  const __m512i from_space = _mm512_sub_epi8(v, _mm512_set1_epi8(0x20));
  m.escape = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(0x1b));
  m.bracket = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('['));
  m.middle = _mm512_cmplt_epu8_mask(from_space, _mm512_set1_epi8(0x20));
  m.intermediate = _mm512_cmplt_epu8_mask(from_space, _mm512_set1_epi8(0x10));
  m.marker = _mm512_cmplt_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8(0x3c)), _mm512_set1_epi8(0x04));
  // 0x7E becomes 0x3E and passes; DEL becomes 0x3F and does not.
  m.final = _mm512_cmplt_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8(0x40)), _mm512_set1_epi8(0x3f));
  m.sgr_end = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('m'));
  m.carriage_return = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\r'));
  m.line_feed = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\n'));
  m.text = _mm512_cmpge_epu8_mask(v, _mm512_set1_epi8(0x20)) & _mm512_cmpneq_epi8_mask(v, _mm512_set1_epi8(0x7f));
  m.columns = m.text;
  if (utf8) {
    const __m512i from_continuation = _mm512_sub_epi8(v, _mm512_set1_epi8(static_cast<char>(0x80)));
    m.columns &= ~_mm512_cmplt_epu8_mask(from_continuation, _mm512_set1_epi8(0x40));
  }
  return m;
}

// The middle bytes (0x20-0x3F) of the 64 at p, alone.
[[gnu::always_inline]] inline std::uint64_t middle_sse2(const unsigned char* p) {
  std::uint64_t middle = 0;
  for (int chunk = 0; chunk < kBlock / 16; ++chunk) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * chunk));
    const __m128i in = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x1f)), _mm_cmplt_epi8(v, _mm_set1_epi8(0x40)));
    middle |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(in))) << (16 * chunk);
  }
  return middle;
}
[[gnu::target("avx2")]] inline std::uint64_t middle_avx2(const unsigned char* p) {
  std::uint64_t middle = 0;
  for (int chunk = 0; chunk < kBlock / 32; ++chunk) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * chunk));
    const __m256i in =
        _mm256_and_si256(_mm256_cmpgt_epi8(v, _mm256_set1_epi8(0x1f)), _mm256_cmpgt_epi8(_mm256_set1_epi8(0x40), v));
    middle |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(in))) << (32 * chunk);
  }
  return middle;
}
[[gnu::target("avx512f,avx512bw")]] inline std::uint64_t middle_avx512(const unsigned char* p) {
  const __m512i v = _mm512_loadu_si512(p);
  return _mm512_cmplt_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8(0x20)), _mm512_set1_epi8(0x20));
}

// The widest the processor takes, asked once.
inline Isa best_isa() {
  static const Isa isa = [] {
    __builtin_cpu_init();
    // Both features are asked for because the AVX-512 functions are compiled for both. The widest
    // set is tested first, since such a processor normally reports AVX2 too.
    if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512f")) return Isa::avx512;
    if (__builtin_cpu_supports("avx2")) return Isa::avx2;
    // Needs no test: SSE2 belongs to the x86-64 baseline.
    return Isa::sse2;
  }();
  return isa;
}
#else
inline Isa best_isa() { return Isa::plain; }
#endif

}  // namespace lumen::art_scan
