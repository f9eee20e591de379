// Fuzzes the CHAIN.TXT parser with arbitrary file contents.
#include <cstdint>
#include <string_view>

#include "fuzz/drop_fields.h"
#include "line/chain_txt.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumen;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const DropFileResult result = parse_chain_txt(bytes);
  fuzz::check_drop_file(bytes, result);
  if (!result.drop_file) return 0;
  fuzz::check(result.drop_file->lines.size() >= 16, "fewer than 16 lines");
  fuzz::check(!result.drop_file->node, "a node from a file that has none");
  return 0;
}
