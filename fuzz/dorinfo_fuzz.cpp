// Fuzzes the DORINFOx.DEF parser with arbitrary file contents, and the node
// its name gives with the input as a name.
#include <cstdint>
#include <string_view>

#include "fuzz/drop_fields.h"
#include "line/dorinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumen;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::optional<int> node = dorinfo_node(bytes);
  fuzz::check(!node || (*node >= 2 && *node <= 35), "a node out of what a name can give");
  const DropFileResult result = parse_dorinfo(bytes, node);
  fuzz::check_drop_file(bytes, result);
  if (!result.drop_file) return 0;
  fuzz::check(result.drop_file->lines.size() >= 12, "fewer than 12 lines");
  fuzz::check(result.drop_file->node == node, "a node not from the name");
  return 0;
}
