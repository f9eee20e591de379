#include "checker/page/page.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "checker/page/picture.h"
#include "checker/page/picture_pool.h"
#include "checker/page/typed_screens.h"
#include "checker/entry_index.h"
#include "board/board_rules.h"
#include "board/command_interpreter.h"
#include "art/cp437.h"
#include "board/data_files.h"
#include "checker/calendar.h"

namespace lumen::check {
namespace {

using Level = Finding::Level;


// Text in the locale's character set (the board directory's name): only
// escaped, with control bytes in caret notation.
std::string html_locale(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out += html(std::string_view(&ch, 1));
    } else {
      out += ch;
    }
  }
  return out;
}

std::string base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | (two ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0u);
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += two ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

bool read_all(int fd, std::string& into, std::size_t most) {
  char chunk[1 << 16];
  while (into.size() < most) {
    const ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, most - into.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    into.append(chunk, static_cast<std::size_t>(n));
  }
  return true;
}

const std::string kPagePicturesFull =
    "not drawn: the page's pictures have reached their bound of " + std::to_string(kMostPageImageBytes >> 20) + " MiB";

// A figure's place in the page while the pictures are drawn.
constexpr char kPlace[] = "\x01";
constexpr char kPlaceEnd[] = "\x02";

constexpr char kStyle[] = R"(
:root{color-scheme:light dark;--err:#b00020;--warn:#8a5a00;--note:#555;--mark:#0a6;}
body{font:16px/1.45 system-ui,sans-serif;margin:0 auto;padding:1rem;max-width:72rem}
h1{font-size:1.6rem;margin:.2rem 0}h2{font-size:1.25rem;margin-top:2rem;border-bottom:1px solid #8886}
h3{font-size:1rem;margin:1rem 0 .3rem}
code,.file{font-family:ui-monospace,monospace}
table.settings{border-collapse:collapse}table.settings td,table.settings th{padding:.15rem .6rem;text-align:left;border-bottom:1px solid #8883}
ol.entries{list-style:none;padding:0;margin:0}
li.entry{display:flex;flex-wrap:wrap;gap:.5rem 1.2rem;align-items:flex-start;margin:.8rem 0;padding:.6rem;border:1px solid #8884;border-radius:.4rem;break-inside:avoid}
li.entry.next{border:3px solid var(--mark)}li.entry.past{opacity:.6}li.entry.today{border:3px solid var(--mark)}
figure{margin:0;max-width:100%}
figure img{display:block;max-width:100%;height:auto;image-rendering:pixelated;background:#000}
figcaption{font-size:.9rem;margin-top:.2rem}
.about{flex:1 1 18rem;min-width:0}
.mark{display:inline-block;background:var(--mark);color:#fff;border-radius:.3rem;padding:0 .4rem;font-weight:bold}
ul.findings{margin:.3rem 0;padding-left:1.2rem}
.finding{margin:.2rem 0;overflow-wrap:anywhere}
.finding .level{font-weight:bold}
.error .level{color:var(--err)}.warning .level{color:var(--warn)}.note .level{color:var(--note)}
.none{color:var(--note);font-style:italic}
@media print{body{max-width:none;font-size:11pt}a{color:inherit;text-decoration:none}h2{break-after:avoid}
li.entry{border-color:#888}figure img{max-width:100%}}
)";

class Page {
  // What the page draws, in its order: a screen file (by the name TYPE
  // shows it by, each file once) or a text.
  struct Figure {
    bool art;
    std::string source;  // the name TYPE shows, or the CP437 text
    std::string alt;
    std::string html;    // what fills its place
    bool ice = false;    // a text drawn with bright backgrounds
    bool image = false;  // `html` is its picture
  };

 public:
  Page(const Inventory& inventory, const Report& report) : seen_(inventory), report_(report) {
    for (std::size_t i = 0; i < report.findings().size(); ++i) by_file_[report.findings()[i].file].push_back(i);
  }

  std::string write(std::string_view board) {
    const std::string name = seen_.settings.board_name.empty() ? "Lumen board" : html(seen_.settings.board_name);
    out_ += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>LUMCHECK: " +
            name + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n";
    out_ += "<header>\n<h1>" + name + "</h1>\n<p class=\"summary\">LUMCHECK of <code>" + html_locale(board) +
            "</code> on " + today_words() + ": " + counted(report_.errors(), "error") + ", " +
            counted(report_.warnings(), "warning") + "</p>\n</header>\n";
    findings_overview();
    settings();
    rotation();
    dates();
    pictures();
    supporters();
    others();
    out_ += "</body>\n</html>\n";
    draw_figures();
    return filled(out_);
  }

 private:
  static std::string counted(int n, std::string_view what) {
    if (n == 0) return "no " + std::string(what) + "s";
    return std::to_string(n) + " " + std::string(what) + (n == 1 ? "" : "s");
  }

  std::string today_words() const {
    const std::optional<Date> today = date_form(seen_.today);
    return today && real_date(*today) ? in_words(*today) : html(seen_.today);
  }

  // The id attribute of the first element that shows `file`, where the
  // findings' links lead; nothing for every later one, since a file may be
  // shown twice (WHO.REG as a picture Easel lists, then as the supporters
  // list) and ids are unique.
  std::string id_of(const std::string& file) {
    if (!ids_.insert(file).second) return "";
    return " id=\"" + anchor(file) + "\"";
  }

  // The anchor of the first place a file is shown, made on first use.
  std::string anchor(const std::string& file) {
    const auto [at, added] = anchors_.try_emplace(file, "file-" + std::to_string(anchors_.size() + 1));
    return at->second;
  }

  static const char* level_name(Level level) {
    return level == Level::error ? "error" : level == Level::warning ? "warning" : "note";
  }

  // The findings naming `file`, errors first, then warnings, then notes.
  std::vector<std::size_t> ordered(std::vector<std::size_t> indexes) const {
    std::stable_sort(indexes.begin(), indexes.end(), [this](std::size_t a, std::size_t b) {
      return report_.findings()[a].level < report_.findings()[b].level;
    });
    return indexes;
  }

  std::string finding_item(std::size_t index, bool with_file) {
    const Finding& f = report_.findings()[index];
    std::string item = "<li class=\"finding " + std::string(level_name(f.level)) + "\" data-file=\"" + html(f.file) +
                       "\"><span class=\"level\">" + level_name(f.level) + ":</span> ";
    if (with_file) item += "<a class=\"file\" href=\"#" + anchor(f.file) + "\">" + html(f.file) + "</a>: ";
    return item + html(f.text) + "</li>\n";
  }

  // The findings of `file`, beside it; each file's list is written once.
  std::string findings_of(const std::string& file) {
    const auto found = by_file_.find(file);
    if (found == by_file_.end() || !placed_.insert(file).second) return "";
    std::string list = "<ul class=\"findings\">\n";
    for (const std::size_t i : ordered(found->second)) list += finding_item(i, false);
    return list + "</ul>\n";
  }

  void findings_overview() {
    out_ += "<section id=\"findings\">\n<h2>Findings</h2>\n";
    std::vector<std::size_t> all(report_.findings().size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    if (all.empty()) {
      out_ += "<p class=\"none\">Nothing to report.</p>\n";
    } else {
      out_ += "<ul class=\"findings overview\">\n";
      for (const std::size_t i : ordered(all)) out_ += finding_item(i, true);
      out_ += "</ul>\n";
    }
    out_ += "</section>\n";
  }

  // A block for a data file with its findings.
  void file_block(std::string_view name, const std::string& body) {
    const std::string file(name);
    out_ += "<div class=\"datafile\"" + id_of(file) + " data-file=\"" + html(file) + "\">\n<h3 class=\"file\">" +
            html(file) + "</h3>\n" + body + findings_of(file) + "</div>\n";
  }

  void settings() {
    out_ += "<section id=\"settings\">\n<h2>Settings</h2>\n";
    static constexpr std::array<std::pair<const char*, std::string Settings::*>, 5> kFields = {{
        {"ask_first", &Settings::ask_first},
        {"special_dates", &Settings::special_dates},
        {"screen_path", &Settings::screen_path},
        {"screen_count", &Settings::screen_count},
        {"board_name", &Settings::board_name},
    }};
    std::string table = "<table class=\"settings\">\n";
    for (std::size_t i = 0; i < kFields.size(); ++i) {
      const std::string value = static_cast<int>(i) < seen_.values_read ? "<code>" + html(seen_.settings.*kFields[i].second) + "</code>"
                                                                        : "<span class=\"none\">not in the file</span>";
      table += "<tr><th>" + std::string(kFields[i].first) + "</th><td>" + value + "</td></tr>\n";
    }
    file_block(data_file::settings, table + "</table>\n");
    out_ += "</section>\n";
  }

  // A screen or picture as a caller is shown it: drawn once for each file.
  std::string figure(const std::string& shown, const std::string& caption) {
    return "<figure>" + figure_of_file(shown) + "<figcaption>" + caption + "</figcaption></figure>\n";
  }

  // What stands for the picture of the file TYPE shows as `shown`: its place
  // in the page, filled in once the pictures are drawn, or what is said
  // instead of a picture.
  std::string figure_of_file(const std::string& shown) {
    if (const auto refused = seen_.refused.find(shown); refused != seen_.refused.end()) {
      return text_figure(refused->second, "TYPE " + shown + ": " + refused->second);
    }
    const ScreenFile file = open_screen(shown, find_, seen_.roots);
    if (file.outside) return not_drawn_outside(file);
    const TypeSource& source = file.source;
    if (source.special) return "<p class=\"none\">A FIFO or a device: not opened, not drawn.</p>";
    if (source.fd < 0) return text_figure(source.complaint, "TYPE " + shown + ": " + source.complaint);
    ::close(source.fd);
    const auto [at, added] = by_identity_.try_emplace({file.device, file.inode}, figures_.size());
    if (!added) return place(at->second);
    figures_.push_back({true, shown, shown, ""});
    return place(figures_.size() - 1);
  }

  // A file whose real path leaves the board is never opened for the page.
  static std::string not_drawn_outside(const ScreenFile& file) {
    return std::string("<p class=\"none\">") +
           (file.through_link ? "not drawn: a link out of the board" : "not drawn: it lies out of the board") + "</p>";
  }

  // A picture of text a program prints (a complaint of TYPE), CP437, with
  // `alt` for its text.
  std::string text_figure(const std::string& text, const std::string& alt) {
    figures_.push_back({false, text + "\r\n", alt, ""});
    return place(figures_.size() - 1);
  }

  // A picture of one of the door's screens, `bytes` as it sends them, as a
  // caller's 80x25 terminal shows them.
  std::string screen_figure(const std::string& bytes, const std::string& alt) {
    figures_.push_back({false, as_shown(bytes), alt, "", true});
    return place(figures_.size() - 1);
  }

  // A figure's place in the page: control bytes, which no text of the page
  // holds (html() writes them in caret notation), around its number.
  static std::string place(std::size_t figure) { return kPlace + std::to_string(figure) + kPlaceEnd; }

  // Reads the screen of `figure` again and makes its drawable: the bytes
  // TYPE shows (up to the first 0x1A) and its SAUCE record's hints, its
  // title as the picture's alt text. nullopt when it cannot be read.
  std::optional<Drawable> file_drawable(Figure& figure) const {
    const ScreenFile file = open_screen(figure.source, find_, seen_.roots);
    if (file.outside) {
      // Moved out of the board since the check looked.
      figure.html = not_drawn_outside(file);
      return std::nullopt;
    }
    const TypeSource& source = file.source;
    if (source.fd < 0) return std::nullopt;
    std::string shown;
    struct stat st {};
    const bool read = ::fstat(source.fd, &st) == 0 && read_all(source.fd, shown, kMostPictureBytes + 1);
    std::optional<Sauce> sauce;
    if (read && st.st_size > 0) {
      const std::size_t size = static_cast<std::size_t>(st.st_size);
      const std::size_t tail_length = std::min(size, kSauceTailMax);
      std::string tail(tail_length, '\0');
      if (::pread(source.fd, tail.data(), tail_length, static_cast<off_t>(size - tail_length)) ==
          static_cast<ssize_t>(tail_length)) {
        sauce = parse_sauce(tail);
      }
    }
    ::close(source.fd);
    if (!read) return std::nullopt;
    if (sauce && !sauce->title.empty()) figure.alt = sauce->title;
    const std::size_t stop = shown.find('\x1a');
    const bool whole = stop != std::string::npos || shown.size() <= kMostPictureBytes;
    if (stop != std::string::npos) shown.resize(stop);
    Drawable drawable = art_drawable(shown, sauce ? &*sauce : nullptr);
    drawable.cut = drawable.cut || !whole;
    return drawable;
  }

  // Draws every figure as far as the page's bounds go: kPagePixels of
  // pictures, kMostPageImageBytes of their PNGs. The texts come first (the
  // door's own screens and TYPE's complaints, a few rows each), then the
  // screens and pictures in the order of the page. A figure past the bounds
  // is shown as its alt text, and said to be left out.
  void draw_figures() {
    std::vector<std::size_t> order;
    for (const bool art : {false, true}) {
      for (std::size_t i = 0; i < figures_.size(); ++i) {
        if (figures_[i].art == art) order.push_back(i);
      }
    }
    std::size_t at = 0;
    std::deque<std::size_t> drawing;
    std::deque<int> cut;
    std::uint64_t pixels_left = kPagePixels;
    std::size_t bytes_left = kMostPageImageBytes;
    const auto next = [&]() -> std::optional<Drawable> {
      while (at < order.size()) {
        const std::size_t index = order[at++];
        Figure& f = figures_[index];
        std::optional<Drawable> drawable =
            f.art ? file_drawable(f) : std::optional<Drawable>(text_drawable(f.source, f.ice));
        if (!drawable) {
          if (f.html.empty()) f.html = "<p class=\"none\">Could not be read.</p>";
          continue;
        }
        if (drawable->pixels > pixels_left) {
          f.html = instead(f, "not drawn: the page's pictures have reached their bound of " +
                                  std::to_string(kPagePixels / 1'000'000) + " million pixels");
          continue;
        }
        pixels_left -= drawable->pixels;
        drawing.push_back(index);
        cut.push_back(drawable->cut ? drawable->rows : 0);
        return drawable;
      }
      return std::nullopt;
    };
    const auto done = [&](Drawn drawn) {
      Figure& f = figures_[drawing.front()];
      const int cut_at = cut.front();
      drawing.pop_front();
      cut.pop_front();
      if (!drawn.png) {
        f.html = instead(f, "could not be drawn: " + drawn.failure);
        return;
      }
      const std::size_t size = (drawn.png->size() + 2) / 3 * 4;
      if (size > bytes_left) {
        f.html = instead(f, kPagePicturesFull);
        return;
      }
      bytes_left -= size;
      f.image = true;
      f.html = "<img class=\"" + std::string(f.art ? "art" : "complaint") + "\" alt=\"" + html(f.alt) +
               "\" src=\"data:image/png;base64," + base64(*drawn.png) + "\">";
      if (cut_at > 0) {
        f.html += "<p class=\"none\">Drawn down to row " + std::to_string(cut_at) + "; the rest is left out.</p>";
      }
    };
    draw_in_turn(next, done);
  }

  // The page with every figure's place filled. A picture shown in several
  // places (one file under many names) counts in each against the bound of
  // the page's pictures: past it, the rest of its places show its alt text.
  std::string filled(const std::string& page) const {
    std::string out;
    out.reserve(page.size());
    std::size_t from = 0;
    std::size_t images = 0;
    for (std::size_t at = page.find(kPlace); at != std::string::npos; at = page.find(kPlace, from)) {
      out.append(page, from, at - from);
      const std::size_t end = page.find(kPlaceEnd, at);
      const Figure& f = figures_[std::stoul(page.substr(at + 1, end - at - 1))];
      if (f.image && images + f.html.size() > kMostPageImageBytes) {
        out += instead(f, kPagePicturesFull);
      } else {
        out += f.html;
        if (f.image) images += f.html.size();
      }
      from = end + 1;
    }
    out.append(page, from, std::string::npos);
    return out;
  }

  // What stands for a picture left out: its alt text, and why.
  static std::string instead(const Figure& f, const std::string& why) {
    return "<p class=\"alt\">" + html(f.alt) + "</p><p class=\"none\">" + why + "</p>";
  }

  // An entry of a list of screens: the picture, what it is, its findings.
  void entry(const Inventory::Screen& screen, const std::string& classes, const std::string& what,
             const std::string& extra = "") {
    out_ += "<li class=\"entry " + classes + "\"" + id_of(screen.checked) + " data-file=\"" + html(screen.checked) + "\">\n" +
            figure(screen.shown, "<span class=\"file\">" + html(screen.shown) + "</span>") + "<div class=\"about\">" +
            what + extra;
    if (screen.checked != screen.shown) {
      out_ += "<p>Checked as <span class=\"file\">" + html(screen.checked) + "</span>, where it was meant to be.</p>";
    }
    out_ += findings_of(screen.checked) + "</div>\n</li>\n";
  }

  void rotation() {
    out_ += "<section id=\"rotation\">\n<h2>Rotation</h2>\n";
    std::string about;
    if (seen_.count == 0) {
      about = "<p class=\"none\">screen_count names no rotation: no rotation screen shows.</p>\n";
    } else if (seen_.next == 0) {
      about = "<p>LAST.RAN names no position of the rotation: no rotation screen shows.</p>\n";
    } else {
      about = "<p>The next logon shows position " + std::to_string(seen_.next) + " of " + std::to_string(seen_.count) +
              ".</p>\n";
    }
    file_block(data_file::last_ran, about);
    out_ += "<ol class=\"entries rotation\">\n";
    for (std::size_t i = 0; i < seen_.rotation.size(); ++i) {
      const int position = static_cast<int>(i) + 1;
      const bool next = position == seen_.next;
      entry(seen_.rotation[i], next ? "screen next" : "screen",
            "<p>Position " + std::to_string(position) + (next ? " <span class=\"mark\">next</span>" : "") + "</p>");
    }
    out_ += "</ol>\n</section>\n";
  }

  void dates() {
    out_ += "<section id=\"dates\">\n<h2>Date screens</h2>\n";
    if (!seen_.dates_read) {
      file_block(data_file::dates, "<p class=\"none\">Not shown: special_dates is not Y, or " + html(data_file::dates) +
                                     " cannot be read.</p>\n");
      out_ += "</section>\n";
      return;
    }
    file_block(data_file::dates, "<p>" + std::to_string(seen_.dates.size() + seen_.dates_left_out) + " entries." +
                                left_out(seen_.dates_left_out, "entries") + "</p>\n");
    const std::optional<Date> today = date_form(seen_.today);
    std::vector<const Inventory::DateEntry*> real, never;
    for (const auto& e : seen_.dates) (e.day ? real : never).push_back(&e);
    std::stable_sort(real.begin(), real.end(), [](const auto* a, const auto* b) { return *a->day < *b->day; });
    std::map<Date, int> first_of_day;  // in file order, as LUMEN-3 scans
    for (const auto& e : seen_.dates) {
      if (e.day) first_of_day.try_emplace(*e.day, e.entry);
    }
    const auto list = [&](const char* heading, bool past) {
      std::string items;
      for (const auto* e : real) {
        const bool is_past = today && *e->day < *today;
        if (is_past != past) continue;
        const bool is_today = today && *e->day == *today;
        std::string what = "<p><strong>" + in_words(*e->day) + "</strong> (entry " + std::to_string(e->entry) +
                           ", <code>" + html(e->date) + "</code>)" + (is_today ? " <span class=\"mark\">today</span>" : "") +
                           "</p>";
        if (first_of_day[*e->day] != e->entry) {
          what += "<p>Never shows: entry " + std::to_string(first_of_day[*e->day]) + " is the first for that day.</p>";
        }
        const std::size_t before = out_.size();
        entry(e->screen, std::string("date") + (past ? " past" : "") + (is_today ? " today" : ""), what);
        items += out_.substr(before);
        out_.resize(before);
      }
      if (items.empty()) return;
      out_ += "<h3>" + std::string(heading) + "</h3>\n<ol class=\"entries dates" + (past ? " past" : "") + "\">\n" + items +
              "</ol>\n";
    };
    list("Coming", false);
    list("Already past", true);
    if (!never.empty()) {
      out_ += "<h3>Never shown (no date LUMEN-3 meets)</h3>\n<ul>\n";
      for (const auto* e : never) {
        out_ += "<li>entry " + std::to_string(e->entry) + ": <code>" + html(e->date) + "</code>, " +
                "<span class=\"file\">" + html(e->file) + "</span></li>\n";
      }
      out_ += "</ul>\n";
    }
    out_ += "</section>\n";
  }

  void pictures() {
    out_ += "<section id=\"pictures\">\n<h2>Easel (LUMEN-3 /A)</h2>\n";
    if (!seen_.pictures_read) {
      file_block(data_file::pictures,
                 "<p class=\"none\">" + html(data_file::pictures) + " cannot be read: Easel ends after its logo.</p>\n");
      out_ += "</section>\n";
      return;
    }
    std::string alt = "Easel's list:";
    for (const std::string& item : seen_.picture_items.first) alt += " " + item;
    std::string body = "<figure>" + screen_figure(easel_list_bytes(seen_.picture_items, seen_.pictures_ended), alt) +
                       "<figcaption>The list as Easel shows it on an 80x25 screen" +
                       (seen_.pictures_ended ? "" : ", then the door ends: " + html(data_file::pictures) + " has no end marker") +
                       left_out(seen_.picture_items.left_out(), "lines") + "</figcaption></figure>\n";
    file_block(data_file::pictures, body);
    out_ += "<ol class=\"entries pictures\">\n";
    for (const std::string& name : seen_.pictures) {
      if (refused_name(name) != NameRefusal::none) {
        out_ += "<li class=\"entry picture refused\" data-file=\"" + html(data_file::pictures) + "\"><p><span class=\"file\">" + html(name) +
                "</span>: Easel refuses this name; nothing is shown.</p></li>\n";
        continue;
      }
      entry({name, name}, "picture", "<p>Typed as <code>" + html(name) + "</code> at View</p>");
    }
    out_ += "</ol>\n";
    if (seen_.pictures_left_out > 0) out_ += "<p>" + left_out(seen_.pictures_left_out, "names") + "</p>\n";
    out_ += "</section>\n";
  }

  // A sentence for the items of a list that the page leaves out (none: "").
  static std::string left_out(std::size_t count, const char* what) {
    if (count == 0) return "";
    return " The first " + std::to_string(Inventory::kKept) + " are shown here; " + std::to_string(count) +
           " more " + what + " are checked but not drawn.";
  }

  void supporters() {
    out_ += "<section id=\"supporters\">\n<h2>Supporters (LUMEN-3 /R)</h2>\n";
    if (!seen_.supporters_read) {
      file_block(data_file::supporters,
                 "<p class=\"none\">" + html(data_file::supporters) + " cannot be read: /R ends after its title bar.</p>\n");
      out_ += "</section>\n";
      return;
    }
    std::string alt = "The supporters list:";
    for (const std::string& name : seen_.supporters.first) alt += " " + name;
    const std::string bytes = supporters_bytes(seen_.supporters, seen_.supporters_ended, seen_.settings.board_name);
    file_block(data_file::supporters,
               "<figure>" + screen_figure(bytes, alt) + "<figcaption>The list as /R shows it on an 80x25 screen" +
                   (seen_.supporters_ended ? "" : ", then the door ends: " + html(data_file::supporters) + " has no end marker") +
                   left_out(seen_.supporters.left_out(), "names") + "</figcaption></figure>\n");
    out_ += "</section>\n";
  }

  // Findings of files no section showed.
  void others() {
    std::vector<std::string> rest;
    for (const auto& [file, indexes] : by_file_) {
      if (!placed_.contains(file)) rest.push_back(file);
    }
    if (rest.empty()) return;
    out_ += "<section id=\"others\">\n<h2>Other files</h2>\n";
    for (const std::string& file : rest) file_block(file, "");
    out_ += "</section>\n";
  }

  const Inventory& seen_;
  const Report& report_;
  std::string out_;
  std::map<std::string, std::vector<std::size_t>> by_file_;
  std::map<std::string, std::string> anchors_;
  std::set<std::string> placed_;  // files whose findings are written
  std::set<std::string> ids_;     // files whose anchor stands on an element
  std::vector<Figure> figures_;
  std::map<std::pair<dev_t, ino_t>, std::size_t> by_identity_;
  // The page looks up as many names as the check (a thousand pictures in a
  // directory of a hundred thousand files): each directory is read once.
  mutable EntryIndex index_;
  const EntryLookup find_ = [this](const std::string& dir, std::string_view name) { return index_.find(dir, name); };
};

}  // namespace

std::string html(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (const char ch : cp437) {
    const auto b = static_cast<unsigned char>(ch);
    switch (b) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        if (b < 0x20 || b == 0x7f) {
          out += '^';
          out += static_cast<char>(b ^ 0x40);
        } else if (b < 0x80) {
          out += ch;
        } else {
          append_utf8(out, cp437_to_unicode(b));
        }
    }
  }
  return out;
}

std::string board_page(const Inventory& inventory, const Report& report, std::string_view board,
                       std::string_view more) {
  std::string page = Page(inventory, report).write(board);
  constexpr std::string_view kEnd = "</body>\n</html>\n";
  if (!more.empty() && page.ends_with(kEnd)) page.insert(page.size() - kEnd.size(), more);
  return page;
}

}  // namespace lumen::check
