// The board's rules that the door and the board check share, in-process:
// the rotation's counts, positions and screen names, and the lists' end
// markers. (The picture names Easel refuses are picture_names_test's.)
#include "board/board_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace lumen {
namespace {

// Six texts are counts, compared as text: nothing that reads as one of
// their numbers is.
TEST(BoardRules, RotationCountIsOneOfSixTexts) {
  struct Case {
    std::string screen_count;
    int count;
  };
  const Case cases[] = {
      {"5", 5},    {"10", 10},  {"15", 15},  {"20", 20},  {"25", 25},  {"30", 30},
      {"", 0},     {"0", 0},    {"1", 0},    {"4", 0},    {"6", 0},    {"7", 0},
      {"12", 0},   {"35", 0},   {"50", 0},   {"05", 0},   {"010", 0},  {" 5", 0},
      {"5 ", 0},   {"+5", 0},   {"5.0", 0},  {"-5", 0},   {"5,10", 0}, {"five", 0},
      {"3O", 0},   {"1O", 0},   {"300", 0},  {"55", 0},   {"5\r", 0},  {std::string("5\0", 2), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(rotation_count(c.screen_count), c.count) << "'" << c.screen_count << "'";
}

// A position is the digits of 1 to the count exactly.
TEST(BoardRules, RotationPositionIsOneToTheCountExactly) {
  for (const int count : {5, 10, 15, 20, 25, 30}) {
    SCOPED_TRACE(count);
    for (int k = 1; k <= count; ++k) EXPECT_EQ(rotation_position(std::to_string(k), count), k);
    EXPECT_EQ(rotation_position(std::to_string(count + 1), count), 0) << "past the last";
  }
  struct Case {
    std::string item;
    int count, position;
  };
  const Case cases[] = {
      {"17", 10, 0}, {"0", 5, 0},   {"00", 5, 0},  {"05", 5, 0},  {"01", 30, 0}, {" 5", 5, 0},
      {"5 ", 5, 0},  {"+5", 5, 0},  {"-1", 5, 0},  {"5.0", 5, 0}, {"1e1", 10, 0}, {"", 5, 0},
      {"x", 5, 0},   {"3x", 5, 0},  {"31", 30, 0}, {"30", 25, 0}, {"1", 0, 0},   {"1", -3, 0},
      {"999999999999999999999", 30, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rotation_position(c.item, c.count), c.position) << "'" << c.item << "' of " << c.count;
  }
}

TEST(BoardRules, RotationScreenNames) {
  struct Case {
    int position;
    std::string name;
  };
  for (const Case& c : {Case{1, "W1.ANS"}, Case{7, "W7.ANS"}, Case{10, "W10.ANS"}, Case{30, "W30.ANS"}}) {
    EXPECT_EQ(rotation_screen(c.position), c.name);
  }
}

// FILE.DEF ends at "END" or "end"; WHO.REG also at "End". Nothing else ends
// either list, whatever its case or blanks.
TEST(BoardRules, ListEndMarkers) {
  struct Case {
    std::string item;
    bool ends_pictures, ends_supporters;
  };
  const Case cases[] = {
      {"END", true, true},    {"end", true, true},    {"End", false, true},   {"eND", false, false},
      {"EnD", false, false},  {"eNd", false, false},  {"enD", false, false},  {"ENd", false, false},
      {"END ", false, false}, {" END", false, false}, {"ENDE", false, false}, {"EN", false, false},
      {"", false, false},     {"\"END\"", false, false}, {"END.", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(picture_list_end(c.item), c.ends_pictures) << "'" << c.item << "'";
    EXPECT_EQ(supporters_list_end(c.item), c.ends_supporters) << "'" << c.item << "'";
  }
}

}  // namespace
}  // namespace lumen
