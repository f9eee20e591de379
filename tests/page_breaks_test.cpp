// The pager's row model: where a tall screen's pages end, what is held until
// it is known that the screen goes on, and what puts the art back after the
// prompt. Each case is fed whole and a byte at a time.
#include "art/page_breaks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumen {
namespace {

using namespace std::string_literals;

constexpr std::string_view kPage = "<page>";

// What goes out: the screen's bytes, "<page>" where a page ends and the
// prompt goes up, then what next_page() (or, with `skip`, skip()) gives.
std::string paged(std::string_view art, int rows, int columns, std::size_t piece, Charset charset = Charset::cp437,
                  bool skip = false, std::string_view colours = {}) {
  PageBreaks pages(TerminalSize{columns, rows}, charset, colours);
  std::string out;
  for (std::size_t at = 0; at < art.size();) {
    std::string_view bytes = art.substr(at, piece);
    at += bytes.size();
    while (!bytes.empty()) {
      bytes.remove_prefix(pages.take(bytes, out));
      if (!pages.page_ended()) continue;
      out += kPage;
      if (skip) {
        pages.skip(out);
        return out;
      }
      pages.next_page(out);
    }
  }
  pages.finish(out);
  return out;
}

// The prompt's row erased in these colours.
std::string erased(std::string_view sgr = "\x1b[0m") { return "\r" + std::string(sgr) + "\x1b[2K"; }

TEST(PageBreaks, PagesEndWhereTheNextScrollWouldLoseARow) {
  struct Case {
    const char* name;
    int rows, columns;
    std::string art, expected;
  };
  const std::string page = std::string(kPage);
  const std::vector<Case> cases = {
      {"a screen of the terminal's height fits", 4, 10, "1\r\n2\r\n3\r\n4", "1\r\n2\r\n3\r\n4"},
      {"a line end after the last row is no more art", 4, 10, "1\r\n2\r\n3\r\n4\r\n\x1b[0m", "1\r\n2\r\n3\r\n4\r\n\x1b[0m"},
      {"one row more", 4, 10, "1\r\n2\r\n3\r\n4\r\n5", "1\r\n2\r\n3\r\n" + page + erased() + "4\r\n5"},
      {"each page is a terminal-full less the prompt's row", 4, 10, "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8",
       "1\r\n2\r\n3\r\n" + page + erased() + "4\r\n5\r\n6\r\n" + page + erased() + "7\r\n8"},
      {"a blank row printed with a space counts", 3, 10, "1\r\n2\r\n3\r\n ", "1\r\n2\r\n" + page + erased() + "3\r\n "},
      {"rows wrapped at the last column: the prompt makes the wrap", 3, 4, "abcdefghijklm",
       "abcdefgh" + page + erased() + "ijklm"},
      {"autowrap off: one row", 3, 4, "\x1b[?7labcdefghijkl\r\nmn", "\x1b[?7labcdefghijkl\r\nmn"},
      {"autowrap on again", 3, 4, "\x1b[?7l\x1b[?7habcdefghijklm", "\x1b[?7l\x1b[?7habcdefgh" + page + erased() + "ijklm"},
      {"a line feed without CR: the column is put back", 3, 10, "ab\ncd\nef\ngh",
       "ab\ncd\n" + page + erased() + "\x1b[4Cef\ngh"},
      {"ESC D and ESC E move down as LF and CR LF", 3, 10, "1\x1b" "E2\x1b" "D3\r\n4",
       "1\x1b" "E2\x1b" "D" + page + erased() + "\x1b[1C3\r\n4"},
      {"the first page holds the rows from where the art first prints", 4, 10, "\x1b[3;1H\x1b[A1\r\n2\r\n3\r\n4",
       "\x1b[3;1H\x1b[A1\r\n2\r\n" + page + erased() + "3\r\n4"},
      {"below a banner: the banner stays, the rows of the art under it", 4, 10, "\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6",
       "\r\n1\r\n2\r\n" + page + erased() + "3\r\n4\r\n5\r\n6"},
      {"a screen that first prints on the bottom row", 4, 10, "\x1b[4;1H1\r\n2\r\n3\r\n4\r\n5",
       "\x1b[4;1H1\r\n2\r\n3\r\n" + page + erased() + "4\r\n5"},
      {"a clear and home before the art", 4, 10, "\r\n\r\n\x1b[2J1\r\n2\r\n3\r\n4\r\n5",
       "\r\n\r\n\x1b[2J1\r\n2\r\n3\r\n" + page + erased() + "4\r\n5"},
      {"a cursor move down onto the bottom row", 4, 10, "1\x1b[4;1H4\r\n5", "1\x1b[4;1H" + page + erased() + "4\r\n5"},
      {"a move along the row is no move above", 3, 10, "1\r\n2\r\n3\x1b[3;5H\x1b[9D\x1b[G\r\n4",
       "1\r\n2\r\n" + page + erased() + "3\x1b[3;5H\x1b[9D\x1b[G\r\n4"},
      {"the art's colours are set again", 4, 10, "\x1b[1;44m1\r\n2\x1b[0;31m\r\n3\r\n4\x1b[32m\r\n5",
       "\x1b[1;44m1\r\n2\x1b[0;31m\r\n3\r\n" + page + erased("\x1b[0;31m") + "4\x1b[32m\r\n5"},
      {"every kind of colour, and their offs", 3, 10,
       "\x1b[1;5;7;4;38;5;200;48;2;1;2;3m1\x1b[25;27m\r\n\x1b[;9m2\x1b[38:2::9:8:7m\r\n3\r\n4",
       "\x1b[1;5;7;4;38;5;200;48;2;1;2;3m1\x1b[25;27m\r\n\x1b[;9m2\x1b[38:2::9:8:7m\r\n" + page +
           erased("\x1b[0;9;38:2::9:8:7m") + "3\r\n4"},
      {"bright colours, default colours", 3, 10, "\x1b[1;94;103m1\x1b[22;39m\r\n2\r\n3\r\n4",
       "\x1b[1;94;103m1\x1b[22;39m\r\n2\r\n" + page + erased("\x1b[0;103m") + "3\r\n4"},
      {"DEC restore puts back the colours saved", 3, 10, "\x1b[31m\x1b" "7\x1b[32m1\x1b" "8\r\n2\r\n3\r\n4",
       "\x1b[31m\x1b" "7\x1b[32m1\x1b" "8\r\n2\r\n" + page + erased("\x1b[0;31m") + "3\r\n4"},
      {"controls inside a sequence still move", 3, 10, "1\x1b[\r\n2\r\nm3\r\n4", "1\x1b[\r\n2\r\n" + page + erased() + "m3\r\n4"},
      {"a string is no art", 3, 10, "1\r\n2\r\n\x1b]0;a\r\nb\x07\x1bP\r\n\x1b\\3", "1\r\n2\r\n\x1b]0;a\r\nb\x07\x1bP\r\n\x1b\\3"},
      {"a sequence too long is not read", 3, 10, "1\r\n2\x1b[" + std::string(70, '1') + "A\r\n3\r\n4",
       "1\r\n2\x1b[" + std::string(70, '1') + "A\r\n" + page + erased() + "3\r\n4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(paged(c.art, c.rows, c.columns, c.art.size()), c.expected) << "whole";
    EXPECT_EQ(paged(c.art, c.rows, c.columns, 1), c.expected) << "a byte at a time";
  }
}

// Art that moves above what it drew is a picture: from the move on nothing
// is paged, and what was held goes on at once.
TEST(PageBreaks, APictureIsNotPaged) {
  struct Case {
    const char* name;
    std::string art;
  };
  const std::string tall = "\r\n5\r\n6\r\n7\r\n8";
  const std::vector<Case> cases = {
      {"cursor up", "1\r\n2\r\n3\x1b[A" + tall},
      {"cursor up from the held row", "1\r\n2\r\n3\r\n4\x1b[2A" + tall},
      {"cursor position above", "\x1b[2J\x1b[H1\r\n2\r\n3\x1b[1;1H" + tall},
      {"line position above", "1\r\n2\r\n3\r\n\x1b[2d" + tall},
      {"previous line", "1\r\n2\r\n3\x1b[F" + tall},
      {"reverse index", "1\r\n2\r\n3\x1bM" + tall},
      {"restore above", "\x1b[s1\r\n2\r\n3\r\n\x1b[u" + tall},
      {"DEC restore above", "1\x1b" "7\r\n2\r\n3\r\n\x1b" "8" + tall},
      {"clear screen", "1\r\n2\r\n3\x1b[2J" + tall},
      {"erase above", "1\r\n2\r\n3\x1b[1J" + tall},
      {"reset", "1\r\n2\r\n3\x1b" "c" + tall},
      {"scrolling region", "1\r\n2\r\n3\x1b[1;4r" + tall},
      {"insert line", "1\r\n2\r\n3\x1b[L" + tall},
      {"scroll down", "1\r\n2\r\n3\x1b[T" + tall},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(paged(c.art, 4, 10, c.art.size()), c.art);
    EXPECT_EQ(paged(c.art, 4, 10, 1), c.art);
  }
  // A restore to the row it saved, below what is drawn, is no move above.
  const std::string same_row = "1\r\n2\r\n3\x1b[s\x1b[u\r\n4\r\n5";
  EXPECT_EQ(paged(same_row, 4, 10, 1), "1\r\n2\r\n3\x1b[s\x1b[u\r\n<page>" + erased() + "4\r\n5");
}

TEST(PageBreaks, CharactersOfEachCharset) {
  std::string art;
  for (int i = 0; i < 12; ++i) art += "é";
  art += "x";
  // UTF-8: thirteen characters, three rows of four and one more.
  EXPECT_EQ(paged(art, 3, 4, 1, Charset::utf8),
            art.substr(0, 16) + "<page>" + erased() + art.substr(16));
  // CP437: the same bytes are twenty-five characters, seven rows: three pages.
  EXPECT_EQ(paged(art, 3, 4, 1),
            art.substr(0, 8) + "<page>" + erased() + art.substr(8, 8) + "<page>" + erased() + art.substr(16));
}

TEST(PageBreaks, SkippingDropsWhatWasHeld) {
  EXPECT_EQ(paged("\x1b[33m1\r\n2\r\n3\r\n4\r\n5", 4, 10, 1, Charset::cp437, true),
            "\x1b[33m1\r\n2\r\n3\r\n<page>" + erased("\x1b[0;33m"));
}

// A screen that begins under what the console printed (the cursor on row 2,
// under a banner) gets a first page of the rows from there: the banner stays.
TEST(PageBreaks, TheFirstPageBeginsWhereTheCursorStands) {
  PageBreaks pages(TerminalSize{10, 4}, Charset::cp437, {}, 2);
  std::string out;
  const std::string art = "1\r\n2\r\n3\r\n4";
  const std::size_t taken = pages.take(art, out);
  ASSERT_TRUE(pages.page_ended());
  EXPECT_EQ(out, "1\r\n2\r\n");
  EXPECT_EQ(taken, art.size());
}

// A screen without colours of its own is drawn in the colours it begins in
// (the console's), on every page: they are set again after each prompt.
TEST(PageBreaks, TheColoursTheScreenBeginsInComeBack) {
  const std::string art = "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7";
  const std::string yellow_on_blue = "\x1b[0;1;33;44m";
  const std::string page = std::string(kPage);
  EXPECT_EQ(paged(art, 4, 10, art.size(), Charset::cp437, false, "0;1;33;44"),
            "1\r\n2\r\n3\r\n" + page + erased(yellow_on_blue) + "4\r\n5\r\n6\r\n7");
  const std::string taller = art + "\r\n8\r\n9";
  EXPECT_EQ(paged(taller, 4, 10, 1, Charset::cp437, false, "0;1;33;44"),
            "1\r\n2\r\n3\r\n" + page + erased(yellow_on_blue) + "4\r\n5\r\n6\r\n" + page + erased(yellow_on_blue) +
                "7\r\n8\r\n9");
  // A reset in the art is the terminal's own colours.
  EXPECT_EQ(paged("1\x1b[0m\r\n2\r\n3\r\n4", 3, 10, 1, Charset::cp437, false, "0;1;33;44"),
            "1\x1b[0m\r\n2\r\n" + page + erased() + "3\r\n4");
}

TEST(PageBreaks, HeldBytesAreBounded) {
  // A row that never ends: the page ends once kMaxHeld bytes wait (at the
  // end of the piece that passes them).
  std::string row;
  while (row.size() <= PageBreaks::kMaxHeld) row += "\x1b[0m";
  const std::string art = "1\r\n2\r\n" + row;
  const std::string out = paged(art, 3, 10, 1000);
  ASSERT_NE(out.find(kPage), std::string::npos);
  EXPECT_EQ(out.substr(0, 6), "1\r\n2\r\n");
  EXPECT_EQ(out.size(), art.size() + kPage.size() + erased().size());
}

TEST(PageBreaks, ThePromptFitsTheRow) {
  PageBreaks pages(TerminalSize{20, 3});
  std::string out;
  pages.take("1\r\n2\r\n3\r\n4", out);
  ASSERT_TRUE(pages.page_ended());
  EXPECT_EQ(pages.prompt(), "\r\x1b[0;7m" + std::string(kPagePrompt.substr(0, 19)) + "\x1b[0m");

  PageBreaks wrapped(TerminalSize{4, 3});
  out.clear();
  wrapped.take("abcdefghijklm", out);
  ASSERT_TRUE(wrapped.page_ended());
  EXPECT_EQ(wrapped.prompt(), "\r\n\r\x1b[0;7m-- \x1b[0m") << "the wrap, made before the prompt";

  // Too small a terminal is not paged.
  for (const auto& [rows, columns] : std::vector<std::pair<int, int>>{{2, 80}, {25, 1}}) {
    PageBreaks small(TerminalSize{columns, rows});
    out.clear();
    const std::string art = "1\r\n2\r\n3\r\n4\r\n5\r\n6";
    EXPECT_EQ(small.take(art, out), art.size());
    EXPECT_FALSE(small.page_ended());
    EXPECT_EQ(out, art);
  }
}

}  // namespace
}  // namespace lumen
