// The menu widget, run in-process: the console reads keys from a pipe the
// test fills before the call and writes to a pipe whose bytes a libvterm
// screen model draws.
#include "config/menu.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "line/console.h"
#include "tests/support/screen_model.h"

namespace lumen {
namespace {

using test::ScreenModel;


const std::string kUp = "\x1b[A", kDown = "\x1b[B", kHome = "\x1b[H", kEnd = "\x1b[F",
                  kPageUp = "\x1b[5~", kPageDown = "\x1b[6~";

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::pipe(keys_), 0);
    ASSERT_EQ(::pipe(output_), 0);
    ::fcntl(output_[0], F_SETFL, O_NONBLOCK);
    ::fcntl(output_[1], F_SETPIPE_SZ, 1 << 20);
    attach_terminal(keys_[0], output_[1], Charset::utf8);
    attach_console(caller_line());
  }
  void TearDown() override {
    flush_output();
    for (int fd : {keys_[0], keys_[1], output_[0], output_[1]}) ::close(fd);
  }

  // Queues keys for the console. The write end stays open: the end of input
  // would end the program.
  void type(std::string_view bytes) {
    ASSERT_EQ(::write(keys_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // The screen as it stands after everything printed so far.
  const ScreenModel& screen() {
    flush_output();
    std::array<char, 4096> bytes;
    ssize_t n;
    while ((n = ::read(output_[0], bytes.data(), bytes.size())) > 0) {
      screen_.draw(std::string_view(bytes.data(), static_cast<std::size_t>(n)));
      printed_.append(bytes.data(), static_cast<std::size_t>(n));
    }
    return screen_;
  }

  // Every cell of the screen with its colours, for comparing two screens.
  std::vector<std::string> snapshot() {
    const ScreenModel& s = screen();
    std::vector<std::string> rows;
    for (int row = 1; row <= 25; ++row) {
      std::string line = s.row_text(row);
      for (int col = 1; col <= 80; ++col) {
        line += static_cast<char>('A' + s.fg(row, col));
        line += static_cast<char>('A' + s.bg(row, col));
      }
      rows.push_back(line);
    }
    return rows;
  }

  // Runs Menu and returns the entry chosen.
  int run(std::vector<std::string>& items, float row, float col, float fg, float bg,
          float choice = 1) {
    Menu(items, row, col, fg, bg, choice);
    return static_cast<int>(choice);
  }

  int keys_[2] = {-1, -1};
  int output_[2] = {-1, -1};
  ScreenModel screen_;
  std::string printed_;  // every byte the console wrote, as screen() read it
};

std::vector<std::string> fruit() { return {"Fruit", "Berry", "Apple", "Cherry", "Avocado"}; }

std::vector<std::string> main_menu_items() {
  return {std::string(35, '-'),      "1) File Creation",    "2) Main Configuration",
          "3) Paths and File Names", "4) Inforamtion",      "5) Parmeters Setup",
          "6) Configure Easel",      "7) Configure Enroll", "8) Exit Configuration"};
}

TEST_F(MenuTest, DrawsTitleEntriesAndHighlight) {
  set_colour(0, 3);
  auto items = main_menu_items();
  type("\r");
  EXPECT_EQ(run(items, 12, 22, 1, 7), 1);
  const ScreenModel& s = screen();
  EXPECT_EQ(s.text(11, 22, 35), std::string(35, '-'));
  EXPECT_EQ(s.fg(11, 22), 0);
  EXPECT_EQ(s.bg(11, 56), 3);
  EXPECT_EQ(s.text(11, 21, 1), " ");
  EXPECT_EQ(s.text(12, 22, 35), "1) File Creation                   ");
  EXPECT_EQ(s.fg(12, 22), 12);
  EXPECT_EQ(s.bg(12, 56), 0);
  for (int row = 13; row <= 19; ++row) {
    EXPECT_EQ(s.text(row, 22, 35), items[static_cast<std::size_t>(row - 11)]) << row;
    EXPECT_EQ(s.fg(row, 22), 1) << row;
    EXPECT_EQ(s.bg(row, 56), 7) << row;
  }
  EXPECT_EQ(s.text(20, 22, 35), std::string(35, ' '));
  for (std::size_t i = 1; i < items.size(); ++i) EXPECT_EQ(items[i].size(), 35u) << i;
}

TEST_F(MenuTest, CentresTheTitleOverTheWidestText) {
  struct Case {
    std::string title;
    int column;  // where the title starts, entries starting in column 10
  };
  const Case cases[] = {
      {"Twelve chars", 10},  // as wide as the widest entry
      {"Eight ch", 12},      // 4 shorter: 2 to the right
      {"Nine char", 12},     // 3 shorter: the half column is taken to the right
      {"Title wider than all", 10},  // the title sets the width itself
  };
  int row = 3;
  for (const Case& c : cases) {
    std::vector<std::string> items = {c.title, "Twelve chars", "short"};
    set_colour(14, 1);
    type("\r");
    run(items, static_cast<float>(row), 10, 7, 0);
    const ScreenModel& s = screen();
    EXPECT_EQ(s.text(row - 1, c.column, static_cast<int>(c.title.size())), c.title) << c.title;
    EXPECT_EQ(s.text(row - 1, c.column - 1, 1), " ") << c.title;
    EXPECT_EQ(s.fg(row - 1, c.column), 14) << c.title;
    EXPECT_EQ(s.bg(row - 1, c.column), 1) << c.title;
    EXPECT_EQ(items[2].size(), std::max<std::size_t>(12, c.title.size())) << c.title;
    row += 4;
  }
}

TEST_F(MenuTest, RowOneDrawsNoTitle) {
  auto items = fruit();
  locate(10, 40);  // where a title printed without its own place would land
  type("\r");
  run(items, 1, 5, 7, 0);
  const ScreenModel& s = screen();
  EXPECT_EQ(printed_.find("Fruit"), std::string::npos) << "the title is never printed";
  EXPECT_EQ(s.row_text(1), "    Berry  " + std::string(69, ' '));
  EXPECT_EQ(s.text(4, 5, 7), "Avocado");
  for (int row = 5; row <= 25; ++row) EXPECT_EQ(s.row_text(row), std::string(80, ' ')) << row;
}

TEST_F(MenuTest, RowTwoDrawsTheTitleOnRowOne) {
  auto items = fruit();
  set_colour(14, 1);
  type("\r");
  run(items, 2, 5, 7, 0);
  const ScreenModel& s = screen();
  EXPECT_EQ(s.row_text(1), "     Fruit" + std::string(70, ' '));
  EXPECT_EQ(s.fg(1, 6), 14);
  EXPECT_EQ(s.bg(1, 6), 1);
  EXPECT_EQ(s.text(2, 5, 7), "Berry  ");
}

TEST_F(MenuTest, CursorKeysMoveAndWrap) {
  struct Case {
    std::string keys;
    float start;
    int chosen;
  };
  const Case cases[] = {
      {kUp + "\r", 1, 4},                       // Up on the first entry wraps to the last
      {kDown + "\r", 4, 1},                     // Down on the last wraps to the first
      {kDown + kDown + "\r", 1, 3},
      {kDown + kUp + kUp + "\r", 2, 1},
      {kHome + "\r", 3, 1},
      {kPageUp + "\r", 3, 1},
      {kEnd + "\r", 2, 4},
      {kPageDown + "\r", 2, 4},
      {kEnd + kDown + kPageDown + kHome + kUp + "\r", 1, 4},  // the menu stays open after each
      {"\x1b[C\x1b[D\x1b[2~\x1bOP\r", 2, 2},    // other extended keys do nothing
      {"\x1b", 3, 3},                           // Escape accepts like Enter
      {kDown + "\x1b", 1, 2},
  };
  for (const Case& c : cases) {
    auto items = fruit();
    type(c.keys);
    EXPECT_EQ(run(items, 5, 10, 7, 0, c.start), c.chosen) << testing::PrintToString(c.keys);
  }
  // A bare LF is Enter on some terminals: it accepts, and the key after it
  // is left for whoever reads next.
  auto items = fruit();
  type(kDown + "\nC");
  EXPECT_EQ(run(items, 5, 10, 7, 0), 2);
  EXPECT_EQ(poll_key(), "C");
}

TEST_F(MenuTest, OnlyTheChosenEntryStaysHighlighted) {
  auto items = fruit();
  type(kDown + kDown + kUp + "\r");
  EXPECT_EQ(run(items, 5, 10, 7, 0), 2);
  const ScreenModel& s = screen();
  for (int row = 5; row <= 8; ++row) {
    const int expected = row == 6 ? 12 : 7;
    for (int col : {10, 16}) EXPECT_EQ(s.fg(row, col), expected) << row << "," << col;
  }
}

TEST_F(MenuTest, FirstCharacterChoosesTheLowestNumberedMatch) {
  struct Case {
    std::string keys;
    int chosen;
  };
  const Case cases[] = {
      {"A", 2},           // Apple (2) and Avocado (4): the lower-numbered one
      {"C", 3},
      {"a\r", 1},         // case matters: "a" begins nothing
      {"zq" + kDown + "\r", 2},  // unmatched characters leave the highlight and wait
      {"c" + kEnd + "B", 1},
  };
  for (const Case& c : cases) {
    auto items = fruit();
    type(c.keys);
    EXPECT_EQ(run(items, 5, 10, 7, 0), c.chosen) << c.keys;
    // The choice ends the menu at once, with nothing left over.
    type("!");
    EXPECT_EQ(poll_key(), "!") << c.keys;
  }
  auto items = fruit();
  type(kEnd + "A");
  EXPECT_EQ(run(items, 5, 10, 7, 0), 2);
  const ScreenModel& s = screen();
  EXPECT_EQ(s.fg(6, 10), 12);
  for (int row : {5, 7, 8}) EXPECT_EQ(s.fg(row, 10), 7) << row;
}

TEST_F(MenuTest, TypedDigitChoosesAtOnce) {
  auto items = main_menu_items();
  type("8\r");
  EXPECT_EQ(run(items, 12, 22, 1, 7), 8);
  EXPECT_EQ(poll_key(), "\r");  // the Enter was never needed
  const ScreenModel& s = screen();
  EXPECT_EQ(s.fg(19, 22), 12);
  EXPECT_EQ(s.bg(19, 22), 0);
  EXPECT_EQ(s.fg(12, 22), 1);
  EXPECT_EQ(s.bg(12, 22), 7);
}

TEST_F(MenuTest, LeavesEntryColoursCurrent) {
  auto items = fruit();
  set_colour(14, 1);
  type("\r");
  run(items, 5, 10, 3, 6);
  locate(1, 1);
  print_inline("X");
  const ScreenModel& s = screen();
  EXPECT_EQ(s.fg(1, 1), 3);
  EXPECT_EQ(s.bg(1, 1), 6);
}

TEST_F(MenuTest, AcceptsTheParameterLimits) {
  struct Case {
    float row, fg, bg;
  };
  // Four entries from row 20 end on row 23; fg 31 is bright white blinking.
  const Case cases[] = {{20, 7, 0}, {5, 31, 15}, {5, 0, 0}};
  for (const Case& c : cases) {
    auto items = fruit();
    type(kEnd + "\r");
    EXPECT_EQ(run(items, c.row, 10, c.fg, c.bg), 4);
    const ScreenModel& s = screen();
    const int last_row = static_cast<int>(c.row) + 3;
    EXPECT_EQ(s.text(last_row, 10, 7), "Avocado");
    EXPECT_EQ(s.fg(last_row - 1, 10), static_cast<int>(c.fg));
    EXPECT_EQ(s.bg(last_row - 1, 10), static_cast<int>(c.bg));
    set_colour(7, 0);
    cls();
  }
}

TEST_F(MenuTest, AcceptsColumnSeventyNine) {
  auto items = fruit();
  type(kEnd + "\r");
  EXPECT_EQ(run(items, 5, 79, 7, 0), 4);
  const ScreenModel& s = screen();
  EXPECT_EQ(printed_.find("BAD PARAMETER"), std::string::npos);
  EXPECT_EQ(s.text(5, 79, 2), "Be");
  EXPECT_EQ(s.text(8, 79, 2), "Av");
  EXPECT_EQ(s.fg(8, 79), 12);
}

TEST_F(MenuTest, RejectsBadParametersAndChangesNothing) {
  struct Case {
    const char* what;
    std::vector<std::string> items;
    float row, col, fg, bg;
    int colours_after;  // the foreground current on return
  };
  const std::vector<std::string> title_only = {"Fruit"};
  const Case cases[] = {
      {"last + row = 25", fruit(), 21, 10, 3, 6, 3},
      {"col 80", fruit(), 5, 80, 3, 6, 3},
      {"no entry", title_only, 5, 10, 3, 6, 3},
      {"fg 32", fruit(), 5, 10, 32, 6, 14},
      {"bg 16", fruit(), 5, 10, 3, 16, 14},
      {"fg 1.5", fruit(), 5, 10, 1.5f, 6, 14},
      {"bg -1", fruit(), 5, 10, 3, -1, 14},
      {"fg -1", fruit(), 5, 10, -1, 6, 14},
  };
  for (const Case& c : cases) {
    set_colour(14, 1);
    cls();
    std::vector<std::string> items = c.items;
    float choice = 2;
    type("xy");
    Menu(items, c.row, c.col, c.fg, c.bg, choice);
    EXPECT_EQ(choice, 2.0f) << c.what;
    EXPECT_EQ(items, c.items) << c.what;
    EXPECT_EQ(poll_key(), "y") << c.what;  // exactly one key was waited for
    print_inline("Z");
    const ScreenModel& s = screen();
    EXPECT_EQ(s.row_text(1), "BAD PARAMETER(S) IN MENU CALL" + std::string(51, ' ')) << c.what;
    EXPECT_EQ(s.fg(1, 1), 14) << c.what;
    EXPECT_EQ(s.bg(1, 1), 1) << c.what;
    // The message ended its line; nothing of the menu was drawn.
    EXPECT_EQ(s.text(2, 1, 1), "Z") << c.what;
    EXPECT_EQ(s.fg(2, 1), c.colours_after) << c.what;
    for (int row = 3; row <= 25; ++row) EXPECT_EQ(s.row_text(row), std::string(80, ' ')) << c.what;
  }
}

TEST_F(MenuTest, SecondCallOnThePaddedItemsDrawsTheSameScreen) {
  auto items = fruit();
  set_colour(7, 0);
  cls();
  type(kDown + "\r");
  run(items, 5, 10, 1, 7);
  const auto first = snapshot();
  const auto padded = items;
  set_colour(7, 0);
  cls();
  type(kDown + "\r");
  run(items, 5, 10, 1, 7);
  EXPECT_EQ(snapshot(), first);
  EXPECT_EQ(items, padded);
  EXPECT_EQ(items[1], "Berry  ");
}

TEST_F(MenuTest, ChoiceOutsideTheEntriesIsClamped) {
  for (float start : {0.0f, -3.0f, 9.0f}) {
    auto items = fruit();
    type("\r");
    EXPECT_EQ(run(items, 5, 10, 7, 0, start), start < 1 ? 1 : 4) << start;
  }
}

}  // namespace
}  // namespace lumen
