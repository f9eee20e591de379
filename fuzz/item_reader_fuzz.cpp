// Fuzzes the item reader with arbitrary file contents, read once from memory
// and once from a descriptor that hands the bytes over in fuzzer-chosen
// pieces, so every chunk boundary is tried.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/items.h"
#include "fuzz/check.h"

namespace {

using lumen::fuzz::check;

std::vector<std::string> read_all(lumen::ItemReader& reader) {
  std::vector<std::string> items;
  while (auto item = reader.next()) items.push_back(std::move(*item));
  check(!reader.next(), "an item after the end of the file");
  return items;
}

// The contents handed over in pieces: each read() of a SOCK_SEQPACKET socket
// returns one record, so the reader refills at every piece boundary.
std::optional<std::vector<std::string>> read_in_pieces(std::string_view data, std::string_view cuts) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds) != 0) return std::nullopt;
  std::size_t at = 0;
  for (std::size_t i = 0; at < data.size(); ++i) {
    const std::size_t piece = i < cuts.size() ? 1 + static_cast<unsigned char>(cuts[i]) % 64 : data.size() - at;
    const std::size_t n = std::min(piece, data.size() - at);
    if (::send(fds[1], data.data() + at, n, MSG_DONTWAIT) != static_cast<ssize_t>(n)) {
      ::close(fds[0]);
      ::close(fds[1]);
      return std::nullopt;  // the socket buffer is full: skip this input
    }
    at += n;
  }
  ::shutdown(fds[1], SHUT_WR);
  lumen::ItemReader reader(fds[0]);
  auto items = read_all(reader);
  ::close(fds[0]);
  ::close(fds[1]);
  return items;
}

// Values as a settings file holds them: no comma, no line end, no 0x1A, no
// blanks around them and no quotes.
std::vector<std::string> plain_values(std::string_view data) {
  std::vector<std::string> values;
  std::string value;
  auto finish = [&] {
    while (!value.empty() && value.back() == ' ') value.pop_back();
    std::size_t start = value.find_first_not_of(' ');
    value.erase(0, start == std::string::npos ? value.size() : start);
    values.push_back(value);
    value.clear();
  };
  for (char c : data) {
    if (c == '\n') {
      finish();
    } else if (c != '\r' && c != ',' && c != '\x1a' && c != '"') {
      value += c;
    }
  }
  finish();
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  // The first byte says how long the list of piece sizes that follows is.
  if (size == 0) return 0;
  const std::size_t cut_count = std::min<std::size_t>(bytes[0], size - 1);
  const std::string_view cuts(reinterpret_cast<const char*>(bytes + 1), cut_count);
  const std::string data(reinterpret_cast<const char*>(bytes + 1 + cut_count), size - 1 - cut_count);

  lumen::ItemReader memory_reader(data);
  const std::vector<std::string> items = read_all(memory_reader);

  // Only the bytes before a 0x1A are the file.
  const std::string_view file = std::string_view(data).substr(0, data.find('\x1a'));
  std::size_t separators = 1;
  for (char c : file) separators += c == ',' || c == '\n' || c == '\r';
  check(items.size() <= separators, "more items than commas and line ends");
  for (const std::string& item : items) {
    check(item.find_first_of("\r\n\x1a") == std::string::npos, "an item holds CR, LF or 0x1A");
    check(item.size() <= lumen::kItemLimit, "an item longer than the item limit");
    check(file.find(item) != std::string_view::npos, "an item that is not a piece of the file");
  }

  if (auto pieces = read_in_pieces(data, cuts)) {
    check(*pieces == items, "reading in pieces gives other items than reading at once");
  }

  // Values written one to a line come back value for value, with CR LF or
  // LF, the last line with its end or without; a value longer than the item
  // limit comes back cut.
  const std::vector<std::string> values = plain_values(file);
  std::vector<std::string> kept;
  for (const std::string& value : values) {
    std::string cut = value.substr(0, lumen::kItemLimit);
    while (!cut.empty() && cut.back() == ' ') cut.pop_back();
    kept.push_back(cut);
  }
  for (const char* end : {"\r\n", "\n"}) {
    std::string written;
    for (const std::string& value : values) written += value + end;
    lumen::ItemReader reader(written);
    check(read_all(reader) == kept, "values written one to a line do not read back");
    if (written.empty()) continue;
    // An empty last line without its end is no line at all.
    written.resize(written.size() - std::strlen(end));
    std::vector<std::string> expected = kept;
    if (expected.back().empty()) expected.pop_back();
    lumen::ItemReader unended(written);
    check(read_all(unended) == expected, "values without the last line end do not read back");
  }
  return 0;
}
