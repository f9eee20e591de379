// LUMCHECK: checks a board's Lumen directory for every way it would fail
// its callers, before a caller meets it. Changes nothing.
//   LUMCHECK [DIR]     the board in DIR (the current directory by default)
//   --html=FILE        also the board's page, written to FILE (- for stdout)
//   --user=NAME        also what the door, run as that user, may not read or replace
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "checker/board_check.h"
#include "checker/report.h"
#ifdef LUMEN_BOARD_PAGE
#include "checker/page.h"
#endif
#include "common/options.h"
#include "common/startup.h"
#include "common/locale.h"

namespace {

constexpr int kUsageStatus = 2;

constexpr char kUsage[] =
    "Usage: LUMCHECK [--user=NAME] [--html=FILE] [DIR]\n"
    "Checks the Lumen board in DIR (the current directory by default) as LUMEN-3\n"
    "reads it, and reports each fault a caller would meet, one a line. Changes nothing\n"
    "in DIR.\n"
    "\n"
#ifdef LUMEN_BOARD_PAGE
    "  --html=FILE  also write the board's page to FILE: one HTML file showing every\n"
    "               screen as callers see it, drawn by libansilove, with its findings\n"
    "               beside it; - writes it to stdout, and the report then goes to stderr\n"
#else
    "  --html=FILE  not in this build: it was made without libansilove, which draws\n"
    "               the board's page\n"
#endif
    "  --user=NAME  check the files as the user the door runs as may use them: every\n"
    "               screen, list and picture readable, LAST.RAN and its directory\n"
    "               writable (worked out from owners, groups and modes)\n"
    "  --help       show this help and end\n"
    "  --version    show the version and end\n"
    "\n"
    "Exit status: 0 no error (warnings allowed), 1 an error found, 2 bad usage.\n";

struct Options {
  std::string dir = ".";
  std::optional<std::string> html;  // the page's file, "-" for stdout
  std::optional<lumen::check::DoorUser> user;
  bool help = false;
  bool version = false;
};

// The command line, or nullopt after a complaint on stderr.
std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  bool have_dir = false;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!options_end && arg == "--") {
      options_end = true;
    } else if (!options_end && arg == "--help") {
      options.help = true;
    } else if (!options_end && arg == "--version") {
      options.version = true;
    } else if (!options_end && arg.starts_with("--html=")) {
#ifdef LUMEN_BOARD_PAGE
      if (arg.size() == 7) {
        std::fputs("LUMCHECK: --html needs a file name (- for stdout)\nTry LUMCHECK --help\n", stderr);
        return std::nullopt;
      }
      options.html = std::string(arg.substr(7));
#else
      std::fputs("LUMCHECK: --html: this LUMCHECK was built without libansilove, which draws the page\n"
                 "Try LUMCHECK --help\n",
                 stderr);
      return std::nullopt;
#endif
    } else if (!options_end && arg.starts_with("--user=")) {
      const std::string name(arg.substr(7));
      if (name.empty()) {
        std::fputs("LUMCHECK: --user needs a user name\nTry LUMCHECK --help\n", stderr);
        return std::nullopt;
      }
      options.user = lumen::check::find_door_user(name);
      if (!options.user) {
        std::fprintf(stderr, "LUMCHECK: --user: no user %s\nTry LUMCHECK --help\n", lumen::printable_text(name).c_str());
        return std::nullopt;
      }
    } else if (!options_end && arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "LUMCHECK: unknown option %s\nTry LUMCHECK --help\n", lumen::printable_text(arg).c_str());
      return std::nullopt;
    } else if (have_dir) {
      std::fprintf(stderr, "LUMCHECK: one board directory at a time, not also %s\nTry LUMCHECK --help\n",
                   lumen::printable_text(arg).c_str());
      return std::nullopt;
    } else {
      options.dir = argv[i];
      have_dir = true;
    }
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  lumen::open_standard_descriptors("LUMCHECK");
  const std::optional<Options> options = parse_options(argc, argv);
  if (!options) return kUsageStatus;
  if (options->help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (options->version) {
    std::printf("LUMCHECK %.*s\n", static_cast<int>(lumen::kVersion.size()), lumen::kVersion.data());
    return 0;
  }
  // The board's files are looked up in the current directory, as LUMEN-3
  // looks them up in the directory it is started in.
  const std::string shown_dir = lumen::printable_text(options->dir);
  struct stat st {};
  if (::stat(options->dir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "LUMCHECK: %s: not a directory\n", shown_dir.c_str());
    return kUsageStatus;
  }
  // The page's file is named from the directory LUMCHECK starts in, so it
  // is opened before the move into the board. With the page on stdout the
  // report goes to stderr.
  const bool page_on_stdout = options->html && *options->html == "-";
  std::FILE* page = page_on_stdout ? stdout : nullptr;
  if (options->html && !page_on_stdout) {
    page = std::fopen(options->html->c_str(), "wb");
    if (page == nullptr) {
      std::fprintf(stderr, "LUMCHECK: %s: %s\n", lumen::printable_text(*options->html).c_str(), std::strerror(errno));
      return kUsageStatus;
    }
  }
  std::FILE* const text = page_on_stdout ? stderr : stdout;
  if (::chdir(options->dir.c_str()) != 0) {
    std::fprintf(stderr, "LUMCHECK: %s: %s\n", shown_dir.c_str(), std::strerror(errno));
    return kUsageStatus;
  }
  lumen::check::Report report(lumen::locale_takes_utf8(), text);
  lumen::check::Inventory inventory;
  lumen::check::check_board(report, &inventory, options->user ? &*options->user : nullptr);
  char here[4096];
  const char* board = ::getcwd(here, sizeof here) != nullptr ? here : options->dir.c_str();
  report.summary(board);
  // A report that could not be written must not pass for a clean board.
  if (std::fflush(text) != 0 || std::ferror(text)) {
    std::fprintf(stderr, "LUMCHECK: the report could not be written: %s\n", std::strerror(errno));
    return kUsageStatus;
  }
#ifdef LUMEN_BOARD_PAGE
  if (page != nullptr) {
    const std::string html = lumen::check::board_page(inventory, report, board);
    const bool written = std::fwrite(html.data(), 1, html.size(), page) == html.size();
    const bool flushed = std::fflush(page) == 0 && !std::ferror(page);
    const bool closed = page_on_stdout || std::fclose(page) == 0;
    if (!written || !flushed || !closed) {
      std::fprintf(stderr, "LUMCHECK: %s: the page could not be written: %s\n", lumen::printable_text(*options->html).c_str(),
                   std::strerror(errno));
      return kUsageStatus;
    }
  }
#else
  (void)page;
#endif
  return report.errors() > 0 ? 1 : 0;
}
