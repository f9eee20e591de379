// LUMCHECK: checks a board's Lumen directory for every way it would fail
// its callers, before a caller meets it. Changes nothing.
//   LUMCHECK [DIR]     the board in DIR (the current directory by default)
//   --html=FILE        also the board's page, written to FILE (- for stdout)
//   --user=NAME        also what the door, run as that user, may not read or replace
//   --log=FILE         the page also shows the last runs of LUMEN-3's door log FILE
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "checker/checks/board_check.h"
#include "checker/report.h"
#ifdef LUMEN_BOARD_PAGE
#include "checker/page/door_log_page.h"
#include "checker/page/page.h"
#include "checker/page/page_file.h"
#include "checker/page/picture.h"
#endif
#include "platform/options.h"
#include "board/startup.h"
#include "platform/locale.h"

namespace {

constexpr int kUsageStatus = 2;

struct Options {
  std::string dir = ".";
  std::optional<std::string> html;  // the page's file, "-" for stdout
  std::optional<std::string> log;   // the door log the page shows
  std::optional<lumen::check::DoorUser> user;
  bool plain_callers = false;  // --ansi=off
  lumen::Action action = lumen::Action::run;
};

int usage_error(const std::string& what) {
  std::fprintf(stderr, "LUMCHECK: %s\nTry LUMCHECK --help\n", what.c_str());
  return kUsageStatus;
}

// The command line, by the programs' option parser, or the status to end
// with after a complaint on stderr.
std::variant<Options, int> parse_options(int argc, char** argv) {
  const lumen::OptionsResult parsed = lumen::parse_options(argc, argv, lumen::Program::lumcheck);
  if (!parsed.error.empty()) return usage_error(parsed.error);
  Options options;
  options.action = parsed.options.action;
  if (options.action != lumen::Action::run) return options;
  const std::vector<std::string>& tail = parsed.options.tail;
  if (tail.size() > 1) {
    return usage_error("one board directory at a time, not also " + lumen::printable_text(tail[1]));
  }
  if (!tail.empty()) options.dir = tail[0];
  if (parsed.options.html) {
#ifdef LUMEN_BOARD_PAGE
    options.html = parsed.options.html;
    // The renderer is loaded only for the page, and before anything is read.
    std::string why;
    if (!lumen::check::load_renderer(why)) return usage_error("--html: libansilove, which draws the page, cannot be loaded: " + why);
#else
    return usage_error("--html: this LUMCHECK was built without libansilove, which draws the page");
#endif
  }
  if (parsed.options.log) {
    if (!parsed.options.html) return usage_error("--log: the door log is shown on the page: give --html=FILE too");
    options.log = parsed.options.log;
  }
  options.plain_callers = parsed.options.ansi == false;
  if (parsed.options.user) {
    options.user = lumen::check::find_door_user(*parsed.options.user);
    if (!options.user) return usage_error("--user: no user " + lumen::printable_text(*parsed.options.user));
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  // A page sent to stdout needs a stdout: one closed at start would be
  // given /dev/null below, and the page lost.
  const bool stdout_open = ::fcntl(STDOUT_FILENO, F_GETFD) != -1;
  lumen::open_standard_descriptors("LUMCHECK");
  const auto parsed = parse_options(argc, argv);
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  const Options* options = &std::get<Options>(parsed);
  if (options->action == lumen::Action::help) {
    std::fputs(lumen::usage(lumen::Program::lumcheck).c_str(), stdout);
#ifndef LUMEN_BOARD_PAGE
    std::fputs("\nThis LUMCHECK has no --html: it was built without libansilove, which draws\nthe board's page.\n", stdout);
#endif
    return 0;
  }
  if (options->action == lumen::Action::version) {
    std::fputs(lumen::version(lumen::Program::lumcheck).c_str(), stdout);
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
  // is looked at before the move into the board. With the page on stdout
  // the report goes to stderr.
  const bool page_on_stdout = options->html && *options->html == "-";
  if (page_on_stdout && !stdout_open) return usage_error("--html=-: stdout is closed, so the page would be lost");
#ifdef LUMEN_BOARD_PAGE
  std::optional<lumen::check::PageFile> page_file;
  if (options->html && !page_on_stdout) {
    auto prepared = lumen::check::PageFile::prepare(*options->html, options->dir);
    if (const std::string* why = std::get_if<std::string>(&prepared)) {
      std::fprintf(stderr, "LUMCHECK: %s\n", why->c_str());
      return kUsageStatus;
    }
    page_file.emplace(std::move(std::get<lumen::check::PageFile>(prepared)));
  }
#endif
  std::FILE* const text = page_on_stdout ? stderr : stdout;
#ifdef LUMEN_BOARD_PAGE
  // The log is named from where LUMCHECK starts, as the page is.
  std::string log_section;
  if (options->log) {
    std::string why;
    const std::string tail = lumen::check::read_door_log_tail(*options->log, why);
    const auto slash = options->log->rfind('/');
    log_section = lumen::check::door_log_section(
        lumen::printable_text(slash == std::string::npos ? *options->log : options->log->substr(slash + 1)), tail, why);
  }
#endif
  if (::chdir(options->dir.c_str()) != 0) {
    std::fprintf(stderr, "LUMCHECK: %s: %s\n", shown_dir.c_str(), std::strerror(errno));
    return kUsageStatus;
  }
  lumen::check::Report report(lumen::locale_takes_utf8(), text);
  lumen::check::Inventory inventory;
  lumen::check::check_board(report, &inventory, options->user ? &*options->user : nullptr, options->plain_callers);
  char here[4096];
  const char* board = ::getcwd(here, sizeof here) != nullptr ? here : options->dir.c_str();
  report.summary(board);
  // A report that could not be written must not pass for a clean board.
  if (std::fflush(text) != 0 || std::ferror(text)) {
    std::fprintf(stderr, "LUMCHECK: the report could not be written: %s\n", std::strerror(errno));
    return kUsageStatus;
  }
#ifdef LUMEN_BOARD_PAGE
  if (options->html) {
    const std::string html = lumen::check::board_page(inventory, report, board, log_section);
    std::string why;
    bool written = false;
    if (page_file) {
      written = page_file->commit(html, why);
    } else {
      written = std::fwrite(html.data(), 1, html.size(), stdout) == html.size() && std::fflush(stdout) == 0 &&
                !std::ferror(stdout);
      if (!written) why = std::strerror(errno);
    }
    if (!written) {
      std::fprintf(stderr, "LUMCHECK: %s: the page could not be written: %s\n",
                   lumen::printable_text(*options->html).c_str(), why.c_str());
      return kUsageStatus;
    }
  }
#endif
  return report.errors() > 0 ? 1 : 0;
}
