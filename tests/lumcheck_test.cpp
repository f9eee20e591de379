// LUMCHECK, the board check, run as a program on scratch boards: a table of
// boards with one fault each and the one finding each must give, the
// screens' geometry and SAUCE records, the demo boards, and bad usage.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/board.h"
#include "tests/support/terminal_run.h"

namespace lumen::test {
namespace {

namespace fs = std::filesystem;

// Three days before the demo board's first date screen.
constexpr char kToday[] = "2026-12-22 12:00:00";

std::string screen(const std::string& text) { return "\x1b[2J\x1b[1;1H\x1b[1;33m" + text + "\x1b[0m\r\n"; }

// `count` rows of text, each ended by CR LF.
std::string rows(int count) {
  std::string out;
  for (int i = 1; i <= count; ++i) out += "row " + std::to_string(i) + "\r\n";
  return out;
}

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// A SAUCE record (128 bytes) for character art of type ANSi, `width`
// columns, `comments` comment lines, the given flags.
std::string sauce(const std::string& title, int width, int comments = 0, int flags = 0) {
  auto field = [](std::string text, std::size_t size) {
    text.resize(size, ' ');
    return text;
  };
  std::string record = "SAUCE00" + field(title, 35) + field("Ann Artist", 20) + field("", 20) + "20261201";
  record += std::string(4, '\0');  // file size, unused here
  record += '\x01';                // character art
  record += '\x01';                // ANSi
  record += static_cast<char>(width & 0xff);
  record += static_cast<char>(width >> 8);
  record += std::string(2 + 4, '\0');
  record += static_cast<char>(comments);
  record += static_cast<char>(flags);
  record += std::string(22, '\0');
  return record;
}

std::string comment_block(const std::vector<std::string>& lines) {
  std::string block = "COMNT";
  for (std::string line : lines) {
    line.resize(64, ' ');
    block += line;
  }
  return block;
}

// The rotation's file and the board directory given to the user the door
// runs as, as a sysop sets a board up: the tests run as root, and a board
// only root may change is a finding of its own.
void give_to_door_user(const Board& board) {
  const struct passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  for (const std::string& path : {board.path(), board.path() + "/LAST.RAN"}) {
    ASSERT_EQ(chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0) << path;
  }
}

// A board with nothing to find: asks first, shows date screens, five
// rotation screens, a coming date, two pictures and the supporters.
void clean_board(Board& board) {
  board.write("LUMEN-A.CFG", settings_lines("Y", "Y", "", "5", "Test Board"));
  board.write("LAST.RAN", "1\r\n");
  for (int k = 1; k <= 5; ++k) board.write("W" + std::to_string(k) + ".ANS", screen("Screen " + std::to_string(k)));
  board.write("DATES.DEF", "12-25-2026\r\nXMAS.ANS\r\n");
  board.write("XMAS.ANS", screen("Merry Christmas"));
  board.write("FILE.DEF", "FIRE\r\nLAWN\r\nEND\r\n");
  board.write("FIRE", screen("Fire"));
  board.write("LAWN", screen("Lawn"));
  board.write("WHO.REG", "Ada Quill\r\nEND\r\n");
  if (geteuid() == 0) give_to_door_user(board);
}

struct Outcome {
  int status;
  std::vector<std::string> findings;  // error and warning lines
  std::vector<std::string> notes;
  std::string summary;
  std::string out, err;
};

Outcome run_lumcheck(const std::vector<std::string>& args, const std::string& dir,
                     const std::string& locale = "C.UTF-8") {
  RunOptions options;
  options.dir = dir;
  options.locale = locale;
  options.faketime = kToday;
  const PipedResult result = run_piped(LUMCHECK_PATH, args, options, "");
  Outcome outcome{result.status, {}, {}, "", result.out, result.err};
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("error: ") || line.starts_with("warning: ")) {
      outcome.findings.push_back(line);
    } else if (line.starts_with("note: ")) {
      outcome.notes.push_back(line);
    } else {
      outcome.summary = line;  // the last line
    }
  }
  return outcome;
}

Outcome check(const Board& board) { return run_lumcheck({board.path()}, board.path()); }

struct Fault {
  const char* name;
  std::function<void(Board&)> make;
  const char* finding;  // how the one finding begins: level and file
  const char* says;     // a phrase it must hold
  std::vector<std::string> options = {};  // LUMCHECK's options, before the board
};

void expect_one_finding(const Fault& fault) {
  Board board;
  clean_board(board);
  fault.make(board);
  std::vector<std::string> args = fault.options;
  args.push_back(board.path());
  const Outcome outcome = run_lumcheck(args, board.path());
  ASSERT_EQ(outcome.findings.size(), 1u) << fault.name << "\n" << outcome.out << outcome.err;
  const std::string& line = outcome.findings[0];
  EXPECT_TRUE(line.starts_with(fault.finding)) << fault.name << ": " << line;
  EXPECT_NE(line.find(fault.says), std::string::npos) << fault.name << ": " << line;
  const bool error = line.starts_with("error: ");
  EXPECT_EQ(outcome.status, error ? 1 : 0) << fault.name;
  EXPECT_EQ(outcome.summary,
            "LUMCHECK: " + board.path() + (error ? ": 1 error, no warnings" : ": no errors, 1 warning"))
      << fault.name;
}

// `name` in the board (or the board itself for ""), made root's with `mode`.
void root_owns(const Board& board, const std::string& name, mode_t mode) {
  const std::string path = name.empty() ? board.path() : board.path() + "/" + name;
  ASSERT_EQ(chown(path.c_str(), 0, 0), 0) << path;
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

void set_settings(Board& board, const std::string& ask, const std::string& dates, const std::string& path,
                  const std::string& count) {
  board.write("LUMEN-A.CFG", settings_lines(ask, dates, path, count, "Test Board"));
}

// The screens in a directory ART of the board, as a screen_path names them.
void screens_in_art(Board& board) {
  fs::create_directory(fs::path(board.path()) / "art");
  for (const char* name : {"W1.ANS", "W2.ANS", "W3.ANS", "W4.ANS", "W5.ANS", "XMAS.ANS"}) {
    fs::rename(fs::path(board.path()) / name, fs::path(board.path()) / "art" / name);
  }
}

TEST(Lumcheck, CleanBoardHasNothingToReport) {
  Board board;
  clean_board(board);
  const Outcome outcome = check(board);
  EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
  EXPECT_TRUE(outcome.findings.empty()) << outcome.out;
  EXPECT_TRUE(outcome.notes.empty()) << outcome.out;
  EXPECT_EQ(outcome.summary, "LUMCHECK: " + board.path() + ": no errors, no warnings");
  EXPECT_EQ(outcome.err, "");
}

TEST(Lumcheck, EachSettingsAndStateFaultGivesItsFinding) {
  const std::vector<Fault> faults = {
      {"settings missing", [](Board& b) { fs::remove(fs::path(b.path()) / "LUMEN-A.CFG"); },
       "error: LUMEN-A.CFG: missing", "\"LUMEN-3: LUMEN-A.CFG: file not found\""},
      {"settings short", [](Board& b) { b.write("LUMEN-A.CFG", "Y\r\nY\r\n\r\n"); },
       "error: LUMEN-A.CFG: holds 3 of its 5 values and ends before screen_count",
       "\"LUMEN-3: LUMEN-A.CFG: input past end of file\""},
      {"ask_first a word", [](Board& b) { set_settings(b, "yes", "Y", "", "5"); },
       "warning: LUMEN-A.CFG: ask_first is \"yes\", which means no", "never asks"},
      {"special_dates empty", [](Board& b) { set_settings(b, "Y", "", "", "5"); },
       "warning: LUMEN-A.CFG: special_dates is empty, which means no", "never looks for date screens"},
      {"screen_count not one of the six", [](Board& b) { set_settings(b, "Y", "Y", "", "7"); },
       "error: LUMEN-A.CFG: screen_count is \"7\"", "no rotation screen at any logon"},
      {"screen_count with a leading zero", [](Board& b) { set_settings(b, "Y", "Y", "", "05"); },
       "error: LUMEN-A.CFG: screen_count is \"05\"", "no rotation screen"},
      {"screen_path without its backslash",
       [](Board& b) {
         screens_in_art(b);
         set_settings(b, "Y", "Y", "ART", "5");
       },
       "error: LUMEN-A.CFG: screen_path \"ART\" lacks its closing backslash",
       "asks for ARTW1.ANS instead of ART\\W1.ANS"},
      {"screen_path naming no directory", [](Board& b) { set_settings(b, "Y", "Y", "C:\\BBS\\NOWHERE\\", "5"); },
       "error: LUMEN-A.CFG: screen_path \"C:\\BBS\\NOWHERE\\\" names no directory",
       "File not found - C:\\BBS\\NOWHERE\\W1.ANS"},
      {"LAST.RAN missing", [](Board& b) { fs::remove(fs::path(b.path()) / "LAST.RAN"); }, "error: LAST.RAN: missing",
       "\"LUMEN-3: LAST.RAN: file not found\""},
      {"LAST.RAN empty", [](Board& b) { b.write("LAST.RAN", ""); }, "error: LAST.RAN: empty",
       "\"LUMEN-3: LAST.RAN: input past end of file\""},
      {"LAST.RAN with a leading zero", [](Board& b) { b.write("LAST.RAN", "05\r\n"); },
       "error: LAST.RAN: holds \"05\", which is no screen position", "from 1 to 5"},
      {"LAST.RAN a blank line", [](Board& b) { b.write("LAST.RAN", "\r\n"); }, "error: LAST.RAN: holds an empty line",
       "no rotation screen"},
      {"LAST.RAN above the count", [](Board& b) { b.write("LAST.RAN", "17\r\n"); },
       "error: LAST.RAN: holds 17, above screen_count 5", "until LAST.RAN is reset"},
      {"LAST.RAN write-protected", [](Board& b) { fs::permissions(fs::path(b.path()) / "LAST.RAN", fs::perms(0444)); },
       "warning: LAST.RAN: is write-protected, so the rotation is frozen", "every logon shows W1.ANS again"},
  };
  for (const Fault& fault : faults) expect_one_finding(fault);
}

// What the user the door runs as may not read or replace, worked out as
// the kernel would decide it; and, checked as root without that user, a
// rotation only root may move on. (The files are made root's, so these
// run as root, as the suite does in CI.)
TEST(Lumcheck, EachFaultOfTheDoorsUserGivesItsFinding) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give the board's files to root";
  const std::vector<std::string> as_nobody = {"--user=nobody"};
  const std::vector<Fault> faults = {
      {"LAST.RAN and the directory root's, checked as the door's user",
       [](Board& b) {
         root_owns(b, "LAST.RAN", 0644);
         root_owns(b, "", 0755);
       },
       "warning: LAST.RAN: cannot be replaced by nobody, the door's user (LAST.RAN: owner root, group root, mode 644; "
       "its directory ",
       "so the rotation is frozen: every logon shows W1.ANS again, then LUMEN-3 ends with \"LUMEN-3: LAST.RAN: access "
       "denied\"",
       as_nobody},
      {"the directory root's, checked as the door's user", [](Board& b) { root_owns(b, "", 0755); },
       "warning: LAST.RAN: cannot be replaced by nobody, the door's user (its directory ", "mode 755), so the rotation",
       as_nobody},
      {"LAST.RAN and the directory root's, checked as root",
       [](Board& b) {
         root_owns(b, "LAST.RAN", 0644);
         root_owns(b, "", 0700);
       },
       "warning: LAST.RAN: only root may replace it (LAST.RAN: owner root, group root, mode 644; its directory ",
       "give it to the user the BBS runs doors as (chown USER LAST.RAN /"},
      {"LAST.RAN root's in a directory others may write, checked as root",
       [](Board& b) {
         root_owns(b, "LAST.RAN", 0644);
         root_owns(b, "", 0777);
       },
       "warning: LAST.RAN: only root may replace it (LAST.RAN: owner root, group root, mode 644): ",
       "then LUMEN-3 ends with \"LUMEN-3: LAST.RAN: access denied\""},
      {"LAST.RAN root's in a sticky directory, checked as root",
       [](Board& b) {
         root_owns(b, "LAST.RAN", 0666);
         root_owns(b, "", 01777);
       },
       "warning: LAST.RAN: only root may replace it (its directory ", "mode 1777)"},
      {"a rotation screen only root may read",
       [](Board& b) {
         root_owns(b, "W3.ANS", 0600);
       },
       "error: W3.ANS: cannot be read by nobody, the door's user (W3.ANS: owner root, group root, mode 600)",
       "position 3 sees \"Access denied\" instead of a screen; chown nobody W3.ANS, or chmod a+r W3.ANS", as_nobody},
      {"a picture only root's group may read", [](Board& b) { root_owns(b, "LAWN", 0640); },
       "error: LAWN: cannot be read by nobody, the door's user (LAWN: owner root, group root, mode 640)",
       "a caller who types it sees \"Access denied\"", as_nobody},
      {"a date screen only root may read", [](Board& b) { root_owns(b, "XMAS.ANS", 0600); },
       "error: XMAS.ANS: cannot be read by nobody", "callers see \"Access denied\" that day", as_nobody},
      {"the settings only root may read", [](Board& b) { root_owns(b, "LUMEN-A.CFG", 0600); },
       "error: LUMEN-A.CFG: cannot be read by nobody",
       "LUMEN-3 ends with \"LUMEN-3: LUMEN-A.CFG: access denied\" at every logon", as_nobody},
      {"LAST.RAN only root may read", [](Board& b) { root_owns(b, "LAST.RAN", 0600); },
       "error: LAST.RAN: cannot be read by nobody", "\"LUMEN-3: LAST.RAN: access denied\" at every logon, before",
       as_nobody},
      {"the supporters only root may read", [](Board& b) { root_owns(b, "WHO.REG", 0600); },
       "error: WHO.REG: cannot be read by nobody",
       "the supporters list (LUMEN-3 /R) ends with \"LUMEN-3: WHO.REG: access denied\"", as_nobody},
      {"a board directory the door's user cannot enter", [](Board& b) { root_owns(b, "", 0700); }, "error: /",
       "the board directory is closed to nobody, the door's user (the directory /", as_nobody},
      // The door finds a name in another case only by reading the directory.
      {"a screen in another case, in a directory the door's user may not read",
       [](Board& b) {
         fs::rename(fs::path(b.path()) / "W1.ANS", fs::path(b.path()) / "w1.ans");
         root_owns(b, "", 0733);
       },
       "error: W1.ANS: cannot be found by nobody, the door's user (stored as w1.ans, in the directory /",
       "mode 733, which they may not read to find it): the caller at rotation position 1 sees \"File not found - "
       "W1.ANS\" instead of a screen; rename it W1.ANS, or chmod a+r /",
       as_nobody},
      {"the settings as LUMSETUP names them, in a directory the door's user may not read",
       [](Board& b) {
         fs::rename(fs::path(b.path()) / "LUMEN-A.CFG", fs::path(b.path()) / "LUMEN-a.cfg");
         root_owns(b, "", 0733);
       },
       "error: LUMEN-A.CFG: cannot be found by nobody, the door's user (stored as LUMEN-a.cfg, in the directory /",
       "LUMEN-3 ends with \"LUMEN-3: LUMEN-A.CFG: file not found\" at every logon and shows no screen; rename it "
       "LUMEN-A.CFG, or chmod a+r /",
       as_nobody},
  };
  for (const Fault& fault : faults) expect_one_finding(fault);
  // A directory they may read: the door finds the name in its other case.
  {
    Board board;
    clean_board(board);
    fs::rename(fs::path(board.path()) / "W1.ANS", fs::path(board.path()) / "w1.ans");
    root_owns(board, "", 0777);
    const Outcome outcome = run_lumcheck({"--user=nobody", board.path()}, board.path());
    EXPECT_TRUE(outcome.findings.empty()) << outcome.out;
  }
  // The door run as root may do all of it: nothing to find.
  Board board;
  clean_board(board);
  root_owns(board, "LAST.RAN", 0644);
  root_owns(board, "", 0700);
  root_owns(board, "W3.ANS", 0600);
  const Outcome outcome = run_lumcheck({"--user=root", board.path()}, board.path());
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(outcome.findings.empty()) << outcome.out;
}

// A file the board names whose real path leaves the board (a link the
// door's user planted, a date entry naming a path elsewhere) is followed by
// the door, and so warned of; LUMCHECK, often run as root, never reads it:
// nothing of what it holds reaches the report. A screen_path leading out of
// the board directory is where screens belong, and is read.
TEST(Lumcheck, NothingOutsideTheBoardIsRead) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to make a file only root may read";
  Board board, elsewhere;
  clean_board(board);
  // Art only root may read: had it been read, its SAUCE record and its 30
  // rows would be reported.
  const std::string secret = rows(30) + "root:$6$SECRET\r\n\x1a" + sauce("SECRET TITLE", 80);
  for (const char* name : {"shadow", "other", "third"}) {
    elsewhere.write(name, secret);
    root_owns(elsewhere, name, 0600);
  }
  fs::create_symlink(elsewhere.path() + "/shadow", fs::path(board.path()) / "SHADOW");
  fs::remove(fs::path(board.path()) / "W2.ANS");
  fs::create_symlink(elsewhere.path() + "/shadow", fs::path(board.path()) / "W2.ANS");
  fs::create_symlink(elsewhere.path() + "/third", fs::path(board.path()) / "PASSWD");
  std::string dos = "C:" + elsewhere.path() + "/other";
  for (char& c : dos) c = c == '/' ? '\\' : c;
  board.write("FILE.DEF", "FIRE\r\nSHADOW\r\nLAWN\r\nEND\r\n");
  board.write("DATES.DEF", "12-25-2026\r\nXMAS.ANS\r\n12-26-2026\r\n" + dos + "\r\n");
  const Outcome outcome = check(board);
  const std::string shadow = fs::canonical(elsewhere.path() + "/shadow").string();
  const std::string other = fs::canonical(elsewhere.path() + "/other").string();
  const std::string follows =
      ": LUMEN-3 follows it and shows callers whatever the door's user may read there, and LUMCHECK neither reads nor "
      "draws it; if callers are meant to see it, put the file itself in the board directory";
  EXPECT_EQ(outcome.findings,
            (std::vector<std::string>{
                "warning: W2.ANS: is a link to " + shadow + ", out of the board" + follows,
                "warning: " + dos + ": lies out of the board, at " + other + follows,
                "warning: SHADOW: is a link to " + shadow + ", out of the board" + follows,
                "warning: PASSWD: is a link to " + fs::canonical(elsewhere.path() + "/third").string() +
                    ", out of the board: any caller who types its name at View in Easel (LUMEN-3 /A) sees whatever "
                    "the door's user may read there, and LUMCHECK neither reads nor draws it; take the link out of the "
                    "board directory",
            }))
      << outcome.out;
  EXPECT_TRUE(outcome.notes.empty()) << outcome.out;
  EXPECT_EQ(outcome.out.find("SECRET"), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.status, 0);

  // The screens in a directory of their own, out of the board directory.
  Board screens_board;
  clean_board(screens_board);
  for (int k = 1; k <= 5; ++k) {
    const std::string name = "W" + std::to_string(k) + ".ANS";
    elsewhere.write(name, screen("Screen " + std::to_string(k)));
    fs::remove(fs::path(screens_board.path()) / name);
  }
  std::string path = "C:" + elsewhere.path() + "/";
  for (char& c : path) c = c == '/' ? '\\' : c;
  set_settings(screens_board, "Y", "N", path, "5");
  const Outcome apart = check(screens_board);
  EXPECT_TRUE(apart.findings.empty()) << apart.out;
  EXPECT_EQ(apart.status, 0);
}

// The lists the page would publish (FILE.DEF, WHO.REG, DATES.DEF) are not
// read where they are links out of the board: a root-run check would show
// what only root may read. The door reads them there, and the check says so.
TEST(Lumcheck, ListsThatLeadOutOfTheBoardAreNotRead) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to make a file only root may read";
  Board board, elsewhere;
  clean_board(board);
  set_settings(board, "Y", "Y", "", "5");
  elsewhere.write("shadow", "root:$6$SECRET\r\nEND\r\n");
  root_owns(elsewhere, "shadow", 0600);
  const std::string shadow = fs::canonical(elsewhere.path() + "/shadow").string();
  for (const char* list : {"FILE.DEF", "WHO.REG", "DATES.DEF"}) {
    SCOPED_TRACE(list);
    Board linked;
    clean_board(linked);
    fs::remove(fs::path(linked.path()) / list);
    fs::create_symlink(shadow, fs::path(linked.path()) / list);
    const Outcome outcome = check(linked);
    EXPECT_NE(std::find(outcome.findings.begin(), outcome.findings.end(),
                        "warning: " + std::string(list) + ": is a link to " + shadow +
                            ", out of the board: LUMEN-3 reads it there, and LUMCHECK neither reads nor shows it; put "
                            "the list itself in the board directory"),
              outcome.findings.end())
        << outcome.out;
    EXPECT_EQ(outcome.out.find("SECRET"), std::string::npos) << outcome.out;
  }
}

// What killed rewrites leave beside the state files is named, whatever its
// case; the turns' lock file and other dot files are not.
TEST(Lumcheck, StrayTemporaryFilesAreNamedAsRemovable) {
  Board board;
  clean_board(board);
  board.write(".LAST.RAN.aB3dE9", "2\r\n");
  board.write(".lumen-a.cfg.Q1w2E3", "Y\r\n");
  board.write(".LAST.RAN.new", "3\r\n");  // the fixed name of a rewrite under the turn
  board.write(".LAST.RAN.lock", "");
  board.write(".LAST.RAN.old", "1\r\n");   // not six letters and digits
  board.write(".LAST.RAN.ab-de9", "1\r\n");  // not letters and digits
  board.write(".profile", "");
  const Outcome outcome = check(board);
  const std::string removable = "that was killed before it finished: no program reads it; it can be removed when no logon runs";
  EXPECT_EQ(outcome.findings,
            (std::vector<std::string>{
                "warning: .LAST.RAN.aB3dE9: is the temporary file of a rewrite of LAST.RAN " + removable,
                "warning: .LAST.RAN.new: is the temporary file of a rewrite of LAST.RAN " + removable,
                "warning: .lumen-a.cfg.Q1w2E3: is the temporary file of a rewrite of LUMEN-A.CFG " + removable}))
      << outcome.out;
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.summary, "LUMCHECK: " + board.path() + ": no errors, 3 warnings");
}

// Asked about callers without ANSI, the check notes each screen and picture
// without its plain-text twin (any case); not asked, it says nothing of them.
TEST(Lumcheck, ScreensWithoutAPlainTextTwinWhenAsked) {
  Board board;
  clean_board(board);
  for (const char* twin : {"w1.asc", "W2.ASC", "W3.ASC", "W4.ASC", "W5.ASC", "fire.asc"}) board.write(twin, "text\r\n");
  const std::string removed = ": a caller without ANSI is shown its text with every escape sequence removed";
  const Outcome asked = run_lumcheck({"--ansi=off", board.path()}, board.path());
  EXPECT_EQ(asked.notes, (std::vector<std::string>{"note: XMAS.ANS: has no plain-text twin XMAS.ASC" + removed,
                                                   "note: LAWN: has no plain-text twin LAWN.ASC" + removed}))
      << asked.out;
  EXPECT_EQ(asked.status, 0);
  EXPECT_TRUE(check(board).notes.empty()) << "not asked";
}

TEST(Lumcheck, EachScreenAndListFaultGivesItsFinding) {
  const std::vector<Fault> faults = {
      {"rotation screen missing", [](Board& b) { fs::remove(fs::path(b.path()) / "W3.ANS"); }, "error: W3.ANS: missing",
       "position 3 sees \"File not found - W3.ANS\""},
      {"rotation screen a directory",
       [](Board& b) {
         fs::remove(fs::path(b.path()) / "W2.ANS");
         fs::create_directory(fs::path(b.path()) / "W2.ANS");
       },
       "error: W2.ANS: cannot be read", "sees \"Access denied\""},
      {"dates missing", [](Board& b) { fs::remove(fs::path(b.path()) / "DATES.DEF"); },
       "error: DATES.DEF: missing while special_dates is Y", "\"LUMEN-3: DATES.DEF: file not found\""},
      {"date with slashes", [](Board& b) { b.write("DATES.DEF", "12/25/2026\r\nXMAS.ANS\r\n"); },
       "error: DATES.DEF: entry 1, \"12/25/2026\", is not a date written MM-DD-YYYY", "write it as 12-25-2026"},
      {"date without leading zeros", [](Board& b) { b.write("DATES.DEF", "2-14-2027\r\nXMAS.ANS\r\n"); },
       "error: DATES.DEF: entry 1, \"2-14-2027\", is not a date", "write it as 02-14-2027"},
      {"date with a two-digit year", [](Board& b) { b.write("DATES.DEF", "12-25-27\r\nXMAS.ANS\r\n"); },
       "error: DATES.DEF: entry 1, \"12-25-27\", is not a date", "four-digit year"},
      {"no real date", [](Board& b) { b.write("DATES.DEF", "02-30-2027\r\nXMAS.ANS\r\n"); },
       "error: DATES.DEF: entry 1, \"02-30-2027\", is no real date", "XMAS.ANS never shows"},
      {"date without its file", [](Board& b) { b.write("DATES.DEF", "12-25-2026\r\nXMAS.ANS\r\n01-21-2027\r\n"); },
       "error: DATES.DEF: its last entry, \"01-21-2027\", has no file name", "never looks at that date"},
      {"date screen missing", [](Board& b) { b.write("DATES.DEF", "01-21-2027\r\nBIRTH.ANS\r\n"); },
       "error: BIRTH.ANS: missing: DATES.DEF shows it on 01-21-2027", "\"File not found - BIRTH.ANS\""},
      {"two entries for a day",
       [](Board& b) { b.write("DATES.DEF", "12-25-2026\r\nXMAS.ANS\r\n12-25-2026,W1.ANS\r\n"); },
       "warning: DATES.DEF: entry 2, \"12-25-2026\", repeats the date of entry 1", "(XMAS.ANS), so W1.ANS never shows"},
      {"dates all past", [](Board& b) { b.write("DATES.DEF", "12-25-2025\r\nXMAS.ANS\r\n12-21-2026\r\nGONE.ANS\r\n"); },
       "warning: DATES.DEF: every date in it is past (the latest is 12-21-2026)", "no date screen will show again"},
      {"dates empty", [](Board& b) { b.write("DATES.DEF", ""); }, "warning: DATES.DEF: holds no entries",
       "no date screen ever shows"},
      {"picture list missing", [](Board& b) { fs::remove(fs::path(b.path()) / "FILE.DEF"); },
       "warning: FILE.DEF: missing", "\"LUMEN-3: FILE.DEF: file not found\""},
      {"picture list without END", [](Board& b) { b.write("FILE.DEF", "FIRE\r\nLAWN\r\n"); },
       "error: FILE.DEF: has no end marker", "never reach its command bar"},
      {"picture list ended by End",
       [](Board& b) {
         b.write("FILE.DEF", "FIRE\r\nEnd\r\n");
         b.write("End", screen("End"));
       },
       "error: FILE.DEF: has no end marker (End is none here: only END or end)", "add a line END"},
      {"picture missing", [](Board& b) { b.write("FILE.DEF", "FIRE\r\nSUNSET.ANS\r\nEND\r\n"); },
       "error: SUNSET.ANS: missing: FILE.DEF lists it", "\"File not found - SUNSET.ANS\""},
      {"one of two names on a line missing", [](Board& b) { b.write("FILE.DEF", "FIRE LAWN MOON\r\nEND\r\n"); },
       "error: MOON: missing: FILE.DEF lists it", "File not found - MOON"},
      {"picture with a path", [](Board& b) { b.write("FILE.DEF", "FIRE\r\nART\\LAWN\r\nEND\r\n"); },
       "error: FILE.DEF: lists \"ART\\LAWN\", a name Easel refuses", "no picture"},
      {"picture with a drive", [](Board& b) { b.write("FILE.DEF", "C:FIRE\r\nEND\r\n"); },
       "error: FILE.DEF: lists \"C:FIRE\", a name Easel refuses", "no picture"},
      {"picture named for a device",
       [](Board& b) {
         b.write("FILE.DEF", "FIRE\r\nNul.txt\r\nEND\r\n");
         b.write("Nul.txt", "x");
       },
       "error: FILE.DEF: lists \"Nul.txt\", a device name", "rename the picture"},
      {"supporters missing", [](Board& b) { fs::remove(fs::path(b.path()) / "WHO.REG"); }, "warning: WHO.REG: missing",
       "\"LUMEN-3: WHO.REG: file not found\""},
      {"supporters without END", [](Board& b) { b.write("WHO.REG", "Ada Quill\r\n"); },
       "error: WHO.REG: has no end marker", "before its thanks bar"},
      {"rotation screen a FIFO",
       [](Board& b) {
         fs::remove(fs::path(b.path()) / "W4.ANS");
         ASSERT_EQ(mkfifo((b.path() + "/W4.ANS").c_str(), 0644), 0);
       },
       "error: W4.ANS: is a FIFO or a device, not a regular file",
       "position 4 sees \"Access denied\" instead of a screen; replace it with a regular file"},
      {"picture a device",
       [](Board& b) {
         b.write("FILE.DEF", "FIRE\r\nZERO\r\nEND\r\n");
         fs::create_symlink("/dev/zero", fs::path(b.path()) / "ZERO");
       },
       "error: ZERO: is a FIFO or a device, not a regular file",
       "who types it sees \"Access denied\"; replace it with a regular file"},
      {"a wrapper script in the board directory",
       [](Board& b) {
         b.write("lumen-door", "#!/bin/sh\ncd /bbs/lumen || exit 1\nexec /usr/bin/LUMEN-3 \"$@\"\n");
         fs::permissions(fs::path(b.path()) / "lumen-door", fs::perms(0755));
       },
       "warning: lumen-door: is executable, and any caller can read it in Easel (LUMEN-3 /A) by typing its name at View",
       "a script shows callers its command lines; keep it outside the board directory"},
      // Lists saved as UTF-8: what callers are shown is quoted as CP437
      // reads the bytes.
      {"supporters saved as UTF-8, with a byte-order mark",
       [](Board& b) { b.write("WHO.REG", "\xef\xbb\xbf" "Ada Quill\r\nZo\xc3\xab M\xc3\xbcller\r\nEND\r\n"); },
       "warning: WHO.REG: is saved as UTF-8 (a byte-order mark before its first item, and 1 name in UTF-8)",
       "/R shows callers \"∩╗┐Ada Quill\" and \"Zo├½ M├╝ller\"; save it as CP437"},
      {"supporters with two UTF-8 names",
       [](Board& b) { b.write("WHO.REG", "Ada Quill\r\nZo\xc3\xab\r\nJos\xc3\xa9\r\nEND\r\n"); },
       "warning: WHO.REG: is saved as UTF-8 (2 names in UTF-8)", "/R shows callers \"Zo├½\"; save"},
      {"a picture list with a UTF-8 name",
       [](Board& b) {
         b.write("FILE.DEF", "FIRE\r\nCr\xc3\xa8me\r\nEND\r\n");
         b.write("Cr\xc3\xa8me", screen("Cream"));
       },
       "warning: FILE.DEF: is saved as UTF-8 (1 name in UTF-8)", "Easel lists them to callers as \"Cr├¿me\""},
      {"a date list naming a screen in UTF-8",
       [](Board& b) {
         b.write("DATES.DEF", "12-25-2026\r\nNo\xc3\xabl.ANS\r\n");
         b.write("No\xc3\xabl.ANS", screen("Noel"));
       },
       "warning: DATES.DEF: is saved as UTF-8 (1 item in UTF-8)", "LUMSETUP shows them, as \"No├½l.ANS\""},
      {"a file without a DOS name in the board directory", [](Board& b) { b.write("W1.ANS.orig", screen("old")); },
       "warning: W1.ANS.orig: is no DOS name (8.3, of the characters DOS allows)",
       "any caller can read it in Easel (LUMEN-3 /A) by typing its name at View"},
  };
  for (const Fault& fault : faults) expect_one_finding(fault);
}

// Easel shows any file of the board directory whose name a caller types:
// what else lies there is said, and what Easel or TYPE never shows is not.
TEST(Lumcheck, WhatEaselShowsBesidesTheBoardsFilesIsSaid) {
  const std::string can_read = "any caller can read it in Easel (LUMEN-3 /A) by typing its name at View";
  struct Extra {
    const char* name;
    std::function<void(Board&)> make;
    std::string line;  // the one finding or note it gives, or "" for none
  };
  const std::vector<Extra> extras = {
      {"a text file", [](Board& b) { b.write("README.TXT", "Hello"); }, "note: README.TXT: " + can_read},
      // The door follows it: a warning, said once (see NothingOutsideTheBoardIsRead).
      {"a link to a file elsewhere", [](Board& b) { fs::create_symlink("/etc/passwd", fs::path(b.path()) / "PASSWD"); },
       "warning: PASSWD: is a link to /etc/passwd, out of the board: any caller who types its name at View in Easel"},
      {"a screen past screen_count", [](Board& b) { b.write("W6.ANS", screen("Six")); }, "note: W6.ANS: " + can_read},
      {"a second spelling of a screen", [](Board& b) { b.write("w1.ans", screen("One")); },
       "note: w1.ans: " + can_read},
      {"a program with a DOS name",
       [](Board& b) {
         b.write("RUN.SH", "#!/bin/sh\n");
         fs::permissions(fs::path(b.path()) / "RUN.SH", fs::perms(0700));
       },
       "warning: RUN.SH: is executable"},
      {"a listed picture that is executable",
       [](Board& b) { fs::permissions(fs::path(b.path()) / "FIRE", fs::perms(0755)); }, ""},
      {"the screen of a past date",
       [](Board& b) {
         b.write("DATES.DEF", "12-25-2025\r\nOLD.ANS\r\n12-25-2026\r\nXMAS.ANS\r\n");
         b.write("OLD.ANS", screen("Old"));
       },
       ""},
      {"a dot name", [](Board& b) { b.write(".LAST.RAN.lock", ""); }, ""},
      {"a device name", [](Board& b) { b.write("CON.TXT", "x"); }, ""},
      {"a name with a blank at its end", [](Board& b) { b.write("FIRE ", "x"); }, ""},
      {"a directory", [](Board& b) { fs::create_directory(fs::path(b.path()) / "OLD"); }, ""},
      {"a FIFO", [](Board& b) { ASSERT_EQ(mkfifo((b.path() + "/PIPE").c_str(), 0644), 0); }, ""},
  };
  for (const Extra& extra : extras) {
    SCOPED_TRACE(extra.name);
    Board board;
    clean_board(board);
    extra.make(board);
    const Outcome outcome = check(board);
    std::vector<std::string> lines = outcome.findings;
    lines.insert(lines.end(), outcome.notes.begin(), outcome.notes.end());
    if (extra.line.empty()) {
      EXPECT_TRUE(lines.empty()) << outcome.out;
    } else {
      ASSERT_EQ(lines.size(), 1u) << outcome.out;
      EXPECT_TRUE(lines[0].starts_with(extra.line)) << lines[0];
    }
  }
  // Many of a kind: the first hundred said, the rest counted.
  Board board;
  clean_board(board);
  for (int i = 1; i <= 103; ++i) {
    const std::string name = "S" + std::to_string(i) + ".BAT";
    board.write(name, "@echo off\r\n");
    fs::permissions(fs::path(board.path()) / name, fs::perms(0755));
  }
  const Outcome outcome = check(board);
  ASSERT_EQ(outcome.findings.size(), 101u) << outcome.out;
  EXPECT_EQ(outcome.findings[100], "warning: " + board.path() +
                                       ": ... and 3 more executable files that callers can read in Easel (the first "
                                       "100 are shown above)");
  EXPECT_EQ(outcome.summary, "LUMCHECK: " + board.path() + ": no errors, 103 warnings");
}

// A list longer than its screen: what callers see of it, said once, with
// how many lines fit. Easel draws its command bar on row 20 over whatever
// stands there; /R scrolls its top away before the caller can read it.
TEST(Lumcheck, ListsLongerThanTheirScreensAreWarnedOf) {
  const auto lines = [](const std::string& line, int count) {
    std::string list;
    for (int i = 1; i <= count; ++i) list += line + (line == "FIRE" ? "" : " " + std::to_string(i)) + "\r\n";
    return list + "END\r\n";
  };
  struct Case {
    const char* name;
    const char* file;
    std::string list;
    std::string finding;  // whole, or "" for none
  };
  const std::string easel = "warning: FILE.DEF: lists ";
  const std::string room = " lines, and Easel's screen (80x25) has room for 16 above its command bar on row 20: ";
  const std::string who = "warning: WHO.REG: lists ";
  const std::vector<Case> cases = {
      {"16 pictures", "FILE.DEF", lines("FIRE", 16), ""},
      {"17 pictures", "FILE.DEF", lines("FIRE", 17),
       easel + "17" + room + "the bar is drawn over line 17; keep the list within 16 lines"},
      {"21 pictures", "FILE.DEF", lines("FIRE", 21),
       easel + "21" + room + "the bar is drawn over line 17 and lines 18 to 21 stand below it; keep the list within 16 lines"},
      {"22 pictures", "FILE.DEF", lines("FIRE", 22),
       easel + "22" + room +
           "the bar is drawn over line 18 and lines 19 to 22 stand below it, and the title bar scrolls away; keep the list "
           "within 16 lines"},
      {"30 pictures", "FILE.DEF", lines("FIRE", 30),
       easel + "30" + room +
           "the bar is drawn over line 26 and lines 27 to 30 stand below it, and the title bars and lines 1 to 6 scroll "
           "away; keep the list within 16 lines"},
      // A line of 200 characters takes three rows.
      {"15 pictures and a long line", "FILE.DEF", "FIRE\r\nFIRE" + std::string(192, ' ') + "LAWN\r\n" + lines("FIRE", 14),
       easel + "16" + room + "the bar is drawn over line 15 and line 16 stands below it; keep the list within 16 lines"},
      {"17 names", "WHO.REG", lines("Name", 17), ""},
      {"18 names", "WHO.REG", lines("Name", 18),
       who + "18 names, and the /R screen (80x25) has room for 17: its title bar scrolls away before the caller can read "
             "them; keep the list within 17 names"},
      {"60 names", "WHO.REG", lines("Name", 60),
       who + "60 names, and the /R screen (80x25) has room for 17: its title bar and the first 41 names scroll away "
             "before the caller can read them; keep the list within 17 names"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    clean_board(board);
    board.write(c.file, c.list);
    const Outcome outcome = check(board);
    if (c.finding.empty()) {
      EXPECT_TRUE(outcome.findings.empty()) << outcome.out;
    } else {
      EXPECT_EQ(outcome.findings, std::vector<std::string>{c.finding}) << outcome.out;
    }
  }
}

// A date gets every finding that holds for it, not only the first: its
// form, a day that never comes, a day past or given twice.
TEST(Lumcheck, ADateGetsEveryFindingAtOnce) {
  const std::string format = "error: DATES.DEF: entry 1, ";
  struct Dates {
    const char* list;
    std::vector<std::string> findings;  // every finding, whole
  };
  const std::vector<Dates> cases = {
      {"02/30/2027\r\nXMAS.ANS\r\n",
       {"error: DATES.DEF: entry 1, \"02/30/2027\", is not a date written MM-DD-YYYY: it never matches, so XMAS.ANS "
        "never shows",
        "error: DATES.DEF: entry 1, \"02/30/2027\", is no real date (February 2027 has 28 days): that day never "
        "comes, so XMAS.ANS never shows"}},
      {"2-29-2027\r\nXMAS.ANS\r\n",
       {"error: DATES.DEF: entry 1, \"2-29-2027\", is not a date written MM-DD-YYYY: it never matches, so XMAS.ANS "
        "never shows",
        "error: DATES.DEF: entry 1, \"2-29-2027\", is no real date (February 2027 has 28 days): that day never comes, "
        "so XMAS.ANS never shows"}},
      {"13-01-2027\r\nXMAS.ANS\r\n",
       {"error: DATES.DEF: entry 1, \"13-01-2027\", is no real date (there is no month 13): that day never comes, so "
        "XMAS.ANS never shows"}},
      {"04-31-2027\r\nXMAS.ANS\r\n02-29-2028\r\nXMAS.ANS\r\n",
       {"error: DATES.DEF: entry 1, \"04-31-2027\", is no real date (April 2027 has 30 days): that day never comes, "
        "so XMAS.ANS never shows"}},
      {"12-25-2026\r\nXMAS.ANS\r\n12/25/2025\r\nW1.ANS\r\n",
       {"error: DATES.DEF: entry 2, \"12/25/2025\", is not a date written MM-DD-YYYY: it never matches, so W1.ANS "
        "never shows; write it as 12-25-2025, though that day is past"}},
      {"12/25/2026\r\nW1.ANS\r\n12-25-2026\r\nXMAS.ANS\r\n",
       {"error: DATES.DEF: entry 1, \"12/25/2026\", is not a date written MM-DD-YYYY: it never matches, so W1.ANS "
        "never shows; write it as 12-25-2026, though another entry is for that day already and only the first for a "
        "day shows"}},
      {"\xef\xbb\xbf" "12-25-2026\r\nXMAS.ANS\r\n",
       {"error: DATES.DEF: entry 1, \"∩╗┐12-25-2026\", is not a date written MM-DD-YYYY: it never matches, so "
        "XMAS.ANS never shows; write it with a two-digit month and day and a four-digit year, as in 12-25-2026",
        "warning: DATES.DEF: is saved as UTF-8 (a byte-order mark before its first item), where it is read as CP437: "
        "LUMEN-3 reads them, and LUMSETUP shows them, as \"∩╗┐12-25-2026\"; save it as CP437 (or plain ASCII), "
        "without a byte-order mark"}},
      {"12-25-2026\r\nXMAS.ANS\r\n12-25-2026\r\n\r\n",
       {"warning: DATES.DEF: entry 2, \"12-25-2026\", repeats the date of entry 1: only the first entry for a day "
        "shows (XMAS.ANS), so its screen never shows"}},
  };
  for (const Dates& dates : cases) {
    Board board;
    clean_board(board);
    board.write("DATES.DEF", dates.list);
    const Outcome outcome = check(board);
    EXPECT_EQ(outcome.findings, dates.findings) << dates.list << "\n" << outcome.out;
  }
}

// A list of thousands of faults gives a report a sysop can read: the first
// hundred of a kind one by one, the rest in one line, every one counted.
TEST(Lumcheck, FindingsOfAKindPastAHundredAreCounted) {
  Board board;
  clean_board(board);
  std::string pictures = "FIRE\r\n";
  for (int i = 1; i <= 150; ++i) pictures += "M" + std::to_string(i) + "\r\nM1\r\n";
  board.write("FILE.DEF", pictures + "END\r\n");
  std::string dates = "12-25-2026\r\nXMAS.ANS\r\n";
  for (int i = 1; i <= 120; ++i) dates += "12-25-2026\r\nW" + std::to_string(i % 5 + 1) + ".ANS\r\n";
  board.write("DATES.DEF", dates);
  const Outcome outcome = check(board);
  ASSERT_EQ(outcome.findings.size(), 203u) << outcome.out;
  for (int i = 0; i < 100; ++i) {
    EXPECT_TRUE(outcome.findings[i].starts_with("warning: DATES.DEF: entry " + std::to_string(i + 2) +
                                                ", \"12-25-2026\", repeats the date of entry 1: only the first "
                                                "entry for a day shows (XMAS.ANS), so W"))
        << outcome.findings[i];
  }
  EXPECT_EQ(outcome.findings[100],
            "warning: DATES.DEF: ... and 20 more entries that repeat the date of an earlier one (the first 100 are "
            "shown above)");
  // M1, listed again and again, is said once.
  for (int i = 1; i <= 100; ++i) {
    EXPECT_TRUE(outcome.findings[100 + i].starts_with("error: M" + std::to_string(i) + ": missing: FILE.DEF lists it"))
        << outcome.findings[100 + i];
  }
  EXPECT_EQ(outcome.findings[201],
            "error: FILE.DEF: ... and 50 more listed pictures that are missing or cannot be read (the first 100 are "
            "shown above)");
  // And the list is far longer than Easel's screen.
  EXPECT_TRUE(outcome.findings[202].starts_with("warning: FILE.DEF: lists 301 lines")) << outcome.findings[202];
  EXPECT_EQ(outcome.summary, "LUMCHECK: " + board.path() + ": 150 errors, 121 warnings");
  EXPECT_EQ(outcome.status, 1);
}

// Peak resident size (KiB) of LUMCHECK checking `dir`, from wait4(2).
long lumcheck_peak_kib(const std::string& dir) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execl(LUMCHECK_PATH, LUMCHECK_PATH, dir.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  EXPECT_EQ(wait4(pid, &status, 0, &usage), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << status;
  return usage.ru_maxrss;
}

// Writes `name` in the board, item by item from `item(i)` until it holds
// `bytes`, then `last`: the test itself stays small, as a process forked
// from it starts with its memory.
void write_list(const Board& board, const std::string& name, std::size_t bytes,
                const std::function<std::string(int)>& item, const std::string& last) {
  std::FILE* file = std::fopen((board.path() + "/" + name).c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::size_t written = 0;
  for (int i = 0; written < bytes; ++i) {
    const std::string text = item(i);
    written += std::fwrite(text.data(), 1, text.size(), file);
  }
  std::fputs(last.c_str(), file);
  ASSERT_EQ(std::fclose(file), 0);
}

// What the check keeps grows with no list: each is read item by item.
// Sanitizer builds keep freed memory aside, so their figures say nothing.
TEST(Lumcheck, MemoryStaysBoundedWhateverTheListsHold) {
  Board small;
  clean_board(small);
  const long baseline = lumcheck_peak_kib(small.path());
  Board board;
  clean_board(board);
  constexpr std::size_t kListBytes = 16 << 20;
  write_list(board, "WHO.REG", kListBytes, [](int i) { return "Supporter number " + std::to_string(i) + "\r\n"; },
             "END\r\n");
  // Missing pictures with names of 200 characters, each listed once, and
  // a picture that is there listed again and again.
  write_list(
      board, "FILE.DEF", kListBytes,
      [](int i) { return (i % 2 ? "FIRE" : std::string(190, 'P') + std::to_string(i)) + "\r\n"; }, "END\r\n");
  // Days of six thousand years to come, most of them more than once.
  write_list(
      board, "DATES.DEF", kListBytes,
      [](int i) {
        char entry[64];
        std::snprintf(entry, sizeof entry, "%02d-%02d-%04d\r\nXMAS.ANS\r\n", i % 12 + 1, i / 12 % 28 + 1,
                      3000 + i / 336 % 6000);
        return std::string(entry);
      },
      "");
  const long peak = lumcheck_peak_kib(board.path());
  std::printf("[ memory ] LUMCHECK on 3 lists of 16 MiB: peak %ld KiB (small board %ld KiB)\n", peak, baseline);
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(peak, baseline + 16 * 1024);
#endif
}

// Each data file as a FIFO (which would wait for a writer), as a link to
// /dev/zero (which never ends) and as a link to /proc/kmsg (whose read waits
// for the kernel's next message): the check is not held up, reports the
// file as LUMEN-3 would fail on it, and goes on to the other files.
TEST(Lumcheck, ADataFileThatIsAFifoOrADeviceIsReportedAndTheCheckGoesOn) {
  for (const char* name : {"LUMEN-A.CFG", "LAST.RAN", "DATES.DEF", "FILE.DEF", "WHO.REG"}) {
    for (const char* link_to : {static_cast<const char*>(nullptr), "/dev/zero", "/proc/kmsg"}) {
      const bool fifo = link_to == nullptr;
      SCOPED_TRACE(std::string(name) + (fifo ? std::string(" a FIFO") : std::string(" a link to ") + link_to));
      Board board;
      clean_board(board);
      const fs::path file = fs::path(board.path()) / name;
      fs::remove(file);
      if (fifo) {
        ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
      } else {
        fs::create_symlink(link_to, file);
      }
      // The supporters list comes last: a check that went on reaches it.
      if (std::string(name) != "WHO.REG") board.write("WHO.REG", "Ada Quill\r\n");
      const Outcome outcome = check(board);
      EXPECT_EQ(outcome.status, 1) << outcome.out << outcome.err;
      const std::string finding = std::string("error: ") + name + ": cannot be read (not a regular file)";
      const std::string door = std::string("\"LUMEN-3: ") + name + ": not a regular file\"";
      const auto found = std::find_if(outcome.findings.begin(), outcome.findings.end(),
                                      [&](const std::string& line) { return line.starts_with(finding); });
      ASSERT_NE(found, outcome.findings.end()) << outcome.out;
      EXPECT_NE(found->find(door), std::string::npos) << *found;
      if (std::string(name) != "WHO.REG") {
        EXPECT_NE(outcome.out.find("error: WHO.REG: has no end marker"), std::string::npos) << outcome.out;
      }
      EXPECT_TRUE(outcome.summary.starts_with("LUMCHECK: " + board.path() + ": ")) << outcome.out;
    }
  }
}

// What LUMEN-3 accepts passes: DOS paths matched without regard to case,
// items split at commas, "End" ending the supporters list, a picture name
// holding a blank, several names on one line, an entry for a past day.
TEST(Lumcheck, WhatLumenThreeAcceptsPasses) {
  const std::vector<std::pair<const char*, std::function<void(Board&)>>> boards = {
      {"DOS screen path",
       [](Board& b) {
         screens_in_art(b);
         std::string dos = "C:" + b.path() + "/ART/";
         for (char& c : dos) c = c == '/' ? '\\' : c;
         set_settings(b, "y", "y", dos, "5");
       }},
      {"slash screen path",
       [](Board& b) {
         screens_in_art(b);
         set_settings(b, "N", "Y", "Art/", "5");
       }},
      {"lists of CP437 names",
       [](Board& b) {
         b.write("FILE.DEF", "FIRE\r\nLAWN\r\nCr\x8ame\r\nEND\r\n");
         b.write("Cr\x8ame", screen("Cream"));
         b.write("WHO.REG", "Zo\x89 M\x81ller\r\n\xc9\xcd\xbb\r\nEND\r\n");
       }},
      {"lists as one line of items",
       [](Board& b) {
         b.write("DATES.DEF", "12-21-2026,GONE.ANS\r\n 12-25-2026 , XMAS.ANS\r\n");
         b.write("WHO.REG", "Ada Quill,Basil\r\nEnd\r\n");
         b.write("MY PIC", screen("Mine"));
         b.write("FILE.DEF", "FIRE LAWN\r\nMY PIC\r\n\r\nend\r\n");
         b.write("LAST.RAN", " 5 \r\n");
       }},
  };
  for (const auto& [name, make] : boards) {
    Board board;
    clean_board(board);
    make(board);
    const Outcome outcome = check(board);
    EXPECT_EQ(outcome.status, 0) << name << "\n" << outcome.out << outcome.err;
    EXPECT_TRUE(outcome.findings.empty()) << name << "\n" << outcome.out;
  }
  // The prefix form is found, but is likely a slip: said once, as a warning.
  Board board;
  clean_board(board);
  for (int k = 1; k <= 5; ++k) board.write("logo-W" + std::to_string(k) + ".ANS", screen("Screen"));
  set_settings(board, "N", "N", "logo-", "5");
  const Outcome outcome = check(board);
  EXPECT_EQ(outcome.status, 0);
  ASSERT_EQ(outcome.findings.size(), 1u) << outcome.out;
  EXPECT_TRUE(
      outcome.findings[0].starts_with("warning: LUMEN-A.CFG: screen_path \"logo-\" does not end in a "
                                      "backslash or slash"))
      << outcome.findings[0];
}

struct Art {
  const char* name;
  std::string bytes;      // W2.ANS
  std::string finding;    // how the finding begins, or "" for none
  std::string says;       // a phrase it holds
  std::string note;       // the SAUCE note, or "" for none
  std::string also = "";  // how a second finding begins, or "" for none
};

// The screens as a terminal draws them, and what follows their 0x1A.
TEST(Lumcheck, ScreenGeometryAndSauce) {
  const std::string centred = "\x1b[1;1H" + std::string(80, 'x') + "\r\n";
  const std::vector<Art> arts = {
      {"24 rows", rows(23) + "row 24", "", "", ""},
      {"24 rows and a line end: the cursor on row 25", rows(24), "warning: W2.ANS: takes 25 rows",
       "last line end takes the cursor to row 25", ""},
      {"25 rows", rows(25).substr(0, rows(25).size() - 2), "warning: W2.ANS: takes 25 rows", "80x24 host scrolls", ""},
      // A tall screen that only scrolls is what LUMEN-3 --page is for.
      {"30 rows", rows(30), "warning: W2.ANS: takes 31 rows",
       "its top 6 (on an 80x24 host 7) rows are lost; keep it within 24 rows, or start LUMEN-3 with --page, which "
       "stops it after each terminal-full until the caller presses Enter",
       ""},
      {"5,000 rows", rows(5000), "warning: W2.ANS: takes 5001 rows", "its top 4976 (on an 80x24 host 4977)", ""},
      // A cursor sent below the last row stops there, as on the caller's
      // terminal: row 25 at most, nothing scrolls.
      {"a row placed at row 26", "\x1b[26;1Hlow", "warning: W2.ANS: takes 25 rows", "80x24 host scrolls", ""},
      {"a row placed at row 60", "Hello\r\n\x1b[60;1HBottom", "warning: W2.ANS: takes 25 rows", "80x24 host", ""},
      {"a repeat before any character, and after a reset",
       "\x1b[b\x1b[3b\x1b"
       "c\x1b[b" +
           screen("art"),
       "", "", ""},
      // Sequences the terminal emulator mishandles are kept from it.
      {"a sequence of 40 parameters", "\x1b[" + std::string(40, ';') + "1;33m" + screen("art"), "", "", ""},
      {"a character set named like a sequence", "\x1b([" + std::string(40, ';') + "\r\n" + screen("art"), "", "", ""},
      {"a sequence broken off by a string", "\x1b[:::::\x1bP\x07" + std::string(20, ':') + "J" + screen("art"), "", "",
       ""},
      {"a parameter of 30 digits", "\x1b[" + std::string(30, '9') + "C\x1b[1;1Hart", "", "", ""},
      {"a title string", "\x1b]0;" + std::string(200, 't') + "\x07\x1b]2;more\x1b\\" + screen("art"), "", "", ""},
      {"a screen-filling test pattern", "\x1b#8" + screen("art"), "", "", ""},
      {"characters and lines deleted, the screen scrolled", screen("art") + "\x1b[P\x1b[2M\x1b[3L\x1b[S\x1b[T", "", "",
       ""},
      // Lines deleted, inserted or scrolled within the screen move no cursor
      // and add no rows, wherever the cursor stands; only a line end or a
      // wrap on the last row scrolls rows off the top.
      {"30 lines deleted at the top", "Hi\x1b[30M", "", "", ""},
      {"scrolled up 30 lines", "Hi\x1b[30S", "", "", ""},
      {"lines moved every way on a full screen", rows(23) + "row 24\x1b[1;1H\x1b[5M\x1b[25;1H\x1b[S\x1b[24;1Hlast\x1b[3L\x1b[2T\x1b[J\x1b[1;1H",
       "", "", ""},
      {"lines deleted by a sequence split over two reads", "Hi" + repeated("\x1b[m", 21844) + "\x1b[30M", "", "", ""},
      {"30 rows, then lines deleted", rows(30) + "\x1b[1;1H\x1b[30M\x1b[30S", "warning: W2.ANS: takes 30 rows",
       "its top 5", ""},
      {"80 columns", centred + std::string(80, '\xdb') + "\r\n", "", "", ""},
      {"81 columns", "short\r\n" + std::string(81, 'x') + "\r\n", "warning: W2.ANS: row 2 runs past column 80",
       "widest row reaches column 81", ""},
      {"81 columns of blanks", std::string(81, ' ') + "\r\n", "warning: W2.ANS: row 1 runs past column 80", "", ""},
      // A cursor sent past column 80 stops there: nothing wraps.
      // The cursor saved and restored as ANSI.SYS does it (CSI s, CSI u):
      // a save moves nothing, a restore goes back.
      {"a row saved and run on past column 80", std::string(70, 'A') + "\x1b[s" + std::string(20, 'C') + "\r\n",
       "warning: W2.ANS: row 1 runs past column 80", "reaches column 90", ""},
      {"a row saved and run on, the save split over two reads",
       std::string(71, 'A') + repeated("\x1b[m", 21821) + "\x1b[s" + std::string(20, 'C') + "\r\n",
       "warning: W2.ANS: row 1 runs past column 80", "reaches column 91", ""},
      {"the cursor saved, sent away and restored", "\x1b[5;1H" + std::string(75, 'A') + "\x1b[s\x1b[1;1Hx\x1b[u" +
                                                      std::string(10, 'C') + "\r\n",
       "warning: W2.ANS: row 5 runs past column 80", "reaches column 85", ""},
      {"the cursor restored where it was saved", std::string(70, 'A') + "\x1b[s\x1b[u" + std::string(5, 'C') + "\r\n",
       "", "", ""},
      {"the cursor restored to the top, then 24 rows", "\x1b[s" + rows(23) + "\x1b[u" + "top", "", "", ""},
      {"moved past every column", "\x1b[9999Cx", "", "", ""},
      {"moved 200 columns on", "Hello\x1b[200CX", "", "", ""},
      {"moved past column 80", "\x1b[1;79Habc", "warning: W2.ANS: row 1 runs past column 80", "reaches column 81", ""},
      // The one character there fills the last column, and the next wraps.
      {"moved past every column, then two characters", "Hello\x1b[200CXY",
       "warning: W2.ANS: row 1 runs past column 80", "reaches column 81", ""},
      // A row is followed past every wrap to its end; a full row and the
      // cursor sent to the next is no wrap; rows are counted as the caller's
      // terminal shows them, wrapped rows included.
      {"a row from column 11 that wraps twice", "\x1b[1;11H" + std::string(200, 'x') + "\r\n",
       "warning: W2.ANS: row 1 runs past column 80", "widest row reaches column 210", ""},
      {"a full row, then the cursor sent to the next", std::string(80, 'x') + "\x1b[2;1H" + std::string(80, 'y') + "\r\n",
       "", "", ""},
      {"a row past column 80 below three wrapped rows", repeated(std::string(80, '\xdb'), 3) + "\r\n" + std::string(81, 'x'),
       "warning: W2.ANS: row 4 runs past column 80", "reaches column 81",
       "note: W2.ANS: row 1 fills all 80 columns and runs on"},
      {"a 0x1A ends the screen early", screen("top") + "\x1a" + screen("bottom"),
       "warning: W2.ANS: TYPE stops at the end-of-file byte 0x1A at offset " + std::to_string(screen("top").size()),
       "the " + std::to_string(screen("bottom").size()) + " bytes after it are not a SAUCE record", ""},
      {"0x1A marks alone after the end", screen("top") + "\x1a\x1a\x1a", "", "", ""},
      {"SAUCE without comments", screen("art") + "\x1a" + sauce("Sunrise", 80), "", "",
       "note: W2.ANS: SAUCE record: title \"Sunrise\", author \"Ann Artist\", 80 columns, iCE colours off"},
      {"SAUCE with two comment lines",
       screen("art") + "\x1a" + comment_block({"drawn for the board", "second line"}) + sauce("Dusk", 80, 2), "", "",
       "note: W2.ANS: SAUCE record: title \"Dusk\", author \"Ann Artist\", 80 columns, iCE colours off, 2 comment "
       "lines"},
      {"SAUCE with bytes between the 0x1A and the record", screen("art") + "\x1a" + "junk" + sauce("Dusk", 80),
       "warning: W2.ANS: TYPE stops at the end-of-file byte 0x1A", "the 4 bytes after it", "note: W2.ANS: SAUCE"},
      // Callers see the record as text; the art is checked without it.
      {"SAUCE with no 0x1A before it", screen("art") + sauce("Shown", 80),
       "error: W2.ANS: its SAUCE record has no end-of-file byte 0x1A before it",
       "sends the record's 128 bytes to callers after the screen: they see \"SAUCE00Shown\" and the rest",
       "note: W2.ANS: SAUCE record: title \"Shown\""},
      {"SAUCE with comments and no 0x1A, after 24 rows", rows(23) + "row 24" + comment_block({"hello"}) + sauce("Tall", 80, 1),
       "error: W2.ANS: its SAUCE record has no end-of-file byte 0x1A before it",
       "the record's 197 bytes to callers after the screen: they see \"COMNThello\"",
       "note: W2.ANS: SAUCE record: title \"Tall\""},
      {"iCE colours without blinking", screen("plain") + "\x1a" + sauce("Ice", 80, 0, 1), "", "",
       "note: W2.ANS: SAUCE record: title \"Ice\", author \"Ann Artist\", 80 columns, iCE colours on"},
      {"a wide SAUCE width is only noted", screen("art") + "\x1a" + sauce("Wide", 160), "", "",
       "note: W2.ANS: SAUCE record: title \"Wide\", author \"Ann Artist\", 160 columns, iCE colours off"},
      // A screen saved as UTF-8 is checked as drawn, and noted.
      {"a screen saved as UTF-8", repeated("\xe2\x95\x94" + repeated("\xe2\x95\x90", 78) + "\xe2\x95\x97\r\n", 3), "", "",
       "note: W2.ANS: is saved as UTF-8, where screens are CP437: LUMEN-3 sends it as it is to a caller whose "
       "terminal takes UTF-8 and maps it to CP437 for the others (a character CP437 lacks shows as ?); with "
       "--art=as-is, or to a host that takes the door's bytes as CP437 and converts them itself, callers see each of "
       "its box, block and shade characters as two or three others (\"Γòö\" for the first)"},
      {"a screen saved as UTF-8 with a byte-order mark, 30 rows",
       "\xef\xbb\xbf" + repeated("\xe2\x96\x88 row\r\n", 30), "warning: W2.ANS: takes 31 rows", "top 6",
       "note: W2.ANS: is saved as UTF-8"},
      // Rows of 80 written without line ends are meant for the terminal's
      // wrap: a note, and no row past column 80.
      {"rows of 80 columns without line ends", "\x1b[1;1H" + repeated(std::string(80, '\xdb'), 3) + "\r\n", "", "",
       "note: W2.ANS: row 1 fills all 80 columns and runs on into the next without CR LF"},
      {"two rows of 80 and a part without line ends", "top\r\n" + std::string(200, 'x') + "\r\n", "", "",
       "note: W2.ANS: row 2 fills all 80 columns and runs on"},
      {"a SAUCE width narrower than the art", std::string(80, 'x') + "\r\n\x1a" + sauce("Narrow", 40),
       "warning: W2.ANS: its SAUCE record gives 40 columns, but its widest row takes 80",
       "break its rows at column 40; set the record's width to 80", "note: W2.ANS: SAUCE record: title \"Narrow\""},
      {"a SAUCE width wider than the art is no fault", "short\r\n\x1a" + sauce("Roomy", 80), "", "",
       "note: W2.ANS: SAUCE record: title \"Roomy\""},
      {"blinking without a SAUCE record", "\x1b[5;31mblink\x1b[0m\r\n", "", "",
       "note: W2.ANS: has blinking characters and no SAUCE record: callers' terminals show them blinking"},
      {"256 colours", "\x1b[38;5;196mred\x1b[0m\r\n", "warning: W2.ANS: selects colours of the 256-colour or 24-bit set",
       "first at offset 0): terminals of the DOS era", ""},
      {"24-bit colours written with colons", "ab\x1b[1;48:2::10:20:30mx\r\n",
       "warning: W2.ANS: selects colours of the 256-colour or 24-bit set", "first at offset 2)", ""},
      {"38 and 5 that select no colour", "\x1b[38;5H\x1b[38m\x1b[5;1H\x1b[?38;5m" + screen("art"), "", "", ""},
      {"a private mode", "\x1b[0m\x1b[?7h" + screen("art"), "", "",
       "note: W2.ANS: sets a private mode (ESC[?7h at offset 4), which terminals of the DOS era do not know"},
      {"a SAUCE title in UTF-8", screen("art") + "\x1a" + sauce("Zo\xc3\xab M\xc3\xbcller", 80),
       "warning: W2.ANS: its SAUCE record's title is written in UTF-8, where SAUCE texts are CP437",
       "viewers show it as \"Zo├½ M├╝ller\"", "note: W2.ANS: SAUCE record: title \"Zo├½ M├╝ller\""},
      {"a SAUCE title in CP437", screen("art") + "\x1a" + sauce("Caf\x82 \xc9\xcd\xbb", 80), "", "",
       "note: W2.ANS: SAUCE record: title \"Café ╔═╗\""},
  };
  // iCE art with blinking characters: the door shows the bright backgrounds
  // to the callers whose terminals take them, and says who sees blinking.
  {
    Board board;
    clean_board(board);
    board.write("W2.ANS", "\x1b[5;47mbright\x1b[0m\r\n\x1a" + sauce("Ice", 80, 0, 1));
    const Outcome outcome = check(board);
    EXPECT_TRUE(outcome.findings.empty()) << outcome.out;
    EXPECT_EQ(outcome.status, 0);
    ASSERT_EQ(outcome.notes.size(), 2u) << outcome.out;
    EXPECT_TRUE(outcome.notes[0].starts_with("note: W2.ANS: SAUCE record: title \"Ice\", author \"Ann Artist\", "
                                             "80 columns, iCE colours on"))
        << outcome.notes[0];
    EXPECT_TRUE(outcome.notes[1].starts_with("note: W2.ANS: is drawn for iCE colours")) << outcome.notes[1];
    EXPECT_NE(outcome.notes[1].find("asks CTerm-class BBS clients for them (CSI ?33h)"), std::string::npos);
  }
  // A tall screen that draws a picture (moving above the rows it has
  // drawn) before it is a terminal-full is no text that --page stops.
  {
    Board board;
    clean_board(board);
    board.write("W2.ANS", "a\r\nb\x1b[1;1H" + rows(30));
    const Outcome outcome = check(board);
    ASSERT_EQ(outcome.findings.size(), 1u) << outcome.out;
    EXPECT_TRUE(outcome.findings[0].starts_with("warning: W2.ANS: takes 31 rows")) << outcome.findings[0];
    EXPECT_TRUE(outcome.findings[0].ends_with("rows are lost; keep it within 24 rows")) << outcome.findings[0];
  }
  for (const Art& art : arts) {
    Board board;
    clean_board(board);
    board.write("W2.ANS", art.bytes);
    const Outcome outcome = check(board);
    if (art.finding.empty()) {
      EXPECT_TRUE(outcome.findings.empty()) << art.name << "\n" << outcome.out;
      EXPECT_EQ(outcome.status, 0) << art.name;
    } else {
      ASSERT_EQ(outcome.findings.size(), art.also.empty() ? 1u : 2u) << art.name << "\n" << outcome.out;
      EXPECT_TRUE(outcome.findings[0].starts_with(art.finding)) << art.name << ": " << outcome.findings[0];
      if (!art.also.empty()) {
        EXPECT_TRUE(outcome.findings[1].starts_with(art.also)) << outcome.findings[1];
      }
      EXPECT_NE(outcome.findings[0].find(art.says), std::string::npos) << art.name << ": " << outcome.findings[0];
      EXPECT_EQ(outcome.status, art.finding.starts_with("error") ? 1 : 0) << art.name;
    }
    if (art.note.empty()) {
      EXPECT_TRUE(outcome.notes.empty()) << art.name << "\n" << outcome.out;
    } else {
      ASSERT_EQ(outcome.notes.size(), 1u) << art.name << "\n" << outcome.out;
      EXPECT_TRUE(outcome.notes[0].starts_with(art.note)) << art.name << ": " << outcome.notes[0];
    }
  }
}

// Every screen and picture is drawn, once however many names lead to it.
TEST(Lumcheck, DateScreensAndPicturesAreDrawnOnceEach) {
  Board board;
  clean_board(board);
  board.write("XMAS.ANS", rows(26));
  board.write("LAWN", std::string(90, 'x'));
  board.write("DATES.DEF", "12-25-2026\r\nXMAS.ANS\r\n12-25-2027\r\nxmas.ans\r\n");
  board.write("FILE.DEF", "FIRE\r\nLAWN\r\nlawn\r\nEND\r\n");
  const Outcome outcome = check(board);
  ASSERT_EQ(outcome.findings.size(), 2u) << outcome.out;
  EXPECT_TRUE(outcome.findings[0].starts_with("warning: XMAS.ANS: takes 27 rows")) << outcome.findings[0];
  EXPECT_TRUE(outcome.findings[1].starts_with("warning: LAWN: row 1 runs past column 80")) << outcome.findings[1];
}

// Texts from the board's files reach the sysop's terminal as characters,
// never as control bytes it would obey.
TEST(Lumcheck, TextsFromTheFilesAreShownSafely) {
  Board board;
  clean_board(board);
  board.write("W1.ANS", screen("art") + "\x1a" + sauce("\xdb\xdb \x1b[2J\x07gone", 80));
  const Outcome utf8 = check(board);
  ASSERT_EQ(utf8.notes.size(), 1u) << utf8.out;
  EXPECT_TRUE(utf8.notes[0].starts_with("note: W1.ANS: SAUCE record: title \"██ ^[[2J^Ggone\"")) << utf8.notes[0];
  const Outcome c = run_lumcheck({board.path()}, board.path(), "C");
  ASSERT_EQ(c.notes.size(), 1u) << c.out;
  EXPECT_TRUE(c.notes[0].starts_with("note: W1.ANS: SAUCE record: title \"<DB><DB> ^[[2J^Ggone\"")) << c.notes[0];
  EXPECT_EQ(c.out.find('\x1b'), std::string::npos);
}

// The files of a board and their times, to show that a check leaves them be.
std::map<std::string, std::pair<std::string, fs::file_time_type>> snapshot(const Board& board) {
  std::map<std::string, std::pair<std::string, fs::file_time_type>> files;
  for (const auto& entry : fs::recursive_directory_iterator(board.path())) {
    const std::string name = fs::relative(entry.path(), board.path()).string();
    files[name] = {entry.is_regular_file() ? board.read(name) : "", fs::last_write_time(entry.path())};
  }
  return files;
}

TEST(Lumcheck, DemoBoardIsCleanAndUnchanged) {
  Board board;
  board.copy_from(EXAMPLES_DIR "/board");
  if (geteuid() == 0) give_to_door_user(board);
  const auto before = snapshot(board);
  const Outcome outcome = check(board);
  EXPECT_EQ(outcome.status, 0) << outcome.out;
  EXPECT_TRUE(outcome.findings.empty()) << outcome.out;
  // W2.ANS carries a SAUCE record, shown for information; README.txt is
  // one more file a caller can read in Easel.
  ASSERT_EQ(outcome.notes.size(), 2u) << outcome.out;
  EXPECT_TRUE(outcome.notes[0].starts_with("note: W2.ANS: SAUCE record: ")) << outcome.notes[0];
  EXPECT_TRUE(outcome.notes[1].starts_with("note: README.txt: any caller can read it in Easel")) << outcome.notes[1];
  EXPECT_EQ(outcome.summary, "LUMCHECK: " + board.path() + ": no errors, no warnings");
  EXPECT_EQ(snapshot(board), before);
}

// The broken example board, checked as the current directory (no DIR).
TEST(Lumcheck, BrokenDemoBoardShowsEveryKindOfFile) {
  Board board;
  fs::copy(EXAMPLES_DIR "/broken-board", board.path(), fs::copy_options::recursive);
  const auto before = snapshot(board);
  const Outcome outcome = run_lumcheck({}, board.path());
  EXPECT_EQ(outcome.status, 1) << outcome.out;
  for (const char* file : {"LUMEN-A.CFG", "LAST.RAN", "W", "DATES.DEF", "FILE.DEF", "WHO.REG"}) {
    bool found = false;
    for (const std::string& line : outcome.findings) {
      found =
          found || line.starts_with(std::string("error: ") + file) || line.starts_with(std::string("warning: ") + file);
    }
    EXPECT_TRUE(found) << "no finding for " << file << "\n" << outcome.out;
  }
  EXPECT_FALSE(outcome.notes.empty()) << outcome.out;
  EXPECT_EQ(snapshot(board), before);
}

// A report that cannot be written does not pass for a clean board.
TEST(Lumcheck, AReportLostOnAFullDiskIsNoPass) {
  const std::string command = std::string(LUMCHECK_PATH) + " " + EXAMPLES_DIR + "/board > /dev/full 2>/dev/null";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

TEST(Lumcheck, BadUsage) {
  Board board;
  clean_board(board);
  struct Usage {
    std::vector<std::string> args;
    std::string complaint;
  };
  std::vector<Usage> usages = {
      {{"--verbose"}, "LUMCHECK: unknown option '--verbose'\nTry LUMCHECK --help\n"},
      {{"-x", board.path()}, "LUMCHECK: unknown option '-x'\n"},
      {{board.path(), "--socket=3"}, "LUMCHECK: unknown option '--socket=3'\n"},
      {{"--html", board.path()}, "LUMCHECK: --html needs a value: --html=FILE\n"},
      {{board.path(), board.path()}, "LUMCHECK: one board directory at a time"},
      {{board.path() + "/LAST.RAN"}, ("LUMCHECK: " + board.path() + "/LAST.RAN: not a directory\n")},
      {{board.path() + "/nowhere"}, ("LUMCHECK: " + board.path() + "/nowhere: No such file or directory\n")},
  };
  // Control bytes of the arguments are written as \xNN.
  const std::string odd = "\x1b]0;x\x07\x9b" "2J";
  const std::string odd_shown = "\\x1B]0;x\\x07\\x9B2J";
  board.write(odd, "");
  usages.push_back({{"--x" + odd}, "LUMCHECK: unknown option '--x" + odd_shown + "'\n"});
  usages.push_back({{board.path(), odd}, "LUMCHECK: one board directory at a time, not also " + odd_shown + "\n"});
  usages.push_back({{odd}, "LUMCHECK: " + odd_shown + ": not a directory\n"});
  usages.push_back({{odd + "/"}, "LUMCHECK: " + odd_shown + "/: Not a directory\n"});
  usages.push_back({{"--user=no-such-user", board.path()}, "LUMCHECK: --user: no user no-such-user\n"});
  usages.push_back({{"--user=" + odd, board.path()}, "LUMCHECK: --user: no user " + odd_shown + "\n"});
  usages.push_back({{"--user=", board.path()}, "LUMCHECK: --user=: NAME must name a user\n"});
  for (const Usage& usage : usages) {
    const Outcome outcome = run_lumcheck(usage.args, board.path());
    EXPECT_EQ(outcome.status, 2) << usage.args[0];
    EXPECT_EQ(outcome.out, "") << usage.args[0];
    EXPECT_TRUE(outcome.err.starts_with(usage.complaint)) << outcome.err;
  }
  const Outcome version = run_lumcheck({"--version"}, board.path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "LUMCHECK 3.01\n");
  const Outcome help = run_lumcheck({"--help"}, board.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: LUMCHECK [--user=NAME] [--html=FILE] [DIR]\n")) << help.out;
  EXPECT_NE(help.out.find("  --user=NAME         check the files as the user the door runs as"), std::string::npos);
  // "--" ends the options: a board directory may begin with a dash.
  fs::create_directory(fs::path(board.path()) / "-board");
  const Outcome dashed = run_lumcheck({"--", "-board"}, board.path());
  EXPECT_EQ(dashed.status, 1) << dashed.out << dashed.err;
  EXPECT_TRUE(dashed.summary.ends_with("/-board: 2 errors, 2 warnings")) << dashed.out;
  // The summary names the board with its control bytes written as \xNN.
  const std::string named = "b\x1b[31m\x9b" "1m\xc2\x85";
  fs::create_directory(fs::path(board.path()) / named);
  const Outcome odd_board = run_lumcheck({named}, board.path());
  EXPECT_TRUE(odd_board.summary.ends_with("/b\\x1B[31m\\x9B1m\\xC2\\x85: 2 errors, 2 warnings")) << odd_board.out;
}

}  // namespace
}  // namespace lumen::test
