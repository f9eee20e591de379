/*
 * Takes alias, screen size, ANSI and time left from a CHAIN.TXT by line number. Fewer than 16
 * lines fail the whole file, while a size, ANSI or time field that does not parse just keeps the
 * value DropFile starts with.
 */
#include "line/chain_txt.h"

namespace lumen {

DropFileResult parse_chain_txt(std::string_view bytes) {
  constexpr std::size_t kNeeded = 16;
  DropFile file;
  file.format = DropFormat::chain_txt;
  file.lines = drop_file_lines(bytes);
  if (file.lines.size() < kNeeded) {
    return {std::nullopt, too_short(DropFormat::chain_txt, file.lines.size(), kNeeded, "the seconds left")};
  }
  file.alias = file.line(2).empty() ? file.line(3) : file.line(2);
  if (const auto columns = drop_file_count(file.line(9), 65535); columns && *columns > 0) {
    file.columns = static_cast<int>(*columns);
  }
  if (const auto rows = drop_file_count(file.line(10), 65535); rows && *rows > 0) file.rows = static_cast<int>(*rows);
  if (file.line(14) == "0") {
    file.ansi = false;
  } else if (const auto ansi = drop_file_count(file.line(14), 65535)) {
    file.ansi = *ansi != 0;
  }
  // Whole seconds, then an optional fraction.
  const std::string_view left = file.line(16);
  const std::size_t point = left.find('.');
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : left.substr(point + 1);
  // An empty fraction passes too. "3600.50" and "3600." both give 3600 seconds, the fraction being
  // dropped, while "3600.x" leaves time_left as it was.
  if (fraction.find_first_not_of("0123456789") == std::string_view::npos) {
    if (const auto seconds = drop_file_count(left.substr(0, point), 366LL * 24 * 60 * 60)) {
      file.time_left = std::chrono::seconds(*seconds);
    }
  }
  return {std::move(file), {}};
}

}  // namespace lumen
