// Fuzzes the pager on any bytes: on a terminal of any size it gives the
// same bytes and the same page ends however its screen is split, and passes
// every byte of the screen on, in order, apart from what it adds at a
// page's end; with no page end it adds nothing.
#include <cstdint>
#include <string>
#include <string_view>

#include "art/page_breaks.h"
#include "fuzz/check.h"

namespace {

using lumen::fuzz::check;

// What the pager sends, with ESC ESC where a page ends; `plain` gets the
// screen's bytes it passed on, `ends` counts the page ends.
// Pieces of splits[i] % 32 bytes.
std::string paged(std::string_view bytes, int rows, int columns, lumen::Charset encoding, int row,
                  const std::uint8_t* splits, std::size_t count, std::string& plain, int& ends) {
  lumen::PageBreaks pages(lumen::TerminalSize{columns, rows}, encoding, "0;1;33;44", row);
  std::string out;
  std::size_t at = 0;
  for (std::size_t i = 0; at < bytes.size() || i == 0; ++i) {
    const std::size_t wanted = i < count ? splits[i] % 32 : bytes.size();
    std::string_view piece = bytes.substr(at, std::min<std::size_t>(wanted, bytes.size() - at));
    at += piece.size();
    while (!piece.empty()) {
      std::string sent;
      piece.remove_prefix(pages.take(piece, sent));
      out += sent;
      plain += sent;
      if (!pages.page_ended()) continue;
      out += "\x1b\x1b";
      ++ends;
      const std::string resume = pages.resume();
      sent.clear();
      pages.next_page(sent);
      check(sent.starts_with(resume), "pager: the next page does not begin with the resume");
      out += sent;
      plain += sent.substr(resume.size());
    }
  }
  std::string rest;
  pages.finish(rest);
  out += rest;
  plain += rest;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::size_t half = size / 2;
  const std::string_view bytes(reinterpret_cast<const char*>(data), half);
  const std::uint8_t* splits = data + half;
  const std::size_t count = size - half;
  if (size > 0) {
    const int rows = 1 + data[0] % 12, columns = 1 + data[size - 1] % 16, row = 1 + data[0] / 12 % 4;
    for (const auto encoding : {lumen::Charset::cp437, lumen::Charset::utf8}) {
      std::string whole_plain, split_plain;
      int whole_ends = 0, split_ends = 0;
      const std::string whole = paged(bytes, rows, columns, encoding, row, nullptr, 0, whole_plain, whole_ends);
      check(paged(bytes, rows, columns, encoding, row, splits, count, split_plain, split_ends) == whole &&
                split_ends == whole_ends,
            "pager: a split changed the output");
      check(whole_plain == bytes && split_plain == bytes, "pager: the screen's bytes changed");
      if (whole_ends == 0) check(whole == bytes, "pager: bytes added without a page end");
    }
  }

  return 0;
}
