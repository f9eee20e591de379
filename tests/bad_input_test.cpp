// Bad input: files holding NUL bytes, binary noise, a 1 MiB line, no line
// ends or 100,000 items, and typed input that is too long, full of escape
// sequences or in the wrong character set. The real programs read what they
// can, never crash, and keep their memory bounded.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <optional>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/items.h"
#include "tests/support/board.h"
#include "tests/support/checks.h"
#include "tests/support/cp437.h"
#include "tests/support/lumsetup_run.h"
#include "tests/support/terminal_run.h"

namespace lumen::test {
namespace {

using namespace std::string_literals;
using std::chrono::seconds;

constexpr std::size_t kMiB = 1 << 20;
const std::string kQuestion = " Would you like to see the Login Screen? (Y/n) -> ";
const std::string kClosing = " [Vireo Software";
const std::string kToday = "1993-12-25 12:00:00";  // the date runs with a date list use
const std::string kBar = " View   Help   Quit ";
const std::string kThanksBar = " The Sysop would like to thank these following users For enrolling to the BBS";

// Bytes from a fixed generator, leaving out those in `avoid`.
std::string noise(std::size_t size, std::string_view avoid = "", std::uint32_t seed = 7) {
  std::string out;
  while (out.size() < size) {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    const char c = static_cast<char>(seed >> 24);
    if (avoid.find(c) == std::string_view::npos) out += c;
  }
  return out;
}

// `count` lines made by `line`, each ended by CR LF.
template <typename F>
std::string lines(int count, F line) {
  std::string out;
  for (int i = 1; i <= count; ++i) out += line(i) + "\r\n";
  return out;
}

std::string letters(std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += static_cast<char>('a' + i % 26);
  return out;
}

// Peak memory may grow with what a program holds at once (a line, an item),
// never with the size of a file. Sanitizer builds keep freed memory aside, so
// their figures say nothing about the program.
void expect_bounded(std::optional<long> peak_kib, long baseline_kib, const std::string& what) {
  ASSERT_TRUE(peak_kib.has_value()) << what << ": the program ended before its memory was read";
  std::printf("[ memory ] %s: peak %ld KiB (baseline %ld KiB)\n", what.c_str(), *peak_kib, baseline_kib);
#if defined(__SANITIZE_ADDRESS__)
  (void)baseline_kib;
#else
  EXPECT_LT(*peak_kib, baseline_kib + 16 * 1024) << what;
#endif
}

template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

// Every case prints as its name: the bytes are far too many to show.
template <typename Case>
  requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

// A rotation screen that says which one it is, on row 5.
std::string rotation_screen(int k) { return "\x1b[5;1HSCREEN " + std::to_string(k); }

// A board where the logon flow works: no question, the date list on, five
// screens, position 1, and a date screen for 12-25-1993 that nothing lists.
void good_board(Board& board) {
  board.write("LUMEN-A.CFG", settings_lines("N", "Y", "", "5", "Test Board"));
  board.write("LAST.RAN", "1\r\n");
  board.write("DATES.DEF", "01-01-1990\r\nOLD.ANS\r\n");
  board.write("XMAS.ANS", "\x1b[3;1HXMAS SCREEN");
  for (int k = 1; k <= 5; ++k) board.write("W" + std::to_string(k) + ".ANS", rotation_screen(k));
}

// Peak memory of a logon on a good board at its wait, run the way the cases run.
long logon_baseline() {
  static const long kib = [] {
    Board board;
    good_board(board);
    RunOptions options = in(board);
    options.faketime = kToday;
    TerminalRun run(LUMEN3_PATH, {}, options);
    run.wait_for_text(5, 1, "SCREEN 1");
    run.wait_for_input([&] { return run.cursor() == std::make_pair(1, 1); });
    return run.peak_rss_kib().value_or(0);
  }();
  return kib;
}

// ---------------------------------------------------------------------------
// The logon flow reading a bad LAST.RAN, LUMEN-A.CFG or DATES.DEF.

struct LogonCase {
  const char* name;
  std::string file;  // the file that holds `bytes`; the others are as good_board() makes them
  std::string bytes;
  bool question;         // the question is asked
  int date_row;          // 0, or the row where `date_text` shows before the rotation
  std::string date_text;
  int screen;            // the rotation screen shown, 0 for none
  std::string last_ran;  // LAST.RAN afterwards; "" for unchanged
  std::string error_file = "";  // the file named by the error line that ends the program
};

const std::string kValues = "N\r\nN\r\n\r\n5\r\nBoard\r\n";  // the five values, nothing asked

std::vector<LogonCase> logon_cases() {
  const std::string blanks(kMiB, ' ');
  return {
      {"GoodBoard", "LAST.RAN", "1\r\n", false, 0, "", 1, "2\r\n"},
      // LAST.RAN: only its first item counts, and only "1" to "5" show a screen.
      {"PositionOfNulBytes", "LAST.RAN", "\0\0\0\0\r\n"s, false, 0, "", 0, ""},
      {"NulAfterThePosition", "LAST.RAN", "2\0\r\n"s, false, 0, "", 0, ""},
      {"PositionOfBinaryNoise", "LAST.RAN", "\x80" + noise(64 * 1024), false, 0, "", 0, ""},
      {"EndOfFileByteFirst", "LAST.RAN", "\x1a" + noise(1024), false, 0, "", 0, "", "LAST.RAN"},
      {"MiBOfBlanksBeforeThePosition", "LAST.RAN", blanks + "3\r\n", false, 0, "", 3, "4\r\n"},
      {"MiBLineOfDigits", "LAST.RAN", std::string(kMiB, '1') + "\r\n", false, 0, "", 0, ""},
      {"PositionWithoutLineEnd", "LAST.RAN", "4", false, 0, "", 4, "5\r\n"},
      {"PositionThenManyItems", "LAST.RAN", "2\r\n" + lines(100000, [](int) { return "7"s; }), false, 0, "", 2,
       "3\r\n"},
      // LUMEN-A.CFG: five items are read, whatever they hold and whatever follows.
      {"NulInAskFirst", "LUMEN-A.CFG", "Y\0\r\nN\r\n\r\n5\r\nBoard\r\n"s, false, 0, "", 1, "2\r\n"},
      {"NulInTheCount", "LUMEN-A.CFG", "N\r\nN\r\n\r\n5\0\r\nBoard\r\n"s, false, 0, "", 0, ""},
      {"SettingsOfOneNoiseItem", "LUMEN-A.CFG", "x" + noise(64 * 1024, ",\r\n\x1a"), false, 0, "", 0, "",
       "LUMEN-A.CFG"},
      {"NoiseAfterTheValues", "LUMEN-A.CFG", "Y\r\nN\r\n\r\n5\r\nBoard\r\n" + noise(64 * 1024), true, 0, "", 1,
       "2\r\n"},
      {"MiBOfBlanksBeforeAValue", "LUMEN-A.CFG", blanks + "Y\r\nN\r\n\r\n5\r\nBoard\r\n", true, 0, "", 1, "2\r\n"},
      {"MiBBoardName", "LUMEN-A.CFG", "N\r\nN\r\n\r\n5\r\n" + std::string(kMiB, 'B') + "\r\n", false, 0, "", 1,
       "2\r\n"},
      {"SettingsWithoutLineEnds", "LUMEN-A.CFG", "Y,N,,5,Board", true, 0, "", 1, "2\r\n"},
      {"ManyItemsAfterTheValues", "LUMEN-A.CFG", kValues + lines(100000, [](int i) { return std::to_string(i); }),
       false, 0, "", 1, "2\r\n"},
      // DATES.DEF (12-25-1993 is today): an entry matches only as the exact date.
      {"NulInTheDate", "DATES.DEF", "12-25-1993\0\r\nXMAS.ANS\r\n"s, false, 0, "", 1, "2\r\n"},
      {"NulInTheFileName", "DATES.DEF", "12-25-1993\r\nXMAS.ANS\0\r\n"s, false, 1, "File not found - XMAS.ANS", 1,
       "2\r\n"},
      {"DatesOfBinaryNoise", "DATES.DEF", noise(64 * 1024), false, 0, "", 1, "2\r\n"},
      {"MiBLineBeforeTodaysEntry", "DATES.DEF",
       std::string(kMiB, 'x') + "\r\nJUNK.ANS\r\n12-25-1993\r\nXMAS.ANS\r\n", false, 3, "XMAS SCREEN", 1, "2\r\n"},
      {"DatesWithoutLineEnds", "DATES.DEF", "01-01-1990,OLD.ANS,12-25-1993,XMAS.ANS", false, 3, "XMAS SCREEN", 1,
       "2\r\n"},
      {"TodaysEntryAfterManyItems", "DATES.DEF",
       lines(49999, [](int) { return "01-01-1990\r\nOLD.ANS"s; }) + "12-25-1993\r\nXMAS.ANS\r\n", false, 3,
       "XMAS SCREEN", 1, "2\r\n"},
  };
}

class BadLogonFile : public ::testing::TestWithParam<LogonCase> {};

TEST_P(BadLogonFile, LogonReadsWhatItCanWithBoundedMemory) {
  const LogonCase& c = GetParam();
  Board board;
  good_board(board);
  board.write(c.file, c.bytes);
  RunOptions options = in(board);
  options.faketime = kToday;
  TerminalRun run(LUMEN3_PATH, {}, options);

  if (!c.error_file.empty()) {
    // Nothing is kept but one item, and the end comes before any prompt.
    EXPECT_EQ(run.wait_exit(seconds(30)), 1) << run.screen();
    EXPECT_EQ(run.error_output().rfind("LUMEN-3: " + c.error_file + ": ", 0), 0u) << run.error_output();
    EXPECT_EQ(run.output().find(kClosing), std::string::npos) << "no closing banner after the error";
    EXPECT_EQ(run.output().find("SCREEN"), std::string::npos) << "no screen after the error";
    if (c.error_file == "LUMEN-A.CFG") {
      EXPECT_EQ(run.output().find("Lumen"), std::string::npos) << "nothing shown";
    }
  } else {
    if (c.question) {
      ASSERT_TRUE(run.wait_for_text(2, 1, kQuestion, seconds(30))) << run.screen();
      run.send("\r");
    }
    if (c.date_row > 0) {
      ASSERT_TRUE(run.wait_for_input([&] { return run.text(c.date_row, 1, cells(c.date_text)) == c.date_text; },
                                     seconds(30)))
          << run.screen();
      EXPECT_EQ(run.output().find("SCREEN 1"), std::string::npos) << "the date screen comes first";
      run.send("\r");
    }
    if (c.screen > 0) {
      ASSERT_TRUE(run.wait_for_text(5, 1, "SCREEN " + std::to_string(c.screen), seconds(30))) << run.screen();
    }
    // At the wait for Enter: nothing more comes before a key.
    run.wait_for_input([&] { return run.cursor() == std::make_pair(1, 1); }, seconds(30));
    EXPECT_EQ(run.cursor(), std::make_pair(1, 1)) << "waiting for Enter at the top-left corner\n" << run.screen();
    if (c.screen == 0) {
      EXPECT_EQ(run.output().find("SCREEN"), std::string::npos) << run.screen();
    }
    EXPECT_EQ(run.output().find("XMAS SCREEN") != std::string::npos, c.date_text == "XMAS SCREEN");
    if (c.date_row == 0) {
      EXPECT_EQ(run.output().find("XMAS"), std::string::npos) << run.screen();
    }
    if (!c.question) {
      EXPECT_EQ(run.output().find("Login Screen?"), std::string::npos);
    }
    expect_bounded(run.peak_rss_kib(), logon_baseline(), c.name);
    run.send("\r");
    ASSERT_TRUE(run.wait_for_text(1, 1, kClosing)) << run.screen();
    EXPECT_EQ(run.wait_exit(seconds(30)), 0);
  }
  EXPECT_EQ(board.read("LAST.RAN"), c.last_ran.empty() ? (c.file == "LAST.RAN" ? c.bytes : "1\r\n"s) : c.last_ran);
}

INSTANTIATE_TEST_SUITE_P(Files, BadLogonFile, ::testing::ValuesIn(logon_cases()), case_name<LogonCase>);

// ---------------------------------------------------------------------------
// Lists shown item by item: FILE.DEF (Easel) and WHO.REG (the supporters list).

struct ListCase {
  const char* name;
  std::string bytes;              // the whole file, end marker included
  std::vector<std::string> rows;  // the rows the items fill on the screen; empty when noise makes them unknown
};

std::vector<std::string> wrapped(const std::string& text) {
  std::vector<std::string> rows;
  for (std::size_t at = 0; at < text.size(); at += 80) rows.push_back(text.substr(at, 80));
  return rows;
}

std::vector<ListCase> list_cases() {
  // Noise that a terminal draws as it is: CP437 glyphs, no controls, no
  // blanks, commas or quotes to change how it splits into items.
  std::string avoid = "\x7f ,\"";
  for (char c = 0; c < 0x20; ++c) avoid += c;
  std::string printable;
  std::vector<std::string> printable_rows;
  for (std::uint32_t i = 1; i <= 40; ++i) {
    const std::string line = noise(70, avoid, i);
    printable += line + "\r\n";
    printable_rows.push_back(cp437_utf8(line));
  }
  std::vector<std::string> many;
  for (int i = 1; i <= 100000; ++i) many.push_back("ITEM " + std::to_string(i));
  return {
      {"NulBytes", "ONE\r\n\0\0\0\r\nT\0WO\r\nEND\r\n"s, {"ONE", "", "TWO"}},
      {"PrintableNoise", printable + "END\r\n", printable_rows},
      {"BinaryNoise", noise(64 * 1024, "\x1a") + "\r\nEND\r\n", {}},
      // An item is cut at the item limit and the rest of the line skipped.
      {"MiBLine", std::string(kMiB, 'x') + "\r\nEND\r\n", wrapped(std::string(kItemLimit, 'x'))},
      {"NoLineEnds", "A,B,C,END", {"A", "B", "C"}},
      {"ManyItems", lines(100000, [](int i) { return "ITEM " + std::to_string(i); }) + "END\r\n", many},
  };
}

// Expects `rows` on the screen from `first_row` on, or, when they scrolled the
// screen, their last ones ending on `last_row` (rows in `skip` are drawn over).
void expect_rows(const TerminalRun& run, const std::vector<std::string>& rows, int first_row, int last_row,
                 int skip) {
  const int n = static_cast<int>(rows.size());
  if (first_row + n - 1 <= last_row) {
    for (int i = 0; i < n; ++i) EXPECT_EQ(run.row_text(first_row + i), padded(rows[i])) << "row " << first_row + i;
    EXPECT_EQ(run.row_text(first_row + n), padded("")) << "nothing after the end marker";
    return;
  }
  for (int row = 1; row <= last_row; ++row) {
    if (row == skip) continue;
    EXPECT_EQ(run.row_text(row), padded(rows[n - 1 - (last_row - row)])) << "row " << row;
  }
}

class BadList : public ::testing::TestWithParam<ListCase> {};

TEST_P(BadList, EaselShowsEveryItemThenItsCommandBar) {
  const ListCase& c = GetParam();
  Board board;
  board.write("FILE.DEF", c.bytes);
  RunOptions options = in(board);
  TerminalRun run(LUMEN3_PATH, {"/A"}, options);
  ASSERT_TRUE(run.wait_for_text(13, 1, "                 Easel Version 1")) << run.screen();
  run.send("\r");
  ASSERT_TRUE(run.wait_for_input([&] { return run.output().find("uit ") != std::string::npos; }, seconds(30)))
      << run.screen();
  if (!c.rows.empty()) {
    EXPECT_EQ(run.text(20, 1, 20), kBar) << run.screen();
    EXPECT_EQ(run.cursor(), std::make_pair(20, 21));
    // Short lists start on row 4; long ones end on row 24, the bar over row 20.
    expect_rows(run, c.rows, 4, 24, 20);
  }
  expect_bounded(run.peak_rss_kib(), logon_baseline(), std::string("FILE.DEF ") + c.name);
  run.send("q\r");
  EXPECT_EQ(run.wait_exit(seconds(30)), 0);
}

TEST_P(BadList, SupportersListShowsEveryItemThenItsClosingLines) {
  const ListCase& c = GetParam();
  Board board;
  board.write("LUMEN-A.CFG", settings_lines("N", "N", "", "5", "Test Board"));
  board.write("WHO.REG", c.bytes);
  RunOptions options = in(board);
  TerminalRun run(LUMEN3_PATH, {"/R"}, options);
  const std::string prompt = "             Press Enter to Return to Test Board";
  ASSERT_TRUE(run.wait_for_input([&] { return run.output().find(prompt) != std::string::npos; }, seconds(30)))
      << run.screen();
  if (!c.rows.empty()) {
    const int n = static_cast<int>(c.rows.size());
    // Short lists start on row 3; long ones scroll up to the closing prompt on row 25.
    const int thanks_row = 3 + n + 1 <= 21 ? 3 + n + 1 : 21;
    expect_rows(run, c.rows, 3, thanks_row - 2, 0);
    EXPECT_EQ(run.row_text(thanks_row), padded(kThanksBar)) << run.screen();
    EXPECT_EQ(run.text(thanks_row + 4, 1, static_cast<int>(prompt.size())), prompt) << run.screen();
  }
  expect_bounded(run.peak_rss_kib(), logon_baseline(), std::string("WHO.REG ") + c.name);
  run.send("\r");
  EXPECT_EQ(run.wait_exit(seconds(30)), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, BadList, ::testing::ValuesIn(list_cases()), case_name<ListCase>);

// ---------------------------------------------------------------------------
// Screen files shown with TYPE: every byte up to the first 0x1A, streamed.

struct ScreenCase {
  const char* name;
  std::string bytes;
};

std::vector<ScreenCase> screen_cases() {
  return {
      {"NulBytes", "\0\0A\0B\0"s},
      {"BinaryNoiseAndAnEndOfFileByte", noise(256 * 1024, "\x1a") + "\x1a" + "SAUCE00 never shown"},
      {"MiBLine", std::string(kMiB, '\xdb')},
      {"NoLineEnds", "\x1b[5;1HNO LINE END"},
      {"ManyLines", lines(100000, [](int i) { return "LINE " + std::to_string(i); })},
  };
}

class BadScreen : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(BadScreen, TypeShowsItsBytesUpToTheEndOfFileByte) {
  const ScreenCase& c = GetParam();
  const std::string shown = c.bytes.substr(0, c.bytes.find('\x1a'));
  for (const std::string locale : {"C", "C.UTF-8"}) {
    SCOPED_TRACE(locale);
    Board board;
    good_board(board);
    board.write("LUMEN-A.CFG", kValues);
    board.write("W1.ANS", c.bytes);
    RunOptions options = in(board);
    options.locale = locale;
    options.faketime = kToday;
    {
      TerminalRun run(LUMEN3_PATH, {}, options);
      // The wait for Enter begins by putting the cursor at 1,1: nothing is printed after it.
      ASSERT_TRUE(run.wait_for_input([&] { return run.output().ends_with("\x1b[1;1H"); }, seconds(30)))
          << run.screen();
      expect_bounded(run.peak_rss_kib(), logon_baseline(), std::string("W1.ANS ") + c.name + " " + locale);
      run.send("\r");
      EXPECT_EQ(run.wait_exit(seconds(30)), 0);
    }
    board.write("LAST.RAN", "1\r\n");
    // The bytes exactly, on a pipe (a terminal would turn LF into CR LF).
    const PipedResult result = run_piped(LUMEN3_PATH, {}, options, "\r");
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string expected = (locale == "C" ? shown : cp437_utf8(shown)) + "\x1b[1;1H";
    EXPECT_NE(result.out.find(expected), std::string::npos) << "the screen's bytes, then the wait at 1,1";
    EXPECT_EQ(result.out.find("SAUCE00"), std::string::npos);
    EXPECT_EQ(board.read("LAST.RAN"), "2\r\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Files, BadScreen, ::testing::ValuesIn(screen_cases()), case_name<ScreenCase>);

// ---------------------------------------------------------------------------
// LUMSETUP: a bad settings file is read as far as it goes and saved back
// value for value; a bad old date list is continued after its last byte.

long setup_baseline() {
  static const long kib = [] {
    Board board;
    board.write("LUMEN-A.CFG", kValues);
    auto run = start_at_main_menu(board);
    return run->peak_rss_kib().value_or(0);
  }();
  return kib;
}

struct SetupSettingsCase {
  const char* name;
  std::string bytes;
  std::array<std::string, 5> values;  // what the save writes back
};

std::vector<SetupSettingsCase> setup_settings_cases() {
  const std::string one_item = "x" + noise(64 * 1024, ",\r\n\x1a \"");
  return {
      {"NulBytes", "Y\0\r\n\0\r\nC:\\\0\\\r\n5\r\nB\0B\r\n"s, {"Y\0"s, "\0"s, "C:\\\0\\"s, "5", "B\0B"s}},
      // Items are cut at the item limit.
      {"OneNoiseItem", one_item, {one_item.substr(0, kItemLimit), "", "", "", ""}},
      {"MiBBoardName", "Y\r\nN\r\n\r\n5\r\n" + std::string(kMiB, 'B') + "\r\n",
       {"Y", "N", "", "5", std::string(kItemLimit, 'B')}},
      {"MiBOfBlanksBeforeAValue", std::string(kMiB, ' ') + "Y\r\nN\r\n\r\n5\r\nBoard\r\n", {"Y", "N", "", "5", "Board"}},
      {"NoLineEnds", "Y,N,C:\\LUMEN\\,10,Vireo", {"Y", "N", "C:\\LUMEN\\", "10", "Vireo"}},
      {"ManyItemsAfterTheValues", "N\r\nY\r\nP\\\r\n15\r\nBoard\r\n" + lines(100000, [](int) { return "x,y"s; }),
       {"N", "Y", "P\\", "15", "Board"}},
  };
}

class BadSetupSettings : public ::testing::TestWithParam<SetupSettingsCase> {};

TEST_P(BadSetupSettings, SavedBackValueForValue) {
  const SetupSettingsCase& c = GetParam();
  Board board;
  board.write("LUMEN-A.CFG", c.bytes);
  auto run = start_at_main_menu(board);
  expect_bounded(run->peak_rss_kib(), setup_baseline(), std::string("LUMEN-A.CFG ") + c.name);
  answer_save_question(*run, "");
  expect_goodbye(*run);
  const auto& v = c.values;
  EXPECT_TRUE(board.read("LUMEN-A.CFG") == saved_settings(v[0], v[1], v[2], v[3], v[4]));
}

INSTANTIATE_TEST_SUITE_P(Files, BadSetupSettings, ::testing::ValuesIn(setup_settings_cases()), case_name<SetupSettingsCase>);

struct OldDatesCase {
  const char* name;
  std::string bytes;
  std::string kept;  // what stands before the new entry: the old list, its last line ended
};

std::vector<OldDatesCase> old_dates_cases() {
  const std::string noisy = noise(256 * 1024, "\x1a") + "\x1a" + "SAUCE00";
  return {
      {"NulBytes", "\0\0A\0B\0"s, "\0\0A\0B\0\r\n"s},
      {"BinaryNoiseAroundAnEndOfFileByte", noisy, noisy + "\r\n"},
      {"EndOfFileMarksAtTheEnd", "01-01-1990\r\nOLD.ANS\x1a\x1a", "01-01-1990\r\nOLD.ANS\r\n"},
      {"MiBLineWithoutLineEnd", std::string(kMiB, '\xdb'), std::string(kMiB, '\xdb') + "\r\n"},
      {"ManyItems", lines(100000, [](int) { return "01-01-1990,OLD.ANS"s; }),
       lines(100000, [](int) { return "01-01-1990,OLD.ANS"s; })},
      // Far more than the memory bound: the list is never read whole.
      {"HugeListWithoutLineEnd", std::string(32 * kMiB, 'x'), std::string(32 * kMiB, 'x') + "\r\n"},
  };
}

class BadOldDates : public ::testing::TestWithParam<OldDatesCase> {};

TEST_P(BadOldDates, NewEntriesFollowTheOldList) {
  const OldDatesCase& c = GetParam();
  Board board;
  board.write("LUMEN-A.CFG", kValues);
  board.write("DATES.DEF", c.bytes);
  auto run = start_at_main_menu(board);
  ASSERT_TRUE(type_until(*run, "1", "Lumen Version 3.01 File Configuration Program")) << run->screen();
  ASSERT_TRUE(type_until(*run, "2\r", " To create DATES.DEF or not to create")) << run->screen();
  ASSERT_TRUE(type_until(*run, "Y\r", " Do you Want to: ")) << run->screen();
  ASSERT_TRUE(type_until(*run, "2\r", " Date -> ")) << run->screen();
  ASSERT_TRUE(type_until(*run, "12-25-1993\r", " File -> ")) << run->screen();
  ASSERT_TRUE(type_until(*run, "XMAS.ANS\r", " Date -> ")) << run->screen();
  ASSERT_TRUE(type_until(*run, ".\r", "Dates.def is Saved")) << run->screen();
  const std::string list = board.read("DATES.DEF");
  EXPECT_TRUE(list == c.kept + "12-25-1993\r\nXMAS.ANS\r\n") << "a list of " << list.size() << " bytes";
  expect_bounded(run->peak_rss_kib(), setup_baseline(), std::string("DATES.DEF ") + c.name);
}

INSTANTIATE_TEST_SUITE_P(Files, BadOldDates, ::testing::ValuesIn(old_dates_cases()), case_name<OldDatesCase>);

// ---------------------------------------------------------------------------
// Typed input: what a line holds after long, broken or foreign typing. The
// line is the screen path, which the save writes back byte for byte.

struct TypedCase {
  const char* name;
  std::string locale;
  std::string typed;   // before Enter
  std::string stored;  // the line line input returns, CP437
};

std::vector<TypedCase> typed_cases() {
  return {
      {"TenThousandCharacters", "C.UTF-8", letters(10000), letters(255)},
      {"TenThousandCharactersThenErasing", "C", letters(10000) + "\b\b\x7fXYZ", letters(252) + "XYZ"},
      {"StrayEscapeSequences", "C.UTF-8",
       "C:\x1b[A\\\x1b[1;5C" "BBS\x1bOP\x1b[200~\\\x1b[99~\x1b[[A\x1b[Z", "C:\\BBS\\"},
      {"EscapeBeforeALetter", "C.UTF-8", "a\x1bxb", "axb"},
      {"ControlBytes", "C", "a\x01\x02\x7f" "b\x1a\x04\x1b" "c\x0e\x0f", "bc"},
      {"Utf8WithAndWithoutCp437Forms", "C.UTF-8", "a\xc3\xa9\xe2\x82\xac" "b\xf0\x9f\x98\x80\xc3\xa7\xe2\x82",
       "a\x82" "b\x87"},
      {"MalformedUtf8", "C.UTF-8", "\x80z\xc0\xafy\xed\xa0\x80x\xff\xfe", "zyx"},
      {"HighBytesInACLocale", "C", "\x82\xdb\xff\x9b\xb0", "\x82\xdb\xff\x9b\xb0"},
      {"Utf8InACLocale", "C", "\xc3\xa9", "\xc3\xa9"},
  };
}

class Typed : public ::testing::TestWithParam<TypedCase> {};

TEST_P(Typed, LineHoldsWhatLineInputTakes) {
  const TypedCase& c = GetParam();
  Board board;
  RunOptions options = in(board);
  options.locale = c.locale;
  auto run = start_at_main_menu(board, options);
  const std::string paths_title = "        Lumen Version 3.01 Paths & File Names Configuration Program";
  ASSERT_TRUE(type_until(*run, "3", paths_title)) << run->screen();
  ASSERT_TRUE(type_until(*run, "1\r", "Where are the Screens? -> ")) << run->screen();
  ASSERT_TRUE(type_until(*run, c.typed + "\r", paths_title)) << run->screen();
  ASSERT_TRUE(type_until(*run, "2\r", kMainMenuLine)) << run->screen();
  answer_save_question(*run, "");
  expect_goodbye(*run);
  EXPECT_EQ(board.read("LUMEN-a.cfg"), saved_settings("", "", c.stored, "", ""));
}

INSTANTIATE_TEST_SUITE_P(Keys, Typed, ::testing::ValuesIn(typed_cases()), case_name<TypedCase>);

// The 255-character cap as the caller sees it, and erasing back over the
// wrapped rows to the prompt.
TEST(TypedAtTheQuestion, TenThousandCharactersShow255AndEraseBackToThePrompt) {
  for (const std::string locale : {"C.UTF-8", "C"}) {
    SCOPED_TRACE(locale);
    Board board;
    good_board(board);
    board.write("LUMEN-A.CFG", settings_lines("Y", "N", "", "5", "Test Board"));
    RunOptions options = in(board);
    options.locale = locale;
    TerminalRun run(LUMEN3_PATH, {}, options);
    ASSERT_TRUE(run.wait_for_text(2, 1, kQuestion)) << run.screen();
    const std::string typed = letters(10000);
    run.send(typed);
    // Every key taken in (those past the limit print nothing): the cursor
    // stands after the 255th and the program waits for more.
    run.wait_for_input([&] { return run.cursor() == std::make_pair(5, 66); });
    // The prompt fills columns 1-50 of row 2; 255 characters run on to row 5, column 65.
    EXPECT_EQ(run.text(2, 51, 30), typed.substr(0, 30)) << run.screen();
    EXPECT_EQ(run.row_text(3), typed.substr(30, 80));
    EXPECT_EQ(run.row_text(4), typed.substr(110, 80));
    EXPECT_EQ(run.row_text(5), padded(typed.substr(190, 65)));
    EXPECT_EQ(run.cursor(), std::make_pair(5, 66));
    run.send(std::string(255, '\b'));
    run.wait_for_input([&] { return run.cursor() == std::make_pair(2, 51); });
    EXPECT_EQ(run.row_text(2), padded(kQuestion)) << run.screen();
    for (int row = 3; row <= 5; ++row) EXPECT_EQ(run.row_text(row), padded("")) << "row " << row;
    EXPECT_EQ(run.cursor(), std::make_pair(2, 51));
    // What is left is empty, so "n" is the whole answer and skips the screens.
    run.send("n\r");
    ASSERT_TRUE(run.wait_for_text(1, 1, kClosing)) << run.screen();
    EXPECT_EQ(run.wait_exit(seconds(30)), 0);
    EXPECT_EQ(board.read("LAST.RAN"), "1\r\n");
  }
}

// Behind a host, a CP437 caller's 0xFF (a non-breaking space) followed by
// 0xFA-0xFE (·, √, ⁿ, ², ■) is typing, not telnet: every key shows, and the
// Enter after them answers the question.
TEST(TypedAtTheQuestion, HighBytesThatLookLikeTelnetAreTyped) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;  // sent a moment apart
    std::string echo;               // UTF-8
  };
  const std::vector<Case> cases = {
      {"nbsp, middle dot, then a word", {"\xff", "\xfa", "a", "b"}, "\u00a0·ab"},
      {"nbsp, square root, then n", {"\xff", "\xfb", "n"}, "\u00a0√n"},
      {"nbsp, middle dot and a long word at once", {"\xff\xfa" + std::string(40, 'k')},
       "\u00a0·" + std::string(28, 'k')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    good_board(board);
    board.write("LUMEN-A.CFG", settings_lines("Y", "N", "", "5", "Test Board"));
    RunOptions options = in(board);
    options.locale = "C";
    TerminalRun run(LUMEN3_PATH, {}, options);
    ASSERT_TRUE(run.wait_for_text(2, 1, kQuestion)) << run.screen();
    for (const std::string& key : c.keys) {
      run.send(key);
      run.wait_until([] { return false; }, std::chrono::milliseconds(60));
    }
    ASSERT_TRUE(run.wait_for_text(2, 51, c.echo)) << run.screen();
    run.send("\r");
    ASSERT_TRUE(run.wait_for_text(5, 1, "SCREEN 1")) << run.screen();
    run.wait_for_cursor(1, 1);
    EXPECT_EQ(board.read("LAST.RAN"), "2\r\n");
  }
}

// A line erased back to the last column of a row ends like a line typed to
// it: the next prompt stands on the next row, with no empty row between.
TEST(TypedAtTheDateEditor, ErasingBackToTheRowEndKeepsTheNextPromptOnTheNextRow) {
  Board board;
  board.write("LUMEN-A.CFG", kValues);
  auto run = start_at_main_menu(board);
  ASSERT_TRUE(type_until(*run, "1", "Lumen Version 3.01 File Configuration Program")) << run->screen();
  ASSERT_TRUE(type_until(*run, "2\r", " To create DATES.DEF or not to create")) << run->screen();
  ASSERT_TRUE(type_until(*run, "Y\r", " Do you Want to: ")) << run->screen();
  ASSERT_TRUE(type_until(*run, "1\r", " Date -> ")) << run->screen();
  // " Date -> " fills columns 1-9 of row 7: 72 characters run on to row 8, one back ends on column 80.
  const std::string date = letters(71);
  run->send(date + "x");
  run->wait_for_cursor(8, 2);
  EXPECT_EQ(run->cursor(), std::make_pair(8, 2)) << run->screen();
  ASSERT_TRUE(type_until(*run, "\b\r", " File -> ")) << run->screen();
  EXPECT_EQ(run->row_text(7), " Date -> " + date);
  EXPECT_EQ(run->text(8, 1, 9), " File -> ") << run->screen();
  EXPECT_EQ(run->cursor(), std::make_pair(8, 10));
  ASSERT_TRUE(type_until(*run, "X.ANS\r", " Date -> ")) << run->screen();
  ASSERT_TRUE(type_until(*run, ".\r", "Dates.def is Saved")) << run->screen();
  EXPECT_EQ(board.read("DATES.DEF"), date + "\r\nX.ANS\r\n");
}

// Unknown sequences at the menu move nothing; a known one after them does.
TEST(TypedAtTheMenu, StrayEscapeSequencesAreIgnored) {
  Board board;
  board.write("LUMEN-A.CFG", kValues);
  auto run = start_at_main_menu(board);
  run->send("\x1b[1;5B\x1b[Z\x1b[200~\x1b[99~\x1bOx\x1b[[Z");
  run->settle();
  EXPECT_EQ(run->fg(12, 22), 12) << "the bar stays on entry 1\n" << run->screen();
  EXPECT_EQ(run->text(7, 20, 40), "Lumen Version 3.01 Configuration Program") << "the menu is still open";
  run->send("\x1b[B");
  run->wait_until([&] { return run->fg(13, 22) == 12; });
  EXPECT_EQ(run->fg(13, 22), 12) << "Down moves the bar to entry 2\n" << run->screen();
  EXPECT_EQ(run->fg(12, 22), 1);
}

// Each file the door reads, as a FIFO (which would wait for a writer), as a
// link to /dev/zero (which never ends) and as a link to /proc/kmsg (a file
// of the kernel's own whose read waits for the kernel's next message): a
// screen gets TYPE's complaint and the rotation goes on; a data file ends
// the program with its error line, as a missing one does. Nothing waits and
// nothing spins.
TEST(OddFile, FifosAndDevicesAreRefusedAtOnce) {
  struct Case {
    std::string file;
    std::vector<std::string> args;
    std::string error;     // the error line; "" for none
    std::string last_ran;  // LAST.RAN afterwards
  };
  const Case cases[] = {
      {"W1.ANS", {}, "", "2\r\n"},
      {"LAST.RAN", {}, "LUMEN-3: LAST.RAN: not a regular file\n", ""},
      {"LUMEN-A.CFG", {}, "LUMEN-3: LUMEN-A.CFG: not a regular file\n", "1\r\n"},
      {"DATES.DEF", {"/D"}, "LUMEN-3: DATES.DEF: not a regular file\n", "1\r\n"},
      {"FILE.DEF", {"/A"}, "LUMEN-3: FILE.DEF: not a regular file\n", "1\r\n"},
      {"WHO.REG", {"/R"}, "LUMEN-3: WHO.REG: not a regular file\n", "1\r\n"},
  };
  for (const Case& c : cases) {
    for (const char* link_to : {static_cast<const char*>(nullptr), "/dev/zero", "/proc/kmsg"}) {
      const bool fifo = link_to == nullptr;
      SCOPED_TRACE(c.file + (fifo ? std::string(" a FIFO") : std::string(" a link to ") + link_to));
      Board board;
      board.write("LUMEN-A.CFG", settings_lines("N", "Y", "", "5", "Test Board"));
      board.write("LAST.RAN", "1\r\n");
      board.write("DATES.DEF", "01-01-1990\r\nOLD.ANS\r\n");
      board.write("FILE.DEF", "FIRE\r\nEND\r\n");
      board.write("WHO.REG", "Ada Quill\r\nEND\r\n");
      const std::string path = board.path() + "/" + c.file;
      std::remove(path.c_str());
      ASSERT_EQ(fifo ? mkfifo(path.c_str(), 0644) : symlink(link_to, path.c_str()), 0);
      const std::vector<std::string> names = board.names();
      RunOptions options = in(board);
      options.faketime = kToday;
      TerminalRun run(LUMEN3_PATH, c.args, options);
      if (c.error.empty()) {
        ASSERT_TRUE(run.wait_for_text(2, 1, "Access denied")) << screen_report(run);
        EXPECT_EQ(run.row_text(1), padded(" Lumen Version 3.01  "));
        EXPECT_EQ(run.row_text(2), padded("Access denied"));
      }
      // Enter at each prompt on the way (Easel's logo, the screen): once what
      // came after the last Enter stands and the program waits for a key.
      std::size_t seen = 0;
      for (int i = 0; i < 3 && run.running(); ++i) {
        if (run.wait_for_input([&] { return run.output().size() > seen; }) && run.running()) run.send("\r");
        seen = run.output().size();
      }
      const std::optional<int> status = run.wait_exit();
      ASSERT_TRUE(status.has_value()) << "still running; " << screen_report(run);
      EXPECT_EQ(*status, c.error.empty() ? 0 : 1);
      EXPECT_EQ(run.error_output(), c.error);
      if (!c.last_ran.empty()) {
        EXPECT_EQ(board.read("LAST.RAN"), c.last_ran);
      }
      struct stat st {};
      ASSERT_EQ(lstat(path.c_str(), &st), 0);
      EXPECT_TRUE(fifo ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode)) << "left as it was";
      std::vector<std::string> left = board.names();
      std::erase(left, ".LAST.RAN.lock");  // the turns' lock file, made by a rewrite
      EXPECT_EQ(left, names) << "no temporary file left";
    }
  }
}

// LUMSETUP reads its settings through the same file layer: a settings file
// that is a link to /proc/kmsg is refused at once, as a missing one is, and
// the main menu comes up with every value empty; the link stays.
TEST(OddFile, LumsetupRefusesAKernelFileAsItsSettings) {
  Board board;
  const std::string path = board.path() + "/LUMEN-A.CFG";
  ASSERT_EQ(symlink("/proc/kmsg", path.c_str()), 0);
  auto run = start_at_main_menu(board);
  EXPECT_EQ(run->error_output(), "");
  struct stat st {};
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

}  // namespace
}  // namespace lumen::test
