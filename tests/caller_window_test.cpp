// The caller's window as a host passes it on, with the test as the caller's
// terminal on a libvterm screen of that size: NAWS from the telnet client on
// the door's socket (and a new one between two screens), Debian's telnet
// client behind telnetd (its NAWS from its own pty's size, the door reading
// telnetd's pty), and a CTerm-class BBS client answering the probe.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/art_samples.h"
#include "tests/support/board.h"
#include "tests/support/checks.h"
#include "tests/support/host_caller.h"

namespace lumen::test {
namespace {

using namespace std::string_literals;

const std::string kQuestion = " Would you like to see the Login Screen? (Y/n) -> ";
const std::string kClosing = " [Vireo Software";




Host on_socket(int cols, int rows, std::vector<std::string> options = {}) {
  return {.name = "Socket", .handoff = Handoff::stdin_socket, .options = std::move(options), .cols = cols,
          .rows = rows};
}

void expect_rows(const Caller& caller, const std::vector<std::string>& rows, int cols) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(caller.row_text(static_cast<int>(i) + 1), padded(rows[i], cols)) << "row " << i + 1;
  }
}

class CallerWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The question first: the client's answers, its NAWS among them, come
    // in before the Enter that brings the screen.
    board.write("LUMEN-A.CFG", settings_lines("Y", "N", "", "5", "Test Board"));
    board.write("LAST.RAN", "1\r\n");
  }
  // Answers the question with Enter and waits for `last` at the start of row `row`.
  void see_screen(Caller& caller, int row, const std::string& last) {
    ASSERT_TRUE(caller.wait_for_text(2, 1, kQuestion)) << caller.screen();
    caller.type("\r");
    ASSERT_TRUE(caller.wait_for_text(row, 1, last)) << caller.screen();
    caller.read_for(std::chrono::milliseconds(50));
  }
  void leave(Caller& caller) {
    caller.type("\r");
    ASSERT_TRUE(caller.wait_for_text(1, 1, kClosing)) << caller.screen();
    EXPECT_EQ(caller.wait_exit(), 0) << caller.screen();
  }
  Board board;
};

// The window the client's NAWS gives is the one the art is drawn for:
// 80-column rows stay rows on 132 columns, SAUCE's own width is kept.
TEST_F(CallerWindow, NawsWindowGetsTheArtWhole) {
  struct Case {
    const char* name;
    int cols, rows;
    std::vector<std::string> options;
    std::string screen;
    std::vector<std::string> shown;  // rows 1 on
  };
  const std::string a(80, 'A'), b(80, 'B'), c(80, 'C'), d(80, 'D'), e(80, 'E');
  const std::string wide_a(132, 'a'), wide_b(132, 'b');
  const std::string sauce_132 = "\x1b[2J\x1b[H" + wide_a + wide_b + "\r\nafter" + sauce_record(132);
  const std::vector<Case> cases = {
      {"NAWS 132x37", 132, 37, {}, five_full_rows(), five_rows_shown()},
      {"NAWS 132x37, --fit=off", 132, 37, {"--fit=off"}, five_full_rows(),
       {a + b.substr(0, 52), b.substr(0, 28) + c + d.substr(0, 24), d.substr(0, 56) + e.substr(0, 76),
        e.substr(0, 4), "after"}},
      {"NAWS 80x24", 80, 24, {}, five_full_rows(), five_rows_shown()},
      {"SAUCE width 132, NAWS 132x37", 132, 37, {}, sauce_132, {wide_a, wide_b, "after"}},
      {"SAUCE width 132, NAWS 160x37", 160, 37, {}, sauce_132, {wide_a, wide_b, "after"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    board.write("W1.ANS", k.screen);
    board.write("LAST.RAN", "1\r\n");
    Caller caller(on_socket(k.cols, k.rows, k.options), board, LUMEN3_PATH, {});
    see_screen(caller, static_cast<int>(k.shown.size()), "after");
    expect_rows(caller, k.shown, k.cols);
    leave(caller);
  }
}

// With no question before it, the first screen still waits for the
// client's window: the door gives its client a moment to answer DO NAWS.
TEST_F(CallerWindow, FirstScreenWithoutAQuestionIsDrawnForTheWindow) {
  board.write("LUMEN-A.CFG", settings_lines("N", "N", "", "5", "Test Board"));
  board.write("W1.ANS", five_full_rows());
  Caller caller(on_socket(132, 37), board, LUMEN3_PATH, {});
  ASSERT_TRUE(caller.wait_for_text(6, 1, "after")) << caller.screen();
  caller.read_for(std::chrono::milliseconds(50));
  expect_rows(caller, five_rows_shown(), 132);
  leave(caller);
}

// On a window of 80x25 every demo screen, rotation and date screens alike,
// reaches the caller as its file holds it up to the SAUCE mark.
TEST_F(CallerWindow, DemoScreensOn80x25AreTheFilesBytes) {
  board.copy_from(std::string(EXAMPLES_DIR) + "/board");
  struct Case {
    std::string today;
    std::string last_ran;
    std::vector<std::string> screens;  // shown in this order
  };
  const std::vector<Case> cases = {
      {"1993-06-01 12:00:00", "1", {"W1.ANS"}},
      {"1993-06-01 12:00:00", "2", {"W2.ANS"}},
      {"1993-06-01 12:00:00", "3", {"W3.ANS"}},
      {"1993-06-01 12:00:00", "4", {"W4.ANS"}},
      {"1993-06-01 12:00:00", "5", {"W5.ANS"}},
      {"2026-12-25 12:00:00", "1", {"XMAS.ANS", "W1.ANS"}},
      {"2027-01-21 12:00:00", "1", {"BIRTH.ANS", "W1.ANS"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.screens.front() + " on " + k.today);
    board.write("LAST.RAN", k.last_ran + "\r\n");
    Host host = on_socket(80, 25);
    host.faketime = k.today;
    Caller caller(host, board, LUMEN3_PATH, {});
    ASSERT_TRUE(caller.wait_for_text(2, 1, kQuestion)) << caller.screen();
    for (const std::string& name : k.screens) {
      SCOPED_TRACE(name);
      const std::string file = board.read(name);
      const std::string bytes = file.substr(0, file.find('\x1a'));
      caller.type("\r");
      ASSERT_TRUE(caller.wait_for_received(bytes)) << caller.screen();
    }
    leave(caller);
  }
}

// A new NAWS between two screens counts from the next one: the date screen
// drawn for 80x25 as its file holds it, the rotation screen after it fitted
// to the 132x37 window the client reported meanwhile.
TEST_F(CallerWindow, ResizeBetweenTwoScreens) {
  board.write("LUMEN-A.CFG", settings_lines("Y", "Y", "", "5", "Test Board"));
  board.write("DATES.DEF", "12-25-1993\r\nXMAS.ANS\r\n");
  const std::string date_screen = five_full_rows('F', "date");
  board.write("XMAS.ANS", date_screen);
  board.write("W1.ANS", five_full_rows());
  Host host = on_socket(80, 25);
  host.faketime = "1993-12-25 12:00:00";
  Caller caller(host, board, LUMEN3_PATH, {});
  see_screen(caller, 6, "date");
  expect_rows(caller, five_rows_shown('F', "date"), 80);
  EXPECT_NE(caller.received().find(date_screen), std::string::npos) << "the date screen as its file holds it";

  caller.resize(132, 37);
  caller.type("\r");
  ASSERT_TRUE(caller.wait_for_text(6, 1, "after")) << caller.screen();
  caller.read_for(std::chrono::milliseconds(50));
  expect_rows(caller, five_rows_shown(), 132);
  leave(caller);
}

// Debian's telnet client on a 132x37 pty sends that size by NAWS; telnetd
// sets it on the door's pty, where the door reads it.
TEST_F(CallerWindow, BehindTelnetdTheClientsPtySizeGetsTheArtWhole) {
  if (access(kTelnetClient, X_OK) != 0 || access(kTelnetd, X_OK) != 0) {
    GTEST_SKIP() << "Debian's telnet client and telnetd (inetutils-telnet, inetutils-telnetd) are needed";
  }
  board.write("W1.ANS", five_full_rows());
  const Host host{.name = "BehindTelnetd", .handoff = Handoff::telnetd, .cols = 132, .rows = 37};
  Caller caller(host, board, LUMEN3_PATH, {});
  see_screen(caller, 6, "after");
  expect_rows(caller, five_rows_shown(), 132);
  leave(caller);
}

// A CTerm-class BBS client (SyncTERM) answers the probe with a cursor report
// and CSI = 67;84;101;114;109;1;316 c, the caller having typed Y just before
// the second answer: the door picks CP437, Y answers the question, nothing
// of the answers is typed, and iCE art comes between CTerm's switches for
// bright backgrounds and no blinking, and the way back from the first; the
// blinking comes back only with the next clear screen, after Enter.
TEST_F(CallerWindow, CtermClientAnsweringTheProbe) {
  const std::string art = "\x1b[2J\x1b[H\x1b[0;5;37;44m\xdb\xb1X\x1b[0m";
  board.write("W1.ANS", art + sauce_record(80, 1));
  const Host host{.name = "Cterm",
                  .handoff = Handoff::stdin_socket,
                  .locale = "C.UTF-8",
                  .options = {"--charset=auto"},
                  .attributes_answer = "Y\x1b[=67;84;101;114;109;1;316c"};
  Caller caller(host, board, LUMEN3_PATH, {});
  ASSERT_TRUE(caller.wait_for_text(2, 1, kQuestion + "Y ")) << caller.screen();
  caller.read_for(std::chrono::milliseconds(100));
  EXPECT_EQ(caller.text(2, 51, 10), "Y         ") << "nothing of the answers is typed";
  caller.type("\r");
  ASSERT_TRUE(caller.wait_for_text(1, 1, "█▒X")) << caller.screen();
  const std::string iced = "\x1b[?33h\x1b[?35h" + art + "\x1b[?33l";
  const std::size_t at = caller.received().find(iced);
  EXPECT_NE(at, std::string::npos) << "CP437 art between CSI ?33h CSI ?35h and CSI ?33l";
  EXPECT_EQ(caller.received().find("\x1b[?35l"), std::string::npos) << "no blinking back while the screen shows";
  leave(caller);
  const std::size_t back = caller.received().find("\x1b[?35l\x1b[");
  EXPECT_NE(back, std::string::npos) << "blinking back just before the closing banner's clear screen";
  EXPECT_GT(back, at);
  EXPECT_EQ(board.read("LAST.RAN"), "2\r\n");
}

// CTerm's switches go only where they may be understood: to a terminal that
// answered as CTerm-class (with no blinking too), or to one that did not
// say; a terminal that answered as another kind gets the art alone.
TEST_F(CallerWindow, IceSwitchOnlyForCtermOrUnknownTerminals) {
  const std::string art = "\x1b[2J\x1b[H\x1b[0;5;37;44m\xdb\xb1X\x1b[0m";
  board.write("W1.ANS", art + sauce_record(80, 1));
  struct Case {
    const char* name;
    std::string answer;  // to CSI c
    std::string before;  // what the art comes after
    bool switched;
  };
  const std::vector<Case> cases = {
      {"CTerm", "\x1b[=67;84;101;114;109;1;316c", "\x1b[?33h\x1b[?35h", true},
      {"a DEC-style terminal", "\x1b[?62;22c", "", false},
      {"another kind", "\x1b[=1;2c", "", false},
      {"no answer", "", "\x1b[?33h", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    board.write("LAST.RAN", "1\r\n");
    const Host host{.name = "Kinds",
                    .handoff = Handoff::stdin_socket,
                    .locale = "C.UTF-8",
                    .options = {"--charset=auto"},
                    .attributes_answer = k.answer};
    Caller caller(host, board, LUMEN3_PATH, {});
    ASSERT_TRUE(caller.wait_for_text(2, 1, kQuestion)) << caller.screen();
    caller.type("\r");
    ASSERT_TRUE(caller.wait_for_text(1, 1, "█▒X")) << caller.screen();
    leave(caller);
    const std::string& sent = caller.received();
    EXPECT_NE(sent.find(k.before + art), std::string::npos);
    EXPECT_EQ(sent.find("\x1b[?33"), k.switched ? sent.find(k.before + art) : std::string::npos);
    EXPECT_EQ(sent.find("\x1b[?33l") != std::string::npos, k.switched);
  }
}

// A CTerm-class client that says it selects fonts is shown a screen in the
// font its SAUCE record names (CSI 0 ; N SP D before it) and given font 0
// back at the next clear screen; one without fonts (SyncTERM's curses mode),
// a font CTerm lacks or CTerm's own font 0 get no font sequence, and a
// terminal of another kind is not even asked.
TEST_F(CallerWindow, CtermFontsFromTheSauceRecord) {
  struct Case {
    const char* name;
    std::string attributes, cterm_attributes, font;
    std::string selection;  // sent before the art; empty: none
    bool asked;             // CSI < c sent
  };
  const std::string cterm = "\x1b[=67;84;101;114;109;1;316c";
  const std::vector<Case> cases = {
      {"Topaz Plus, X11 mode", cterm, "\x1b[<0;1;2;3;4;5;6;7;8c", "Amiga Topaz 1+", "\x1b[0;40 D", true},
      {"MicroKnight", cterm, "\x1b[<0;1;2;3;4;5;6;7;8c", "Amiga MicroKnight", "\x1b[0;41 D", true},
      {"curses mode: no fonts", cterm, "\x1b[<0;2;7c", "Amiga Topaz 1+", "", true},
      {"IBM VGA is font 0 already", cterm, "\x1b[<0;1;2;3;4;5;6;7;8c", "IBM VGA", "", true},
      {"a font CTerm lacks", cterm, "\x1b[<0;1;2;3;4;5;6;7;8c", "Someone's Font", "", true},
      {"a DEC-style terminal", "\x1b[?62;22c", "\x1b[<0;1;2;3;4;5;6;7;8c", "Amiga Topaz 1+", "", false},
  };
  const std::string art = "\x1b[2J\x1b[H\x1b[0;37;44mTOPAZ\x1b[0m";
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    board.write("W1.ANS", art + sauce_record(80, 0, k.font));
    board.write("LAST.RAN", "1\r\n");
    const Host host{.name = "Fonts",
                    .handoff = Handoff::stdin_socket,
                    .locale = "C.UTF-8",
                    .options = {"--charset=auto"},
                    .attributes_answer = k.attributes,
                    .cterm_attributes_answer = k.cterm_attributes};
    Caller caller(host, board, LUMEN3_PATH, {});
    ASSERT_TRUE(caller.wait_for_text(2, 1, kQuestion)) << caller.screen();
    caller.type("\r");
    ASSERT_TRUE(caller.wait_for_text(1, 1, "TOPAZ")) << caller.screen();
    leave(caller);
    const std::string& sent = caller.received();
    EXPECT_EQ(sent.find("\x1b[<c") != std::string::npos, k.asked);
    const std::size_t art_at = sent.find(art);
    ASSERT_NE(art_at, std::string::npos);
    if (k.selection.empty()) {
      EXPECT_EQ(sent.find(" D"), std::string::npos) << "no font sequence";
      continue;
    }
    EXPECT_EQ(sent.find(k.selection), art_at - k.selection.size()) << "the font just before the art";
    const std::size_t back = sent.find("\x1b[0;0 D", art_at);
    EXPECT_NE(back, std::string::npos) << "font 0 again";
    EXPECT_NE(sent.find("\x1b[2J", back), std::string::npos) << "before the closing banner's clear screen";
  }
}

// Ctrl-C while a screen shows in a font of its own gives the client font 0
// back before the colours, the last bytes the door sends.
TEST_F(CallerWindow, CtermFontBackOnTheWayOut) {
  board.write("W1.ANS", "\x1b[2J\x1b[H\x1b[0;37;44mTOPAZ\x1b[0m" + sauce_record(80, 0, "Amiga Topaz 1+"));
  const Host host{.name = "Fonts",
                  .handoff = Handoff::stdin_socket,
                  .locale = "C.UTF-8",
                  .options = {"--charset=auto"},
                  .attributes_answer = "\x1b[=67;84;101;114;109;1;316c",
                  .cterm_attributes_answer = "\x1b[<0;1;2;3;4;5;6;7;8c"};
  Caller caller(host, board, LUMEN3_PATH, {});
  ASSERT_TRUE(caller.wait_for_text(2, 1, kQuestion)) << caller.screen();
  caller.type("\r");
  ASSERT_TRUE(caller.wait_for_text(1, 1, "TOPAZ")) << caller.screen();
  caller.type("\x03");
  caller.wait_exit();
  const std::string& sent = caller.received();
  const std::string last = "\x1b[0;0 D\x1b[0m";
  ASSERT_GE(sent.size(), last.size());
  EXPECT_EQ(sent.substr(sent.size() - last.size()), last);
  EXPECT_EQ(board.read("LAST.RAN"), "2\r\n") << "the screen had gone out";
}

}  // namespace
}  // namespace lumen::test
