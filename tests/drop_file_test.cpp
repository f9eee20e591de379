// Drop files: DOOR32.SYS parsed from its bytes and read from a board
// directory under either name case; every host's drop files as it writes
// them; the other formats' fields, told apart, and found in a directory.
#include "line/drop_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "line/dorinfo.h"
#include "line/drop_file_reader.h"

#include "tests/support/board.h"

namespace lumen {
namespace {

using std::string_literals::operator""s;

struct Case {
  const char* name;
  std::string bytes;
  int comm_type;
  int handle;
  std::vector<std::string> lines;
};

TEST(DropFile, ParsesWhatHostsWrite) {
  const std::vector<Case> cases = {
      {"socket door, LF lines", "2\n5\n38400\nSynchronet 3.20a\n1\nJohn Doe\nJD\n50\n60\n1\n1\n", 2, 5,
       {"2", "5", "38400", "Synchronet 3.20a", "1", "John Doe", "JD", "50", "60", "1", "1"}},
      {"stdio door, CR LF lines", "2\r\n-1\r\n115200\r\nBoard\r\n", 2, -1, {"2", "-1", "115200", "Board"}},
      {"local, no last line end", "0\r\n-1", 0, -1, {"0", "-1"}},
      {"blanks around values", " 2 \r\n\t7\t\r\n  My BBS  \r\n", 2, 7, {"2", "7", "My BBS"}},
      {"blank lines kept in place", "0\n-1\n\n\nname\n", 0, -1, {"0", "-1", "", "", "name"}},
      {"lone CR line ends", "2\r9\rx", 2, 9, {"2", "9", "x"}},
      {"end-of-file mark", "0\r\n-1\r\n\x1agarbage\r\nmore", 0, -1, {"0", "-1"}},
      {"leading zeros", "02\r\n0012\r\n", 2, 12, {"02", "0012"}},
  };
  for (const Case& c : cases) {
    const DropFileResult result = parse_door32(c.bytes);
    ASSERT_TRUE(result.drop_file) << c.name << ": " << result.error;
    EXPECT_EQ(result.error, "") << c.name;
    EXPECT_EQ(result.drop_file->comm_type, c.comm_type) << c.name;
    EXPECT_EQ(result.drop_file->handle, c.handle) << c.name;
    EXPECT_EQ(result.drop_file->lines, c.lines) << c.name;
  }
}

TEST(DropFile, LinesByNumber) {
  const DropFileResult result = parse_door32("2\r\n6\r\n19200\r\nMy Board 1.0\r\n");
  ASSERT_TRUE(result.drop_file);
  EXPECT_EQ(result.drop_file->line(1), "2");
  EXPECT_EQ(result.drop_file->line(4), "My Board 1.0");
  EXPECT_EQ(result.drop_file->line(5), "");
  EXPECT_EQ(result.drop_file->line(0), "");
}

TEST(DropFile, RejectsWhatIsNoDropFile) {
  struct Bad {
    const char* name;
    std::string bytes;
    const char* error;
  };
  const std::vector<Bad> cases = {
      {"empty", "", "fewer than 2 lines"},
      {"one line", "2\r\n", "fewer than 2 lines"},
      {"one line without its end", "2", "fewer than 2 lines"},
      {"everything after the end mark", "\x1a" "2\r\n5\r\n", "fewer than 2 lines"},
      {"a word for the type", "telnet\r\n5\r\n", "line 1 is not a comm type"},
      {"no type", "\r\n5\r\n", "line 1 is not a comm type"},
      {"no handle", "2\r\n\r\n38400\r\n", "line 2 is not a handle"},
      {"a plus sign", "2\r\n+5\r\n", "line 2 is not a handle"},
      {"trailing letters", "2\r\n5x\r\n", "line 2 is not a handle"},
      {"too big a number", "2\r\n99999999999\r\n", "line 2 is not a handle"},
      {"a NUL in the number", "2\r\n5\0\r\n"s, "line 2 is not a handle"},
  };
  for (const Bad& c : cases) {
    const DropFileResult result = parse_door32(c.bytes);
    EXPECT_FALSE(result.drop_file) << c.name;
    EXPECT_EQ(result.error, c.error) << c.name;
  }
}

class DropFileOnDisk : public ::testing::Test {
 protected:
  test::Board board;
  std::string at(const std::string& name) const { return board.path() + "/" + name; }
};

TEST_F(DropFileOnDisk, FindsTheNameInAnyCase) {
  board.write("door32.sys", "2\r\n7\r\n");
  for (const char* spelled : {"door32.sys", "DOOR32.SYS", "Door32.Sys"}) {
    const DropFileResult result = read_door32(at(spelled));
    ASSERT_TRUE(result.drop_file) << spelled << ": " << result.error;
    EXPECT_EQ(result.drop_file->handle, 7) << spelled;
  }
}

TEST_F(DropFileOnDisk, ReadsARelativeName) {
  board.write("DOOR32.SYS", "0\n-1\n");
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  ASSERT_EQ(chdir(board.path().c_str()), 0);
  const DropFileResult result = read_door32("door32.sys");
  ASSERT_EQ(chdir(cwd), 0);
  ASSERT_TRUE(result.drop_file) << result.error;
  EXPECT_EQ(result.drop_file->comm_type, 0);
}

TEST_F(DropFileOnDisk, TellsWhyThereIsNone) {
  ASSERT_EQ(mkdir(at("dir.sys").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(at("fifo.sys").c_str(), 0644), 0);  // opening it must not wait for a writer
  board.write("short.sys", "2\r\n");
  board.write("huge.sys", "2\r\n5\r\n" + std::string(kMaxDropFileSize, 'x'));
  struct Missing {
    std::string path;
    const char* error;
  };
  const std::vector<Missing> cases = {
      {at("nothing.sys"), "file not found"},
      {board.path() + "/no-dir/door32.sys", "file not found"},
      {at("dir.sys"), "access denied"},
      {board.path() + "/", "access denied"},
      {at("fifo.sys"), "not a regular file"},
      {at("short.sys"), "fewer than 2 lines"},
      {at("huge.sys"), "too large for a drop file"},
      {at("door32.sys"s + '\0' + "x"), "file not found"},
  };
  for (const Missing& c : cases) {
    const DropFileResult result = read_door32(c.path);
    EXPECT_FALSE(result.drop_file) << c.path;
    EXPECT_EQ(result.error, c.error) << c.path;
  }
}

TEST_F(DropFileOnDisk, TakesAFileOfTheLargestSize) {
  std::string bytes = "2\r\n5\r\n";
  bytes += std::string(kMaxDropFileSize - bytes.size(), ' ');
  board.write("door32.sys", bytes);
  const DropFileResult result = read_door32(at("door32.sys"));
  ASSERT_TRUE(result.drop_file) << result.error;
  EXPECT_EQ(result.drop_file->handle, 5);
}

TEST_F(DropFileOnDisk, UnreadableFile) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads any file";
  board.write("door32.sys", "2\r\n5\r\n");
  ASSERT_EQ(chmod(at("door32.sys").c_str(), 0), 0);
  EXPECT_EQ(read_door32(at("door32.sys")).error, "access denied");
}

// Every host's drop files, as its writer makes them (tests/drop_files/):
// what the door takes from each.
namespace hosts {

struct Expected {
  const char* file;  // under tests/drop_files/
  DropFormat format;
  std::string alias;
  std::optional<int> node;
  std::optional<long long> seconds_left;
  std::optional<bool> ansi;
  std::optional<int> columns, rows;
  int comm_type;
  int handle;
};

TEST(HostDropFiles, EachGivesTheCallerAsItsHostMeantIt) {
  const std::vector<Expected> cases = {
      {"enigma/DOOR.SYS", DropFormat::door_sys, "adaq", 2, 15360, true, std::nullopt, 25, 1, -1},
      {"enigma/door32.sys", DropFormat::door32_sys, "adaq", 2, 546 * 60, true, std::nullopt, std::nullopt, 2, -1},
      {"enigma/DORINFO2.DEF", DropFormat::dorinfo, "adaq adaq", 2, 546 * 60, true, std::nullopt, std::nullopt, 1,
       -1},
      {"synchronet/DOOR.SYS", DropFormat::door_sys, "Ada Quill", 3, 1800, true, std::nullopt, 24, 0, -1},
      {"synchronet-gap/DOOR.SYS", DropFormat::door_sys, "Ada Quill", 3, 1800, true, std::nullopt, 24, 0, -1},
      {"synchronet/CHAIN.TXT", DropFormat::chain_txt, "ADA QUILL", std::nullopt, 1800, true, 80, 24, 0, -1},
      {"synchronet/DORINFO3.DEF", DropFormat::dorinfo, "ADA QUILL", 3, 1800, true, std::nullopt, std::nullopt, 0,
       -1},
      {"synchronet/DOOR32.SYS", DropFormat::door32_sys, "Ada Quill", 3, 1800, true, std::nullopt, std::nullopt, 0,
       -1},
      // WWIV: "COM0" without its colon, seconds in door32.sys, CHAIN.TXT's
      // padded seconds and its one CR LF among LF lines.
      {"wwiv/door.sys", DropFormat::door_sys, "ADA QUILL", 1, 3480, true, std::nullopt, 25, 0, -1},
      {"wwiv/chain.txt", DropFormat::chain_txt, "ADA QUILL", std::nullopt, 3540, true, 80, 25, 0, -1},
      {"wwiv/dorinfo1.def", DropFormat::dorinfo, "Ada Quill", std::nullopt, 58 * 60, true, std::nullopt,
       std::nullopt, 0, -1},
      {"wwiv/door32.sys", DropFormat::door32_sys, "ADA QUILL", 1, 3480, true, std::nullopt, std::nullopt, 0, 0},
      {"magicka/node4/door.sys", DropFormat::door_sys, "adaq", 4, 2700, true, std::nullopt, 25, 1, -1},
      {"magicka/node4/door32.sys", DropFormat::door32_sys, "adaq", 4, 2700, true, std::nullopt, std::nullopt, 2, 7},
      {"magicka/node4/dorinfo1.def", DropFormat::dorinfo, "Ada Quill", std::nullopt, 2700, true, std::nullopt,
       std::nullopt, 1, -1},
      {"doorway/DOOR.SYS", DropFormat::doorway, "ADA QUILL", std::nullopt, 2700, true, std::nullopt, std::nullopt, 1,
       -1},
  };
  for (const Expected& c : cases) {
    SCOPED_TRACE(c.file);
    const DropFileRead read = read_drop_file(std::string(DROP_FILES_DIR) + "/" + c.file, 0);
    ASSERT_TRUE(read.drop_file) << read.error;
    const DropFile& file = *read.drop_file;
    EXPECT_EQ(file.format, c.format);
    EXPECT_EQ(file.alias, c.alias);
    EXPECT_EQ(file.node, c.node);
    EXPECT_EQ(file.time_left ? std::optional(file.time_left->count()) : std::nullopt, c.seconds_left);
    EXPECT_EQ(file.ansi, c.ansi);
    EXPECT_EQ(file.columns, c.columns);
    EXPECT_EQ(file.rows, c.rows);
    EXPECT_EQ(file.comm_type, c.comm_type);
    EXPECT_EQ(file.handle, c.handle);
  }
}

// The mixed line ends of WWIV's CHAIN.TXT make no line of their own: the
// baud rate's CR LF ends line 20 and line 21 follows.
TEST(HostDropFiles, MixedLineEndsKeepTheLinesInPlace) {
  const DropFileRead read = read_drop_file(std::string(DROP_FILES_DIR) + "/wwiv/chain.txt", 0);
  ASSERT_TRUE(read.drop_file) << read.error;
  EXPECT_EQ(read.drop_file->lines.size(), 37u);
  EXPECT_EQ(read.drop_file->line(20), "KB");
  EXPECT_EQ(read.drop_file->line(21), "0");
  EXPECT_EQ(read.drop_file->line(22), "Vireo BBS");
}

}  // namespace hosts

// Lines spelled one per element, with the line end given.
std::string lines(const std::vector<std::string>& each, const char* end = "\r\n") {
  std::string bytes;
  for (const std::string& line : each) bytes += line + end;
  return bytes;
}

// A DOOR.SYS of the GAP form with lines replaced by number.
std::string door_sys(const std::map<int, std::string>& edits, std::size_t count = 52) {
  std::vector<std::string> each(52, "0");
  each[0] = "COM1:";
  each[9] = "Ada Quill";
  each[17] = "1800";
  each[18] = "30";
  each[19] = "GR";
  each[20] = "25";
  each[35] = "adaq";
  for (const auto& [number, text] : edits) each[static_cast<std::size_t>(number - 1)] = text;
  each.resize(count);
  return lines(each);
}

// A CHAIN.TXT with lines replaced by number.
std::string chain_txt(const std::map<int, std::string>& edits, std::size_t count = 32) {
  std::vector<std::string> each(32, "0");
  each[1] = "adaq";
  each[2] = "Ada Quill";
  each[8] = "80";
  each[9] = "25";
  each[13] = "1";
  each[15] = "600.00";
  for (const auto& [number, text] : edits) each[static_cast<std::size_t>(number - 1)] = text;
  each.resize(count);
  return lines(each, "\n");
}

// A DORINFOx.DEF with lines replaced by number.
std::string dorinfo(const std::map<int, std::string>& edits, std::size_t count = 13) {
  std::vector<std::string> each = {"Vireo BBS", "The", "Sysop", "COM1", "38400 BAUD,N,8,1", "0", "Ada",
                                   "Quill", "Lewisville", "1", "20", "45", "-1"};
  each.resize(count, "");
  for (const auto& [number, text] : edits) each[static_cast<std::size_t>(number - 1)] = text;
  return lines(each);
}

struct Facts {
  const char* name;
  std::string bytes;
  std::string file_name;
  std::optional<long long> seconds_left;
  std::optional<bool> ansi;
  std::string alias;
};

// A field a host leaves empty, or writes in a way of its own, gets what
// door kits give it; nothing is a crash or a refusal.
TEST(DropFiles, FieldsLeftEmptyOrWrittenOddlyGetTheKitsDefaults) {
  const std::vector<Facts> cases = {
      {"DOOR.SYS as a host writes it", door_sys({}), "DOOR.SYS", 1800, true, "adaq"},
      {"no seconds: the minutes", door_sys({{18, ""}}), "DOOR.SYS", 1800, true, "adaq"},
      {"seconds cut at 16 bits: the minutes", door_sys({{18, "32767"}, {19, "1000"}}), "DOOR.SYS", 60000, true,
       "adaq"},
      {"seconds cut, no minutes", door_sys({{18, "32767"}, {19, ""}}), "DOOR.SYS", 32767, true, "adaq"},
      {"no time at all", door_sys({{18, ""}, {19, "x"}}), "DOOR.SYS", std::nullopt, true, "adaq"},
      {"a negative time is none", door_sys({{18, "-5"}, {19, "-1"}}), "DOOR.SYS", std::nullopt, true, "adaq"},
      {"NG: no graphics", door_sys({{20, "NG"}}), "DOOR.SYS", 1800, false, "adaq"},
      {"7E: a 7-bit caller", door_sys({{20, "7E"}}), "DOOR.SYS", 1800, false, "adaq"},
      {"RIP takes ANSI", door_sys({{20, "RIP"}}), "DOOR.SYS", 1800, true, "adaq"},
      {"graphics mode in lower case", door_sys({{20, "gr"}}), "DOOR.SYS", 1800, true, "adaq"},
      {"graphics mode empty", door_sys({{20, ""}}), "DOOR.SYS", 1800, std::nullopt, "adaq"},
      {"no alias: the full name", door_sys({{36, ""}}), "DOOR.SYS", 1800, true, "Ada Quill"},
      {"the 31-line form", door_sys({}, 31), "DOOR.SYS", 1800, true, "Ada Quill"},
      {"only the lines up to the graphics mode", door_sys({}, 20), "DOOR.SYS", 1800, true, "Ada Quill"},
      {"LF line ends", lines({"COM0:", "0", "8", "1", "0", "Y", "Y", "Y", "Y", "Ada", "", "", "", "", "10",
                              "1", "", "90", "1", "GR"}, "\n"),
       "DOOR.SYS", 90, true, "Ada"},
      {"DoorWay: mono", lines({"ADA QUILL", "0", "0", "5", "M"}), "DOOR.SYS", 300, false, "ADA QUILL"},
      {"DoorWay: no minutes", lines({"ADA QUILL", "0", "0", "", "G"}), "DOOR.SYS", std::nullopt, true,
       "ADA QUILL"},
      {"CHAIN.TXT: a fraction of a second is dropped", chain_txt({{16, "2225.78"}}), "CHAIN.TXT", 2225, true,
       "adaq"},
      {"CHAIN.TXT: padded with blanks", chain_txt({{16, "    3540.00"}}), "CHAIN.TXT", 3540, true, "adaq"},
      {"CHAIN.TXT: whole seconds", chain_txt({{16, "42"}}), "CHAIN.TXT", 42, true, "adaq"},
      {"CHAIN.TXT: no ANSI", chain_txt({{14, "0"}}), "CHAIN.TXT", 600, false, "adaq"},
      {"CHAIN.TXT: no alias", chain_txt({{2, ""}}), "CHAIN.TXT", 600, true, "Ada Quill"},
      {"CHAIN.TXT: seconds not a number", chain_txt({{16, "1.2.3"}}), "CHAIN.TXT", std::nullopt, true, "adaq"},
      {"CHAIN.TXT: only 16 lines", chain_txt({}, 16), "CHAIN.TXT", 600, true, "adaq"},
      {"DORINFO: no graphics", dorinfo({{10, "0"}}), "DORINFO1.DEF", 2700, false, "Ada Quill"},
      {"DORINFO: 2 for ANSI colour", dorinfo({{10, "2"}}), "DORINFO1.DEF", 2700, true, "Ada Quill"},
      {"DORINFO: no last name", dorinfo({{8, ""}}), "DORINFO1.DEF", 2700, true, "Ada"},
      {"DORINFO: without line 13", dorinfo({}, 12), "DORINFO1.DEF", 2700, true, "Ada Quill"},
      {"DORINFO: graphics empty", dorinfo({{10, ""}}), "DORINFO1.DEF", 2700, std::nullopt, "Ada Quill"},
      {"DOOR32.SYS: ASCII", lines({"0", "-1", "0", "BBS", "1", "Ada Quill", "adaq", "10", "30", "0", "1"}),
       "DOOR32.SYS", 1800, false, "adaq"},
      {"DOOR32.SYS: Avatar takes ANSI", lines({"0", "-1", "0", "BBS", "1", "Ada Quill", "adaq", "10", "30", "2"}),
       "DOOR32.SYS", 1800, true, "adaq"},
      {"DOOR32.SYS of WWIV: seconds", lines({"0", "0", "0", "WWIV 5.7", "1", "Ada Quill", "", "10", "30", "1"}),
       "door32.sys", 30, true, "Ada Quill"},
      {"DOOR32.SYS: two lines only", lines({"0", "-1"}), "DOOR32.SYS", std::nullopt, std::nullopt, ""},
  };
  for (const Facts& c : cases) {
    SCOPED_TRACE(c.name);
    const DropFileResult result = parse_drop_file(c.bytes, c.file_name, 0);
    ASSERT_TRUE(result.drop_file) << result.error;
    EXPECT_EQ(result.drop_file->time_left ? std::optional(result.drop_file->time_left->count()) : std::nullopt,
              c.seconds_left);
    EXPECT_EQ(result.drop_file->ansi, c.ansi);
    EXPECT_EQ(result.drop_file->alias, c.alias);
  }
}

// A file too short for what the door must take from it is an error naming
// the line; the sysop reads it in the door log or the host's.
TEST(DropFiles, TooShortNamesTheLineMissing) {
  struct Short {
    std::string bytes;
    const char* file_name;
    const char* error;
  };
  const std::vector<Short> cases = {
      {door_sys({}, 12), "DOOR.SYS", "ends after line 12, before line 20 of a DOOR.SYS (the graphics mode)"},
      {lines({"ADA QUILL", "1", "2400"}), "DOOR.SYS", "ends after line 3, before line 5 of a DOOR.SYS (the graphics mode)"},
      {"", "DOOR.SYS", "is empty"},
      {chain_txt({}, 10), "CHAIN.TXT", "ends after line 10, before line 16 of a CHAIN.TXT (the seconds left)"},
      {dorinfo({}, 9), "DORINFO1.DEF", "ends after line 9, before line 12 of a DORINFOx.DEF (the minutes left)"},
      {"2\r\n", "DOOR32.SYS", "fewer than 2 lines"},
      {"Vireo BBS\r\nsomething\r\n", "node1.drop", "not a DOOR.SYS, DORINFOx.DEF, CHAIN.TXT, DOOR32.SYS or BBSDEV.DRP"},
      {"2\r\n", "node1.drop", "fewer than 2 lines"},
  };
  for (const Short& c : cases) {
    SCOPED_TRACE(c.error);
    const DropFileResult result = parse_drop_file(c.bytes, c.file_name, 0);
    EXPECT_FALSE(result.drop_file);
    EXPECT_EQ(result.error, c.error);
  }
}

// The content tells the format; the name only where the content fits two,
// or fits none and the named format's parser says why.
TEST(DropFiles, ToldApartByWhatTheyHold) {
  struct Told {
    const char* name;
    std::string bytes;
    const char* file_name;
    DropFormat format;
  };
  const std::string door32 = lines({"2", "-1", "38400", "BBS", "1", "Ada Quill", "adaq", "10", "30", "1", "1"});
  const std::string bbsdev = lines({"1.0", "stdio", "", "adaq", "7", "80", "25", "Y", "N", "", "", "IBM437"});
  // A DoorWay file whose caller is called "2": DOOR32.SYS's lines 1 and 2
  // are numbers too.
  const std::string both = lines({"2", "1", "2400", "45", "G"});
  const std::vector<Told> cases = {
      {"DOOR32.SYS under another name", door32, "node3.drp", DropFormat::door32_sys},
      {"DOOR32.SYS named DOOR.SYS", door32, "DOOR.SYS", DropFormat::door32_sys},
      {"DOOR.SYS under another name", door_sys({}), "dropfile", DropFormat::door_sys},
      {"DOOR.SYS named CHAIN.TXT", door_sys({}), "CHAIN.TXT", DropFormat::door_sys},
      {"CHAIN.TXT under another name", chain_txt({}), "info", DropFormat::chain_txt},
      {"DORINFO under another name", dorinfo({}), "info", DropFormat::dorinfo},
      {"BBSDEV.DRP under another name", bbsdev, "info", DropFormat::bbsdev},
      {"DoorWay's DOOR.SYS", lines({"ADA QUILL", "1", "2400", "45", "G"}), "info", DropFormat::doorway},
      {"fits both, named DOOR.SYS", both, "DOOR.SYS", DropFormat::doorway},
      {"fits both, named DOOR32.SYS", both, "DOOR32.SYS", DropFormat::door32_sys},
      {"fits both, no name: DOOR32.SYS", both, "info", DropFormat::door32_sys},
      {"named in lower case", both, "/bbs/node1/door.sys", DropFormat::doorway},
      {"a BBS named like a version", dorinfo({{1, "Vireo BBS 1.0"}}), "DORINFO1.DEF", DropFormat::dorinfo},
  };
  for (const Told& c : cases) {
    SCOPED_TRACE(c.name);
    const DropFileResult result = parse_drop_file(c.bytes, c.file_name, 0);
    ASSERT_TRUE(result.drop_file) << result.error;
    EXPECT_EQ(result.drop_file->format, c.format);
  }
}

TEST(DropFiles, DorinfoNodeFromItsName) {
  struct Named {
    const char* name;
    std::optional<int> node;
  };
  const std::vector<Named> cases = {
      {"DORINFO1.DEF", std::nullopt}, {"DORINFO2.DEF", 2},  {"dorinfo9.def", 9},
      {"DORINFO0.DEF", 10},           {"DORINFOA.DEF", 10}, {"dorinfoc.def", 12},
      {"DORINFOZ.DEF", 35},           {"DORINFO.DEF", std::nullopt}, {"DORINFO#.DEF", std::nullopt},
      {"DOORINFO2.DEF", std::nullopt},
  };
  for (const Named& c : cases) EXPECT_EQ(dorinfo_node(c.name), c.node) << c.name;
}

// BBSDEV.DRP's time of forced logoff counts from the moment the file is read.
TEST(DropFiles, BbsDevForcedLogoffIsTheTimeLeft) {
  struct Logoff {
    const char* written;
    std::optional<long long> seconds_left;
  };
  // 2026-12-22 14:00:00 UTC.
  const std::time_t now = 1797948000;
  const std::vector<Logoff> cases = {
      {"2026-12-22T14:30:00Z", 1800},
      {"2026-12-22T14:30:00.000Z", 1800},
      {"2026-12-22T15:30:00+01:00", 1800},
      {"2026-12-22T09:30:00-0500", 1800},
      {"2026-12-22 14:00:45", 45},
      {"2026-12-22T13:00:00Z", 0},  // past: no time left
      {"", std::nullopt},
      {"tomorrow", std::nullopt},
      {"2026-13-22T14:30:00Z", std::nullopt},
  };
  for (const Logoff& c : cases) {
    SCOPED_TRACE(c.written);
    const std::string bytes =
        lines({"1.0", "stdio", "", "adaq", "7", "80", "25", "N", "N", "", c.written, "IBM437", "en", "BBS", "Vireo",
               "sysop", "30", "5", "N"});
    const DropFileResult result = parse_drop_file(bytes, "BBSDEV.DRP", now);
    ASSERT_TRUE(result.drop_file) << result.error;
    EXPECT_EQ(result.drop_file->time_left ? std::optional(result.drop_file->time_left->count()) : std::nullopt,
              c.seconds_left);
    EXPECT_EQ(result.drop_file->node, 5);
    EXPECT_EQ(result.drop_file->alias, "adaq");
    EXPECT_EQ(result.drop_file->ansi, false);
  }
}

// --dropfile=DIR: the newest drop file there, of any case; of files a host
// wrote together, the one that says where the caller is.
TEST_F(DropFileOnDisk, TheNewestInADirectory) {
  const auto age = [&](const std::string& name, long seconds_ago) {
    const timespec now{std::time(nullptr) - seconds_ago, 0};
    const timespec times[2] = {now, now};
    ASSERT_EQ(utimensat(AT_FDCWD, at(name).c_str(), times, 0), 0) << name;
  };
  board.write("readme.txt", "not a drop file");
  EXPECT_EQ(read_drop_file(board.path(), 0).error,
            "holds no drop file (DOOR.SYS, DORINFOx.DEF, CHAIN.TXT, DOOR32.SYS or BBSDEV.DRP)");
  board.write("door32.sys", lines({"0", "-1", "0", "BBS", "1", "Old Caller", "old"}));
  board.write("door.sys", door_sys({}));
  age("door32.sys", 3600);  // last week's caller's
  age("door.sys", 1);
  DropFileRead read = read_drop_file(board.path(), 0);
  ASSERT_TRUE(read.drop_file) << read.error;
  EXPECT_EQ(read.path, at("door.sys"));
  EXPECT_EQ(read.drop_file->alias, "adaq");
  age("door32.sys", 5);  // written with it
  read = read_drop_file(board.path() + "/", 0);
  ASSERT_TRUE(read.drop_file) << read.error;
  EXPECT_EQ(read.drop_file->format, DropFormat::door32_sys);
  ASSERT_EQ(mkdir(at("CHAIN.TXT").c_str(), 0755), 0);  // a directory of a drop file's name is none
  board.write("DORINFO2.DEF", dorinfo({}));
  age("DORINFO2.DEF", 7200);
  read = read_drop_file(board.path(), 0);
  ASSERT_TRUE(read.drop_file) << read.error;
  EXPECT_EQ(read.drop_file->format, DropFormat::door32_sys);
  age("door32.sys", 600);
  age("door.sys", 600);
  board.write("DORINFO2.DEF", dorinfo({}));  // newest by far
  read = read_drop_file(board.path(), 0);
  ASSERT_TRUE(read.drop_file) << read.error;
  EXPECT_EQ(read.drop_file->format, DropFormat::dorinfo);
  EXPECT_EQ(read.drop_file->node, 2);
}

// Magicka writes all three at once: DOOR32.SYS is taken, with the host's
// socket, which is why docs/hosts.md keeps --dropfile for Stdio = false.
TEST(HostDropFiles, AHostsDirectoryGivesItsDoor32) {
  const DropFileRead read = read_drop_file(std::string(DROP_FILES_DIR) + "/magicka/node4", 0);
  ASSERT_TRUE(read.drop_file) << read.error;
  EXPECT_EQ(read.drop_file->format, DropFormat::door32_sys);
  EXPECT_EQ(read.drop_file->handle, 7);
}

}  // namespace
}  // namespace lumen
