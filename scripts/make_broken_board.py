#!/usr/bin/env python3
"""Write examples/broken-board/: a small board with one of each kind of
fault LUMCHECK finds, for trying LUMCHECK and for its README sample.

This is a developer tool: the build and the tests never run it.  The files
it writes are committed; run it again only after changing a fault here.

    python3 scripts/make_broken_board.py [output-directory]

The faults it holds are listed in FAULTS below, which is also its README.txt.
"""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_demo_art import config_file, lines_file, write_board  # noqa: E402

ESC = "\x1b"
TITLE = "The Broken Board"

FAULTS = """\
  LUMEN-A.CFG  ask_first "yes" (which means no); screen_path "ART"
               without its closing backslash (the screens are in ART/)
  LAST.RAN     12, above screen_count 10
  ART/         W7.ANS missing; W2.ANS 25 rows; W3.ANS a row of 81
               columns; W4.ANS cut short by a stray 0x1A; W5.ANS iCE
               colours with blinking, and a SAUCE record with comments;
               W6.ANS rows of 80 columns without line ends; W8.ANS
               256 colours and a private mode; W9.ANS blinking without
               iCE colours, a SAUCE width narrower than the art and a
               SAUCE title in UTF-8; W10.ANS saved as UTF-8
  DATES.DEF    12/25/2026 (slashes), 02-30-2027 (no such day), a second
               entry for 01-21-2027, a screen that is missing, a last
               date without its file
  FILE.DEF     a missing picture, a name with a directory, a device
               name, and no END
  WHO.REG      no END; saved as UTF-8, with a byte-order mark
  lumen-door   a wrapper script, executable, that Easel shows callers
  notes-for-the-sysop.txt  a file without a DOS name
  README.txt   this file, which Easel shows callers too (a note)
"""


def text_screen(title, lines=(), colour="1;33;44"):
    """A plain screen: cleared, a title bar, then text rows, CP437."""
    out = ESC + "[0m" + ESC + "[2J" + ESC + "[1;1H"
    out += ESC + "[" + colour + "m" + (" " + title).ljust(79) + ESC + "[0m\r\n\r\n"
    for line in lines:
        out += " " + line + "\r\n"
    return out.encode("cp437")


def sauce(title, author, comments, flags, width=80, encoding="cp437"):
    """A SAUCE record for ANSi art, after its comment block."""
    def field(s, n):
        return s.encode(encoding).ljust(n, b" ")

    block = b"COMNT" + b"".join(field(c, 64) for c in comments) if comments else b""
    record = (b"SAUCE00" + field(title, 35) + field(author, 20) + field("Broken Board", 20)
              + field("20261222", 8)
              + struct.pack("<IBBHHHHBB", 0, 1, 1, width, 24, 0, 0, len(comments), flags)
              + b"IBM VGA".ljust(22, b"\0"))
    assert len(record) == 128
    return block + record


def screen(k):
    return text_screen(f"{TITLE} - screen {k} of 10", ["An ordinary screen of the rotation."])


def build():
    files = {
        "LUMEN-A.CFG": config_file(("yes", "Y", "ART", "10", TITLE)),
        "LAST.RAN": lines_file(["12"]),
        "FIRE": text_screen("FIRE", ["A camp fire at night."], "1;31;40"),
        "DATES.DEF": lines_file([
            "12/25/2026", "XMAS.ANS",
            "02-30-2027", "BIRTH.ANS",
            "01-21-2027", "BIRTH.ANS",
            "01-21-2027", "PARTY.ANS",
            "07-04-2027", "JULY4.ANS",
            "12-31-2027",
        ]),
        "FILE.DEF": lines_file(["FIRE", "SUNSET.ANS", "ART\\LAWN", "CON"]),
        "WHO.REG": b"\xef\xbb\xbf" + "Ada Quill\r\nBasil Moreno\r\nZo\u00eb M\u00fcller\r\n".encode("utf-8"),
        "lumen-door": b"#!/bin/sh\n# the door's wrapper, left in the board directory\n"
                      b"cd /bbs/broken || exit 1\nexec /usr/bin/LUMEN-3 \"$@\"\n",
        "notes-for-the-sysop.txt": lines_file(["Remember: the modem's password is in the drawer."]),
    }
    art = {f"W{k}.ANS": screen(k) for k in range(1, 11) if k != 7}
    art["W2.ANS"] = text_screen(f"{TITLE} - screen 2 of 10, 25 rows tall",
                                [f"row {r}" for r in range(3, 25)]) + b" row 25"
    art["W3.ANS"] = text_screen(f"{TITLE} - screen 3 of 10",
                                ["A rule one column too long:", "\u2550" * 80])
    art["W4.ANS"] = (text_screen(f"{TITLE} - screen 4 of 10", ["The top half shows."]) + b"\x1a"
                     + b" The bottom half never does.\r\n")
    art["W5.ANS"] = (text_screen(f"{TITLE} - screen 5 of 10", [])
                     + (ESC + "[5;47m" + ESC + "[30m Drawn for iCE colours: a bright background. "
                        + ESC + "[0m\r\n").encode("cp437")
                     + b"\x1a" + sauce("Ice", "Ann Artist", ["Drawn for iCE colours.", "Shown as it is."], 1))
    art["W6.ANS"] = (text_screen(f"{TITLE} - screen 6 of 10", ["Two rows of 80 columns, no line ends:"])
                     + ("\u2593" * 80 + "\u2591" * 80).encode("cp437") + b"\r\n")
    art["W8.ANS"] = (text_screen(f"{TITLE} - screen 8 of 10", [])
                     + (ESC + "[?25l" + ESC + "[38;5;208m An orange of 256 colours." + ESC + "[0m\r\n")
                     .encode("cp437"))
    art["W9.ANS"] = (text_screen(f"{TITLE} - screen 9 of 10", [])
                     + (ESC + "[5;33m Blinking, or meant as a bright background? " + ESC + "[0m\r\n")
                     .encode("cp437")
                     + b"\x1a" + sauce("Z\u00fcrich", "Ann Artist", [], 0, width=40, encoding="utf-8"))
    art["W10.ANS"] = ("\x1b[0m\x1b[2J\x1b[1;1H\u2554" + "\u2550" * 40 + "\u2557\r\n"
                      + "\u2551 Screen 10 of 10, saved as UTF-8" + " " * 8 + "\u2551\r\n"
                      + "\u255a" + "\u2550" * 40 + "\u255d\r\n").encode("utf-8")
    art["XMAS.ANS"] = text_screen("Merry Christmas", [], "1;37;42")
    art["BIRTH.ANS"] = text_screen("Happy Birthday", [], "1;37;45")
    art["PARTY.ANS"] = text_screen("Party", [], "1;37;45")
    files.update({"ART/" + name: data for name, data in art.items()})
    files["README.txt"] = lines_file([
        "The Broken Board",
        "================",
        "",
        "A small board with one of each kind of fault LUMCHECK finds. Run",
        "LUMCHECK in this directory (or LUMCHECK examples/broken-board) to see",
        "them. scripts/make_broken_board.py writes every file here.",
        "",
        "The faults:",
    ] + FAULTS.splitlines())
    return files


def main(argv):
    status = write_board(build(), argv, "broken-board")
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = argv[1] if len(argv) > 1 else os.path.join(here, "..", "examples", "broken-board")
    os.chmod(os.path.join(out_dir, "lumen-door"), 0o755)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
