// A caller or operator who goes away at any prompt of LUMEN-3 or LUMSETUP:
// the line dropped (the terminal's master side closed) or a SIGHUP. The
// program must end at once with status 0, leave the terminal as it found it,
// and leave every file as it was or fully written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/board.h"
#include "tests/support/lumsetup_run.h"
#include "tests/support/terminal_run.h"

namespace lumen::test {
namespace {

// One step towards a prompt: keys to type, then the text whose printing says
// the program got there. Empty keys: wait for the marker without typing.
// Empty marker: type and let the program take the keys in.
struct Step {
  std::string keys;
  std::string marker;
};

struct Prompt {
  std::string name;
  bool lumsetup;  // else LUMEN-3
  std::vector<std::string> args;
  std::vector<Step> steps;
  std::map<std::string, std::string> written;  // files expected to hold these bytes afterwards
  std::map<std::string, std::string> added = {};  // files expected to hold their old bytes and these
};

void PrintTo(const Prompt& prompt, std::ostream* out) { *out << prompt.name; }

const std::string kOldLastRan = "3\r\n";

// "MM-DD-YYYY", `days` from now, in local time as the programs see it.
std::string date_from_now(int days) {
  const std::time_t when = std::time(nullptr) + days * 24 * 60 * 60;
  std::tm local{};
  localtime_r(&when, &local);
  char text[16];
  std::strftime(text, sizeof text, "%m-%d-%Y", &local);
  return text;
}

// Every file of the board (name -> bytes); a directory reads as "<dir>".
// The turns' lock file, which a turn at LAST.RAN makes and which holds
// nothing, is left out (rotation_turns_test and files_test look at it).
std::map<std::string, std::string> snapshot(const Board& board) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(board.path())) {
    const std::string name = entry.path().filename().string();
    if (name == ".LAST.RAN.lock" && entry.is_regular_file() && entry.file_size() == 0) continue;
    files[name] = entry.is_directory() ? "<dir>" : board.read(name);
  }
  return files;
}

const Step kMainMenu{"", "8) Exit Configuration"};
const Step kFileCreation{"1", "File Configuration Program"};
const Step kMainConfiguration{"2", "Main Configuration Program"};
const Step kDatesWarning{"2\r", " To create DATES.DEF or not to create"};
const Step kListQuestion{"Y\r", " Do you Want to: "};
const std::string kDatePrompt = " Date -> ";
const std::string kFilePrompt = " File -> ";
const std::string kHelpEnd = " <> End Of File <> Press Enter.";
const Step kQuestion{"", " Would you like to see the Login Screen? (Y/n) -> "};
const Step kDateScreen{"\r", "DATE SCREEN XMAS"};
const Step kLogo{"", "Easel Version 1 is made by"};
const Step kCommandBar{"\r", "uit "};

std::vector<Step> then(std::vector<Step> steps, std::initializer_list<Step> more) {
  steps.insert(steps.end(), more);
  return steps;
}

std::vector<Prompt> prompts() {
  const std::vector<Step> to_dates_editor_new = {kMainMenu, kFileCreation, kDatesWarning, kListQuestion,
                                                 {"1\r", kDatePrompt}};
  const std::vector<Step> to_dates_editor_old = {kMainMenu, kFileCreation, kDatesWarning, kListQuestion,
                                                 {"2\r", kDatePrompt}};
  std::vector<Prompt> all = {
      // LUMEN-3
      {"LogonQuestion", false, {}, {kQuestion}, {}},
      {"LogonQuestionWithAnswerTypedButNoEnter", false, {}, {kQuestion, {"n", ""}}, {}},
      {"LogonDateScreenWait", false, {}, {kQuestion, kDateScreen}, {}},
      {"LogonWaitAfterTheRotationScreen", false, {}, {kQuestion, kDateScreen, {"\r", "SCREEN 3"}},
       {{"LAST.RAN", "4\r\n"}}},
      {"DateOptionScreenWait", false, {"/D"}, {{"", "DATE SCREEN XMAS"}}, {}},
      {"EaselLogo", false, {"/A"}, {kLogo}, {}},
      {"EaselCommandBar", false, {"/A"}, {kLogo, kCommandBar}, {}},
      {"EaselCommandBarHalfAnArrowKey", false, {"/A"}, {kLogo, kCommandBar, {"\x1b[", ""}}, {}},
      {"EaselViewPrompt", false, {"/A"}, {kLogo, kCommandBar, {"V\r", "View Which File "}}, {}},
      {"EaselPictureWait", false, {"/A"},
       {kLogo, kCommandBar, {"V\r", "View Which File "}, {"FIRE\r", "PICTURE FIRE"}}, {}},
      {"EaselHelpScreen", false, {"/A"}, {kLogo, kCommandBar, {"H\r", "Press Enter to Return to Easel!"}}, {}},
      {"SupportersClosingPrompt", false, {"/R"}, {{"", "Press Enter to Return to Test Board"}}, {}},
      // LUMSETUP
      {"MainMenu", true, {}, {kMainMenu}, {}},
      {"MainMenuHalfAnArrowKey", true, {}, {kMainMenu, {"\x1b[", ""}}, {}},
      {"MainMenuAfterMovingTheBar", true, {}, {kMainMenu, {"\x1b[B\x1b[B", ""}}, {}},
      {"FileCreationSubmenu", true, {}, {kMainMenu, kFileCreation}, {}},
      {"MainConfigurationSubmenu", true, {}, {kMainMenu, kMainConfiguration}, {}},
      {"MainConfigurationSubmenuAnswerTypedButNoEnter", true, {}, {kMainMenu, kMainConfiguration, {"5", ""}}, {}},
      {"PathsSubmenu", true, {}, {kMainMenu, {"3", "Paths & File Names Configuration Program"}}, {}},
      {"InformationSubmenu", true, {}, {kMainMenu, {"4", "Information Configuration Program"}}, {}},
      {"ParametersPage", true, {}, {kMainMenu, {"5", "  Parmeters Set up:"}}, {}},
      {"EaselSubmenu", true, {}, {kMainMenu, {"6", "Easel Configuration Program"}}, {}},
      {"EnrolledSubmenu", true, {}, {kMainMenu, {"7", "Enrolled Configuration Program"}}, {}},
      {"SpecialDatesPage", true, {}, {kMainMenu, kMainConfiguration, {"1\r", "Do you want special dates Y/N -> "}}, {}},
      {"BoardNamePage", true, {}, {kMainMenu, kMainConfiguration, {"2\r", "What is your Bulletin Board's Name "}}, {}},
      {"ScreenCountPage", true, {}, {kMainMenu, kMainConfiguration, {"3\r", "# of login Screens to install -> "}}, {}},
      {"QuestionPromptPage", true, {}, {kMainMenu, kMainConfiguration, {"4\r", "Do you want this Enabled Y/N -> "}}, {}},
      {"ScreenPathPage", true, {},
       {kMainMenu, {"3", "Paths & File Names Configuration Program"}, {"1\r", "Where are the Screens? -> "}}, {}},
      {"SaveQuestion", true, {}, {kMainMenu, {"8", " Do you want to save the Configuration Settings "}}, {}},
      {"SaveQuestionAfterAnEditWithYesTypedButNoEnter", true, {},
       {kMainMenu, kMainConfiguration, {"3\r", "# of login Screens to install -> "},
        {"10\r", "Main Configuration Program"}, {"5\r", "8) Exit Configuration"},
        {"8", " Do you want to save the Configuration Settings "}, {"Y", ""}},
       {}},
      {"LastRanWarningPage", true, {}, {kMainMenu, kFileCreation, {"1\r", " To create LAST.RAN or not to create"}}, {}},
      {"DoneCreatingLastRanWait", true, {},
       {kMainMenu, kFileCreation, {"1\r", " To create LAST.RAN or not to create"},
        {"Y\r", " Done Creating LAST.RAN, Press Enter to return to the menu."}},
       {{"LAST.RAN", "1\r\n"}}},
      {"DatesDefWarningPage", true, {}, {kMainMenu, kFileCreation, kDatesWarning}, {}},
      {"ListModeQuestion", true, {}, {kMainMenu, kFileCreation, kDatesWarning, kListQuestion}, {}},
      {"NewListFirstDatePrompt", true, {}, to_dates_editor_new, {{"DATES.DEF", ""}}},
      {"NewListDateTypedButNoEnter", true, {}, then(to_dates_editor_new, {{"02-02-19", ""}}),
       {{"DATES.DEF", ""}}},
      {"NewListFilePrompt", true, {}, then(to_dates_editor_new, {{"02-02-1994\r", kFilePrompt}}),
       {{"DATES.DEF", "02-02-1994\r\n"}}},
      {"NewListSecondDatePrompt", true, {},
       then(to_dates_editor_new, {{"02-02-1994\r", kFilePrompt}, {"NEW.ANS\r", kDatePrompt}}),
       {{"DATES.DEF", "02-02-1994\r\nNEW.ANS\r\n"}}},
      {"OldListFirstDatePrompt", true, {}, to_dates_editor_old, {}},
      {"OldListSecondDatePrompt", true, {},
       then(to_dates_editor_old, {{"02-02-1994\r", kFilePrompt}, {"NEW.ANS\r", kDatePrompt}}),
       {}, {{"DATES.DEF", "02-02-1994\r\nNEW.ANS\r\n"}}},
      {"DatesDefSavedWait", true, {},
       then(to_dates_editor_old, {{".\r", "Dates.def is Saved press enter to return to the main menu...."}}), {}},
  };
  const struct {
    std::string submenu, name;
  } help[] = {{"4", "Information"}, {"6", "Easel"}, {"7", "Enrolled"}};
  for (const auto& h : help) {
    const Step submenu{h.submenu, h.name + " Configuration Program"};
    for (const std::string page : {"1", "2"}) {
      all.push_back({h.name + "HelpPage" + page, true, {}, {kMainMenu, submenu, {page + "\r", kHelpEnd}}, {}});
    }
  }
  return all;
}

class HangUp : public ::testing::TestWithParam<Prompt> {
 protected:
  void SetUp() override {
    board.write("LUMEN-A.CFG", settings_lines("Y", "Y", "", "5", "Test Board"));
    board.write("LAST.RAN", kOldLastRan);
    for (int k = 1; k <= 5; ++k) {
      board.write("W" + std::to_string(k) + ".ANS", "\x1b[5;1HSCREEN " + std::to_string(k));
    }
    // Today's entry, and tomorrow's in case the day ends during the run.
    board.write("DATES.DEF", "01-01-1980\r\nOLD.ANS\r\n" + date_from_now(0) + "\r\nXMAS.ANS\r\n" + date_from_now(1) +
                                 "\r\nXMAS.ANS\r\n");
    board.write("XMAS.ANS", "\x1b[3;10HDATE SCREEN XMAS");
    board.write("FILE.DEF", "FIRE\r\nEND\r\n");
    board.write("FIRE", "\x1b[6;5HPICTURE FIRE");
    board.write("WHO.REG", "Marla Quenby\r\nEND\r\n");
    before = snapshot(board);
  }

  std::string program() const { return GetParam().lumsetup ? LUMSETUP_PATH : LUMEN3_PATH; }

  // Takes the steps of the prompt; false when one never arrived.
  static bool reach(TerminalRun& run, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      if (step.keys.empty()) {
        if (!run.wait_for_input([&] { return times_printed(run, step.marker) > 0; })) return false;
      } else if (step.marker.empty()) {
        run.send(step.keys);
        run.settle();
      } else if (!type_until(run, step.keys, step.marker)) {
        return false;
      }
    }
    return true;
  }

  void expect_files_kept_or_written() {
    std::map<std::string, std::string> expected = before;
    for (const auto& [name, bytes] : GetParam().written) expected[name] = bytes;
    for (const auto& [name, bytes] : GetParam().added) expected[name] += bytes;
    EXPECT_EQ(snapshot(board), expected);
  }

  Board board;
  std::map<std::string, std::string> before;
};

TEST_P(HangUp, DroppedLineEndsQuietly) {
  RunOptions options = in(board);
  TerminalRun run(program(), GetParam().args, options);
  ASSERT_TRUE(reach(run, GetParam().steps)) << run.screen();
  ASSERT_TRUE(run.running()) << run.screen();
  run.hang_up();
  const auto status = run.wait_exit(std::chrono::seconds(5));
  ASSERT_TRUE(status.has_value()) << "still running after the hang-up";
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(run.error_output(), "");
  expect_files_kept_or_written();
}

// The program is run from a shell that notes the terminal's settings before
// it starts and after it ends; the inner shell's pid is the program's, as it
// execs it.
TEST_P(HangUp, SignalEndsQuietlyAndRestoresTheTerminal) {
  Board notes;
  RunOptions options = in(board);
  options.env = {"NOTES=" + notes.path()};
  const std::string script =
      "stty -g > \"$NOTES/before\"; sh -c 'echo $$ > \"$NOTES/pid\"; exec \"$@\"' sh \"$@\"; "
      "echo $? > \"$NOTES/status\"; stty -g > \"$NOTES/after\"; echo ENDED; read x";
  std::vector<std::string> args = {"-c", script, "wrapper", program()};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  TerminalRun run("/bin/sh", args, options);
  ASSERT_TRUE(reach(run, GetParam().steps)) << run.screen();
  ASSERT_EQ(kill(std::stoi(notes.read("pid")), SIGHUP), 0);
  ASSERT_TRUE(run.wait_until([&] { return run.output().find("ENDED") != std::string::npos; },
                             std::chrono::seconds(5)))
      << "still running after SIGHUP\n"
      << run.screen();
  EXPECT_EQ(notes.read("status"), "0\n");
  EXPECT_NE(notes.read("before"), "");
  EXPECT_EQ(notes.read("after"), notes.read("before"));
  EXPECT_EQ(run.error_output(), "");
  expect_files_kept_or_written();
}

// The line drops while a large screen is still being sent and the program
// is blocked writing it: it ends without moving the rotation on.
TEST(HangUpWhileWriting, LargeScreenCutOffLeavesThePositionAlone) {
  Board board;
  board.write("LUMEN-A.CFG", settings_lines("N", "N", "", "5", "Test Board"));
  board.write("LAST.RAN", "1\r\n");
  std::string screen;
  for (int i = 0; screen.size() < (8u << 20); ++i) screen += "\x1b[1;33mline " + std::to_string(i) + "\r\n";
  board.write("W1.ANS", screen);
  const std::map<std::string, std::string> before = snapshot(board);
  RunOptions options = in(board);
  TerminalRun run(LUMEN3_PATH, {}, options);
  ASSERT_TRUE(run.wait_until([&] { return run.output().size() > (64u << 10); })) << run.screen();
  run.hang_up();
  const auto status = run.wait_exit(std::chrono::seconds(5));
  ASSERT_TRUE(status.has_value()) << "still running after the hang-up";
  EXPECT_EQ(*status, 0);
  EXPECT_LT(run.output().size(), screen.size()) << "the screen was cut off";
  EXPECT_EQ(snapshot(board), before);
}

// The caller's side of a door's pipe or socket is gone before the program
// starts: every write fails with EPIPE. Whatever keys were already sent, the
// program ends quietly before it has changed anything.
TEST(HangUpBeforeStart, OutputToAClosedPipeEndsQuietlyWithoutWriting) {
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string keys;
  };
  const Case cases[] = {
      {LUMEN3_PATH, {}, "\r\r\r"},
      {LUMEN3_PATH, {"/A"}, "\rV\rFIRE\r\r"},
      {LUMEN3_PATH, {"/R"}, "\r"},
      {LUMEN3_PATH, {"/D"}, "\r"},
      {LUMSETUP_PATH, {}, "8Y\r"},
      {LUMSETUP_PATH, {}, "11\rY\r\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + (c.args.empty() ? "" : " " + c.args[0]) + " typing " + c.keys);
    Board board;
    board.write("LUMEN-A.CFG", settings_lines("Y", "Y", "", "5", "Test Board"));
    board.write("LAST.RAN", "3\r\n");
    board.write("W3.ANS", "SCREEN 3");
    board.write("DATES.DEF", date_from_now(0) + "\r\nXMAS.ANS\r\n");
    board.write("XMAS.ANS", "DATE SCREEN XMAS");
    board.write("FILE.DEF", "FIRE\r\nEND\r\n");
    board.write("FIRE", "PICTURE FIRE");
    board.write("WHO.REG", "Marla Quenby\r\nEND\r\n");
    const std::map<std::string, std::string> before = snapshot(board);
    int input[2], output[2], errors[2];
    ASSERT_EQ(pipe(input), 0);
    ASSERT_EQ(pipe(output), 0);
    ASSERT_EQ(pipe(errors), 0);
    ASSERT_EQ(write(input[1], c.keys.data(), c.keys.size()), static_cast<ssize_t>(c.keys.size()));
    close(input[1]);
    close(output[0]);  // nobody will ever read what the program prints
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(input[0], 0);
      dup2(output[1], 1);
      dup2(errors[1], 2);
      if (chdir(board.path().c_str()) != 0) _exit(99);
      std::vector<char*> argv = {const_cast<char*>(c.program.c_str())};
      for (const std::string& arg : c.args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(98);
    }
    close(input[0]);
    close(output[1]);
    close(errors[1]);
    std::string complaints;
    char buffer[512];
    for (ssize_t n; (n = read(errors[0], buffer, sizeof buffer)) > 0;) complaints.append(buffer, n);
    close(errors[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(complaints, "");
    EXPECT_EQ(snapshot(board), before);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryPrompt, HangUp, ::testing::ValuesIn(prompts()),
                         [](const ::testing::TestParamInfo<Prompt>& param) {
                           return (param.param.lumsetup ? "Lumsetup" : "Lumen3") + param.param.name;
                         });

}  // namespace
}  // namespace lumen::test
