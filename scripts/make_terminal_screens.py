#!/usr/bin/env python3
"""Write examples/terminals/: two screens that show what LUMEN-3 does for
the caller's terminal, and from which scripts/render-screens draws the
README's before-and-after pictures.

This is a developer tool: the build and the tests never run it.  The files
it writes are committed; run it again only after changing a screen here.

    python3 scripts/make_terminal_screens.py [output-directory]

ICE.ANS is iCE art: its SAUCE record sets the iCE flag and its bright
backgrounds are written as blinking characters on dark ones (SGR 5), as
ANSI editors save them.  WIDE.ANS is 80-column art whose rows reach the
last column and carry no line end, as ANSI editors save such rows.
"""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_demo_art import (  # noqa: E402
    BLACK, BLUE, CYAN, RED, MAGENTA, BROWN, GRAY,
    DGRAY, LBLUE, LGREEN, LCYAN, LRED, LMAGENTA, YELLOW, WHITE,
    BOX, DOS_TO_ANSI, FONT, FULL, LIGHT, MEDIUM, DARK, write_board,
)

# The demo board's block font, with the digits these titles need.
FONT = dict(FONT, **{
    "8": [".###.", "#...#", ".###.", "#...#", ".###."],
    "0": [".###.", "#..##", "#.#.#", "##..#", ".###."],
})

ESC = "\x1b"
CRLF = b"\r\n"

README = """\
Screens for every terminal
==========================

Two screens that show what LUMEN-3 does for the caller's terminal. Copy
one into a board as a rotation screen (W1.ANS, say) and call in with a
UTF-8 terminal wider than 80 columns; then try the door with --art=as-is,
which sends the screens' bytes as they are. Both are CP437.
scripts/make_terminal_screens.py writes the files here; edit the screens
there and run it again rather than editing the files.

  ICE.ANS   iCE colours: a SAUCE record with the iCE flag set, and
            bright backgrounds written as blinking characters on dark
            ones (SGR 5), as ANSI editors save them. A terminal that is
            not told shows them blinking on dark backgrounds; the door
            shows bright backgrounds and nothing blinks.
  WIDE.ANS  80 columns: rows that reach the last column and carry no
            line end, as ANSI editors save them. On a terminal wider
            than 80 columns they run into each other unless the door
            breaks them where an 80-column terminal would.
"""


class Grid:
    """A screen of character cells: [character, foreground, background],
    DOS colour numbers 0-15 for both (a background of 8-15 is written as a
    blinking character on background & 7)."""

    def __init__(self, width, height, fg=GRAY, bg=BLACK):
        self.width, self.height = width, height
        self.cells = [[[" ", fg, bg] for _ in range(width)] for _ in range(height)]

    def put(self, r, c, ch, fg, bg=None):
        if 0 <= r < self.height and 0 <= c < self.width:
            cell = self.cells[r][c]
            cell[0], cell[1] = ch, fg
            if bg is not None:
                cell[2] = bg

    def text(self, r, c, s, fg, bg=None):
        for i, ch in enumerate(s):
            self.put(r, c + i, ch, fg, bg)

    def center(self, r, s, fg, bg=None, left=0, right=None):
        right = self.width if right is None else right
        c = left + (right - left - len(s)) // 2
        self.text(r, c, s, fg, bg)
        return c

    def fill(self, r0, c0, r1, c1, ch, fg, bg):
        for r in range(r0, r1 + 1):
            for c in range(c0, c1 + 1):
                self.put(r, c, ch, fg, bg)

    def box(self, r0, c0, r1, c1, fg, bg, style="single"):
        tl, tr, bl, br, h, v = BOX[style]
        for c in range(c0 + 1, c1):
            self.put(r0, c, h, fg, bg)
            self.put(r1, c, h, fg, bg)
        for r in range(r0 + 1, r1):
            self.put(r, c0, v, fg, bg)
            self.put(r, c1, v, fg, bg)
        for r, c, ch in ((r0, c0, tl), (r0, c1, tr), (r1, c0, bl), (r1, c1, br)):
            self.put(r, c, ch, fg, bg)

    def big_text(self, r, c, text, fg, bg=None):
        """Text in the 5x5 block font, one cell a square."""
        for ch in text:
            glyph = FONT[ch]
            for gy, row in enumerate(glyph):
                for gx, bit in enumerate(row):
                    if bit == "#":
                        self.put(r + gy, c + gx, FULL, fg, bg)
            c += len(glyph[0]) + 1

    def ansi(self, line_ends=True):
        """The screen as CP437 ANSI: every cell written, an SGR where the
        colours change.  With line_ends each row ends in CR LF; without,
        the rows follow one another and only the last ends in CR LF (so
        a row that fills the last column wraps on its own)."""
        out = bytearray((ESC + "[0m" + ESC + "[2J" + ESC + "[1;1H").encode("ascii"))
        state = None
        for r, row in enumerate(self.cells):
            for ch, fg, bg in row:
                if state != (fg, bg):
                    out.extend(sgr(fg, bg).encode("ascii"))
                    state = (fg, bg)
                out.extend(ch.encode("cp437"))
            if line_ends or r == self.height - 1:
                out.extend((ESC + "[0m").encode("ascii") + CRLF)
                state = None
        return bytes(out)


def sgr(fg, bg):
    parts = ["0"]
    if fg >= 8:
        parts.append("1")
    if bg >= 8:
        parts.append("5")
    parts.append(str(30 + DOS_TO_ANSI[fg & 7]))
    parts.append(str(40 + DOS_TO_ANSI[bg & 7]))
    return ESC + "[" + ";".join(parts) + "m"


def big_width(text):
    return sum(len(FONT[ch][0]) + 1 for ch in text) - 1


def screen_ice():
    """Bright backgrounds everywhere: a title band, the sixteen background
    colours, a panel of text."""
    g = Grid(79, 21, GRAY, BLACK)
    g.fill(0, 0, 20, 78, " ", GRAY, BLUE)
    g.box(0, 0, 20, 78, WHITE, LBLUE, "double")
    g.fill(1, 1, 19, 77, " ", GRAY, LBLUE)
    # The title band: yellow letters on bright red, shaded edges.
    g.fill(2, 3, 8, 75, " ", WHITE, LRED)
    for c in range(3, 76):
        g.put(2, c, LIGHT, YELLOW, LRED)
        g.put(8, c, LIGHT, YELLOW, LRED)
    word = "ICE COLOURS"
    g.big_text(3, (79 - big_width(word)) // 2, word, YELLOW, LRED)
    # The sixteen backgrounds, numbered.
    g.center(10, " The sixteen backgrounds ", BLACK, WHITE)
    left = (79 - 16 * 4) // 2
    for n in range(16):
        fg = WHITE if n in (BLACK, BLUE, RED, MAGENTA, DGRAY) else BLACK
        g.text(11, left + 4 * n, f" {n:2} ", fg, n)
        g.text(12, left + 4 * n, "    ", fg, n)
    # A panel of text on bright cyan.
    g.fill(14, 8, 18, 70, " ", BLACK, LCYAN)
    g.box(14, 8, 18, 70, BLUE, LCYAN)
    g.center(15, "Saved with the iCE flag: each bright background is a", BLACK, LCYAN, 8, 71)
    g.center(16, "blinking character on a dark one.  Shown right, nothing", BLACK, LCYAN, 8, 71)
    g.center(17, "blinks and every background is bright.", BLACK, LCYAN, 8, 71)
    g.text(19, 3, " Lumen: art for every terminal ", WHITE, LMAGENTA)
    g.text(19, 67, " ICE.ANS ", BLACK, YELLOW)
    return g


def screen_wide():
    """A frame that fills all 80 columns, a title, a ruler: any row cut
    short or run into the next shows at once."""
    g = Grid(80, 22, GRAY, BLACK)
    g.fill(0, 0, 21, 79, " ", GRAY, BLUE)
    g.box(0, 0, 21, 79, LCYAN, BLUE, "double")
    shades = [LIGHT, MEDIUM, DARK, FULL, DARK, MEDIUM]
    for c in range(1, 79):
        g.put(1, c, shades[c % len(shades)], CYAN, BLUE)
        g.put(20, c, shades[c % len(shades)], CYAN, BLUE)
    word = "80 COLUMNS"
    g.big_text(3, (80 - big_width(word)) // 2, word, YELLOW, BLUE)
    # A ruler from column 1 to 80, inside the frame's own columns.
    for c in range(1, 79):
        n = c + 1
        g.put(9, c, str(n // 10) if n % 10 == 0 else "\u00b7", WHITE if n % 10 == 0 else LBLUE, BLUE)
        g.put(10, c, str(n % 10), LCYAN if n % 10 == 0 else GRAY, BLUE)
    g.fill(12, 6, 17, 73, " ", GRAY, BLACK)
    g.box(12, 6, 17, 73, LBLUE, BLACK)
    g.center(13, "Every row of this screen reaches the 80th column and", WHITE, BLACK, 6, 74)
    g.center(14, "carries no line end: an 80-column terminal wraps it.", WHITE, BLACK, 6, 74)
    g.center(15, "On a wider terminal the door breaks each row there,", LGREEN, BLACK, 6, 74)
    g.center(16, "so the screen shows as it was drawn.", LGREEN, BLACK, 6, 74)
    g.text(18, 3, " Lumen: art for every terminal ", WHITE, MAGENTA)
    g.text(18, 67, " WIDE.ANS ", BLACK, BROWN)
    return g


def sauce_record(title, width, rows, file_size, flags):
    """The 128-byte SAUCE record of an ANSi file: TInfo1 the width,
    TInfo2 the rows, TFlags (bit 0: iCE colours)."""

    def field(s, n):
        return s.encode("cp437").ljust(n, b" ")

    record = (b"SAUCE" + b"00" + field(title, 35) + field("Lumen terminals", 20)
              + field("Vireo Software", 20) + field("20261226", 8)
              + struct.pack("<IBBHHHHBB", file_size, 1, 1, width, rows, 0, 0, 0, flags)
              + b"IBM VGA".ljust(22, b"\0"))
    assert len(record) == 128
    return record


def build():
    ice = screen_ice().ansi()
    wide = screen_wide().ansi(line_ends=False)
    for name, data in (("ICE.ANS", ice), ("WIDE.ANS", wide)):
        if name.encode("ascii") not in data:
            raise AssertionError(f"{name}: its name not found as one run")
    assert CRLF not in wide[:-len(CRLF)], "WIDE.ANS: a line end inside the art"
    return {
        "README.txt": README.replace("\n", "\r\n").encode("ascii"),
        "ICE.ANS": ice + b"\x1a" + sauce_record("iCE colours", 80, 21, len(ice), 1),
        "WIDE.ANS": wide,
        ".gitattributes": b"# Keep the screens byte for byte: CP437, CR LF line ends.\n* -text\n",
    }


def main(argv):
    return write_board(build(), argv, "terminals")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
