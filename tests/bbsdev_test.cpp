// BBSDEV.DRP: the caller's terminal size and character set, parsed from the
// bytes a host writes and read from disk with the drop file reader's bounds.
#include "line/bbsdev.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "line/drop_file.h"
#include "tests/support/board.h"

namespace lumen {
namespace {

// The file ENiGMA½ writes for a stdio door, with lines replaced by number.
std::string enigma_file(const std::map<int, std::string>& edits = {}, const char* end = "\r\n") {
  std::vector<std::string> lines = {"1.0",      "stdio", "",          "Ada",         "7",     "132",   "37",
                                    "Y",        "N",     "1.332",     "",            "IBM437", "en-US",
                                    "ENiGMA½ BBS 0.3.0", "Vireo BBS", "sysop", "30", "2", "N"};
  for (const auto& [number, text] : edits) lines[static_cast<std::size_t>(number - 1)] = text;
  std::string bytes;
  for (const auto& line : lines) bytes += line + end;
  return bytes;
}

TEST(BbsDev, ReadsTheTerminalLines) {
  struct Case {
    const char* name;
    std::string bytes;
    int width, height;
    std::optional<Charset> charset;
    std::string cterm;
  };
  const std::vector<Case> cases = {
      {"as ENiGMA writes it", enigma_file(), 132, 37, Charset::cp437, "1.332"},
      {"LF line ends", enigma_file({}, "\n"), 132, 37, Charset::cp437, "1.332"},
      {"UTF-8 terminal, no CTerm", enigma_file({{6, "200"}, {7, "60"}, {10, ""}, {12, "UTF-8"}}), 200, 60,
       Charset::utf8, ""},
      {"a newer minor version adds a line", enigma_file({{1, "1.7"}}) + "future\r\n", 132, 37, Charset::cp437,
       "1.332"},
      {"a character set neither", enigma_file({{12, "windows-1252"}}), 132, 37, std::nullopt, "1.332"},
      {"byte-order mark", "\xef\xbb\xbf" + enigma_file(), 132, 37, Charset::cp437, "1.332"},
      {"only the first 12 lines, no last line end", "1.0\nlocal\n\nAda\n7\n80\n25\nY\nN\n\n\nutf8", 80, 25,
       Charset::utf8, ""},
      {"largest size", enigma_file({{6, "65535"}, {7, "1"}}), 65535, 1, Charset::cp437, "1.332"},
  };
  for (const Case& c : cases) {
    const BbsDevResult result = parse_bbsdev(c.bytes);
    ASSERT_TRUE(result.file) << c.name << ": " << result.error;
    EXPECT_EQ(result.file->width, c.width) << c.name;
    EXPECT_EQ(result.file->height, c.height) << c.name;
    EXPECT_EQ(result.file->charset, c.charset) << c.name;
    EXPECT_EQ(result.file->cterm_revision, c.cterm) << c.name;
  }
  const BbsDevResult full = parse_bbsdev(enigma_file());
  EXPECT_EQ(full.file->lines.size(), 19u);
  EXPECT_EQ(full.file->line(15), "Vireo BBS");
  EXPECT_EQ(full.file->charset_name, "IBM437");
}

TEST(BbsDev, CharacterSetNames) {
  const std::vector<std::pair<const char*, std::optional<Charset>>> cases = {
      {"IBM437", Charset::cp437}, {"CP437", Charset::cp437},  {"cp437", Charset::cp437},
      {"437", Charset::cp437},    {"csPC8CodePage437", Charset::cp437},
      {"UTF-8", Charset::utf8},   {"utf8", Charset::utf8},    {"utf_8", Charset::utf8},
      {"csUTF8", Charset::utf8},  {"US-ASCII", std::nullopt}, {"IBM850", std::nullopt},
      {"UTF-16", std::nullopt},   {"", std::nullopt},         {"cp4370", std::nullopt},
  };
  for (const auto& [name, charset] : cases) EXPECT_EQ(charset_from_iana_name(name), charset) << name;
}

TEST(BbsDev, RejectsWhatIsNoBbsDevFile) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "not a BBSDEV.DRP of version 1"},
      {enigma_file({{1, "2.0"}}), "not a BBSDEV.DRP of version 1"},
      {enigma_file({{1, "1."}}), "not a BBSDEV.DRP of version 1"},
      {enigma_file({{1, "10"}}), "not a BBSDEV.DRP of version 1"},
      {"2\r\n5\r\n38400\r\nSynchronet\r\n", "not a BBSDEV.DRP of version 1"},  // DOOR32.SYS
      {"1.0\r\nlocal\r\n\r\nAda\r\n7\r\n80\r\n25\r\n", "fewer than 12 lines"},
      {enigma_file({{6, "0"}}), "line 6 is not a width"},
      {enigma_file({{6, "65536"}}), "line 6 is not a width"},
      {enigma_file({{6, "-80"}}), "line 6 is not a width"},
      {enigma_file({{6, "80x"}}), "line 6 is not a width"},
      {enigma_file({{7, ""}}), "line 7 is not a height"},
  };
  for (const auto& [bytes, why] : cases) {
    const BbsDevResult result = parse_bbsdev(bytes);
    EXPECT_FALSE(result.file) << why;
    EXPECT_EQ(result.error, why);
  }
}

TEST(BbsDev, ReadFromDiskInAnyNameCase) {
  test::Board board;
  board.write("bbsdev.drp", enigma_file({{6, "100"}}));
  const BbsDevResult result = read_bbsdev(board.path() + "/BBSDEV.DRP");
  ASSERT_TRUE(result.file) << result.error;
  EXPECT_EQ(result.file->width, 100);

  board.write("big.drp", std::string(kMaxDropFileSize + 1, 'x'));
  EXPECT_EQ(read_bbsdev(board.path() + "/big.drp").error, "too large for a drop file");
  EXPECT_EQ(read_bbsdev(board.path() + "/none.drp").error, "file not found");
}

}  // namespace
}  // namespace lumen
