// Fuzzes what the board check reads of a screen file: the SAUCE record at its
// end, and the whole file drawn as TYPE shows it (from a memory file, as the
// check reads a screen from disk).
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "checker/art.h"
#include "art/sauce.h"
#include "fuzz/check.h"

namespace {

using lumen::kCommentLineSize;
using lumen::kSauceRecordSize;
using lumen::Sauce;
using lumen::fuzz::check;

bool trimmed(const std::string& field, std::size_t most) {
  return field.size() <= most && (field.empty() || (field.back() != ' ' && field.back() != '\0'));
}

void check_record(std::string_view data, const Sauce& sauce) {
  check(data.size() >= sauce.size, "a record larger than the file");
  check(data.substr(data.size() - kSauceRecordSize).starts_with("SAUCE00"), "a record without its ID");
  const std::size_t lines = static_cast<unsigned char>(data[data.size() - kSauceRecordSize + 104]);
  if (sauce.comments.empty()) {
    check(sauce.size == kSauceRecordSize, "a comment block's size without its lines");
    check(sauce.comment_block_missing == (lines > 0), "comments counted but neither read nor missed");
  } else {
    check(sauce.comments.size() == lines && !sauce.comment_block_missing, "comment lines not as counted");
    check(sauce.size == kSauceRecordSize + 5 + lines * kCommentLineSize, "a comment block of the wrong size");
    check(data.substr(data.size() - sauce.size, 5) == "COMNT", "a comment block without its ID");
    for (const std::string& line : sauce.comments) check(trimmed(line, kCommentLineSize), "an untrimmed comment");
  }
  check(trimmed(sauce.title, 35) && trimmed(sauce.author, 20) && trimmed(sauce.group, 20) && trimmed(sauce.date, 8),
        "an untrimmed text field");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view data(reinterpret_cast<const char*>(bytes), size);
  const std::optional<Sauce> sauce = lumen::parse_sauce(data);
  if (sauce) check_record(data, *sauce);

  // Whatever stands before the record does not change it, as long as the
  // comment block is whole.
  if (size > kSauceRecordSize) {
    const std::string_view shorter = data.substr(1 + bytes[0] % (size - kSauceRecordSize));
    const std::optional<Sauce> again = lumen::parse_sauce(shorter);
    check(again.has_value() == sauce.has_value(), "a record found in only one of two tails");
    if (sauce && sauce->size <= shorter.size()) {
      check(again->title == sauce->title && again->comments == sauce->comments && again->size == sauce->size &&
                again->flags == sauce->flags && again->tinfo1 == sauce->tinfo1,
            "a record read differently from a shorter tail");
    }
  }

  const int fd = ::memfd_create("screen", 0);
  if (fd < 0) return 0;
  if (::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size()) && ::lseek(fd, 0, SEEK_SET) == 0) {
    const lumen::check::ArtFacts facts = lumen::check::examine_art(fd);
    check(facts.size == size, "the file's size misread");
    check(facts.sauce.has_value() == sauce.has_value(), "the record found only in memory or only on file");
    check(!facts.end_mark ||
              (*facts.end_mark < size && data[*facts.end_mark] == '\x1a' && data.find('\x1a') == *facts.end_mark),
          "the end mark is not the first 0x1A");
    check(facts.end_mark || facts.stray == 0, "hidden bytes without an end mark");
    check(facts.stray + (facts.end_mark ? 1 : 0) <= size, "more hidden bytes than the file holds");
    check(!facts.record_shown || facts.sauce, "a record shown that is not there");
    check(facts.rows >= 1 && facts.drawn_rows <= facts.rows, "rows out of order");
    check(facts.width >= 0 && (facts.first_wide_row > 0) == (facts.width > lumen::check::kScreenColumns),
          "a row past column 80 without the width to match");
    // A record that TYPE shows is not drawn as art: the file measures as
    // the art before it does alone (when that holds no record of its own).
    if (facts.record_shown) {
      const std::string_view art = data.substr(0, size - facts.sauce->size);
      const int art_fd = ::memfd_create("art", 0);
      if (art_fd >= 0 && !lumen::parse_sauce(art) &&
          ::write(art_fd, art.data(), art.size()) == static_cast<ssize_t>(art.size()) &&
          ::lseek(art_fd, 0, SEEK_SET) == 0) {
        const lumen::check::ArtFacts alone = lumen::check::examine_art(art_fd);
        check(alone.rows == facts.rows && alone.drawn_rows == facts.drawn_rows && alone.width == facts.width &&
                  alone.first_wide_row == facts.first_wide_row && alone.blink == facts.blink,
              "a shown record drawn as part of the art");
      }
      if (art_fd >= 0) ::close(art_fd);
    }
  }
  ::close(fd);
  return 0;
}
