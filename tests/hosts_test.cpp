// The door as each kind of BBS host hands it its caller, all on loopback, with
// the test as the host and as the caller's terminal: a line-edited pty behind
// a host that converts CP437 to UTF-8, a raw pty whose input carries the
// host's own telnet replies, the caller's raw TCP socket (on stdin, as
// --socket and through DOOR32.SYS), the other drop files as ENiGMA½ and WWIV
// write them (DOOR.SYS, CHAIN.TXT), and Debian's telnet client, straight to
// the door and through telnetd. Then the character set probe against
// terminals that answer it in each way.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/host_caller.h"
#include "tests/support/board.h"
#include "tests/support/lumsetup_run.h"

namespace lumen::test {
namespace {

const std::string kBanner = " Lumen Version 3.01  ";
const std::string kQuestion = " Would you like to see the Login Screen? (Y/n) -> ";
const std::string kClosing = " [Vireo Software";
// The rotation screen: row 5, bright green, a block and a 0xFF (CP437's
// no-break space) between X and Y.
const std::string kScreen = "\x1b[5;1H\x1b[1;32mSCREEN 2 \xdb X\xffY\x1b[0m";
const std::string kScreenShown = "SCREEN 2 █ X\u00a0Y";
const std::string kMenuTitle = "Lumen Version 3.01 Configuration Program";
const std::string kPathsTitle = "        Lumen Version 3.01 Paths & File Names Configuration Program";
const std::string kSettings = settings_lines("Y", "N", "C:\\BBS\\LUMEN\\TEXT\\", "10", "Test Board");

bool client_tools_missing(const Host& host, std::string& why) {
  const bool client = host.handoff == Handoff::telnet_client || host.handoff == Handoff::telnetd;
  if (client && access(kTelnetClient, X_OK) != 0) {
    why = std::string("Debian's telnet client (package inetutils-telnet) is not installed: no ") + kTelnetClient;
    return true;
  }
  if (host.handoff == Handoff::telnetd && access(kTelnetd, X_OK) != 0) {
    why = std::string("Debian's telnetd (package inetutils-telnetd) is not installed: no ") + kTelnetd;
    return true;
  }
  return false;
}

// Every file of the board, name -> bytes.
std::map<std::string, std::string> files_of(const Board& board) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(board.path())) {
    if (entry.is_regular_file()) files[entry.path().filename().string()] = board.read(entry.path().filename().string());
  }
  return files;
}

class Hosted : public ::testing::TestWithParam<Host> {
 protected:
  void SetUp() override {
    std::string why;
    if (client_tools_missing(GetParam(), why)) GTEST_SKIP() << why;
    // Type 2 with the caller's socket as descriptor 5 for the drop file
    // hand-off; type 2 with handle -1 for a door on stdio, as ENiGMA½ writes it.
    const std::string handle = GetParam().handoff == Handoff::drop_file ? "5" : "-1";
    board.write("DOOR32.SYS",
                "2\r\n" + handle + "\r\n38400\r\nTest BBS 1.0\r\n1\r\nA Caller\r\nCaller\r\n10\r\n60\r\n1\r\n1\r\n");
    // The other formats as ENiGMA½ and WWIV write them.
    board.write("DOOR.SYS", fixture("enigma/DOOR.SYS"));
    board.write("chain.txt", fixture("wwiv/chain.txt"));
  }
  static std::string fixture(const std::string& name) {
    std::ifstream in(std::string(DROP_FILES_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void logon_board() {
    board.write("LUMEN-A.CFG", settings_lines("Y", "N", "", "5", "Test Board"));
    board.write("LAST.RAN", "2\r\n");
    board.write("W2.ANS", kScreen);
  }
  std::unique_ptr<Caller> start(const std::string& program, std::vector<std::string> tail = {}) {
    return std::make_unique<Caller>(GetParam(), board, program, std::move(tail));
  }
  // The logon's banner and question, in their colours.
  void expect_question(Caller& caller) {
    ASSERT_TRUE(caller.wait_for_text(2, 1, kQuestion)) << caller.screen();
    EXPECT_EQ(caller.text(1, 1, 21), kBanner);
    EXPECT_EQ(caller.fg(1, 1), 14);
    EXPECT_EQ(caller.bg(1, 1), 1);
    EXPECT_EQ(caller.fg(2, 2), 14);
    EXPECT_EQ(caller.bg(2, 2), 0);
  }
  // The closing banner, a normal end, and no undoubled 0xFF on the way.
  void expect_closing(Caller& caller) {
    ASSERT_TRUE(caller.wait_for_text(1, 1, kClosing)) << caller.screen();
    EXPECT_EQ(caller.fg(1, 3), 12);
    EXPECT_EQ(caller.wait_exit(), 0) << caller.screen();
    EXPECT_EQ(caller.undoubled(), 0);
  }
  Board board;
};

// Synchronet's Standard I/O and ENiGMA½ leave the pty line-edited and
// convert the door's CP437 for a UTF-8 caller; the door must send CP437
// whatever its locale when told so or when it asks the terminal, and keep
// to stdio when the drop file names no socket (ENiGMA½ writes its own
// lower-case door32.sys; the name is found whatever its case). Talisman
// gives a raw pty and writes its own telnet replies into it. The rest hand
// over the caller's TCP socket, telnet and all.
const Host kHosts[] = {
    {.name = "SynchronetStandard_CLocale", .handoff = Handoff::line_edited_pty},
    {.name = "SynchronetStandard_CharsetOption", .handoff = Handoff::line_edited_pty, .locale = "C.UTF-8",
     .options = {"--charset=cp437"}},
    {.name = "Enigma_CharsetAuto", .handoff = Handoff::line_edited_pty, .locale = "C.UTF-8",
     .options = {"--charset=auto"}},
    {.name = "Enigma_DropFileForStdio", .handoff = Handoff::line_edited_pty, .options = {"--dropfile=door32.sys"}},
    {.name = "Enigma_DoorSys", .handoff = Handoff::line_edited_pty, .options = {"--dropfile=DOOR.SYS"}},
    {.name = "WwivStdio_ChainTxt", .handoff = Handoff::line_edited_pty, .options = {"--dropfile=CHAIN.TXT"}},
    {.name = "Talisman", .handoff = Handoff::raw_pty, .writes_telnet = true},
    {.name = "WwivNone_SocketOnStdin", .handoff = Handoff::stdin_socket},
    {.name = "Magicka_SocketOption", .handoff = Handoff::socket_option},
    // WWIV's exec mode none: the socket by --socket, the rest from DOOR.SYS.
    {.name = "WwivNone_SocketAndDoorSys", .handoff = Handoff::socket_option, .options = {"--dropfile=DOOR.SYS"}},
    {.name = "SynchronetSocket_DropFile", .handoff = Handoff::drop_file},
};

// On a socket the door offers to echo and to go without go-aheads before it
// asks; the client's answers, its window size and its terminal type (which
// the door never asked for) are never typed text.
TEST_P(Hosted, LogonAnsweredNShowsNothing) {
  logon_board();
  auto caller = start(LUMEN3_PATH);
  expect_question(*caller);
  if (caller->speaks_telnet()) {
    EXPECT_NE(caller->telnet_offers().find("\xff\xfb\x01"), std::string::npos) << "WILL ECHO";
    EXPECT_NE(caller->telnet_offers().find("\xff\xfb\x03"), std::string::npos) << "WILL SUPPRESS-GO-AHEAD";
  }
  caller->type("n");
  ASSERT_TRUE(caller->wait_for_text(2, 51, "n")) << caller->screen();
  caller->read_for(std::chrono::milliseconds(100));
  EXPECT_EQ(caller->text(2, 51, 3), "n  ") << "echoed once";
  EXPECT_EQ(caller->cursor(), std::make_pair(2, 52));
  caller->type("\r");
  expect_closing(*caller);
  EXPECT_EQ(caller->received().find("SCREEN"), std::string::npos);
  EXPECT_EQ(board.read("LAST.RAN"), "2\r\n");
}

TEST_P(Hosted, LogonAnsweredEnterShowsTheScreen) {
  logon_board();
  auto caller = start(LUMEN3_PATH);
  expect_question(*caller);
  caller->type("\r");
  ASSERT_TRUE(caller->wait_for_text(5, 1, kScreenShown)) << caller->screen();
  EXPECT_EQ(caller->fg(5, 1), 10);
  EXPECT_EQ(caller->fg(5, 10), 10);
  EXPECT_TRUE(caller->wait_until([&] { return board.read("LAST.RAN") == "3\r\n"; }));
  caller->type("qz");
  ASSERT_TRUE(caller->wait_for_text(1, 1, "qzumen")) << caller->screen();  // over the banner
  caller->type("\r");
  expect_closing(*caller);
  EXPECT_EQ(caller->times_received("qz"), 1u) << "echoed twice";
  EXPECT_EQ(board.read("LAST.RAN"), "3\r\n");
}

TEST_P(Hosted, EaselViewsAPicture) {
  logon_board();
  board.write("FILE.DEF", "FIRE\r\nLAWN\r\nEND\r\n");
  board.write("FIRE", "\x1b[6;5H\x1b[1;31m\xdb\xdb FIRE \xb1\xb0\x1b[0m");
  board.write("LAWN", "\x1b[6;5HLAWN");
  const auto before = files_of(board);
  auto caller = start(LUMEN3_PATH, {"/A"});
  ASSERT_TRUE(caller->wait_for_text(13, 1, "                 Easel Version 1")) << caller->screen();
  EXPECT_EQ(caller->text(1, 5, 1), "│") << caller->screen();
  EXPECT_EQ(caller->fg(1, 5), 11);
  caller->type("\r");
  ASSERT_TRUE(caller->wait_for_text(20, 1, " View   Help   Quit ")) << caller->screen();
  EXPECT_EQ(caller->text(4, 1, 5), "FIRE ");
  EXPECT_EQ(caller->text(5, 1, 5), "LAWN ");
  EXPECT_EQ(caller->fg(4, 1), 14);
  EXPECT_EQ(caller->bg(20, 1), 1);
  caller->type("v\r");
  ASSERT_TRUE(caller->wait_for_text(20, 1, "View Which File ")) << caller->screen();
  caller->type("FIRE\r");
  ASSERT_TRUE(caller->wait_for_text(6, 5, "██ FIRE ▒░")) << caller->screen();
  EXPECT_EQ(caller->fg(6, 5), 12);
  EXPECT_EQ(caller->text(20, 1, 20), std::string(20, ' ')) << "the picture has the screen to itself";
  caller->type("\r");
  ASSERT_TRUE(caller->wait_for_text(20, 1, " View   Help   Quit ")) << caller->screen();
  EXPECT_EQ(caller->text(4, 1, 5), "FIRE ");
  caller->type("q\r");
  EXPECT_EQ(caller->wait_exit(), 0) << caller->screen();
  EXPECT_EQ(caller->undoubled(), 0);
  EXPECT_EQ(files_of(board), before);
}

TEST_P(Hosted, LumsetupMenuByArrowKeys) {
  board.write("LUMEN-A.CFG", kSettings);
  auto caller = start(LUMSETUP_PATH);
  ASSERT_TRUE(caller->wait_for_text(7, 20, kMenuTitle)) << caller->screen();
  ASSERT_TRUE(caller->wait_for_text(19, 22, "8) Exit Configuration")) << caller->screen();
  EXPECT_EQ(caller->bg(7, 20), 3);
  ASSERT_TRUE(caller->wait_until([&] { return caller->fg(12, 22) == 12; })) << "the bar starts on entry 1";
  // The bar moves before any Enter: behind a telnet client, character mode.
  caller->type("\x1b[B\x1b[B");  // Down, Down
  ASSERT_TRUE(caller->wait_until([&] { return caller->fg(14, 22) == 12; })) << caller->screen();
  EXPECT_EQ(caller->bg(14, 22), 0);
  EXPECT_EQ(caller->fg(12, 22), 1);
  EXPECT_EQ(caller->bg(12, 22), 7);
  caller->type("\r");
  ASSERT_TRUE(caller->wait_for_text(4, 1, kPathsTitle)) << caller->screen();
  ASSERT_TRUE(caller->wait_for_text(17, 27, "Option: ")) << caller->screen();
  caller->type("2\r");  // Quit to Main Menu
  ASSERT_TRUE(caller->wait_for_text(7, 20, kMenuTitle)) << caller->screen();
  ASSERT_TRUE(caller->wait_until([&] { return caller->fg(12, 22) == 12; })) << caller->screen();
  caller->type("\x1b[A");  // Up from entry 1 wraps to 8
  ASSERT_TRUE(caller->wait_until([&] { return caller->fg(19, 22) == 12; })) << caller->screen();
  caller->type("\r");
  ASSERT_TRUE(caller->wait_for_text(1, 1, " Do you want to save the Configuration Settings Y/N -> "))
      << caller->screen();
  caller->type("y\r");
  ASSERT_TRUE(caller->wait_for_text(1, 1, "Thank you for Selecting Lumen")) << caller->screen();
  EXPECT_EQ(caller->wait_exit(), 0) << caller->screen();
  EXPECT_EQ(caller->undoubled(), 0);
  EXPECT_EQ(board.read("LUMEN-A.CFG"), saved_settings("Y", "N", "C:\\BBS\\LUMEN\\TEXT\\", "10", "Test Board"));
}

// The caller goes away at the question, with an answer typed or without:
// the door ends quietly, changing nothing.
TEST_P(Hosted, HangUpAtTheQuestionEndsQuietly) {
  logon_board();
  const auto before = files_of(board);
  for (const std::string typed : {"Y", ""}) {
    SCOPED_TRACE("typed '" + typed + "'");
    auto caller = start(LUMEN3_PATH);
    expect_question(*caller);
    if (!typed.empty()) {
      caller->type(typed);
      ASSERT_TRUE(caller->wait_for_text(2, 51, typed)) << caller->screen();
    }
    caller->hang_up();
    EXPECT_EQ(caller->wait_exit(), 0);
    EXPECT_EQ(files_of(board), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Hosts, Hosted, ::testing::ValuesIn(kHosts),
                         [](const ::testing::TestParamInfo<Host>& host) { return host.param.name; });


// Debian's telnet client in a pty (C locale) against the door on a raw
// socket, and against telnetd running the door on its pty.
const Host kClients[] = {
    {.name = "TelnetClient_DoorOnSocket", .handoff = Handoff::telnet_client},
    {.name = "TelnetClient_BehindTelnetd", .handoff = Handoff::telnetd},
};

using TelnetClient = Hosted;

// Keys go one at a time and only the door echoes them; Enter ends a line;
// a 0xFF in a screen reaches the client's terminal as one 0xFF.
TEST_P(TelnetClient, LogonWithOneEchoAndEveryByteOnce) {
  logon_board();
  auto caller = start(LUMEN3_PATH);
  expect_question(*caller);
  caller->type("\r");
  ASSERT_TRUE(caller->wait_for_text(5, 1, kScreenShown)) << caller->screen();
  EXPECT_EQ(caller->times_received("X\xffY"), 1u);
  EXPECT_EQ(caller->received().find("\xff\xff"), std::string::npos);
  caller->type("abc");
  ASSERT_TRUE(caller->wait_for_text(1, 1, "abcmen")) << caller->screen();
  caller->read_for(std::chrono::milliseconds(200));
  caller->type("\r");
  expect_closing(*caller);
  EXPECT_EQ(caller->times_received("abc"), 1u) << "echoed by the client as well";
  EXPECT_TRUE(caller->wait_until([&] { return caller->times_received("Connection closed by foreign host.") == 1; }))
      << caller->screen();
  EXPECT_EQ(board.read("LAST.RAN"), "3\r\n");
}

// The client's own "mode line" (escape, then the command) asks the door to
// stop echoing: from then on the client shows what is typed, the door does
// not show it again, and a line ends with a bare LF.
TEST(TelnetClientLineMode, TypedTextShowsOnce) {
  const Host host{.name = "TelnetClient_LineMode", .handoff = Handoff::telnet_client};
  std::string why;
  if (client_tools_missing(host, why)) GTEST_SKIP() << why;
  Board board;
  board.write("LUMEN-A.CFG", settings_lines("Y", "N", "", "5", "Test Board"));
  board.write("LAST.RAN", "2\r\n");
  board.write("W2.ANS", kScreen);
  Caller caller(host, board, LUMEN3_PATH, {});
  ASSERT_TRUE(caller.wait_for_text(2, 1, kQuestion)) << caller.screen();
  caller.type("\x1d");  // the client's escape character
  ASSERT_TRUE(caller.wait_until([&] { return caller.times_received("telnet> ") == 1; })) << caller.screen();
  caller.type("mode line\r");
  ASSERT_TRUE(caller.wait_until([&] { return caller.times_received("mode line") == 1; })) << caller.screen();
  caller.read_for(std::chrono::milliseconds(200));
  caller.type("\r");
  ASSERT_TRUE(caller.wait_for_text(5, 1, kScreenShown)) << caller.screen();
  // The client echoes at once, wherever the cursor is: the wait puts it home first.
  ASSERT_TRUE(caller.wait_until([&] { return caller.cursor() == std::make_pair(1, 1); })) << caller.screen();
  caller.type("abc");
  ASSERT_TRUE(caller.wait_for_text(1, 1, "abcmen")) << caller.screen();
  caller.type("\r");
  ASSERT_TRUE(caller.wait_for_text(1, 1, kClosing)) << caller.screen();
  EXPECT_EQ(caller.wait_exit(), 0) << caller.screen();
  EXPECT_EQ(caller.times_received("abc"), 1u) << "shown by the client and again by the door";
  EXPECT_EQ(board.read("LAST.RAN"), "3\r\n");
}

INSTANTIATE_TEST_SUITE_P(Debian, TelnetClient, ::testing::ValuesIn(kClients),
                         [](const ::testing::TestParamInfo<Host>& host) { return host.param.name; });
INSTANTIATE_TEST_SUITE_P(Debian, Hosted, ::testing::ValuesIn(kClients),
                         [](const ::testing::TestParamInfo<Host>& host) { return host.param.name; });

// --charset=auto asks the caller's terminal. A UTF-8 terminal reports the
// cursor one column on after a two-byte character, a CP437 one (or a
// converting host) two; a terminal that says nothing gets CP437.
struct Probe {
  Host host;
  bool utf8;  // the character set the door must pick
};

void PrintTo(const Probe& probe, std::ostream* out) { *out << probe.host.name; }

Host probing(std::string name, Handoff handoff, Shows shows, Answers answers = Answers::at_once) {
  return {.name = std::move(name), .handoff = handoff, .shows = shows, .locale = "C", .options = {"--charset=auto"},
          .answers = answers};
}

const Probe kProbes[] = {
    {probing("Utf8Terminal_RawPty", Handoff::raw_pty, Shows::utf8), true},
    {probing("Utf8Terminal_Socket", Handoff::stdin_socket, Shows::utf8), true},
    {probing("Cp437Terminal_RawPty", Handoff::raw_pty, Shows::cp437), false},
    {probing("Cp437Terminal_Socket", Handoff::stdin_socket, Shows::cp437), false},
    {probing("SilentTerminal_RawPty", Handoff::raw_pty, Shows::cp437, Answers::never), false},
    {probing("SilentTerminal_Socket", Handoff::stdin_socket, Shows::cp437, Answers::never), false},
    {probing("LateAnswer_Socket", Handoff::stdin_socket, Shows::cp437, Answers::late), false},
    {probing("Utf8Terminal_TelnetClient", Handoff::telnet_client, Shows::utf8), true},
    {probing("Utf8Terminal_BehindTelnetd", Handoff::telnetd, Shows::utf8), true},
    {probing("Cp437Terminal_BehindTelnetd", Handoff::telnetd, Shows::cp437), false},
};

class CharsetProbe : public ::testing::TestWithParam<Probe> {
 protected:
  void SetUp() override {
    std::string why;
    if (client_tools_missing(GetParam().host, why)) GTEST_SKIP() << why;
    board.write("LUMEN-A.CFG", settings_lines("Y", "N", "", "5", "Test Board"));
    board.write("LAST.RAN", "2\r\n");
    board.write("W2.ANS", kScreen);
  }
  // Starts `program` and waits for the probe's requests, of which CSI c is
  // the last; what is typed next comes right behind the terminal's answers.
  std::unique_ptr<Caller> start(const std::string& program) {
    auto caller = std::make_unique<Caller>(GetParam().host, board, program, std::vector<std::string>{});
    EXPECT_TRUE(caller->wait_until([&] { return caller->times_received("\x1b[c") == 1; })) << caller->screen();
    return caller;
  }
  // The screen just before the program's first clear: the probe's row is
  // blank again and the cursor back at its start.
  void expect_probe_erased(const Caller& caller) {
    const std::string& received = caller.received();
    const auto asked = received.find("\x1b[6n");
    ASSERT_NE(asked, std::string::npos);
    const auto cleared = received.find("\x1b[2J", asked);
    ASSERT_NE(cleared, std::string::npos);
    const auto before = caller.replay(cleared);
    const auto [row, col] = before->cursor();
    EXPECT_EQ(col, 1);
    EXPECT_EQ(before->row_text(row), std::string(80, ' ')) << "row " << row;
  }
  Board board;
};

TEST_P(CharsetProbe, AnswerTypedBehindTheReplyIsTheAnswer) {
  auto caller = start(LUMEN3_PATH);
  caller->type("n");
  ASSERT_TRUE(caller->wait_for_text(2, 1, kQuestion + "n ")) << caller->screen();
  caller->read_for(std::chrono::milliseconds(GetParam().host.answers == Answers::late ? 1000 : 100));
  EXPECT_EQ(caller->text(2, 51, 10), "n         ") << "nothing of the reply is typed";
  caller->type("\r");
  ASSERT_TRUE(caller->wait_for_text(1, 1, kClosing)) << caller->screen();
  EXPECT_EQ(caller->wait_exit(), 0) << caller->screen();
  EXPECT_EQ(caller->received().find("SCREEN"), std::string::npos);
  EXPECT_EQ(board.read("LAST.RAN"), "2\r\n");
  expect_probe_erased(*caller);
}

TEST_P(CharsetProbe, ScreenComesInTheCharsetPicked) {
  auto caller = start(LUMEN3_PATH);
  caller->type("\r");
  ASSERT_TRUE(caller->wait_for_text(5, 1, kScreenShown)) << caller->screen();
  const std::string& received = caller->received();
  const std::string screen = received.substr(received.find("SCREEN 2"));
  if (GetParam().utf8) {
    EXPECT_NE(screen.find("\xe2\x96\x88 X\xc2\xa0Y"), std::string::npos) << "UTF-8 blocks";
  } else {
    EXPECT_NE(screen.find("\xdb X\xffY"), std::string::npos) << "CP437 bytes";
  }
  caller->type("\r");
  ASSERT_TRUE(caller->wait_for_text(1, 1, kClosing)) << caller->screen();
  EXPECT_EQ(caller->wait_exit(), 0) << caller->screen();
  EXPECT_EQ(board.read("LAST.RAN"), "3\r\n");
}

TEST_P(CharsetProbe, LumsetupMenuTakesOnlyTheKeys) {
  board.write("LUMEN-A.CFG", kSettings);
  auto caller = start(LUMSETUP_PATH);
  caller->type("\x1b[B\r");  // Down, Enter: entry 2
  ASSERT_TRUE(caller->wait_for_text(4, 1, "                Lumen Version 3.01 Main Configuration Program"))
      << caller->screen();
  ASSERT_TRUE(caller->wait_for_text(19, 27, "Option: ")) << caller->screen();
  caller->read_for(std::chrono::milliseconds(GetParam().host.answers == Answers::late ? 1000 : 100));
  caller->type("5\r");  // Quit to Main Menu
  ASSERT_TRUE(caller->wait_for_text(7, 20, kMenuTitle)) << caller->screen();
  ASSERT_TRUE(caller->wait_until([&] { return caller->fg(12, 22) == 12; })) << caller->screen();
  caller->type("8n\r");
  ASSERT_TRUE(caller->wait_for_text(1, 1, "Thank you for Selecting Lumen")) << caller->screen();
  EXPECT_EQ(caller->wait_exit(), 0) << caller->screen();
  EXPECT_EQ(board.read("LUMEN-A.CFG"), kSettings);
}

INSTANTIATE_TEST_SUITE_P(Terminals, CharsetProbe, ::testing::ValuesIn(kProbes),
                         [](const ::testing::TestParamInfo<Probe>& probe) { return probe.param.host.name; });

}  // namespace
}  // namespace lumen::test
