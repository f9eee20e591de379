// The classes of 64 bytes of art at once, one bit a byte (bit i for byte
// i): what the ANSI tokenizer's bulk path reads runs of characters and
// whole CSI sequences from. With SSE2 sixteen bytes go at a time; every
// other machine takes the plain loop, which gives the same masks.
#pragma once

#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define LUMEN_ART_SCAN_SSE2 1
#endif

namespace lumen::art_scan {

inline constexpr int kBlock = 64;

struct Masks {
  std::uint64_t escape = 0;        // ESC
  std::uint64_t bracket = 0;       // '['
  std::uint64_t middle = 0;        // 0x20-0x3F: what stands between CSI and its final byte
  std::uint64_t intermediate = 0;  // 0x20-0x2F
  std::uint64_t final = 0;         // 0x40-0x7E: a CSI sequence's final byte
  std::uint64_t sgr_end = 0;       // 'm'
  std::uint64_t text = 0;          // 0x20 and up but DEL: no control
  std::uint64_t columns = 0;       // text that takes a column: in UTF-8 no continuation byte
  std::uint64_t control = 0;       // BS, TAB, LF, VT, FF, CR: the controls that move the cursor
  std::uint64_t printing = 0;      // the same as columns
};

inline Masks masks_plain(const unsigned char* p, bool utf8) {
  Masks m;
  for (int i = 0; i < kBlock; ++i) {
    const unsigned b = p[i];
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (b == 0x1b) m.escape |= bit;
    if (b == '[') m.bracket |= bit;
    if (b >= 0x20 && b <= 0x3f) m.middle |= bit;
    if (b >= 0x20 && b <= 0x2f) m.intermediate |= bit;
    if (b >= 0x40 && b <= 0x7e) m.final |= bit;
    if (b == 'm') m.sgr_end |= bit;
    if (b >= 0x20 && b != 0x7f) m.text |= bit;
    if (b >= 0x20 && b != 0x7f && !(utf8 && b >= 0x80 && b < 0xc0)) m.columns |= bit;
    if (b >= 0x08 && b <= 0x0d) m.control |= bit;
  }
  m.printing = m.columns;
  return m;
}

#ifdef LUMEN_ART_SCAN_SSE2
// The compares are signed: bytes 0x80-0xFF are below 0.
inline Masks masks_sse2(const unsigned char* p, bool utf8) {
  Masks m;
  const auto splat = [](int b) { return _mm_set1_epi8(static_cast<char>(b)); };
  const __m128i escape = splat(0x1b), bracket = splat('['), sgr_end = splat('m'), del = splat(0x7f);
  const __m128i above_us = splat(0x1f), below_digits = splat(0x30), below_at = splat(0x40), above_question = splat(0x3f);
  const __m128i negative = splat(-1), below_space = splat(0x20), continuation = splat(0xc0);
  const __m128i no_continuation = utf8 ? _mm_setzero_si128() : splat(-1);
  for (int chunk = 0; chunk < kBlock / 16; ++chunk) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * chunk));
    const auto bits = [chunk](__m128i x) {
      return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(x))) << (16 * chunk);
    };
    const __m128i space_up = _mm_cmpgt_epi8(v, above_us);
    const __m128i control = _mm_or_si128(_mm_and_si128(_mm_cmpgt_epi8(v, negative), _mm_cmplt_epi8(v, below_space)),
                                         _mm_cmpeq_epi8(v, del));
    const __m128i not_column = _mm_or_si128(control, _mm_andnot_si128(no_continuation, _mm_cmplt_epi8(v, continuation)));
    const std::uint64_t all = std::uint64_t{0xffff} << (16 * chunk);
    m.escape |= bits(_mm_cmpeq_epi8(v, escape));
    m.bracket |= bits(_mm_cmpeq_epi8(v, bracket));
    m.middle |= bits(_mm_and_si128(space_up, _mm_cmplt_epi8(v, below_at)));
    m.intermediate |= bits(_mm_and_si128(space_up, _mm_cmplt_epi8(v, below_digits)));
    m.final |= bits(_mm_and_si128(_mm_cmpgt_epi8(v, above_question), _mm_cmplt_epi8(v, del)));
    m.sgr_end |= bits(_mm_cmpeq_epi8(v, sgr_end));
    m.text |= bits(control) ^ all;
    m.columns |= bits(not_column) ^ all;
    m.control |= bits(_mm_and_si128(_mm_cmpgt_epi8(v, splat(0x07)), _mm_cmplt_epi8(v, splat(0x0e))));
  }
  m.printing = m.columns;
  return m;
}
#endif

inline Masks masks(const unsigned char* p, bool utf8) {
#ifdef LUMEN_ART_SCAN_SSE2
  return masks_sse2(p, utf8);
#else
  return masks_plain(p, utf8);
#endif
}

}  // namespace lumen::art_scan
