/*
 * Turns the end of a door log into an HTML section for the board's page. The raw bytes and a
 * reason for failure come from read_door_log_tail, and the caller hands both to door_log_section,
 * which parses the text line by line into runs. One test of how a run ended decides the error
 * count, the marked table rows and the closing list of errors, so the three agree. Nothing is kept
 * between calls.
 */
#include "checker/page/door_log_page.h"

#include "checker/page/page.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "art/cp437.h"
#include "board/door_log.h"
#include "platform/files.h"

namespace lumen::check {
namespace {


// How a run may end when no error ended it.
bool plain_ending(std::string_view end) {
  // Words match whole and by case; an ending not listed here, an empty one included, counts as an
  // error unless it starts with SIG.
  for (const char* word : {"Enter", "Q", "hang-up", "idle", "time-up", "Ctrl-C", "signal", "a real-time signal"}) {
    if (end == word) return true;
  }
  return end.starts_with("SIG");
}

// The dash is markup, so it bypasses html(), which would escape its ampersand.
std::string or_dash(const std::string& text) { return text.empty() ? "&ndash;" : html(text); }

}  // namespace

std::string read_door_log_tail(const std::string& path, std::string& why) {
  const int fd = open_regular(path, O_RDONLY, why);
  if (fd < 0) return {};
  // Zeroed so that a failed fstat leaves size 0: then neither the seek nor the cut of the first
  // line below happens.
  struct stat st {};
  std::string text;
  if (::fstat(fd, &st) == 0 && st.st_size > static_cast<off_t>(kDoorLogTail)) {
    ::lseek(fd, st.st_size - static_cast<off_t>(kDoorLogTail), SEEK_SET);
  }
  char buffer[1 << 14];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // Bytes read before the failure are still returned, but door_log_section shows only the reason
    // once `why` is set.
    if (n < 0) why = error_reason(errno);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    // Bounds the read if the log grows meanwhile: the text exceeds kDoorLogTail by at most one
    // buffer.
    if (text.size() > kDoorLogTail) break;
  }
  ::close(fd);
  // Read from the middle of a line: that line is left out.
  if (st.st_size > static_cast<off_t>(kDoorLogTail)) {
    const auto first = text.find('\n');
    text.erase(0, first == std::string::npos ? text.size() : first + 1);
  }
  return text;
}

std::string door_log_section(std::string_view name, std::string_view text, std::string_view why) {
  // The row colour relies on --err, which the page's own style defines.
  std::string out = "<section id=\"door-log\">\n<style>table.door-log tr.error td{color:var(--err)}</style>\n"
                    "<h2>Door log <code>" + html(name) + "</code></h2>\n";
  if (!why.empty()) {
    return out + "<ul class=\"findings\"><li class=\"finding error\"><span class=\"level\">error:</span> " +
           html(name) + ": " + html(why) + "</li></ul>\n</section>\n";
  }
  std::vector<DoorLogLine> runs;
  std::size_t others = 0;
  for (std::size_t at = 0; at < text.size();) {
    // A last line without a newline ends at the text's size: in "a\nb" the second line runs from 2
    // to 3, then `at` becomes 4 and the loop stops.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line.empty()) continue;
    if (auto parsed = parse_door_log_line(line)) {
      runs.push_back(std::move(*parsed));
    } else {
      ++others;
    }
  }
  if (runs.empty()) {
    out += "<p class=\"none\">No run logged yet.</p>\n";
  } else {
    std::size_t errors = 0;
    for (const DoorLogLine& run : runs) errors += plain_ending(run.end) ? 0 : 1;
    out += "<p>" + std::to_string(runs.size()) + (runs.size() == 1 ? " run" : " runs") + " from " +
           html(runs.front().when) + " to " + html(runs.back().when) + ", " +
           (errors == 0 ? "none" : std::to_string(errors)) + " ended by an error" +
           (others == 0 ? "" : "; " + std::to_string(others) + (others == 1 ? " line is" : " lines are") +
                                   " not the door log's") +
           ".</p>\n";
    // At least 1 here, as `runs` is not empty. With 120 runs, the rows take indexes 119 down to
    // 70.
    const std::size_t shown = std::min(runs.size(), kLastRunsShown);
    out += "<h3>The last " + (shown == 1 ? std::string("run") : std::to_string(shown) + " runs") +
           ", newest first</h3>\n<table class=\"settings door-log\">\n"
           "<tr><th>When</th><th>Node</th><th>Caller</th><th>Ran</th><th>Screens</th><th>Ended</th></tr>\n";
    for (std::size_t i = 0; i < shown; ++i) {
      const DoorLogLine& run = runs[runs.size() - 1 - i];
      std::string screens;
      for (const std::string& screen : run.screens) screens += (screens.empty() ? "" : ", ") + html(screen);
      const bool error = !plain_ending(run.end);
      out += std::string(error ? "<tr class=\"error\">" : "<tr>") + "<td>" + html(run.when) + "</td><td>" +
             or_dash(run.node) + "</td><td>" + or_dash(run.alias) + "</td><td>" + html(run.run) + "</td><td>" +
             (screens.empty() ? "&ndash;" : screens) + "</td><td>" + html(run.end) + "</td></tr>\n";
    }
    out += "</table>\n";
    if (errors > 0) {
      out += "<h3>Every error since " + html(runs.front().when) + "</h3>\n<ul class=\"findings\">\n";
      // Goes through all parsed runs, oldest first, so errors older than the table's rows are
      // listed too.
      for (const DoorLogLine& run : runs) {
        if (plain_ending(run.end)) continue;
        out += "<li class=\"finding error\"><span class=\"level\">error:</span> " + html(run.when) +
               (run.node.empty() ? "" : ", node " + html(run.node)) +
               (run.alias.empty() ? "" : ", " + html(run.alias)) + ": <code>" + html(run.end) + "</code></li>\n";
      }
      out += "</ul>\n";
    }
  }
  return out + "</section>\n";
}

}  // namespace lumen::check
