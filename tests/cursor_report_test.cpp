// The cursor position report: parsed on its own and inside the key decoder,
// and the character set probe drawn by a real terminal emulator (libvterm)
// working as a UTF-8 terminal and as a one-byte-per-character one.
#include "line/cursor_report.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <string>
#include <vector>

#include "line/keys.h"

namespace lumen {
namespace {

TEST(CursorReport, ParsesWholeReportsOnly) {
  struct Case {
    std::string sequence;
    std::optional<CursorPosition> position;
  };
  const std::vector<Case> cases = {
      {"\x1b[1;1R", CursorPosition{1, 1}},
      {"\x1b[24;80R", CursorPosition{24, 80}},
      {"\x1b[007;002R", CursorPosition{7, 2}},
      {"\x1b[65535;65535R", CursorPosition{65535, 65535}},
      {"", std::nullopt},
      {"\x1b[R", std::nullopt},
      {"\x1b[5R", std::nullopt},
      {"\x1b[;5R", std::nullopt},
      {"\x1b[5;R", std::nullopt},
      {"\x1b[0;5R", std::nullopt},
      {"\x1b[5;0R", std::nullopt},
      {"\x1b[65536;1R", std::nullopt},
      {"\x1b[99999999999999999999;1R", std::nullopt},
      {"\x1b[1;2;3R", std::nullopt},
      {"\x1b[1;2r", std::nullopt},
      {"\x1b[?1;2R", std::nullopt},
      {"\x1b[ 1;2R", std::nullopt},
      {"\x1b[1;2Rx", std::nullopt},
      {"\x1b[1;2", std::nullopt},
      {"\x1bO1;2R", std::nullopt},
      {"[1;2R", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_cursor_report(c.sequence), c.position) << c.sequence.substr(1);
}

TEST(CharsetProbe, ColumnTwoMeansUtf8) {
  EXPECT_EQ(charset_from_probe(CursorPosition{5, 2}), Charset::utf8);
  EXPECT_EQ(charset_from_probe(CursorPosition{1, 3}), Charset::cp437);
  EXPECT_EQ(charset_from_probe(CursorPosition{1, 1}), Charset::cp437);
  EXPECT_EQ(charset_from_probe(std::nullopt), Charset::cp437) << "no answer";
}

// A terminal emulator that collects what it answers.
class Terminal {
 public:
  explicit Terminal(bool utf8) : vt_(vterm_new(25, 80)) {
    vterm_set_utf8(vt_, utf8 ? 1 : 0);
    vterm_output_set_callback(vt_, &Terminal::answer, this);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~Terminal() { vterm_free(vt_); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void write(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  const std::string& answers() const { return answers_; }
  uint32_t cell(int row, int col) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
    return cell.chars[0];
  }
  VTermPos cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }

 private:
  static void answer(const char* bytes, size_t size, void* self) {
    static_cast<Terminal*>(self)->answers_.append(bytes, size);
  }
  VTerm* vt_;
  VTermScreen* screen_;
  std::string answers_;
};

TEST(CharsetProbe, TellsTheTerminalsApartAndLeavesNothing) {
  for (bool utf8 : {true, false}) {
    Terminal terminal(utf8);
    terminal.write("\x1b[5;10Hhello");
    terminal.write(kCharsetProbe);
    const auto report = parse_cursor_report(terminal.answers());
    ASSERT_TRUE(report) << "no report for a " << (utf8 ? "UTF-8" : "byte") << " terminal";
    EXPECT_EQ(*report, (CursorPosition{5, utf8 ? 2 : 3}));
    EXPECT_EQ(charset_from_probe(report), utf8 ? Charset::utf8 : Charset::cp437);
    for (int col = 0; col < 80; ++col) {
      const uint32_t expected = col >= 9 && col < 14 ? static_cast<uint32_t>("hello"[col - 9]) : 0;
      const uint32_t drawn = terminal.cell(4, col) == ' ' ? 0 : terminal.cell(4, col);
      EXPECT_EQ(drawn, expected) << "row 5, column " << col + 1;
    }
    EXPECT_EQ(terminal.cursor().row, 4);
    EXPECT_EQ(terminal.cursor().col, 0);
  }
}

std::vector<Key> keys_of(KeyDecoder& decoder) {
  std::vector<Key> keys;
  while (auto key = decoder.next()) keys.push_back(*key);
  return keys;
}

// A report the terminal sends while the caller types is consumed whole by
// the key decoder: it never gives a key.
TEST(KeyDecoderReports, AReportIsNeverTyped) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<Key> keys;
  };
  const std::vector<Case> cases = {
      {"alone", "\x1b[12;40R", {}},
      {"inside a typed line", "ab\x1b[3;7Rc\r", {"a", "b", "c", "\r"}},
      {"two", "\x1b[1;2R\x1b[1;3R", {}},
      {"next to arrow keys", "\x1b[A\x1b[9;9R\x1b[B", {extended_key(scan::up), extended_key(scan::down)}},
      {"a broken report", "\x1b[12;4\r", {"\r"}},
  };
  for (const Case& c : cases) {
    for (bool utf8 : {false, true}) {
      for (std::size_t piece : {c.bytes.size(), std::size_t{1}}) {
        KeyDecoder decoder(utf8);
        std::vector<Key> keys;
        for (std::size_t at = 0; at < c.bytes.size(); at += piece) {
          decoder.feed(std::string_view(c.bytes).substr(at, piece));
          for (auto& key : keys_of(decoder)) keys.push_back(key);
        }
        decoder.elapse(escape_timeout);
        for (auto& key : keys_of(decoder)) keys.push_back(key);
        EXPECT_EQ(keys, c.keys) << c.name;
      }
    }
  }
}

// The probe's answer taken out of what came meanwhile: the first whole
// report, the caller's typing around it kept byte for byte.
TEST(TakeCursorReport, TakesTheFirstWholeReportAndKeepsTheRest) {
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<CursorPosition> report;
    std::string rest;
  };
  const std::vector<Case> cases = {
      {"alone", "\x1b[1;2R", CursorPosition{1, 2}, ""},
      {"between typing", "n\x1b[7;3R\r", CursorPosition{7, 3}, "n\r"},
      {"after an arrow key", "\x1b[B\x1b[1;2R", CursorPosition{1, 2}, "\x1b[B"},
      {"after half a sequence", "\x1b[1;\x1b[4;5R", CursorPosition{4, 5}, "\x1b[1;"},
      {"the first of two", "\x1b[1;2R\x1b[1;3R", CursorPosition{1, 2}, "\x1b[1;3R"},
      {"the largest", "\x1b[65535;65535R", CursorPosition{65535, 65535}, ""},
      {"too large", "\x1b[65536;1R", std::nullopt, "\x1b[65536;1R"},
      {"not yet whole", "\x1b[1;2", std::nullopt, "\x1b[1;2"},
      {"typing alone", "Y\r", std::nullopt, "Y\r"},
  };
  for (const Case& c : cases) {
    std::string bytes = c.bytes;
    EXPECT_EQ(take_cursor_report(bytes), c.report) << c.name;
    EXPECT_EQ(bytes, c.rest) << c.name;
  }
}

}  // namespace
}  // namespace lumen
