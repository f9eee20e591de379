/*
 * Turns the bytes of a drop file into the caller's window size, character set and CTerm revision.
 * read_bbsdev gets the bytes and hands them to parse_bbsdev, which splits them into trimmed lines
 * and then picks fields by line number. Version, line count, width and height are checked in that
 * order, and the first that fails ends the parse with a reason and no file. A character set it
 * does not know is no failure: charset stays empty and the name is kept.
 */
#include "line/bbsdev.h"

#include <charconv>

#include "line/drop_file.h"

namespace lumen {
namespace {

// Counted from 1, as BbsDevFile::line expects. kCharsetLine is also the least number of lines a
// file must have.
constexpr std::size_t kWidthLine = 6, kHeightLine = 7, kCtermLine = 10, kCharsetLine = 12;

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The number must fill the whole text: "80" gives 80, while "80x", "+80" and an empty line give
// nullopt. A number too big for int fails in from_chars, before the range test.
std::optional<int> dimension(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || text[0] == '-' || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < 1 || value > 65535) return std::nullopt;
  return value;
}

// "1", "1.0", "1.12": major version 1, a minor of digits.
bool version_one(std::string_view text) {
  if (!text.starts_with('1')) return false;
  text.remove_prefix(1);
  if (text.empty()) return true;
  if (text[0] != '.' || text.size() == 1) return false;
  return text.substr(1).find_first_not_of("0123456789") == std::string_view::npos;
}

BbsDevResult failure(std::string why) { return {std::nullopt, std::move(why)}; }

}  // namespace

std::optional<Charset> charset_from_iana_name(std::string_view name) {
  std::string key;
  for (const char c : name) {
    if (c == '-' || c == '_' || c == ' ' || c == '\t') continue;
    key += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  if (key == "ibm437" || key == "cp437" || key == "437" || key == "cspc8codepage437") return Charset::cp437;
  if (key == "utf8" || key == "csutf8") return Charset::utf8;
  return std::nullopt;
}

BbsDevResult parse_bbsdev(std::string_view bytes) {
  if (bytes.starts_with("\xef\xbb\xbf")) bytes.remove_prefix(3);
  BbsDevFile file;
  std::size_t at = 0;
  while (at < bytes.size()) {
    // Without a further line end, `end` is npos and substr stops at the end of the bytes, so an
    // unterminated last line is kept.
    const std::size_t end = bytes.find_first_of("\r\n", at);
    file.lines.emplace_back(trimmed(bytes.substr(at, end - at)));
    if (end == std::string_view::npos) break;
    at = end + 1;
    // CR LF is one line end, so "a\r\n\r\nb" gives "a", "" and "b". Taking the LF as a second end
    // would shift every later line number.
    if (bytes[end] == '\r' && at < bytes.size() && bytes[at] == '\n') ++at;
  }
  if (file.lines.empty() || !version_one(file.lines[0])) return failure("not a BBSDEV.DRP of version 1");
  if (file.lines.size() < kCharsetLine) return failure("fewer than 12 lines");
  const auto width = dimension(file.line(kWidthLine));
  if (!width) return failure("line 6 is not a width");
  const auto height = dimension(file.line(kHeightLine));
  if (!height) return failure("line 7 is not a height");
  file.width = *width;
  file.height = *height;
  file.cterm_revision = file.line(kCtermLine);
  file.charset_name = file.line(kCharsetLine);
  file.charset = charset_from_iana_name(file.charset_name);
  return {std::move(file), {}};
}

BbsDevResult read_bbsdev(const std::string& path) {
  DropFileBytes bytes = read_drop_file_bytes(path);
  if (!bytes.bytes) return failure(std::move(bytes.error));
  return parse_bbsdev(*bytes.bytes);
}

}  // namespace lumen
