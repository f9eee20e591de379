// Streams a screen file to standard output in pieces of 128 KiB, the size
// the door sends a screen in: unchanged, or through the art fitter, and
// translated to UTF-8 or not.
//
//   art_stream FILE                  the bytes unchanged
//   art_stream --fit=W FILE          fitted to a width of W columns
//   art_stream --ice FILE            iCE colours rewritten for bright backgrounds
//   art_stream [--fit=W] --utf8 FILE translated from CP437 to UTF-8 (after fitting)
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "art/art_fitter.h"
#include "art/cp437.h"
#include "art/ice_colours.h"

namespace {

constexpr std::size_t kPiece = 128 * 1024;

bool write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(1, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int width = 0;
  bool ice = false, utf8 = false;
  int arg = 1;
  for (; arg < argc && argv[arg][0] == '-'; ++arg) {
    const std::string_view option = argv[arg];
    if (option.starts_with("--fit=")) {
      width = std::atoi(argv[arg] + 6);
    } else if (option == "--ice") {
      ice = true;
    } else if (option == "--utf8") {
      utf8 = true;
    } else {
      std::fprintf(stderr, "art_stream: unknown option %s\n", argv[arg]);
      return 2;
    }
  }
  if (arg + 1 != argc || (ice && (utf8 || width > 0))) {
    std::fprintf(stderr, "usage: art_stream [--fit=WIDTH] [--utf8] FILE | --ice FILE\n");
    return 2;
  }
  const int fd = ::open(argv[arg], O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "art_stream: %s: %s\n", argv[arg], std::strerror(errno));
    return 1;
  }
  lumen::ArtFitter fitter(width > 0 ? width : lumen::kArtColumns);
  lumen::IceColours colours;
  std::vector<char> buffer(kPiece);
  std::string out;
  out.reserve(kPiece + kPiece / 4);
  std::vector<char> translated;
  // What goes out: `out`, or its UTF-8 form.
  auto send = [&] {
    if (!utf8) return write_all(out);
    if (translated.size() < lumen::cp437_utf8_bound(out.size())) translated.resize(lumen::cp437_utf8_bound(out.size()));
    return write_all(std::string_view(translated.data(), lumen::cp437_to_utf8(out, translated.data())));
  };
  while (true) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return 1;
    const std::string_view piece(buffer.data(), static_cast<std::size_t>(n));
    out.clear();
    if (n == 0) {
      if (width > 0) fitter.finish(out);
      if (ice) colours.finish(out);
      if (!send()) return 1;
      break;
    }
    if (width > 0) {
      fitter.fit(piece, out);
    } else if (ice) {
      colours.convert(piece, out);
    } else {
      out.assign(piece);
    }
    if (!send()) return 1;
  }
  ::close(fd);
  return 0;
}
