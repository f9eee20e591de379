#include "checker/utf8_text.h"

namespace lumen::check {

bool holds_utf8(std::string_view text) {
  bool found = false;
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = utf8_sequence_length(text.substr(i));
    if (length == 0) return false;
    found = true;
    i += length;
  }
  return found;
}

bool starts_with_byte_order_mark(std::string_view text) { return text.starts_with("\xef\xbb\xbf"); }

void Utf8Items::see(const std::string& item, bool first_item) {
  std::string_view text = item;
  if (first_item && starts_with_byte_order_mark(text)) {
    marked = item;
    text.remove_prefix(3);
  }
  if (holds_utf8(text) && items++ == 0) first = item;
}

}  // namespace lumen::check
