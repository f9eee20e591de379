// Fuzzes the DOOR.SYS parser (both forms) with arbitrary file contents.
#include <cstdint>
#include <string_view>

#include "fuzz/drop_fields.h"
#include "line/door_sys.h"

// The rules shared by the drop file formats are checked first, then those of this parser's two
// forms: how many lines each needs and which line gives the alias.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumen;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const DropFileResult result = parse_door_sys(bytes);
  fuzz::check_drop_file(bytes, result);
  if (!result.drop_file) return 0;
  const DropFile& file = *result.drop_file;
  const bool gap = file.format == DropFormat::door_sys;
  fuzz::check(gap || file.format == DropFormat::doorway, "another format");
  fuzz::check(file.lines.size() >= (gap ? 20u : 5u), "fewer lines than the form needs");
  fuzz::check(file.alias == (gap && !file.line(36).empty() ? file.line(36) : gap ? file.line(10) : file.line(1)),
              "the alias is not that of its line");
  return 0;
}
