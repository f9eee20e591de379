// LUMCHECK's page of a board (--html), read as a sysop reads it: opened in a
// real browser (Debian's chromium, headless), its rendered DOM searched for
// the screens in their order, the next one marked and each finding beside
// its file, and its screenshot sampled. The pictures themselves are checked
// against the libvterm drawing the screen tests make.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <tuple>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "checker/page/page.h"
#include "checker/page/picture.h"
#include "checker/page/picture_pool.h"
#include "art/sauce.h"
#include "tests/support/art_samples.h"
#include "tests/support/board.h"
#include "tests/support/cp437.h"
#include "tests/support/png.h"
#include "tests/support/process.h"
#include "tests/support/programs.h"
#include "tests/support/screen_model.h"

namespace lumen::test {
namespace {

namespace fs = std::filesystem;

// Three days before the demo board's first date screen.
constexpr char kToday[] = "2026-12-22 12:00:00";

PipedResult lumcheck(const std::vector<std::string>& args, const std::string& dir) {
  RunOptions options;
  options.dir = dir;
  options.faketime = kToday;
  return run_piped(LUMCHECK_PATH, args, options, "");
}

// --- the browser ----------------------------------------------------------

std::vector<std::string> chromium_args(const std::string& profile) {
  std::vector<std::string> args = {"--headless",          "--disable-gpu",
                                   "--no-first-run",      "--disable-background-networking",
                                   "--disable-component-update", "--disable-sync",
                                   "--hide-scrollbars",   "--user-data-dir=" + profile};
  if (::geteuid() == 0) args.push_back("--no-sandbox");  // chromium refuses root otherwise
  return args;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The DOM the browser built from the page.
std::string rendered_dom(const Board& scratch, const std::string& page) {
  std::vector<std::string> args = chromium_args(scratch.path() + "/profile-dom");
  args.push_back("--dump-dom");
  args.push_back("file://" + page);
  const PipedResult result = run_piped(CHROMIUM_PATH, args, in(scratch), "");
  EXPECT_EQ(result.status, 0) << result.err;
  return result.out;
}

std::optional<Image> screenshot(const Board& scratch, const std::string& page, int width, int height) {
  const std::string shot = scratch.path() + "/shot.png";
  std::vector<std::string> args = chromium_args(scratch.path() + "/profile-shot");
  args.push_back("--screenshot=" + shot);
  args.push_back("--window-size=" + std::to_string(width) + "," + std::to_string(height));
  args.push_back("file://" + page);
  const PipedResult result = run_piped(CHROMIUM_PATH, args, in(scratch), "");
  EXPECT_EQ(result.status, 0) << result.err;
  return decode_png(read_file(shot));
}

// --- a small reader of the serialised DOM ---------------------------------

struct Node {
  std::string tag;  // "" for text
  std::map<std::string, std::string> attrs;
  std::string text;
  Node* parent = nullptr;
  std::vector<std::unique_ptr<Node>> children;

  bool has_class(const std::string& name) const {
    const auto found = attrs.find("class");
    if (found == attrs.end()) return false;
    std::istringstream words(found->second);
    for (std::string word; words >> word;) {
      if (word == name) return true;
    }
    return false;
  }
  std::string attr(const std::string& name) const {
    const auto found = attrs.find(name);
    return found == attrs.end() ? "" : found->second;
  }
  std::string all_text() const {
    std::string out = text;
    for (const auto& child : children) out += child->all_text();
    return out;
  }
  // The nearest enclosing element (not this one) with the attribute.
  const Node* enclosing(const std::string& name) const {
    for (const Node* n = parent; n != nullptr; n = n->parent) {
      if (n->attrs.contains(name)) return n;
    }
    return nullptr;
  }
};

std::string decoded(std::string_view text) {
  static const std::vector<std::pair<std::string, std::string>> kEntities = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", "\xc2\xa0"}, {"&amp;", "&"}};
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == '&') {
      for (const auto& [entity, character] : kEntities) {
        if (text.substr(i).starts_with(entity)) {
          out += character;
          i += entity.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

std::unique_ptr<Node> parse_dom(std::string_view html) {
  static const std::set<std::string> kVoid = {"meta", "img", "br", "link", "input", "hr", "source"};
  auto root = std::make_unique<Node>();
  root->tag = "#document";
  Node* current = root.get();
  std::size_t i = 0;
  while (i < html.size()) {
    if (html[i] != '<') {
      const std::size_t end = std::min(html.find('<', i), html.size());
      auto node = std::make_unique<Node>();
      node->text = decoded(html.substr(i, end - i));
      node->parent = current;
      current->children.push_back(std::move(node));
      i = end;
      continue;
    }
    const std::size_t close = html.find('>', i);
    if (close == std::string_view::npos) break;
    std::string_view tag = html.substr(i + 1, close - i - 1);
    i = close + 1;
    if (tag.starts_with("!")) continue;
    if (tag.starts_with("/")) {
      const std::string name(tag.substr(1));
      for (Node* n = current; n != nullptr && n != root.get(); n = n->parent) {
        if (n->tag == name) {
          current = n->parent;
          break;
        }
      }
      continue;
    }
    auto node = std::make_unique<Node>();
    std::size_t at = tag.find_first_of(" \n/");
    node->tag = std::string(tag.substr(0, at));
    while (at != std::string_view::npos && at < tag.size()) {
      at = tag.find_first_not_of(" \n/", at);
      if (at == std::string_view::npos) break;
      const std::size_t eq = tag.find_first_of("= ", at);
      const std::string name(tag.substr(at, eq - at));
      if (eq == std::string_view::npos || tag[eq] != '=') {
        node->attrs[name] = "";
        at = eq;
        continue;
      }
      const std::size_t end = tag.find('"', eq + 2);
      node->attrs[name] = decoded(tag.substr(eq + 2, end - eq - 2));
      at = end + 1;
    }
    node->parent = current;
    Node* raw = node.get();
    current->children.push_back(std::move(node));
    if (!kVoid.contains(raw->tag)) current = raw;
    if (raw->tag == "style") {  // its text holds no tags
      const std::size_t end = html.find("</style>", i);
      i = end;
    }
  }
  return root;
}

void collect(const Node& node, const std::function<bool(const Node&)>& match, std::vector<const Node*>& out) {
  if (!node.tag.empty() && match(node)) out.push_back(&node);
  for (const auto& child : node.children) collect(*child, match, out);
}

std::vector<const Node*> find_all(const Node& root, const std::function<bool(const Node&)>& match) {
  std::vector<const Node*> out;
  collect(root, match, out);
  return out;
}

const Node* by_id(const Node& root, const std::string& id) {
  const auto found = find_all(root, [&](const Node& n) { return n.attr("id") == id; });
  return found.empty() ? nullptr : found[0];
}

struct Line {
  std::string level, file, text;
};

// The error, warning and note lines of a text report.
std::vector<Line> report_lines(const std::string& report) {
  std::vector<Line> lines;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) {
    for (const char* level : {"error", "warning", "note"}) {
      const std::string prefix = std::string(level) + ": ";
      if (!line.starts_with(prefix)) continue;
      const std::size_t colon = line.find(": ", prefix.size());
      lines.push_back({level, line.substr(prefix.size(), colon - prefix.size()), line.substr(colon + 2)});
    }
  }
  return lines;
}

// Every line of the report stands in the page twice: in the overview, with
// a link to its file, errors first; and beside the file it names.
void expect_every_finding_beside_its_file(const Node& dom, const std::vector<Line>& lines) {
  const auto overview = find_all(dom, [](const Node& n) { return n.has_class("finding") && n.enclosing("class") &&
                                                                 n.enclosing("class")->has_class("overview"); });
  const auto beside = find_all(dom, [](const Node& n) {
    return n.has_class("finding") && !(n.enclosing("class") && n.enclosing("class")->has_class("overview"));
  });
  ASSERT_EQ(overview.size(), lines.size());
  ASSERT_EQ(beside.size(), lines.size());
  int rank = 0;
  for (const Node* item : overview) {
    const int level = item->has_class("error") ? 0 : item->has_class("warning") ? 1 : 2;
    EXPECT_GE(level, rank) << "errors, then warnings, then notes: " << item->all_text();
    rank = level;
    // The link leads to the element that shows the file.
    const auto links = find_all(*item, [](const Node& n) { return n.tag == "a"; });
    ASSERT_EQ(links.size(), 1u) << item->all_text();
    const Node* target = by_id(dom, links[0]->attr("href").substr(1));
    ASSERT_NE(target, nullptr) << links[0]->attr("href");
    EXPECT_EQ(target->attr("data-file"), item->attr("data-file"));
  }
  for (const Line& line : lines) {
    SCOPED_TRACE(line.level + ": " + line.file + ": " + line.text);
    int found_overview = 0, found_beside = 0;
    for (const Node* item : overview) {
      found_overview += item->all_text() == line.level + ": " + line.file + ": " + line.text;
    }
    for (const Node* item : beside) {
      if (item->all_text() != line.level + ": " + line.text || !item->has_class(line.level)) continue;
      const Node* holder = item->enclosing("data-file");
      ASSERT_NE(holder, nullptr);
      found_beside += holder->attr("data-file") == line.file;
    }
    EXPECT_GE(found_overview, 1);
    EXPECT_EQ(found_beside, 1);
  }
}

// The page is one file: no script, no style sheet, image or frame from
// anywhere else.
void expect_self_contained(const std::string& page) {
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("<link"), std::string::npos);
  EXPECT_EQ(page.find("<iframe"), std::string::npos);
  EXPECT_EQ(page.find("http:"), std::string::npos);
  EXPECT_EQ(page.find("https:"), std::string::npos);
  EXPECT_EQ(page.find("url("), std::string::npos);
  for (std::size_t at = page.find(" src=\""); at != std::string::npos; at = page.find(" src=\"", at + 1)) {
    EXPECT_EQ(page.substr(at + 6, 22), "data:image/png;base64,");
  }
}

std::string base64_decoded(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    return c == '+' ? 62 : c == '/' ? 63 : -1;
  };
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (const char c : text) {
    const int v = value(c);
    if (v < 0) continue;
    bits = bits << 6 | static_cast<unsigned>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xff);
    }
  }
  return out;
}

std::optional<Image> picture_of(const Node& img) {
  const std::string src = img.attr("src");
  const std::string prefix = "data:image/png;base64,";
  if (!src.starts_with(prefix)) return std::nullopt;
  return decode_png(base64_decoded(src.substr(prefix.size())));
}

// Where `part` stands in `whole`, pixel for pixel (sampled on a grid).
std::optional<std::pair<int, int>> find_image(const Image& whole, const Image& part) {
  for (int y = 0; y + part.height <= whole.height; ++y) {
    for (int x = 0; x + part.width <= whole.width; ++x) {
      bool same = true;
      for (int sy = 0; same && sy < part.height; sy += 23) {
        for (int sx = 0; same && sx < part.width; sx += 17) same = whole.at(x + sx, y + sy) == part.at(sx, sy);
      }
      if (same) return std::make_pair(x, y);
    }
  }
  return std::nullopt;
}

// A scratch copy of an example board with its page written, and the
// report LUMCHECK printed while it wrote it.
struct Written {
  Board board;
  Board scratch;
  std::string page_path, page, report;
  int status = -1;
};

void write_page(Written& w, const std::string& example) {
  fs::copy(std::string(EXAMPLES_DIR) + "/" + example, w.board.path(), fs::copy_options::recursive);
  w.page_path = w.scratch.path() + "/page.html";
  const PipedResult result = lumcheck({"--html=" + w.page_path, w.board.path()}, w.scratch.path());
  w.status = result.status;
  w.report = result.out;
  EXPECT_EQ(result.err, "");
  w.page = read_file(w.page_path);
}

TEST(LumcheckPage, DemoBoardInTheBrowser) {
  Written w;
  fs::copy(std::string(EXAMPLES_DIR) + "/board", w.board.path(), fs::copy_options::recursive);
  w.board.write("LAST.RAN", "3\r\n");
  w.page_path = w.scratch.path() + "/page.html";
  const PipedResult result = lumcheck({"--html=" + w.page_path, w.board.path()}, w.scratch.path());
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  // The text report is what it is without the page.
  const PipedResult plain = lumcheck({w.board.path()}, w.scratch.path());
  EXPECT_EQ(result.out, plain.out);
  w.page = read_file(w.page_path);
  expect_self_contained(w.page);

  const auto dom = parse_dom(rendered_dom(w.scratch, w.page_path));
  const auto rotation = find_all(*dom, [](const Node& n) { return n.has_class("entry") && n.has_class("screen"); });
  ASSERT_EQ(rotation.size(), 5u);
  for (std::size_t i = 0; i < rotation.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rotation[i]->attr("data-file"), "W" + std::to_string(i + 1) + ".ANS");
    EXPECT_EQ(rotation[i]->has_class("next"), i == 2);  // LAST.RAN holds 3
    EXPECT_NE(rotation[i]->all_text().find("Position " + std::to_string(i + 1)), std::string::npos);
    const auto images = find_all(*rotation[i], [](const Node& n) { return n.tag == "img"; });
    ASSERT_EQ(images.size(), 1u);
    // The alt text is the SAUCE title where there is one, else the name.
    EXPECT_EQ(images[0]->attr("alt"), i == 1 ? "Lumen W2 SAUCE-SHOULD-NOT-SHOW" : rotation[i]->attr("data-file"));
    const auto picture = picture_of(*images[0]);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 640);
  }
  EXPECT_NE(rotation[2]->all_text().find("next"), std::string::npos);

  // The date screens in date order (DATES.DEF lists 12-25-2027 second),
  // with their weekdays; nothing is past or today on 22 December 2026.
  const auto dates = find_all(*dom, [](const Node& n) { return n.has_class("entry") && n.has_class("date"); });
  ASSERT_EQ(dates.size(), 3u);
  EXPECT_NE(dates[0]->all_text().find("Friday 25 December 2026"), std::string::npos) << dates[0]->all_text();
  EXPECT_NE(dates[1]->all_text().find("Thursday 21 January 2027"), std::string::npos) << dates[1]->all_text();
  EXPECT_NE(dates[2]->all_text().find("Saturday 25 December 2027"), std::string::npos) << dates[2]->all_text();
  EXPECT_EQ(dates[1]->attr("data-file"), "BIRTH.ANS");
  for (const Node* d : dates) EXPECT_FALSE(d->has_class("past") || d->has_class("today"));

  const auto pictures = find_all(*dom, [](const Node& n) { return n.has_class("entry") && n.has_class("picture"); });
  ASSERT_EQ(pictures.size(), 3u);
  EXPECT_EQ(pictures[0]->attr("data-file"), "FIRE");
  EXPECT_EQ(pictures[2]->attr("data-file"), "SUNSET.ANS");
  const Node* supporters = by_id(*dom, "supporters");
  ASSERT_NE(supporters, nullptr);
  const auto list = find_all(*supporters, [](const Node& n) { return n.tag == "img"; });
  ASSERT_EQ(list.size(), 1u);
  EXPECT_NE(list[0]->attr("alt").find("Ada Quill"), std::string::npos);

  expect_every_finding_beside_its_file(*dom, report_lines(result.out));

  // The screenshot: W1.ANS found pixel for pixel, and at a cell that
  // libvterm draws as a red block the browser shows red, at a blank cell
  // on black, black.
  const std::string w1 = w.board.read("W1.ANS");
  ScreenModel terminal(25, 80, true);
  terminal.draw(w1);
  int red_row = 0, red_col = 0, red = 0, black_row = 0, black_col = 0;
  for (int row = 1; row <= 24; ++row) {
    for (int col = 1; col <= 80; ++col) {
      const int fg = terminal.fg(row, col);
      if (!red_row && terminal.text(row, col, 1) == "█" && (fg == 4 || fg == 12)) red_row = row, red_col = col, red = fg;
      if (!black_row && terminal.text(row, col, 1) == " " && terminal.bg(row, col) == 0) black_row = row, black_col = col;
    }
  }
  ASSERT_TRUE(red_row && black_row) << terminal.screen();
  const auto images = find_all(*rotation[0], [](const Node& n) { return n.tag == "img"; });
  const auto picture = picture_of(*images[0]);
  const auto shot = screenshot(w.scratch, w.page_path, 1280, 2000);
  ASSERT_TRUE(shot && picture);
  const auto at = find_image(*shot, *picture);
  ASSERT_TRUE(at) << "W1.ANS is not in the screenshot as drawn";
  const auto centre = [&](int row, int col) {
    return shot->at(at->first + (col - 1) * 8 + 4, at->second + (row - 1) * 16 + 8);
  };
  EXPECT_EQ(centre(red_row, red_col), vga_colour(red)) << red_row << "," << red_col;
  EXPECT_EQ(centre(black_row, black_col), vga_colour(0)) << black_row << "," << black_col;
}

TEST(LumcheckPage, BrokenBoardShowsEveryFindingBesideItsFile) {
  Written w;
  write_page(w, "broken-board");
  EXPECT_EQ(w.status, 1);  // as without the page
  expect_self_contained(w.page);
  const auto lines = report_lines(w.report);
  ASSERT_GT(lines.size(), 10u) << w.report;
  const auto dom = parse_dom(rendered_dom(w.scratch, w.page_path));
  expect_every_finding_beside_its_file(*dom, lines);
  // Ten rotation screens, none marked next (LAST.RAN holds 12), each drawn
  // as the caller sees it: TYPE's complaint, since screen_path lacks its
  // backslash.
  const auto rotation = find_all(*dom, [](const Node& n) { return n.has_class("entry") && n.has_class("screen"); });
  ASSERT_EQ(rotation.size(), 10u);
  for (const Node* screen : rotation) {
    EXPECT_FALSE(screen->has_class("next"));
    const auto images = find_all(*screen, [](const Node& n) { return n.tag == "img"; });
    ASSERT_EQ(images.size(), 1u);
    EXPECT_TRUE(images[0]->attr("alt").starts_with("TYPE ART")) << images[0]->attr("alt");
    EXPECT_NE(images[0]->attr("alt").find("File not found - ART"), std::string::npos);
  }
}

// Names and texts from the board's files are text on the page, never markup.
TEST(LumcheckPage, TextsFromTheFilesAreEscaped) {
  Board board, scratch;
  board.write("LUMEN-A.CFG", settings_lines("Y", "N", "", "5", "<b>Bold</b> & \xdb"));
  board.write("LAST.RAN", "1\r\n");
  std::string record = "SAUCE00" + std::string("<script>alert(1)</script>\x1b[2J");
  record.resize(7 + 35, ' ');
  record += std::string(128 - record.size(), '\0');
  record[94] = 1;
  record[95] = 1;
  board.write("W1.ANS", "\x1b[31mart\x1a" + record);
  board.write("FILE.DEF", "\"quoted\" <i>\r\nEND\r\n");
  board.write("WHO.REG", "Zo\x89 <u>\r\nEND\r\n");
  const PipedResult result = lumcheck({"--html=-", board.path()}, scratch.path());
  EXPECT_EQ(result.status, 1) << result.err;  // W2.ANS to W5.ANS are missing
  const std::string& page = result.out;
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("<i>"), std::string::npos);
  EXPECT_EQ(page.find('\x1b'), std::string::npos);
  EXPECT_NE(page.find("<h1>&lt;b&gt;Bold&lt;/b&gt; &amp; █</h1>"), std::string::npos);
  EXPECT_NE(page.find("alt=\"&lt;script&gt;alert(1)&lt;/script&gt;^[[2J\""), std::string::npos);
  EXPECT_NE(page.find("Zoë &lt;u&gt;"), std::string::npos);
  // With the page on stdout the report goes to stderr, whole.
  EXPECT_NE(result.err.find("error: W2.ANS: missing"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("LUMCHECK: " + board.path() + ": 5 errors"), std::string::npos) << result.err;
}

// The page's file never harms the board: one in the board directory, or one
// a write would hang on or could not replace, is bad usage before anything
// is read; the board's files are as they were.
TEST(LumcheckPage, BadPageFile) {
  Board board, scratch;
  board.copy_from(std::string(EXAMPLES_DIR) + "/board");
  fs::create_directory(fs::path(board.path()) / "ART");
  ASSERT_EQ(mkfifo((scratch.path() + "/fifo").c_str(), 0644), 0);
  const std::string last_ran = board.read("LAST.RAN");
  struct Case {
    std::string arg, complaint;
  };
  const std::string in_board = ": lies in the board directory " + fs::canonical(board.path()).string() +
                               ", where callers could read it in Easel";
  const std::vector<Case> cases = {
      {"--html=", "LUMCHECK: --html=: FILE must name a file (- for stdout)"},
      {"--html=" + board.path() + "/nowhere/page.html", "LUMCHECK: " + board.path() + "/nowhere/page.html: "},
      // Run in the board directory: its files by their own names.
      {"--html=LAST.RAN", "LUMCHECK: LAST.RAN" + in_board},
      {"--html=page.html", "LUMCHECK: page.html" + in_board},
      {"--html=" + board.path() + "/ART/page.html", "LUMCHECK: " + board.path() + "/ART/page.html" + in_board},
      {"--html=" + scratch.path() + "/fifo",
       "LUMCHECK: " + scratch.path() + "/fifo: is a FIFO, not a file the page can be written to\n"},
      {"--html=/dev/full", "LUMCHECK: /dev/full: is a device, not a file the page can be written to\n"},
      {"--html=" + scratch.path(), "LUMCHECK: " + scratch.path() + ": is a directory, not a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    const PipedResult result = lumcheck({c.arg, board.path()}, board.path());
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");  // nothing was read, so nothing is reported
    EXPECT_TRUE(result.err.starts_with(c.complaint)) << result.err;
    EXPECT_EQ(board.read("LAST.RAN"), last_ran);
    EXPECT_FALSE(board.exists("page.html"));
  }
  // --html=- wants a stdout to send the page to.
  RunOptions options;
  options.dir = scratch.path();
  const PipedResult closed =
      run_piped("/bin/sh", {"-c", "exec \"$0\" --html=- \"$1\" >&-", LUMCHECK_PATH, board.path()}, options, "");
  EXPECT_EQ(closed.status, 2);
  EXPECT_TRUE(closed.err.starts_with("LUMCHECK: --html=-: stdout is closed, so the page would be lost\n"))
      << closed.err;
  const PipedResult help = lumcheck({"--help"}, board.path());
  EXPECT_NE(help.out.find("--html=FILE"), std::string::npos);
}

// One picture under many names (hard links listed one by one) is drawn
// once, but counts in each of its places against the bound of the page's
// pictures: the page stays within it, and the places past it show the
// picture's alt text.
TEST(LumcheckPage, APictureShownInManyPlacesCountsInEach) {
  // A megabyte of 24-bit colours, a new one for every character: a PNG of
  // more than a megabyte.
  std::mt19937 random(7);
  std::string art;
  while (art.size() < 1000000) {
    art += "\x1b[0;" + std::to_string(random() % 256) + ";" + std::to_string(random() % 256) + ";" +
           std::to_string(random() % 256) + "t" + static_cast<char>('a' + random() % 26);
  }
  Board board, scratch;
  board.write("LUMEN-A.CFG", settings_lines("N", "N", "", "5", "Many Names"));
  board.write("LAST.RAN", "1\r\n");
  board.write("WHO.REG", "END\r\n");
  for (int k = 1; k <= 5; ++k) board.write("W" + std::to_string(k) + ".ANS", "row\r\n");
  board.write("P0", art);
  std::string list;
  constexpr int kNames = 80;
  for (int i = 0; i < kNames; ++i) {
    const std::string name = "P" + std::to_string(i);
    if (i > 0) fs::create_hard_link(board.path() + "/P0", board.path() + "/" + name);
    list += name + "\r\n";
  }
  board.write("FILE.DEF", list + "END\r\n");
  const std::string page_path = scratch.path() + "/page.html";
  const PipedResult result = lumcheck({"--html=" + page_path, board.path()}, scratch.path());
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string page = read_file(page_path);
  const auto count = [&](const std::string& text) {
    int n = 0;
    for (std::size_t at = page.find(text); at != std::string::npos; at = page.find(text, at + 1)) ++n;
    return n;
  };
  const int drawn = count("<img class=\"art\"");
  const int left_out = count("not drawn: the page's pictures have reached their bound of 64 MiB");
  EXPECT_GT(drawn, 5);  // five rotation screens, and some of the places
  EXPECT_GT(left_out, 0);
  EXPECT_EQ(drawn + left_out, 5 + kNames);
  EXPECT_LE(page.size(), check::kMostPageImageBytes + (std::size_t{1} << 20));
}

// A screen or picture whose real path leaves the board is never opened for
// the page: as root, a link to a file only root may read shows nothing of
// it, where the door's user who planted the link would have it published.
TEST(LumcheckPage, NothingOutsideTheBoardIsDrawn) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to make a file only root may read";
  Board board, elsewhere, scratch;
  board.copy_from(std::string(EXAMPLES_DIR) + "/board");
  elsewhere.write("shadow", "\x1b[1;31mroot:$6$SECRET\r\n\x1a" + std::string("SAUCE00SECRET TITLE") + std::string(109, ' '));
  ASSERT_EQ(chmod((elsewhere.path() + "/shadow").c_str(), 0600), 0);
  fs::remove(fs::path(board.path()) / "W1.ANS");
  fs::create_symlink(elsewhere.path() + "/shadow", fs::path(board.path()) / "W1.ANS");
  fs::create_symlink(elsewhere.path() + "/shadow", fs::path(board.path()) / "SHADOW");
  board.write("FILE.DEF", "FIRE\r\nSHADOW\r\nEND\r\n");
  const std::string page_path = scratch.path() + "/page.html";
  const PipedResult result = lumcheck({"--html=" + page_path, board.path()}, scratch.path());
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  const std::string page = read_file(page_path);
  EXPECT_EQ(page.find("SECRET"), std::string::npos);
  const auto dom = parse_dom(page);
  for (const char* name : {"W1.ANS", "SHADOW"}) {
    SCOPED_TRACE(name);
    const auto entries = find_all(*dom, [&](const Node& n) { return n.has_class("entry") && n.attr("data-file") == name; });
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(find_all(*entries[0], [](const Node& n) { return n.tag == "img"; }).empty());
    EXPECT_NE(entries[0]->all_text().find("not drawn: a link out of the board"), std::string::npos)
        << entries[0]->all_text();
  }
}

// Checked as the door's user, a screen or picture that user may not read is
// drawn as callers get it: TYPE's complaint, "Access denied", or "File not
// found" for a name the door cannot find in its other case.
TEST(LumcheckPage, ADoorUsersScreensAreDrawnAsCallersGetThem) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give the board's files to root";
  Board board, scratch;
  board.copy_from(std::string(EXAMPLES_DIR) + "/board");
  ASSERT_EQ(chown((board.path() + "/LAWN").c_str(), 0, 0), 0);
  ASSERT_EQ(chmod((board.path() + "/LAWN").c_str(), 0600), 0);
  fs::rename(fs::path(board.path()) / "W2.ANS", fs::path(board.path()) / "w2.ans");
  ASSERT_EQ(chown(board.path().c_str(), 0, 0), 0);
  ASSERT_EQ(chmod(board.path().c_str(), 0733), 0);
  const std::string page = scratch.path() + "/page.html";
  const auto alt_of = [&](const std::vector<std::string>& options, const std::string& file) {
    std::vector<std::string> args = options;
    args.push_back("--html=" + page);
    args.push_back(board.path());
    lumcheck(args, scratch.path());
    const auto dom = parse_dom(read_file(page));
    const auto entries = find_all(*dom, [&](const Node& n) { return n.has_class("entry") && n.attr("data-file") == file; });
    EXPECT_EQ(entries.size(), 1u) << file;
    if (entries.empty()) return std::string();
    const auto images = find_all(*entries[0], [](const Node& n) { return n.tag == "img"; });
    return images.size() == 1 ? images[0]->attr("alt") : std::string();
  };
  EXPECT_EQ(alt_of({"--user=nobody"}, "LAWN"), "TYPE LAWN: Access denied");
  EXPECT_EQ(alt_of({"--user=nobody"}, "W2.ANS"), "TYPE W2.ANS: File not found - W2.ANS");
  EXPECT_EQ(alt_of({}, "LAWN"), "LAWN");
  EXPECT_EQ(alt_of({}, "W2.ANS"), "Lumen W2 SAUCE-SHOULD-NOT-SHOW");
}

// The page replaces its file whole, once it is drawn: an old page keeps its
// permission bits; a link named as the page is replaced, not the file it
// leads to; a page that cannot be written leaves the old one and no
// temporary file, and is no pass.
TEST(LumcheckPage, ThePageReplacesItsFileWhole) {
  Board board, scratch;
  board.copy_from(std::string(EXAMPLES_DIR) + "/board");
  const std::string page = scratch.path() + "/page.html";
  scratch.write("page.html", "old page");
  ASSERT_EQ(chmod(page.c_str(), 0640), 0);
  const PipedResult written = lumcheck({"--html=" + page, board.path()}, scratch.path());
  EXPECT_EQ(written.status, 0) << written.err;
  EXPECT_TRUE(scratch.read("page.html").starts_with("<!DOCTYPE html>"));
  struct stat st {};
  ASSERT_EQ(stat(page.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Board::names_in(scratch.path()), (std::vector<std::string>{"page.html"}));

  const std::string last_ran = board.read("LAST.RAN");
  fs::create_symlink(board.path() + "/LAST.RAN", scratch.path() + "/link.html");
  const PipedResult linked = lumcheck({"--html=" + scratch.path() + "/link.html", board.path()}, scratch.path());
  EXPECT_EQ(linked.status, 0) << linked.err;
  EXPECT_FALSE(fs::is_symlink(scratch.path() + "/link.html"));
  EXPECT_TRUE(scratch.read("link.html").starts_with("<!DOCTYPE html>"));
  EXPECT_EQ(board.read("LAST.RAN"), last_ran);

  scratch.write("page.html", "old page");
  RunOptions full;
  full.dir = scratch.path();
  full.faketime = kToday;
  full.file_size_blocks = 0;
  const PipedResult failed = run_piped(LUMCHECK_PATH, {"--html=" + page, board.path()}, full, "");
  EXPECT_EQ(failed.status, 2);
  EXPECT_NE(failed.err.find("LUMCHECK: " + page + ": the page could not be written: "), std::string::npos) << failed.err;
  EXPECT_EQ(scratch.read("page.html"), "old page");
  EXPECT_EQ(Board::names_in(scratch.path()), (std::vector<std::string>{"link.html", "page.html"}));
}

// libansilove's picture agrees with libvterm's drawing: at every cell the
// picture holds only the cell's foreground and background colours, a blank
// only its background and a full block only its foreground.
TEST(LumcheckPage, PicturesAgreeWithTheTerminal) {
  std::vector<std::pair<std::string, std::string>> arts;
  for (const char* name : {"W1.ANS", "W2.ANS", "W3.ANS", "W4.ANS", "W5.ANS", "XMAS.ANS", "BIRTH.ANS", "FIRE", "LAWN",
                           "SUNSET.ANS"}) {
    arts.emplace_back(name, read_file(fs::path(EXAMPLES_DIR) / "board" / name));
  }
  // Every foreground on every background, bold and plain, and the cursor
  // moved about. (Not saved and restored: libvterm 0.1.4 leaves the cursor
  // where it is at CSI u, where ANSI.SYS and libansilove restore it.)
  std::string table = "\x1b[2J\x1b[1;1H";
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < 8; ++fg) table += "\x1b[0;3" + std::to_string(fg) + ";4" + std::to_string(bg) + "mA\xdb \x1b[1mB\xdb ";
    table += "\r\n";
  }
  table += "\x1b[12;30H\x1b[0;1;33;44mmoved\x1b[2A\x1b[3Dup\x1b[20;1Hdown\x1b[1C\x1b[0;32mback";
  arts.emplace_back("colour table", table);
  for (auto& [name, bytes] : arts) {
    SCOPED_TRACE(name);
    const std::string shown = bytes.substr(0, bytes.find('\x1a'));
    const auto sauce = parse_sauce(bytes.substr(bytes.size() - std::min<std::size_t>(bytes.size(), kSauceTailMax)));
    const auto picture = check::draw_picture(shown, sauce ? &*sauce : nullptr);
    ASSERT_TRUE(picture);
    const auto image = decode_png(picture->png);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width % 80, 0);
    const int cell_width = image->width / 80;
    ScreenModel terminal(25, 80, true);
    terminal.draw(shown);
    const int rows = std::min(24, image->height / 16);
    int disagree = 0;
    for (int row = 1; row <= rows; ++row) {
      for (int col = 1; col <= 80; ++col) {
        const int fg = terminal.fg(row, col), bg = terminal.bg(row, col);
        if (fg < 0 || fg >= 16) continue;  // blinking: drawn as the artist meant iCE or not
        std::set<std::tuple<int, int, int>> seen;
        for (int y = 0; y < 16; ++y) {
          for (int x = 0; x < cell_width; ++x) {
            const Rgb c = image->at((col - 1) * cell_width + x, (row - 1) * 16 + y);
            seen.insert({c.r, c.g, c.b});
          }
        }
        const Rgb f = vga_colour(fg), b = vga_colour(bg);
        const std::string text = terminal.text(row, col, 1);
        std::set<std::tuple<int, int, int>> allowed;
        if (text != " ") allowed.insert({f.r, f.g, f.b});
        if (text != "█") allowed.insert({b.r, b.g, b.b});
        for (const auto& colour : seen) {
          if (!allowed.contains(colour) && ++disagree <= 5) {
            ADD_FAILURE() << "row " << row << ", column " << col << " (" << text << " in " << fg << " on " << bg
                          << ") holds " << std::get<0>(colour) << "," << std::get<1>(colour) << ","
                          << std::get<2>(colour);
          }
        }
      }
    }
  }
}

// A screen that asks for a row a billion rows down is drawn down to the
// picture's last row and no further.
TEST(LumcheckPage, PicturesStopAtTheirLastRow) {
  struct Case {
    const char* name;
    std::string art;
    std::size_t kept;  // bytes within 1000 rows, npos for all
  };
  const std::size_t all = std::string::npos;
  const std::vector<Case> cases = {
      {"a cursor sent far down", "top\x1b[999999999;1Hx", 17},
      {"moved down step by step", "a\x1b[998Bb\x1b[B" "c\x1b[B" "d", 15},
      {"line ends", std::string(999, '\n') + "x\ny", 1001},
      {"wrapped rows", std::string(80 * 1000, 'x') + "y", 80 * 1000},
      {"cleared and drawn again", "\x1b[999;1Hx\x1b[2J\x1b[1;1Hy", all},
      {"a NUL ends the parameters", std::string("top\x1b[999999") + '\0' + ";1Hx", 15},
      {"blanks and a sign before a number", "a\x1b[ +999;1Hb\x1b[ +2Bc", 18},
      {"no letter ends the sequence", "\x1b[" + std::string(20, '9') + "Hx", all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check::bytes_within_rows(c.art, 80, 1000), std::min(c.kept, c.art.size()));
    const auto picture = check::draw_picture(c.art, nullptr);
    ASSERT_TRUE(picture);
    const auto image = decode_png(picture->png);
    ASSERT_TRUE(image);
    EXPECT_LE(image->height, check::kMostPictureRows * 16);
    EXPECT_EQ(picture->cut, c.kept < c.art.size());
  }
}

// The most pixels one picture may take, in 24-bit colour: a character on
// every row, 1,024 columns of 9-pixel letters.
std::string widest_truecolor_art() {
  std::string art = "\x1b[1;255;0;0t";
  for (int i = 0; i < 1000; ++i) art += "X\n";
  return art;
}

Sauce wide_sauce() {
  Sauce sauce;
  sauce.data_type = 1;
  sauce.file_type = 1;
  sauce.tinfo1 = 1024;
  sauce.flags = 0x04;  // 9-pixel letters
  return sauce;
}

std::vector<check::Drawn> drawn_in_turn(const std::vector<check::Drawable>& drawables, const check::PoolLimits& limits) {
  std::size_t next = 0;
  std::vector<check::Drawn> results;
  check::draw_in_turn(
      [&]() -> std::optional<check::Drawable> {
        if (next == drawables.size()) return std::nullopt;
        return drawables[next++];
      },
      [&](check::Drawn drawn) { results.push_back(std::move(drawn)); }, limits);
  return results;
}

// The page's pictures are drawn by a few long-lived workers, each bounded:
// one past its deadline or its memory is ended and its picture given up,
// the next picture is drawn by a new worker, and the results keep the
// order they were asked for in.
TEST(LumcheckPage, PictureWorkersAreBoundedAndKeepTheOrder) {
  const Sauce wide = wide_sauce();
  const check::Drawable big = check::art_drawable(widest_truecolor_art(), &wide);
  ASSERT_TRUE(big.cut);
  EXPECT_LE(big.pixels, check::kMostPicturePixels);
  EXPECT_GT(big.pixels, check::kMostPicturePixels * 9 / 10);
  std::vector<check::Drawable> small;
  for (const char* text : {"first", "second", "third", "fourth"}) small.push_back(check::text_drawable(text));
  const auto expect_drawn = [](const check::Drawn& drawn, const check::Drawable& drawable) {
    ASSERT_TRUE(drawn.png) << drawn.failure;
    EXPECT_EQ(*drawn.png, check::render(drawable));
  };
  {
    SCOPED_TRACE("past the deadline");
    // A deadline the big picture misses and the small ones meet, on this
    // machine as loaded as it is now: a third of the big one's time here.
    const auto time_of = [](const check::Drawable& drawable) {
      const auto start = std::chrono::steady_clock::now();
      check::render(drawable);
      return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    };
    const auto big_time = time_of(big);
    std::chrono::milliseconds small_time{0};
    for (const auto& drawable : small) small_time = std::max(small_time, time_of(drawable));
    const auto deadline = big_time / 3;
    if (deadline < 5 * small_time + std::chrono::milliseconds(20)) {
      GTEST_SKIP() << "the big picture takes " << big_time.count() << " ms, a small one " << small_time.count()
                   << " ms: too close to tell apart";
    }
    const auto results = drawn_in_turn({small[0], big, small[1], small[2], small[3]},
                                       {2, deadline, std::size_t{192} << 20});
    ASSERT_EQ(results.size(), 5u);
    expect_drawn(results[0], small[0]);
    EXPECT_FALSE(results[1].png);
    EXPECT_TRUE(results[1].failure.starts_with("the renderer took more than ")) << results[1].failure;
    for (int i = 1; i <= 3; ++i) expect_drawn(results[static_cast<std::size_t>(i) + 1], small[static_cast<std::size_t>(i)]);
  }
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's allocator wants room of its own
  {
    SCOPED_TRACE("past the memory");
    const auto results = drawn_in_turn({big, small[0], big, small[1]}, {1, std::chrono::seconds(30), std::size_t{24} << 20});
    ASSERT_EQ(results.size(), 4u);
    EXPECT_FALSE(results[0].png);
    EXPECT_EQ(results[0].failure, "the renderer failed on it");
    expect_drawn(results[1], small[0]);
    EXPECT_FALSE(results[2].png);
    expect_drawn(results[3], small[1]);
  }
#endif
}

// 30 screens that ask for the biggest pictures there are: drawn under a
// memory limit that one unbounded picture alone would pass, as far as the
// page's pixels go; the rest are their alt text, said to be left out.
TEST(LumcheckPage, ABoardOfHugePicturesStaysWithinThePagesBounds) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory does not fit under a limit of the address space";
#else
  Board board, scratch;
  board.write("LUMEN-A.CFG", settings_lines("N", "N", "", "30", "Bomb Board"));
  board.write("LAST.RAN", "1\r\n");
  board.write("FILE.DEF", "END\r\n");
  board.write("WHO.REG", "END\r\n");
  const std::string art = widest_truecolor_art() + sauce_record(1024, 0x04);
  for (int k = 1; k <= 30; ++k) board.write("W" + std::to_string(k) + ".ANS", art);
  const std::string page = scratch.path() + "/page.html";
  RunOptions options;
  options.dir = scratch.path();
  const PipedResult result =
      run_piped("/bin/sh", {"-c", "ulimit -v 1048576 && exec \"$0\" --html=\"$1\" \"$2\"", LUMCHECK_PATH, page, board.path()},
                options, "");
  EXPECT_LE(result.status, 1) << result.err;
  const std::string html = read_file(page);
  const Sauce wide = wide_sauce();
  const std::uint64_t each = check::art_drawable(widest_truecolor_art(), &wide).pixels;
  // Easel's list and the supporters list are drawn first, 80x25 each.
  const std::uint64_t screens = 2 * check::text_drawable("").pixels * 25;
  const std::size_t fit = static_cast<std::size_t>((check::kPagePixels - screens) / each);
  const auto dom = parse_dom(html);
  const auto rotation = find_all(*dom, [](const Node& n) { return n.has_class("entry") && n.has_class("screen"); });
  ASSERT_EQ(rotation.size(), 30u);
  for (std::size_t i = 0; i < rotation.size(); ++i) {
    SCOPED_TRACE(i + 1);
    const auto images = find_all(*rotation[i], [](const Node& n) { return n.tag == "img"; });
    const std::string text = rotation[i]->all_text();
    if (i < fit) {
      ASSERT_EQ(images.size(), 1u) << text;
      const auto picture = picture_of(*images[0]);
      ASSERT_TRUE(picture);
      EXPECT_EQ(picture->width, 1024 * 9);
      EXPECT_NE(text.find("Drawn down to row 69; the rest is left out."), std::string::npos) << text;
    } else {
      EXPECT_TRUE(images.empty());
      EXPECT_NE(text.find("W" + std::to_string(i + 1) + ".ANSnot drawn: the page's pictures have reached their bound of " +
                          std::to_string(check::kPagePixels / 1000000) + " million pixels"),
                std::string::npos)
          << text;
    }
  }
  EXPECT_EQ(html.find("could not be drawn"), std::string::npos);
#endif
}

// The CP437 byte of a character a screen shows, by the tests' own table.
unsigned char cp437_byte(const std::string& utf8) {
  static const std::map<std::string, unsigned char> kBytes = [] {
    std::map<std::string, unsigned char> bytes;
    for (int b = 0x20; b <= 0xff; ++b) {
      std::string character;
      append_utf8(character, cp437_char(static_cast<unsigned char>(b)));
      bytes.emplace(character, static_cast<unsigned char>(b));
    }
    return bytes;
  }();
  const auto found = kBytes.find(utf8);
  return found == kBytes.end() ? '?' : found->second;
}

// Which pixels of a cell the renderer sets for a character: its glyph.
const std::vector<bool>& glyph(unsigned char c) {
  static std::map<unsigned char, std::vector<bool>> glyphs;
  auto [at, added] = glyphs.try_emplace(c);
  if (added) {
    const auto image = decode_png(check::render(check::text_drawable(std::string(1, static_cast<char>(c)))).value_or(""));
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 8; ++x) at->second.push_back(image && image->at(x, y) != vga_colour(0));
    }
  }
  return at->second;
}

// Every cell of `picture` (80x25 cells of 8x16 pixels) shows what
// `terminal` shows there: the character's glyph in its foreground, the rest
// of the cell in its background.
void expect_picture_shows(const Image& picture, const ScreenModel& terminal) {
  ASSERT_EQ(picture.width, 640);
  ASSERT_EQ(picture.height, 400);
  int wrong = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      const std::string text = terminal.text(row, col, 1);
      const std::vector<bool>& set = glyph(cp437_byte(text));
      const Rgb fg = vga_colour(terminal.fg(row, col) & 15), bg = vga_colour(terminal.bg(row, col));
      bool same = true;
      for (int y = 0; y < 16 && same; ++y) {
        for (int x = 0; x < 8 && same; ++x) {
          same = picture.at((col - 1) * 8 + x, (row - 1) * 16 + y) == (set[static_cast<std::size_t>(y * 8 + x)] ? fg : bg);
        }
      }
      if (!same && ++wrong <= 5) {
        ADD_FAILURE() << "row " << row << ", column " << col << ": not \"" << text << "\" in " << terminal.fg(row, col)
                      << " on " << terminal.bg(row, col) << "\n" << terminal.screen();
      }
    }
  }
}

// The picture of the list screen the page shows beside `file`.
std::optional<Image> list_picture(const Node& dom, const std::string& file) {
  const auto blocks = find_all(dom, [&](const Node& n) { return n.has_class("datafile") && n.attr("data-file") == file; });
  if (blocks.size() != 1) return std::nullopt;
  const auto images = find_all(*blocks[0], [](const Node& n) { return n.tag == "img"; });
  if (images.size() != 1) return std::nullopt;
  return picture_of(*images[0]);
}

// Easel's list and the supporters list are drawn as callers see them: cell
// for cell what the door itself shows on an 80x25 terminal, a list too long
// for it scrolled, Easel's command bar over what stands on row 20, and the
// bytes of a list saved as UTF-8 as the door sends them (the byte-order
// mark as "∩╗┐").
TEST(LumcheckPage, ListScreensAreDrawnAsTheDoorShowsThem) {
  struct Case {
    const char* name;
    std::string pictures, supporters;
  };
  std::string thirty, sixty;
  for (int i = 1; i <= 30; ++i) thirty += (i % 2 ? "FIRE\r\n" : "LAWN line " + std::to_string(i) + "\r\n");
  for (int i = 1; i <= 60; ++i) sixty += "Supporter " + std::to_string(i) + "\r\n";
  const std::vector<Case> cases = {
      {"longer than the screen", thirty + "END\r\n", sixty + "END\r\n"},
      {"saved as UTF-8", "FIRE\r\nCr\x8ame\r\nEND\r\n", "\xef\xbb\xbf" "Ada Quill\r\nZo\xc3\xab M\xc3\xbcller\r\nEND\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board, scratch;
    board.copy_from(std::string(EXAMPLES_DIR) + "/board");
    board.write("FILE.DEF", c.pictures);
    board.write("WHO.REG", c.supporters);
    const std::string page = scratch.path() + "/page.html";
    lumcheck({"--html=" + page, board.path()}, scratch.path());
    const auto dom = parse_dom(read_file(page));

    auto easel = start_lumen3(board, {"/A"});
    ASSERT_TRUE(easel->wait_for_text(13, 1, "                 Easel Version 1")) << easel->screen();
    easel->send("\r");
    ASSERT_TRUE(easel->wait_for_text(20, 1, " View ")) << easel->screen();
    easel->settle();
    const auto easel_picture = list_picture(*dom, "FILE.DEF");
    ASSERT_TRUE(easel_picture);
    expect_picture_shows(*easel_picture, easel->screen_model());

    auto supporters = start_lumen3(board, {"/R"});
    ASSERT_TRUE(supporters->wait_until([&] { return supporters->screen().find("Press Enter") != std::string::npos; }))
        << supporters->screen();
    supporters->settle();
    const auto supporters_picture = list_picture(*dom, "WHO.REG");
    ASSERT_TRUE(supporters_picture);
    expect_picture_shows(*supporters_picture, supporters->screen_model());
  }
}

// A screen saved as UTF-8 is drawn as a CP437 caller is sent it; CP437 art,
// even where a pair of its bytes happens to be valid UTF-8, is drawn as it is.
TEST(LumcheckPage, UTF8ScreensAreDrawnAsACP437CallerSeesThem) {
  const std::string box_utf8 = "\x1b[1;31m\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90 \xe2\x96\x88\xe2\x96\x91\r\n";
  const std::string box_cp437 = "\x1b[1;31m\xda\xc4\xbf \xdb\xb0\r\n";
  struct Case {
    const char* name;
    std::string shown, drawn;
  };
  const std::vector<Case> cases = {
      {"UTF-8 box and blocks", box_utf8, box_cp437},
      {"with a byte-order mark", "\xef\xbb\xbf" + box_utf8, box_cp437},
      {"a character CP437 lacks", "\xe2\x94\x80\xe2\x82\xac", "\xc4?"},
      {"CP437 blocks that pair as UTF-8", "\xdb\xb1\xdb\xb1 \xdc", "\xdb\xb1\xdb\xb1 \xdc"},
      {"CP437 art", box_cp437, box_cp437},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check::mapped_to_cp437(c.shown), c.drawn);
  }
  const auto utf8 = check::draw_picture(box_utf8, nullptr);
  const auto cp437 = check::draw_picture(box_cp437, nullptr);
  ASSERT_TRUE(utf8 && cp437);
  EXPECT_EQ(utf8->png, cp437->png);
}

}  // namespace
}  // namespace lumen::test
