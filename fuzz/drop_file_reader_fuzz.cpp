// Fuzzes telling a drop file's format from its content and name: the
// input's first line is the name, the rest the file. Whatever the format
// told, the result is that format's parser's own.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/drop_fields.h"
#include "line/chain_txt.h"
#include "line/door_sys.h"
#include "line/dorinfo.h"
#include "line/drop_file_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumen;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t end = input.find('\n');
  const std::string_view name = input.substr(0, end);
  const std::string_view bytes = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
  const DropFileResult result = parse_drop_file(bytes, name, 1797948000);
  fuzz::check_drop_file(bytes, result);
  if (!result.drop_file) return 0;
  const DropFile& file = *result.drop_file;
  DropFileResult again;
  switch (file.format) {
    case DropFormat::door32_sys: again = parse_door32(bytes); break;
    case DropFormat::door_sys:
    case DropFormat::doorway: again = parse_door_sys(bytes); break;
    case DropFormat::dorinfo: again = parse_dorinfo(bytes, dorinfo_node(name.substr(name.rfind('/') + 1))); break;
    case DropFormat::chain_txt: again = parse_chain_txt(bytes); break;
    case DropFormat::bbsdev: return 0;
  }
  fuzz::check(again.drop_file && again.drop_file->format == file.format && again.drop_file->alias == file.alias &&
                  again.drop_file->time_left == file.time_left && again.drop_file->node == file.node &&
                  again.drop_file->ansi == file.ansi && again.drop_file->comm_type == file.comm_type,
              "the format's own parser reads the file otherwise");
  return 0;
}
