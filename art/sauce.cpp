/*
 * Decodes the fixed-size record from the end of the bytes given, then looks just before it for the
 * comment block, whose length follows from the record's line count. Numbers are stored raw; the
 * query methods interpret them on demand, because the data type decides what the other fields
 * mean. A short tail or a wrong opening gives nullopt, while a missing comment block leaves the
 * record usable.
 */
#include "art/sauce.h"

namespace lumen {
namespace {

// Data types of the record.
constexpr unsigned kCharacter = 1;
constexpr unsigned kBinaryText = 5;
constexpr unsigned kXBin = 6;

// Character file types whose first number is a width in columns: ASCII,
// ANSi, ANSiMation, PCBoard, Avatar and TundraDraw (RIPscript gives pixels,
// HTML and source code nothing).
bool counts_columns(unsigned file_type) { return file_type <= 2 || file_type == 4 || file_type == 5 || file_type == 8; }

std::string text_field(std::string_view record, std::size_t at, std::size_t length) {
  std::string_view field = record.substr(at, length);
  while (!field.empty() && (field.back() == ' ' || field.back() == '\0')) field.remove_suffix(1);
  return std::string(field);
}

// Low byte first: 0x50 then 0x01 gives 336. The casts keep bytes from 0x80 up from turning
// negative.
unsigned word(std::string_view record, std::size_t at) {
  return static_cast<unsigned char>(record[at]) | static_cast<unsigned char>(record[at + 1]) << 8;
}

}  // namespace

unsigned Sauce::width() const {
  if (data_type == kCharacter && counts_columns(file_type)) return tinfo1;
  if (data_type == kBinaryText) return 2 * file_type;  // the file type holds half the width
  if (data_type == kXBin) return tinfo1;
  return 0;
}

bool Sauce::ice_colours() const { return (data_type == kCharacter || data_type == kBinaryText) && (flags & 1) != 0; }

unsigned Sauce::letter_width() const {
  // Bits 1 and 2 hold the choice: flags 5 gives (5 >> 1) & 3 = 2, so 9.
  return (data_type == kCharacter || data_type == kBinaryText) && ((flags >> 1) & 3) == 2 ? 9 : 8;
}

std::optional<Sauce> parse_sauce(std::string_view tail) {
  if (tail.size() < kSauceRecordSize) return std::nullopt;
  const std::string_view record = tail.substr(tail.size() - kSauceRecordSize);
  if (!record.starts_with("SAUCE00")) return std::nullopt;
  Sauce sauce;
  sauce.title = text_field(record, 7, 35);
  sauce.author = text_field(record, 42, 20);
  sauce.group = text_field(record, 62, 20);
  sauce.date = text_field(record, 82, 8);
  sauce.data_type = static_cast<unsigned char>(record[94]);
  sauce.file_type = static_cast<unsigned char>(record[95]);
  sauce.tinfo1 = word(record, 96);
  sauce.tinfo2 = word(record, 98);
  const std::size_t lines = static_cast<unsigned char>(record[104]);
  sauce.flags = static_cast<unsigned char>(record[105]);
  sauce.font = text_field(record, 106, 22);
  if (lines > 0) {
    // Two lines make 5 + 128 = 133 bytes, so the tail must hold at least 261.
    const std::size_t block = 5 + lines * kCommentLineSize;
    const std::size_t before = tail.size() - kSauceRecordSize;
    // The size test comes first: the subtraction is unsigned and would wrap.
    if (before >= block && tail.substr(before - block, 5) == "COMNT") {
      const std::string_view text = tail.substr(before - block + 5, lines * kCommentLineSize);
      for (std::size_t i = 0; i < lines; ++i) {
        sauce.comments.push_back(text_field(text, i * kCommentLineSize, kCommentLineSize));
      }
      sauce.size += block;
    } else {
      // Also set when the tail passed in was too short to reach the block.
      sauce.comment_block_missing = true;
    }
  }
  return sauce;
}

}  // namespace lumen
