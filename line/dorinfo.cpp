/*
 * Reads a DORINFOx.DEF in two independent steps: dorinfo_node takes the node from the file's name,
 * and parse_dorinfo takes the rest from its bytes. The caller joins them by passing the node in,
 * since it isn't read from the content.
 */
#include "line/dorinfo.h"

namespace lumen {

std::optional<int> dorinfo_node(std::string_view name) {
  const auto letter = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  if (name.size() != 12) return std::nullopt;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // The length check above keeps this index inside the 12-character pattern; position 7 is
    // judged below.
    if (i != 7 && letter(name[i]) != "DORINFO?.DEF"[i]) return std::nullopt;
  }
  const char x = letter(name[7]);
  // A "1" matches no case here and gives nullopt.
  if (x >= '2' && x <= '9') return x - '0';
  if (x == '0') return 10;
  if (x >= 'A' && x <= 'Z') return 10 + (x - 'A');
  return std::nullopt;
}

DropFileResult parse_dorinfo(std::string_view bytes, std::optional<int> node) {
  constexpr std::size_t kNeeded = 12;
  DropFile file;
  file.format = DropFormat::dorinfo;
  file.lines = drop_file_lines(bytes);
  if (file.lines.size() < kNeeded) {
    return {std::nullopt, too_short(DropFormat::dorinfo, file.lines.size(), kNeeded, "the minutes left")};
  }
  const std::string_view port = file.line(4);
  file.comm_type = port == "0" || port == "COM0" || port == "com0" ? 0 : 1;
  file.node = node;
  std::string name(file.line(7));
  // The space goes in only after a first name, so an alias on either line stands alone.
  if (!file.line(8).empty()) name += (name.empty() ? "" : " ") + std::string(file.line(8));
  file.alias = std::move(name);
  // "-1" is RIP for some hosts: any graphics at all is ANSI.
  const std::string_view graphics = file.line(10);
  if (graphics == "0") {
    file.ansi = false;
  } else if (!graphics.empty() && graphics.find_first_not_of("-0123456789") == std::string_view::npos) {
    file.ansi = true;
  }
  if (const auto minutes = drop_file_count(file.line(12), 366LL * 24 * 60)) {
    file.time_left = std::chrono::seconds(*minutes * 60);
  }
  return {std::move(file), {}};
}

}  // namespace lumen
