/*
 * Turns a program's arguments into an Options value, driven by one table, kOptions, whose entries
 * tie an option's name to the programs that take it, its help and the function that stores its
 * value. parse_options splits an argument at its first '=', finds the entry, checks that a value
 * is present or absent as the entry wants, and calls the setter, whose non-empty answer becomes
 * the error. usage walks the same table, so an entry added there is both parsed and documented.
 */
#include "platform/options.h"

#include <array>
#include <charconv>
#include <climits>
#include <vector>

namespace lumen {
namespace {

// Stores an option's value; returns "" or what the value must be.
using Setter = std::string (*)(Options&, std::string_view value);

// The programs an option belongs to.
enum Programs : unsigned {
  // One bit a program, so an entry can name several (kDoors is 3, kAll is 7) and one & tells
  // whether it belongs to a given program.
  kLumen3 = 1,
  kLumsetup = 2,
  kLumcheck = 4,
  kDoors = kLumen3 | kLumsetup,  // the programs a caller is connected to
  kAll = kDoors | kLumcheck,
};

unsigned bit(Program program) {
  return program == Program::lumen3 ? kLumen3 : program == Program::lumsetup ? kLumsetup : kLumcheck;
}

// An option may have two entries, as --ansi and --log do, when its help differs between programs;
// their program bits must not overlap, or find_option would reach only the first.
struct OptionEntry {
  std::string_view name;   // as typed, "--socket"
  std::string_view value;  // the value's placeholder in the usage; "" for a flag
  unsigned programs;
  std::string_view help;   // the usage text; '\n' continues it on the next line
  Setter set;
};

// A decimal number of digits only, up to `most`.
std::optional<long long> decimal(std::string_view text, long long most) {
  long long value = 0;
  // The digit test comes before from_chars, which would take a leading minus sign. Leading zeros
  // pass: "007" is 7.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number too long for long long is an error from from_chars, so it is refused like one above
  // most.
  if (error != std::errc() || end != text.data() + text.size() || value > most) return std::nullopt;
  return value;
}

// Folds only A to Z, whatever the locale. Option names do not come through here: find_option
// compares them exactly, so --Baud is unknown.
bool same_word(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string set_socket(Options& options, std::string_view value) {
  // INT_MAX as the limit makes the cast to int below exact. Whether the descriptor is open is not
  // checked here.
  const auto fd = decimal(value, INT_MAX);
  if (!fd) return "FD must be a descriptor number";
  options.socket = static_cast<int>(*fd);
  return {};
}

std::string set_drop_file(Options& options, std::string_view value) {
  if (value.empty()) return "PATH must name a file";
  options.drop_file = std::string(value);
  return {};
}

std::string set_telnet(Options& options, std::string_view value) {
  if (same_word(value, "on")) {
    options.telnet = true;
  } else if (same_word(value, "off")) {
    options.telnet = false;
  } else {
    return "must be on or off";
  }
  return {};
}

std::string set_charset(Options& options, std::string_view value) {
  // Both fields are cleared first because they describe one choice: after --charset=auto
  // --charset=cp437, ask_terminal must be false again, and in the other order charset must be
  // empty.
  options.charset.reset();
  options.ask_terminal = false;
  if (same_word(value, "cp437")) {
    options.charset = Charset::cp437;
  } else if (same_word(value, "utf8") || same_word(value, "utf-8")) {
    options.charset = Charset::utf8;
  } else if (same_word(value, "auto")) {
    options.ask_terminal = true;
  } else {
    return "must be cp437, utf8 or auto";
  }
  return {};
}

// A day at most: a wait of that many milliseconds still fits a poll() timeout.
constexpr long long kLongestIdle = 86400;

std::string set_idle(Options& options, std::string_view value) {
  const auto seconds = decimal(value, kLongestIdle);
  if (!seconds || *seconds < 1) return "SECONDS must be a number from 1 to 86400";
  options.idle = std::chrono::seconds(*seconds);
  return {};
}

std::string set_baud(Options& options, std::string_view value) {
  const auto baud = decimal(value, 115200);
  // decimal checks only the upper limit: 115201 comes back as nullopt, while 299 is refused by the
  // second test.
  if (!baud || *baud < 300) return "N must be a number from 300 to 115200";
  options.baud = static_cast<int>(*baud);
  return {};
}

std::string set_html(Options& options, std::string_view value) {
  if (value.empty()) return "FILE must name a file (- for stdout)";
  options.html = std::string(value);
  return {};
}

std::string set_user(Options& options, std::string_view value) {
  if (value.empty()) return "NAME must name a user";
  options.user = std::string(value);
  return {};
}

std::string set_size(Options& options, std::string_view value) {
  // For 80x25, x is 2: the columns are read from "80" and the rows from "25". Without an x, rows
  // stays empty, so "80" is refused; "80x25x2" fails too, as "25x2" is not all digits.
  const auto x = value.find_first_of("xX");
  const auto columns = decimal(value.substr(0, x), 65535);
  const auto rows = x == std::string_view::npos ? std::nullopt : decimal(value.substr(x + 1), 65535);
  if (!columns || !rows || *columns < 1 || *rows < 1) return "must be COLSxROWS, each a number from 1 to 65535";
  options.size = TerminalSize{static_cast<int>(*columns), static_cast<int>(*rows)};
  return {};
}

std::string set_fit(Options& options, std::string_view value) {
  if (same_word(value, "on")) {
    options.fit = true;
  } else if (same_word(value, "off")) {
    options.fit = false;
  } else {
    return "must be on or off";
  }
  return {};
}

std::string set_art(Options& options, std::string_view value) {
  if (same_word(value, "as-is")) {
    options.art_as_is = true;
  } else if (same_word(value, "for-terminal")) {
    options.art_as_is = false;
  } else {
    return "must be as-is or for-terminal";
  }
  return {};
}

std::string set_page(Options& options, std::string_view) {
  options.page = true;
  return {};
}

std::string set_time_left(Options& options, std::string_view value) {
  const auto minutes = decimal(value, 99999);
  // Zero is accepted, unlike for --idle: it is stored as no minutes left, which differs from an
  // unset time_left.
  if (!minutes) return "MINUTES must be a number from 0 to 99999";
  options.time_left = std::chrono::minutes(*minutes);
  return {};
}

std::string set_log(Options& options, std::string_view value) {
  if (value.empty()) return "FILE must name a file";
  options.log = std::string(value);
  return {};
}

std::string set_ansi(Options& options, std::string_view value) {
  if (same_word(value, "on")) {
    options.ansi = true;
  } else if (same_word(value, "off")) {
    options.ansi = false;
  } else {
    return "must be on or off";
  }
  return {};
}

std::string set_help(Options& options, std::string_view) {
  options.action = Action::help;
  return {};
}

std::string set_version(Options& options, std::string_view) {
  options.action = Action::version;
  return {};
}

// Every option, in the order of the usage text.
constexpr std::array<OptionEntry, 19> kOptions = {{
    {"--socket", "FD", kDoors, "the caller is the connected socket inherited as FD", set_socket},
    {"--dropfile", "PATH", kDoors,
     "the caller is where the drop file at PATH says: its\nsocket, or standard input and output (DOOR.SYS,\n"
     "DORINFOx.DEF, CHAIN.TXT, DOOR32.SYS or BBSDEV.DRP,\ntold by what it holds; a directory: the newest\n"
     "there); it also gives the caller's alias, node, time\nleft, ANSI or not, and the screen's size where it\n"
     "has them (a BBSDEV.DRP also the character set)",
     set_drop_file},
    {"--telnet", "on|off", kDoors,
     "on a socket, speak telnet (on, the default) or pass\nthe bytes as they are (off: the host decodes telnet)",
     set_telnet},
    {"--charset", "cp437|utf8|auto", kDoors,
     "send and read CP437 bytes, or UTF-8, or ask the\ncaller's terminal which it shows (default: the locale)",
     set_charset},
    {"--idle", "SECONDS", kDoors, "end as a hang-up after SECONDS (1 to 86400) without\na key (default: wait for ever)",
     set_idle},
    {"--baud", "N", kLumen3, "draw the screens at N bits per second (300 to 115200)", set_baud},
    {"--size", "COLSxROWS", kLumen3, "the caller's terminal is COLS columns by ROWS rows,\nwhatever else says so", set_size},
    {"--fit", "on|off", kLumen3,
     "on a terminal wider than the art, break its rows where\nthe art's own terminal wraps them (on, the default),\n"
     "or let them run on (off)",
     set_fit},
    {"--art", "for-terminal|as-is", kLumen3,
     "draw each screen for the caller's terminal (the\ndefault: rows fitted, iCE colours, UTF-8 art), or\n"
     "send its bytes as they are, only the character set\nconverted (as-is: for a host that converts screens)",
     set_art},
    {"--page", "", kLumen3,
     "stop a screen taller than the terminal after each\nterminal-full: Enter or Space shows the next, N or Q\n"
     "skips the rest (a screen that moves the cursor up\nis a picture, and is not stopped)",
     set_page},
    {"--time-left", "MINUTES", kLumen3,
     "the caller has MINUTES (0 to 99999) left on the board,\nwhatever a drop file says: when they run out the\n"
     "caller is told so and the door ends (one minute\nbefore, the caller is warned)",
     set_time_left},
    {"--ansi", "on|off", kLumen3,
     "whether the caller's terminal takes ANSI colours and\ncursor moves, whatever a drop file says (default:\n"
     "on); off, screens go out as plain text, from a twin\nNAME.ASC where the board has one",
     set_ansi},
    {"--log", "FILE", kLumen3,
     "append one line a run to the door log FILE: date and\ntime, node, alias, what ran, each screen shown and\n"
     "how it ended (created with LAST.RAN's owner and mode)",
     set_log},
    {"--ansi", "on|off", kLumcheck,
     "off: also note each screen and picture without a\nplain-text twin NAME.ASC, which callers without ANSI\n"
     "would be shown instead of its text",
     set_ansi},
    {"--log", "FILE", kLumcheck, "show the last lines of the door log FILE on the\nboard's page (--html)", set_log},
    {"--user", "NAME", kLumcheck,
     "check the files as the user the door runs as may use\nthem: every screen, list and picture readable,\n"
     "LAST.RAN and its directory writable (worked out\nfrom owners, groups and modes)",
     set_user},
    {"--html", "FILE", kLumcheck,
     "also write the board's page to FILE: one HTML file\nshowing every screen as callers see it, drawn by\n"
     "libansilove, with its findings beside it; - writes\nit to stdout, and the report then goes to stderr",
     set_html},
    {"--help", "", kAll, "show this summary and exit", set_help},
    {"--version", "", kAll, "show the version and exit", set_version},
}};

// The entry of `name` for `program`, else the first of that name.
const OptionEntry* find_option(std::string_view name, Program program) {
  // Another program's entry is remembered only so that parse_options can tell a misplaced option
  // from an unknown one. For LUMCHECK, --ansi passes over LUMEN-3's entry and returns the second;
  // for LUMSETUP neither fits and the first comes back.
  const OptionEntry* any = nullptr;
  for (const OptionEntry& entry : kOptions) {
    if (entry.name != name) continue;
    if ((entry.programs & bit(program)) != 0) return &entry;
    if (!any) any = &entry;
  }
  return any;
}

// Starts from fresh Options, so nothing stored before the bad argument reaches the program with
// the error.
OptionsResult failed(std::string error) { return {Options{}, std::move(error)}; }

}  // namespace

// Walks the bytes once, each step taking one byte or a whole UTF-8 sequence. Backslashes are not
// escaped, so the result is for reading and cannot be turned back into the original.
std::string printable_text(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Writes the high half first: a line feed (0x0A) becomes the four characters \x0A.
  const auto escape = [&out](unsigned char b) {
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 15];
  };
  for (std::size_t i = 0; i < text.size();) {
    // A plain char may be signed; bytes from 0x80 on would then be negative and pass the < 0x20
    // test.
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 || b == 0x7F) {
      escape(b);
      ++i;
      continue;
    }
    if (b < 0x80) {
      out += text[i++];
      continue;
    }
    // A whole UTF-8 sequence passes, unless it is a C1 control (U+0080 to
    // U+009F, which terminals obey as 8-bit controls); so does any other
    // byte from 0xA0 on, a letter of an 8-bit character set. 0x80 to 0x9F
    // outside a sequence are the 8-bit controls themselves.
    const std::size_t length = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b <= 0xDF ? 2 : 0;
    // The size test keeps the loop below from reading past the end when a sequence is cut short.
    // The b < 0xF5 test is needed because the chain above gives length 3 to 0xF5 to 0xFF as well.
    bool whole = length > 0 && b < 0xF5 && i + length <= text.size();
    // The mask keeps the lead byte's data bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    // The pair C2 85 starts as 2 and becomes 2 << 6 | 5 = 0x85.
    char32_t code = whole ? b & (0x7F >> length) : 0;
    for (std::size_t k = 1; whole && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      whole = (next & 0xC0) == 0x80;
      code = code << 6 | (next & 0x3F);
    }
    // The least code point for each length, indexed by length; the first two slots are fillers. An
    // overlong form falls below it: E0 80 80 decodes to 0, under 0x800, and is not taken as a
    // sequence.
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    whole = whole && code >= least[length] && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
    if (whole && code > 0x9F) {
      out.append(text.substr(i, length));
      i += length;
    } else if (whole) {
      // A C1 control in UTF-8: C2 85 is written as \xC2\x85.
      for (std::size_t k = 0; k < length; ++k) escape(static_cast<unsigned char>(text[i + k]));
      i += length;
    } else {
      // Only one byte is settled here, so a valid sequence right after a stray byte is still
      // recognised. A lone E9 passes as it is, a lone 85 becomes \x85.
      if (b <= 0x9F) {
        escape(b);
      } else {
        out += text[i];
      }
      ++i;
    }
  }
  return out;
}

std::string_view program_name(Program program) {
  return program == Program::lumen3 ? "LUMEN-3" : program == Program::lumsetup ? "LUMSETUP" : "LUMCHECK";
}

// Strings are copied into the result, so the views need only live for the call. After the loop, i
// is the index of the first argument not yet dealt with, which may be args.size().
OptionsResult parse_options(std::span<const std::string_view> args, Program program) {
  OptionsResult result;
  Options& options = result.options;
  const bool anywhere = program == Program::lumcheck;
  std::vector<std::string_view> words;  // the tail's words met among the options
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // The marker is stepped over and belongs to neither part; a second -- is then a tail word.
    if (arg == "--") {
      ++i;
      break;
    }
    // A lone "-" and an empty argument count as words for LUMCHECK.
    if (anywhere && !(arg.size() > 1 && arg[0] == '-')) {
      words.push_back(arg);
      continue;
    }
    // LUMCHECK gets here only with a dash and more, so -x is an error. For the other programs the
    // break leaves i on this argument, making it the first tail word.
    if (!arg.starts_with("--")) {
      if (anywhere) return failed("unknown option '" + printable_text(arg) + "'");
      break;
    }
    // Only the first '=' splits, so a value may hold others: --log=a=b gives the value a=b. With
    // none, the whole argument is the name.
    const auto equals = arg.find('=');
    const std::string_view name = arg.substr(0, equals);
    const OptionEntry* entry = find_option(name, program);
    // The entry may be another program's. LUMCHECK calls that unknown, and so do the others for an
    // option of LUMCHECK alone; --baud given to LUMSETUP goes on to the more exact message below.
    if (!entry || ((entry->programs & bit(program)) == 0 && (anywhere || entry->programs == kLumcheck))) {
      return failed("unknown option '" + printable_text(arg) + "'");
    }
    // Only LUMSETUP can reach this return, with an option of LUMEN-3, so the fixed wording holds.
    // name equals a table entry by now and needs no escaping.
    if ((entry->programs & bit(program)) == 0) {
      return failed(printable_text(arg) + ": " + std::string(program_name(program)) + " has no " +
                    std::string(name) + " (it is an option of LUMEN-3)");
    }
    // An empty placeholder marks a flag. The test looks for the '=' itself, so --page= is refused
    // too.
    if (entry->value.empty() && equals != std::string_view::npos) {
      return failed(std::string(name) + " takes no value");
    }
    if (!entry->value.empty() && equals == std::string_view::npos) {
      return failed(std::string(name) + " needs a value: " + std::string(name) + "=" + std::string(entry->value));
    }
    const std::string_view value = equals == std::string_view::npos ? std::string_view() : arg.substr(equals + 1);
    if (std::string bad = entry->set(options, value); !bad.empty()) {
      return failed(printable_text(arg) + ": " + bad);
    }
    // Tested after each setter, so --help --bogus succeeds while --bogus --help fails. The tail
    // stays empty on this path.
    if (options.action != Action::run) return result;
  }
  // words is empty except for LUMCHECK, whose words go before what follows the marker: a --user=x
  // -- -b gives the tail a, -b.
  options.tail.assign(words.begin(), words.end());
  options.tail.insert(options.tail.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return result;
}

OptionsResult parse_options(int argc, const char* const* argv, Program program) {
  std::vector<std::string_view> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return parse_options(args, program);
}

std::string usage(Program program) {
  std::string text;
  if (program == Program::lumcheck) {
    text =
        "Usage: LUMCHECK [--user=NAME] [--html=FILE] [DIR]\n"
        "Checks the Lumen board in DIR (the current directory by default) as LUMEN-3\n"
        "reads it, and reports each fault a caller would meet, one a line. Changes\n"
        "nothing in DIR.\n"
        "\n"
        "Options:\n";
  } else if (program == Program::lumen3) {
    text =
        "Usage: LUMEN-3 [OPTION]... [/A | /R | /D]\n"
        "Shows the logon screens of the board in the current directory; /A runs\n"
        "Easel, the picture viewer, /R the supporters list, /D today's date screen.\n";
  } else {
    text =
        "Usage: LUMSETUP [OPTION]...\n"
        "The configuration program of LUMEN-3, for the board in the current directory.\n";
  }
  if (program != Program::lumcheck) {
    text +=
        "The caller is on standard input and output unless --socket or --dropfile\n"
        "says otherwise.\n"
        "\n"
        "Options:\n";
  }
  // The column where help starts. "  --socket=FD" takes 13 characters and is padded by 9; "
  // --charset=cp437|utf8|auto" takes 27 and gets a line of its own.
  constexpr std::size_t kColumn = 22;
  for (const OptionEntry& entry : kOptions) {
    if ((entry.programs & bit(program)) == 0) continue;
    std::string left = "  " + std::string(entry.name);
    if (!entry.value.empty()) left += "=" + std::string(entry.value);
    text += left;
    // At least two blanks must separate the columns. Clearing left also keeps the unsigned kColumn
    // - left.size() from wrapping round.
    if (left.size() + 2 > kColumn) {
      text += '\n';
      left.clear();
    }
    text.append(kColumn - left.size(), ' ');
    for (char c : entry.help) {
      text += c;
      // The indent is added here, so the help strings carry no padding of their own.
      if (c == '\n') text.append(kColumn, ' ');
    }
    text += '\n';
  }
  // parse_options handles -- itself and kOptions has no entry for it, so its row is built by hand;
  // the 4 below is this string's length.
  text += "  --";
  text.append(kColumn - 4, ' ');
  if (program == Program::lumcheck) {
    text += "end the options: a DIR after it may begin with a dash\n";
    text += "\nExit status: 0 no error (warnings allowed), 1 an error found, 2 bad usage.\n";
  } else {
    text += "end the options; so does the first argument not\n";
    text.append(kColumn, ' ');
    text += "beginning with \"--\"\n";
  }
  if (program == Program::lumen3) {
    text +=
        "\n"
        "The caller's terminal, where two sources disagree the first one wins:\n"
        "  size     --size; what the terminal answers (--charset=auto asks it when\n"
        "           nothing else gave the size); the telnet client's window (NAWS)\n"
        "           or the pty's size, both kept up to date; the drop file\n"
        "           (--dropfile: BBSDEV.DRP, CHAIN.TXT, DOOR.SYS's rows; or the\n"
        "           BBSDEV.DRP the BBSDEV_DRP variable names), written at logon.\n"
        "           A new size counts from the next screen.\n"
        "  charset  --charset (auto: what the terminal answers); BBSDEV.DRP's line\n"
        "           12; the locale.\n"
        "  kind     what the terminal answers to CSI c; BBSDEV.DRP's CTerm line.\n"
        "  ANSI     --ansi; the drop file (DOOR.SYS line 20, DORINFOx.DEF line 10,\n"
        "           CHAIN.TXT line 14, DOOR32.SYS line 10, BBSDEV.DRP line 8); on.\n"
        "  time     --time-left; the drop file (DOOR.SYS lines 18-19, DORINFOx.DEF\n"
        "           line 12, CHAIN.TXT line 16, DOOR32.SYS line 9, BBSDEV.DRP line\n"
        "           11); none.\n"
        "The operator's word first, then the terminal's own, then the host's, the\n"
        "live report before the one written at logon.\n";
  }
  return text;
}

std::string command_tail(int argc, char** argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  return command_tail(words);
}

std::string command_tail(std::span<const std::string> words) {
  std::string tail;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) tail += ' ';
    tail += words[i];
  }
  // Trimmed after joining, so empty first words vanish with their separators: "" and /A join to "
  // /A" and give /A. Blanks further in stay, and a tail of blanks alone gives an empty string.
  const auto start = tail.find_first_not_of(' ');
  return start == std::string::npos ? std::string() : tail.substr(start);
}

std::string version(Program program) {
  return std::string(program_name(program)) + " " + std::string(kVersion) + "\n";
}

}  // namespace lumen
