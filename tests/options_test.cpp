// The command line of both programs: options, their errors, the usage text
// and the command tail after them.
#include "platform/options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>


namespace lumen {
namespace {

using std::chrono::seconds;

OptionsResult parse(std::vector<std::string_view> args, Program program = Program::lumen3) {
  return parse_options(args, program);
}

TEST(Options, ReadsEveryOptionBeforeTheTail) {
  const OptionsResult result = parse({"--socket=3", "--dropfile=/bbs/node1/door32.sys", "--telnet=off",
                                      "--charset=cp437", "--idle=300", "--baud=9600", "--page", "/A"});
  ASSERT_EQ(result.error, "");
  const Options& o = result.options;
  EXPECT_EQ(o.action, Action::run);
  EXPECT_EQ(o.socket, 3);
  EXPECT_EQ(o.drop_file, "/bbs/node1/door32.sys");
  EXPECT_EQ(o.telnet, false);
  EXPECT_EQ(o.charset, Charset::cp437);
  EXPECT_EQ(o.idle, seconds(300));
  EXPECT_EQ(o.baud, 9600);
  EXPECT_TRUE(o.page);
  EXPECT_EQ(o.tail, std::vector<std::string>{"/A"});
}

TEST(Options, NoneGivenChangesNothing) {
  const OptionsResult result = parse({});
  ASSERT_EQ(result.error, "");
  const Options& o = result.options;
  EXPECT_EQ(o.action, Action::run);
  EXPECT_FALSE(o.socket || o.drop_file || o.telnet || o.idle || o.baud || o.page);
  EXPECT_FALSE(o.charset || o.ask_terminal) << "the locale decides";
  EXPECT_TRUE(o.tail.empty());
}

TEST(Options, TheTailStartsAtTheFirstWordThatIsNoOption) {
  struct Case {
    std::vector<std::string_view> args;
    std::vector<std::string> tail;
  };
  const std::vector<Case> cases = {
      {{"/A"}, {"/A"}},
      {{"/r", "extra", "words"}, {"/r", "extra", "words"}},
      {{"--idle=60", "/D"}, {"/D"}},
      {{"/A", "--help"}, {"/A", "--help"}},
      {{"--", "--help"}, {"--help"}},
      {{"--socket=4", "--", "--", "/A"}, {"--", "/A"}},
      {{"--"}, {}},
      {{"-x"}, {"-x"}},
      {{"-", "--version"}, {"-", "--version"}},
      {{"", "/A"}, {"", "/A"}},
  };
  for (const Case& c : cases) {
    const OptionsResult result = parse(c.args);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.options.action, Action::run);
    EXPECT_EQ(result.options.tail, c.tail) << (c.args.empty() ? "" : c.args[0]);
  }
}

TEST(Options, AcceptsTheValuesOfEachOption) {
  struct Case {
    std::string_view arg;
    void (*check)(const Options&);
  };
  const std::vector<Case> cases = {
      {"--socket=0", [](const Options& o) { EXPECT_EQ(o.socket, 0); }},
      {"--socket=2147483647", [](const Options& o) { EXPECT_EQ(o.socket, 2147483647); }},
      {"--socket=007", [](const Options& o) { EXPECT_EQ(o.socket, 7); }},
      {"--dropfile=a=b.sys", [](const Options& o) { EXPECT_EQ(o.drop_file, "a=b.sys"); }},
      {"--telnet=on", [](const Options& o) { EXPECT_EQ(o.telnet, true); }},
      {"--telnet=OFF", [](const Options& o) { EXPECT_EQ(o.telnet, false); }},
      {"--charset=CP437", [](const Options& o) { EXPECT_EQ(o.charset, Charset::cp437); }},
      {"--charset=utf8", [](const Options& o) { EXPECT_EQ(o.charset, Charset::utf8); }},
      {"--charset=UTF-8", [](const Options& o) { EXPECT_EQ(o.charset, Charset::utf8); }},
      {"--charset=auto", [](const Options& o) { EXPECT_TRUE(o.ask_terminal && !o.charset); }},
      {"--idle=1", [](const Options& o) { EXPECT_EQ(o.idle, seconds(1)); }},
      {"--idle=86400", [](const Options& o) { EXPECT_EQ(o.idle, seconds(86400)); }},
      {"--baud=300", [](const Options& o) { EXPECT_EQ(o.baud, 300); }},
      {"--baud=115200", [](const Options& o) { EXPECT_EQ(o.baud, 115200); }},
  };
  for (const Case& c : cases) {
    const OptionsResult result = parse({c.arg});
    EXPECT_EQ(result.error, "") << c.arg;
    c.check(result.options);
  }
}

TEST(Options, TheLastOfARepeatedOptionCounts) {
  const OptionsResult result = parse({"--socket=3", "--charset=utf8", "--socket=5", "--charset=auto"});
  EXPECT_EQ(result.options.socket, 5);
  EXPECT_TRUE(result.options.ask_terminal);
  EXPECT_FALSE(result.options.charset);
  const OptionsResult given = parse({"--charset=auto", "--charset=cp437"});
  EXPECT_FALSE(given.options.ask_terminal);
  EXPECT_EQ(given.options.charset, Charset::cp437);
}

TEST(Options, HelpAndVersionEndTheParsing) {
  struct Case {
    std::vector<std::string_view> args;
    Action action;
  };
  const std::vector<Case> cases = {
      {{"--help"}, Action::help},
      {{"--version"}, Action::version},
      {{"--help", "--bogus"}, Action::help},
      {{"--version", "--help"}, Action::version},
      {{"--socket=3", "--help", "/A"}, Action::help},
  };
  for (const Case& c : cases) {
    const OptionsResult result = parse(c.args);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.options.action, c.action);
    EXPECT_TRUE(result.options.tail.empty());
  }
}

TEST(Options, NamesTheBadOption) {
  struct Case {
    std::vector<std::string_view> args;
    Program program;
    std::string error;
  };
  const Program l3 = Program::lumen3, setup = Program::lumsetup, check = Program::lumcheck;
  const std::vector<Case> cases = {
      {{"--frob"}, l3, "unknown option '--frob'"},
      {{"--frob=1", "/A"}, l3, "unknown option '--frob=1'"},
      {{"--Socket=3"}, l3, "unknown option '--Socket=3'"},
      {{"--sock=3"}, l3, "unknown option '--sock=3'"},
      {{"--=3"}, l3, "unknown option '--=3'"},
      {{"--socket"}, l3, "--socket needs a value: --socket=FD"},
      {{"--charset"}, setup, "--charset needs a value: --charset=cp437|utf8|auto"},
      {{"--socket="}, l3, "--socket=: FD must be a descriptor number"},
      {{"--socket=-1"}, l3, "--socket=-1: FD must be a descriptor number"},
      {{"--socket=+3"}, l3, "--socket=+3: FD must be a descriptor number"},
      {{"--socket=3x"}, l3, "--socket=3x: FD must be a descriptor number"},
      {{"--socket=2147483648"}, l3, "--socket=2147483648: FD must be a descriptor number"},
      {{"--socket=99999999999999999999999"}, l3,
       "--socket=99999999999999999999999: FD must be a descriptor number"},
      {{"--dropfile="}, l3, "--dropfile=: PATH must name a file"},
      {{"--telnet=yes"}, l3, "--telnet=yes: must be on or off"},
      {{"--charset=latin1"}, setup, "--charset=latin1: must be cp437, utf8 or auto"},
      {{"--idle=0"}, l3, "--idle=0: SECONDS must be a number from 1 to 86400"},
      {{"--idle=86401"}, l3, "--idle=86401: SECONDS must be a number from 1 to 86400"},
      {{"--idle=5m"}, setup, "--idle=5m: SECONDS must be a number from 1 to 86400"},
      {{"--baud=299"}, l3, "--baud=299: N must be a number from 300 to 115200"},
      {{"--baud=115201"}, l3, "--baud=115201: N must be a number from 300 to 115200"},
      {{"--baud=9600"}, setup, "--baud=9600: LUMSETUP has no --baud (it is an option of LUMEN-3)"},
      {{"--page"}, setup, "--page: LUMSETUP has no --page (it is an option of LUMEN-3)"},
      {{"--page=on"}, l3, "--page takes no value"},
      {{"--help=me"}, l3, "--help takes no value"},
      {{"--version="}, setup, "--version takes no value"},
      {{"--socket=3", "--bogus", "--help"}, l3, "unknown option '--bogus'"},
      {{"--frob\n\x1b[2J"}, l3, "unknown option '--frob\\x0A\\x1B[2J'"},
      {{"--charset=\r"}, l3, "--charset=\\x0D: must be cp437, utf8 or auto"},
      // LUMCHECK's options are its own, and a dash begins one anywhere.
      {{"--html=page.html"}, l3, "unknown option '--html=page.html'"},
      {{"--user=bbs"}, setup, "unknown option '--user=bbs'"},
      {{"--socket=3"}, check, "unknown option '--socket=3'"},
      {{"/bbs/lumen", "--baud=9600"}, check, "unknown option '--baud=9600'"},
      {{"/bbs/lumen", "-x"}, check, "unknown option '-x'"},
      {{"--html"}, check, "--html needs a value: --html=FILE"},
      {{"--html="}, check, "--html=: FILE must name a file (- for stdout)"},
      {{"--user="}, check, "--user=: NAME must name a user"},
  };
  for (const Case& c : cases) {
    const OptionsResult result = parse(c.args, c.program);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.error.find('\n'), std::string::npos) << "one line";
    // Nothing of a bad command line is taken.
    EXPECT_FALSE(result.options.socket) << c.error;
    EXPECT_TRUE(result.options.tail.empty()) << c.error;
  }
}

TEST(Options, BothProgramsShareTheOptionsButBaud) {
  const OptionsResult result =
      parse({"--socket=5", "--telnet=on", "--charset=utf8", "--idle=90", "leftover"}, Program::lumsetup);
  ASSERT_EQ(result.error, "");
  EXPECT_EQ(result.options.socket, 5);
  EXPECT_EQ(result.options.idle, seconds(90));
  EXPECT_EQ(result.options.tail, std::vector<std::string>{"leftover"});
}

TEST(Options, LumcheckTakesItsOptionsAnywhereBeforeTheEnd) {
  const OptionsResult result = parse({"/bbs/lumen", "--user=bbs", "-", "--html=-", "--", "-board"}, Program::lumcheck);
  ASSERT_EQ(result.error, "");
  EXPECT_EQ(result.options.user, "bbs");
  EXPECT_EQ(result.options.html, "-");
  EXPECT_EQ(result.options.tail, (std::vector<std::string>{"/bbs/lumen", "-", "-board"}));
}

TEST(Options, ReadsArgv) {
  const char* argv[] = {"LUMEN-3", "--idle=30", "/a"};
  const OptionsResult result = parse_options(3, argv, Program::lumen3);
  EXPECT_EQ(result.options.idle, seconds(30));
  EXPECT_EQ(result.options.tail, std::vector<std::string>{"/a"});
}

// Control bytes become \xNN however they come: C0 and DEL, 8-bit C1 bytes,
// and C1 controls written in UTF-8; letters pass, in UTF-8 or in an 8-bit
// character set.
TEST(PrintableText, WritesEveryControlAsHex) {
  struct Case {
    std::string text, shown;
  };
  const Case cases[] = {
      {"plain/dir name", "plain/dir name"},
      {"a\x1b[2Jb\r\n\x7f", "a\\x1B[2Jb\\x0D\\x0A\\x7F"},
      {"csi\x9b" "31m", "csi\\x9B31m"},                    // 8-bit CSI
      {"\x85\x90\x9f", "\\x85\\x90\\x9F"},                // NEL, DCS, APC
      {"utf8 csi \xc2\x9b" "1m", "utf8 csi \\xC2\\x9B1m"},  // U+009B
      {"\xc5\x9bwi\xc4\x99ty \xe2\x82\xac \xf0\x9f\x98\x80", "\xc5\x9bwi\xc4\x99ty \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"caf\xe9 \xa0", "caf\xe9 \xa0"},                       // Latin-1 letters
      {"\xe2\x82", "\xe2\\x82"},                             // a sequence cut short
      {"\xe0\x80\x9b", "\xe0\\x80\\x9B"},                   // overlong: no sequence
  };
  for (const Case& c : cases) EXPECT_EQ(printable_text(c.text), c.shown) << c.shown;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Usage, SummarisesEachProgramsOptions) {
  for (const std::string& line : lines_of(usage(Program::lumcheck))) {
    EXPECT_LE(line.size(), 79u) << line;
    EXPECT_FALSE(line.ends_with(" ")) << line;
  }
  EXPECT_TRUE(usage(Program::lumcheck).starts_with("Usage: LUMCHECK [--user=NAME] [--html=FILE] [DIR]\n"));
  EXPECT_EQ(usage(Program::lumcheck).find("--socket"), std::string::npos);
  EXPECT_EQ(usage(Program::lumen3).find("--html"), std::string::npos);
  for (Program program : {Program::lumen3, Program::lumsetup}) {
    const std::string text = usage(program);
    const std::string name(program_name(program));
    EXPECT_TRUE(text.starts_with("Usage: " + name + " [OPTION]...")) << text;
    EXPECT_TRUE(text.ends_with("\n"));
    for (const char* option : {"--socket=FD", "--dropfile=PATH", "--telnet=on|off", "--charset=cp437|utf8|auto",
                               "--idle=SECONDS", "--help", "--version", "  --  "}) {
      EXPECT_NE(text.find(option), std::string::npos) << name << " lacks " << option;
    }
    EXPECT_EQ(text.find("--baud") != std::string::npos, program == Program::lumen3) << name;
    for (const std::string& line : lines_of(text)) {
      EXPECT_LE(line.size(), 79u) << line;
      EXPECT_EQ(line.find('\t'), std::string::npos);
      EXPECT_FALSE(line.ends_with(" ")) << line;
    }
  }
  EXPECT_NE(usage(Program::lumen3).find("[/A | /R | /D]"), std::string::npos);
}

TEST(Usage, VersionLines) {
  EXPECT_EQ(version(Program::lumen3), "LUMEN-3 3.01\n");
  EXPECT_EQ(version(Program::lumsetup), "LUMSETUP 3.01\n");
  EXPECT_EQ(version(Program::lumcheck), "LUMCHECK 3.01\n");
}

TEST(CommandTail, JoinsTheWordsAsTheWholeCommandLineWas) {
  struct Case {
    std::vector<std::string> words;
    std::string tail;
  };
  const std::vector<Case> cases = {
      {{}, ""},
      {{"/A"}, "/A"},
      {{"", "/A"}, "/A"},
      {{" ", "/r"}, "/r"},
      {{"/A", ""}, "/A "},
      {{"a", "b  c"}, "a b  c"},
      {{"", ""}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(command_tail(c.words), c.tail);
    std::vector<char*> argv{const_cast<char*>("LUMEN-3")};
    for (const std::string& word : c.words) argv.push_back(const_cast<char*>(word.c_str()));
    EXPECT_EQ(command_tail(static_cast<int>(argv.size()), argv.data()), c.tail) << "argv form";
  }
}

}  // namespace
}  // namespace lumen
