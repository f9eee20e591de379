#!/usr/bin/env python3
"""Write the demo board's art and data files into examples/board/.

This is a developer tool: the build and the tests never run it.  The files
it writes are committed, so run it again only after changing a picture here,
and commit the script together with the regenerated files.

    python3 scripts/make_demo_art.py [output-directory]

Every picture is drawn on an 79x23 grid of character cells.  A picture can
also be painted on a "pixel" layer of 79x46 squares, two per cell, which is
folded back into the cells with the half blocks (upper half, lower half,
full block).  The cells are then written out as CP437 ANSI: SGR colours in
the ESC[0;1;33;44m form, ESC[nC over runs of blank cells, and ESC[row;colH
for a few captions that are drawn after the body.  Rows end in CR LF and
never reach column 80, so no terminal wraps twice; after the 23rd row the
cursor rests on row 24, where the door prints its prompt.

Output is deterministic: the scattered stars, snow and sparks come from a
small fixed-seed generator, not from the random module.
"""

import math
import os
import struct
import sys

WIDTH = 79          # visible columns per row; column 80 is never printed
HEIGHT = 23         # rows of art; row 24 is left to the door
PIX_H = HEIGHT * 2  # pixel rows on the half-block layer

ESC = "\x1b"
CRLF = b"\r\n"

# DOS colour numbers 0-15 (blue is 1, red is 4, brown is 6, 8-15 bright)
# mapped to the ANSI colour order used by SGR 30-37 / 40-47.
DOS_TO_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]

BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, GRAY = range(8)
DGRAY, LBLUE, LGREEN, LCYAN, LRED, LMAGENTA, YELLOW, WHITE = range(8, 16)

FULL, UPPER, LOWER = "\u2588", "\u2580", "\u2584"
LIGHT, MEDIUM, DARK = "\u2591", "\u2592", "\u2593"
DOT, BULLET, SQUARE = "\u00b7", "\u2219", "\u25a0"

BOX = {
    "single": "\u250c\u2510\u2514\u2518\u2500\u2502",
    "double": "\u2554\u2557\u255a\u255d\u2550\u2551",
}


class Lcg:
    """Tiny linear congruential generator, so output never depends on the
    random module's algorithm."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (self.state * 1103515245 + 12345) & 0x7FFFFFFF
        return self.state

    def below(self, n):
        return (self.next() >> 8) % n


# 5x5 block font for the large titles.  '#' is a lit square.
FONT = {
    "A": [".###.", "#...#", "#####", "#...#", "#...#"],
    "B": ["####.", "#...#", "####.", "#...#", "####."],
    "C": [".####", "#....", "#....", "#....", ".####"],
    "D": ["####.", "#...#", "#...#", "#...#", "####."],
    "E": ["#####", "#....", "####.", "#....", "#####"],
    "F": ["#####", "#....", "####.", "#....", "#...."],
    "G": [".####", "#....", "#..##", "#...#", ".####"],
    "H": ["#...#", "#...#", "#####", "#...#", "#...#"],
    "I": ["###", ".#.", ".#.", ".#.", "###"],
    "J": ["..###", "...#.", "...#.", "#..#.", ".##.."],
    "K": ["#...#", "#..#.", "###..", "#..#.", "#...#"],
    "L": ["#....", "#....", "#....", "#....", "#####"],
    "M": ["#...#", "##.##", "#.#.#", "#...#", "#...#"],
    "N": ["#...#", "##..#", "#.#.#", "#..##", "#...#"],
    "O": [".###.", "#...#", "#...#", "#...#", ".###."],
    "P": ["####.", "#...#", "####.", "#....", "#...."],
    "Q": [".###.", "#...#", "#.#.#", "#..#.", ".##.#"],
    "R": ["####.", "#...#", "####.", "#..#.", "#...#"],
    "S": [".####", "#....", ".###.", "....#", "####."],
    "T": ["#####", "..#..", "..#..", "..#..", "..#.."],
    "U": ["#...#", "#...#", "#...#", "#...#", ".###."],
    "V": ["#...#", "#...#", "#...#", ".#.#.", "..#.."],
    "W": ["#...#", "#...#", "#.#.#", "##.##", "#...#"],
    "X": ["#...#", ".#.#.", "..#..", ".#.#.", "#...#"],
    "Y": ["#...#", ".#.#.", "..#..", "..#..", "..#.."],
    "Z": ["#####", "...#.", "..#..", ".#...", "#####"],
    " ": ["...", "...", "...", "...", "..."],
    "!": ["#", "#", "#", ".", "#"],
}


def big_width(text, sx=1, gap=None):
    """Width in columns of text drawn with big_text at horizontal scale sx,
    with gap columns between letters (sx by default)."""
    gap = sx if gap is None else gap
    glyphs = [FONT[ch] for ch in text]
    return sum(len(g[0]) * sx for g in glyphs) + gap * (len(glyphs) - 1)


class Picture:
    def __init__(self, fg=GRAY, bg=BLACK):
        self.cells = [[[" ", fg, bg] for _ in range(WIDTH)] for _ in range(HEIGHT)]
        self.pix = [[None] * WIDTH for _ in range(PIX_H)]
        self.deferred = [[False] * WIDTH for _ in range(HEIGHT)]

    # ---- cell layer -------------------------------------------------------

    def inside(self, r, c):
        return 0 <= r < HEIGHT and 0 <= c < WIDTH

    def put(self, r, c, ch, fg, bg=None):
        if not self.inside(r, c):
            return
        cell = self.cells[r][c]
        cell[0] = ch
        cell[1] = fg
        if bg is not None:
            cell[2] = bg

    def text(self, r, c, s, fg, bg=None):
        for i, ch in enumerate(s):
            self.put(r, c + i, ch, fg, bg)

    def center(self, r, s, fg, bg=None, left=0, right=WIDTH):
        c = left + (right - left - len(s)) // 2
        self.text(r, c, s, fg, bg)
        return c

    def fill(self, r0, c0, r1, c1, ch, fg, bg):
        for r in range(r0, r1 + 1):
            for c in range(c0, c1 + 1):
                self.put(r, c, ch, fg, bg)

    def box(self, r0, c0, r1, c1, fg, bg, style="single", fill=True):
        tl, tr, bl, br, h, v = BOX[style]
        if fill:
            self.fill(r0 + 1, c0 + 1, r1 - 1, c1 - 1, " ", fg, bg)
        for c in range(c0 + 1, c1):
            self.put(r0, c, h, fg, bg)
            self.put(r1, c, h, fg, bg)
        for r in range(r0 + 1, r1):
            self.put(r, c0, v, fg, bg)
            self.put(r, c1, v, fg, bg)
        self.put(r0, c0, tl, fg, bg)
        self.put(r0, c1, tr, fg, bg)
        self.put(r1, c0, bl, fg, bg)
        self.put(r1, c1, br, fg, bg)

    def shadow(self, r0, c0, r1, c1):
        """Drop shadow right of and below a box: darken what lies there."""
        spots = [(r, c) for r in range(r0 + 1, r1 + 2) for c in (c1 + 1, c1 + 2)]
        spots += [(r1 + 1, c) for c in range(c0 + 2, c1 + 1)]
        for r, c in spots:
            if self.inside(r, c):
                cell = self.cells[r][c]
                cell[1] = DGRAY if cell[0] != " " else GRAY
                cell[2] = BLACK

    def caption(self, r, c, s, fg, bg):
        """Text that is written last, with its own cursor positioning."""
        if not (self.inside(r, c) and c + len(s) <= WIDTH):
            raise ValueError(f"caption {s!r} does not fit at row {r}, column {c}")
        self.text(r, c, s, fg, bg)
        for i in range(len(s)):
            if self.inside(r, c + i):
                self.deferred[r][c + i] = True

    def halves(self, r, c):
        """The colours of the top and bottom half of a cell as it looks now."""
        ch, fg, bg = self.cells[r][c]
        if ch == FULL:
            return fg, fg
        if ch == UPPER:
            return fg, bg
        if ch == LOWER:
            return bg, fg
        return bg, bg

    # ---- pixel layer ------------------------------------------------------

    def px(self, x, y, col):
        x, y = int(round(x)), int(round(y))
        if 0 <= x < WIDTH and 0 <= y < PIX_H:
            self.pix[y][x] = col

    def rect(self, x0, y0, x1, y1, col):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.px(x, y, col)

    def ellipse(self, cx, cy, rx, ry, col):
        for y in range(int(cy - ry) - 1, int(cy + ry) + 2):
            for x in range(int(cx - rx) - 1, int(cx + rx) + 2):
                dx, dy = (x - cx) / rx, (y - cy) / ry
                if dx * dx + dy * dy <= 1.0:
                    self.px(x, y, col)

    def disc(self, cx, cy, r, col):
        self.ellipse(cx, cy, r, r, col)

    def line(self, x0, y0, x1, y1, col, thick=1):
        steps = int(max(abs(x1 - x0), abs(y1 - y0)) * 2) + 1
        for i in range(steps + 1):
            t = i / steps
            x = x0 + (x1 - x0) * t
            y = y0 + (y1 - y0) * t
            for dy in range(thick):
                for dx in range(thick):
                    self.px(x + dx, y + dy, col)

    def polygon(self, points, col):
        ys = [p[1] for p in points]
        xs = [p[0] for p in points]
        for y in range(int(min(ys)), int(max(ys)) + 1):
            for x in range(int(min(xs)), int(max(xs)) + 1):
                if point_in_polygon(x + 0.5, y + 0.5, points):
                    self.px(x, y, col)

    def big_text(self, x, y, text, colours, sx=1, sy=1, gap=None, shadow=None, offset=(1, 1)):
        """Draw text in the block font on the pixel layer.  colours gives one
        colour per font row; shadow, if set, is drawn first at offset."""
        gap = sx if gap is None else gap
        passes = []
        if shadow is not None:
            passes.append((offset[0], offset[1], None))
        passes.append((0, 0, colours))
        for ox, oy, cols in passes:
            cx = x
            for ch in text:
                glyph = FONT[ch]
                for gy, row in enumerate(glyph):
                    for gx, bit in enumerate(row):
                        if bit != "#":
                            continue
                        col = shadow if cols is None else cols[gy]
                        for yy in range(sy):
                            for xx in range(sx):
                                self.px(cx + gx * sx + xx + ox, y + gy * sy + yy + oy, col)
                cx += len(glyph[0]) * sx + gap

    def flatten(self):
        """Fold the pixel layer into the cells and clear it."""
        for r in range(HEIGHT):
            for c in range(WIDTH):
                top, bottom = self.pix[2 * r][c], self.pix[2 * r + 1][c]
                if top is None and bottom is None:
                    continue
                under_top, under_bottom = self.halves(r, c)
                if top is None:
                    top = under_top
                if bottom is None:
                    bottom = under_bottom
                self.cells[r][c] = list(half_block(top, bottom))
        self.pix = [[None] * WIDTH for _ in range(PIX_H)]

    # ---- output -----------------------------------------------------------

    def ansi(self):
        out = bytearray((ESC + "[0m" + ESC + "[2J" + ESC + "[1;1H").encode("ascii"))
        state = [GRAY, BLACK]

        def emit(ch, fg, bg):
            # A blank takes only the background colour, so it needs no new
            # SGR for a foreground change.
            if (ch == " " and state[1] == bg) or state == [fg, bg]:
                pass
            else:
                out.extend(sgr(fg, bg).encode("ascii"))
                state[0], state[1] = fg, bg
            out.extend(ch.encode("cp437"))

        for r in range(HEIGHT):
            row = self.cells[r]

            def skippable(c):
                return self.deferred[r][c] or (row[c][0] == " " and row[c][2] == BLACK)

            last = WIDTH - 1
            while last >= 0 and skippable(last):
                last -= 1
            c = 0
            while c <= last:
                if skippable(c):
                    n = 0
                    while c + n <= last and skippable(c + n):
                        n += 1
                    painted = any(self.deferred[r][c + i] for i in range(n))
                    if n >= 3 or state[1] != BLACK or painted:
                        out.extend(f"{ESC}[{n}C".encode("ascii"))
                    else:
                        for _ in range(n):
                            emit(" ", state[0], BLACK)
                    c += n
                    continue
                emit(*row[c])
                c += 1
            if state[1] != BLACK:
                out.extend((ESC + "[0m").encode("ascii"))
                state[0], state[1] = GRAY, BLACK
            out.extend(CRLF)

        any_caption = False
        for r in range(HEIGHT):
            c = 0
            while c < WIDTH:
                if not self.deferred[r][c]:
                    c += 1
                    continue
                out.extend(f"{ESC}[{r + 1};{c + 1}H".encode("ascii"))
                while c < WIDTH and self.deferred[r][c]:
                    emit(*self.cells[r][c])
                    c += 1
                any_caption = True
        if any_caption:
            out.extend(f"{ESC}[{HEIGHT + 1};1H".encode("ascii"))
        out.extend((ESC + "[0m").encode("ascii"))
        return bytes(out)


def sgr(fg, bg):
    if fg == GRAY and bg == BLACK:
        return ESC + "[0m"
    parts = ["0"]
    if fg >= 8:
        parts.append("1")
    parts.append(str(30 + DOS_TO_ANSI[fg & 7]))
    parts.append(str(40 + DOS_TO_ANSI[bg]))
    return ESC + "[" + ";".join(parts) + "m"


def half_block(top, bottom):
    """One cell showing colour top over colour bottom.  Only the foreground
    can be bright, so when both halves are bright one is drawn in its dark
    version: the lower one, unless that is dark gray, which would go black."""
    if top == bottom:
        return (" ", GRAY, top) if top < 8 else (FULL, top, BLACK)
    if bottom < 8:
        return (UPPER, top, bottom)
    if top < 8:
        return (LOWER, bottom, top)
    if bottom == DGRAY:
        return (LOWER, bottom, top - 8)
    return (UPPER, top, bottom - 8)


def point_in_polygon(x, y, points):
    inside = False
    n = len(points)
    for i in range(n):
        x0, y0 = points[i]
        x1, y1 = points[(i + 1) % n]
        if (y0 > y) != (y1 > y):
            xc = x0 + (y - y0) * (x1 - x0) / (y1 - y0)
            if x < xc:
                inside = not inside
    return inside


def scatter(pic, rng, count, rows, chars, colours, keep_clear=()):
    """Sprinkle stars or snow over blank black cells."""
    r0, r1 = rows
    for _ in range(count):
        r = r0 + rng.below(r1 - r0 + 1)
        c = rng.below(WIDTH)
        if any(a <= r <= b and cl <= c <= cr for a, cl, b, cr in keep_clear):
            continue
        cell = pic.cells[r][c]
        if cell[0] != " ":
            continue
        pic.put(r, c, chars[rng.below(len(chars))], colours[rng.below(len(colours))])


def shade_rows(pic, r0, steps):
    """Fill whole rows from r0 down with the given (char, fg, bg) steps."""
    for i, (ch, fg, bg) in enumerate(steps):
        pic.fill(r0 + i, 0, r0 + i, WIDTH - 1, ch, fg, bg)


# ---------------------------------------------------------------------------
# Rotation screens
# ---------------------------------------------------------------------------

def screen_w1():
    """Welcome banner on blue, framed, with an information panel."""
    pic = Picture(bg=BLUE)
    pic.fill(0, 0, HEIGHT - 1, WIDTH - 1, " ", GRAY, BLUE)
    for c in range(1, WIDTH - 1):
        pic.put(1, c, LIGHT if c % 2 else MEDIUM, CYAN, BLUE)
        pic.put(HEIGHT - 2, c, LIGHT if c % 2 else MEDIUM, CYAN, BLUE)
    pic.box(0, 0, HEIGHT - 1, WIDTH - 1, LCYAN, BLUE, "double", fill=False)

    # "WELCOME" in square blocks two columns wide, with a black drop shadow
    # that sits half a cell low.
    w = big_width("WELCOME", 2, 1)
    pic.big_text((WIDTH - w) // 2, 6, "WELCOME", [WHITE, YELLOW, YELLOW, LRED, RED],
                 sx=2, sy=2, gap=1, shadow=BLACK, offset=(1, 1))
    pic.flatten()

    title = " The Lumen Demo Board "
    c = pic.center(9, title, WHITE, BLUE)
    for i in range(c - 14, c):
        pic.put(9, i, "\u2550", CYAN, BLUE)
    for i in range(c + len(title), c + len(title) + 14):
        pic.put(9, i, "\u2550", CYAN, BLUE)
    pic.put(9, c - 1, "\u2561", CYAN, BLUE)
    pic.put(9, c + len(title), "\u255e", CYAN, BLUE)

    r0, c0, r1, c1 = 11, 13, 17, 64
    pic.box(r0, c0, r1, c1, LBLUE, BLACK, "single")
    pic.shadow(r0, c0, r1, c1)
    lines = [
        (YELLOW, "A demonstration board for the Lumen rotator."),
        (GRAY, "Each time you call, a new title screen greets"),
        (GRAY, "you here, one after the other, round and round."),
        (None, ""),
        (LCYAN, "Node 1  " + BULLET + "  Open all hours  " + BULLET + "  Callers welcome"),
    ]
    for i, (fg, s) in enumerate(lines):
        if s:
            pic.center(r0 + 1 + i, s, fg, BLACK, c0 + 1, c1)

    pic.text(19, 4, "Welcome, caller!", LCYAN, BLUE)
    pic.caption(19, 61, "Screen 1 of 5", YELLOW, BLUE)
    return pic


def screen_w2():
    """Night sky: big LUMEN title, crescent moon, a village under hills."""
    pic = Picture()
    shade_rows(pic, 11, [(LIGHT, BLUE, BLACK), (MEDIUM, BLUE, BLACK), (DARK, BLUE, BLACK)])
    pic.fill(14, 0, HEIGHT - 1, WIDTH - 1, " ", GRAY, BLUE)

    # Crescent moon.
    pic.disc(70, 9, 6.5, YELLOW)
    pic.disc(73, 7, 5.5, BLACK)

    # Hills and the village.
    for x in range(WIDTH):
        far = 33 + 2.5 * math.sin(x / 6.0) + 2 * math.sin(x / 11.0 + 1)
        near = 39 + 2 * math.sin(x / 13.0 + 2)
        for y in range(int(far), PIX_H):
            pic.px(x, y, GREEN)
        for y in range(int(near), PIX_H):
            pic.px(x, y, BLACK)
    houses = [(6, 8), (17, 6), (27, 9), (46, 7), (57, 10), (69, 6)]
    for hx, hw in houses:
        base = 42
        top = base - 5
        pic.rect(hx, top, hx + hw - 1, base, DGRAY)
        pic.polygon([(hx - 1, top), (hx + hw / 2, top - 4), (hx + hw + 1, top)], RED)
        for wx in range(hx + 1, hx + hw - 1, 3):
            pic.px(wx, top + 2, YELLOW)
        pic.px(hx + hw // 2, base - 1, BROWN)

    w = big_width("LUMEN", 2)
    pic.big_text(3, 4, "LUMEN", [WHITE, YELLOW, YELLOW, YELLOW, BROWN], sx=2, sy=2,
                 shadow=BLUE, offset=(1, 1))
    pic.flatten()
    scatter(pic, Lcg(2), 90, (0, 12), [DOT, BULLET, "*", "+", DOT],
            [WHITE, GRAY, DGRAY, LCYAN, YELLOW], keep_clear=[(1, 1, 9, 3 + w + 2)])

    pic.center(8, "The Lumen Demo Board", LCYAN, BLACK, 3, 3 + w)
    pic.center(9, "where every call begins with a new screen", GRAY, BLACK, 3, 3 + w)
    pic.caption(22, 3, "Sleep tight, caller.", DGRAY, BLACK)
    pic.caption(22, 62, "Screen 2 of 5", LCYAN, BLACK)
    return pic


def screen_w3():
    """Lighthouse on the rocks, its beam sweeping over a night sea."""
    pic = Picture()
    pic.fill(0, 0, HEIGHT - 1, WIDTH - 1, " ", GRAY, BLUE)

    # The beam: shade cells inside a cone that widens away from the lamp,
    # brightest along its middle.  A short one leaves on the left too.
    lamp_x, lamp_y = 15, 8.5
    for r in range(0, 9):
        for c in range(WIDTH):
            dx = abs(c - lamp_x)
            if dx < 6:
                continue
            rise = 0.03 if c > lamp_x else 0.05
            half = 1.0 + dx * 0.065
            d = abs(2 * r + 1 - (lamp_y - dx * rise)) / half
            if d >= 1:
                continue
            if d < 0.45:
                ch = DARK if dx < 14 else MEDIUM if dx < 40 else LIGHT
            else:
                ch = MEDIUM if dx < 14 else LIGHT
            pic.put(r, c, ch, YELLOW, pic.cells[r][c][2])

    # Sea with broken wave crests, and the beam glittering far out.
    for y in range(32, PIX_H):
        for x in range(WIDTH):
            pic.px(x, y, BLUE)
            if y % 3 == 0 and (x + y * 7) % 13 < 3:
                pic.px(x, y, LBLUE)
            elif y % 3 == 1 and (x * 3 + y * 5) % 19 == 0:
                pic.px(x, y, CYAN)
    for r in range(HEIGHT):
        for c in range(WIDTH):
            if r < 15 and pic.cells[r][c][0] == " " and (r * 37 + c * 11) % 29 == 0:
                pic.put(r, c, [DOT, BULLET, "*"][(r + c) % 3], [WHITE, GRAY, LCYAN][c % 3])
    rng = Lcg(31)
    for _ in range(28):
        x, y = 48 + rng.below(31), 32 + rng.below(5)
        pic.px(x, y, YELLOW if rng.below(3) else WHITE)

    # Rocks.
    pic.ellipse(14, 44, 14, 8, DGRAY)
    pic.ellipse(5, 42, 6, 5, DGRAY)
    pic.ellipse(25, 45, 7, 4, DGRAY)
    pic.line(4, 39, 9, 38, GRAY)
    pic.line(18, 38, 25, 40, GRAY)

    # Tower, striped red and white, narrowing towards the top.
    top, base, cx = 14, 38, 15
    for y in range(top, base + 1):
        half = 3 + (y - top) * 2.2 / (base - top)
        col = LRED if ((y - top) // 4) % 2 == 0 else WHITE
        for x in range(int(cx - half), int(cx + half) + 1):
            pic.px(x, y, col)
        pic.px(cx + half, y, RED if col == LRED else GRAY)
    pic.rect(cx - 1, 33, cx, 37, BROWN)  # door
    pic.rect(cx - 6, 12, cx + 6, 13, DGRAY)  # gallery
    pic.rect(cx - 4, 6, cx + 4, 11, YELLOW)  # lantern room
    for x in (cx - 4, cx, cx + 4):
        pic.rect(x, 6, x, 11, DGRAY)
    pic.polygon([(cx - 6, 6), (cx + 0.5, 1), (cx + 7, 6)], RED)
    pic.px(cx, 0, DGRAY)
    pic.flatten()

    r0, c0, r1, c1 = 10, 34, 16, 74
    pic.box(r0, c0, r1, c1, LCYAN, BLUE, "single")
    pic.center(r0 + 1, "Welcome to", WHITE, BLUE, c0 + 1, c1)
    pic.center(r0 + 2, "The Lumen Demo Board", YELLOW, BLUE, c0 + 1, c1)
    pic.center(r0 + 4, "A light for every caller, every night.", GRAY, BLUE, c0 + 1, c1)
    pic.center(r0 + 5, "Sysops: keep your lamp lit.", CYAN, BLUE, c0 + 1, c1)
    pic.caption(22, 63, "Screen 3 of 5", LCYAN, BLUE)
    return pic


def screen_w4():
    """An old terminal on a desk, logged in to the board."""
    pic = Picture()
    for r in range(HEIGHT):
        for c in range(WIDTH):
            if (r + c) % 4 == 0 and r < 17:
                pic.put(r, c, DOT, BLUE, BLACK)

    # Monitor case with a darker edge on the right and bottom.
    pic.rect(3, 1, 50, 33, GRAY)
    pic.rect(49, 2, 51, 34, DGRAY)
    pic.rect(4, 33, 51, 34, DGRAY)
    pic.rect(6, 3, 47, 29, DGRAY)
    pic.rect(7, 4, 46, 28, BLACK)
    pic.polygon([(18, 35), (36, 35), (40, 38), (14, 38)], DGRAY)  # stand
    pic.px(44, 31, LGREEN)  # power lamp

    # Keyboard.
    pic.rect(2, 40, 52, 45, GRAY)
    pic.rect(2, 45, 52, 45, DGRAY)
    pic.flatten()
    for r, c0, n in ((20, 4, 16), (21, 5, 15)):
        for i in range(n):
            pic.put(r, c0 + i * 3, UPPER, WHITE, GRAY)
            pic.put(r, c0 + i * 3 + 1, UPPER, WHITE, GRAY)
    pic.fill(22, 14, 22, 38, UPPER, DGRAY, GRAY)

    screen = [
        (LGREEN, "CONNECT 2400/ARQ"),
        (GREEN, ""),
        (LGREEN, "Welcome to The Lumen Demo Board!"),
        (GREEN, "Logon screens by Lumen"),
        (GREEN, ""),
        (GREEN, "Last caller: Ada Quill"),
        (GREEN, ""),
        (LGREEN, "Your name? " + FULL),
    ]
    for i, (fg, s) in enumerate(screen):
        pic.text(3 + i, 10, s, fg, BLACK)
    pic.text(16, 9, "L U M E N", DGRAY, GRAY)

    r0, c0, r1, c1 = 1, 56, 14, 76
    pic.box(r0, c0, r1, c1, LMAGENTA, BLACK, "double")
    pic.shadow(r0, c0, r1, c1)
    pic.center(r0 + 1, "TONIGHT ONLINE", WHITE, BLACK, c0 + 1, c1)
    pic.text(r0 + 2, c0 + 1, "\u2500" * (c1 - c0 - 1), MAGENTA, BLACK)
    items = [
        ("Messages", "12 new"),
        ("Files", "340"),
        ("Doors", "6"),
        ("Nodes", "2"),
        ("Chat", "open"),
    ]
    for i, (name, value) in enumerate(items):
        r = r0 + 4 + i * 2
        dots = "." * (c1 - c0 - 4 - len(name) - len(value))
        pic.text(r, c0 + 2, name, LCYAN, BLACK)
        pic.text(r, c0 + 2 + len(name), dots, DGRAY, BLACK)
        pic.text(r, c1 - 1 - len(value), value, YELLOW, BLACK)

    pic.text(17, 57, "Pull up a chair.", GRAY, BLACK)
    pic.caption(19, 60, "Screen 4 of 5", LMAGENTA, BLACK)
    return pic


PLASMA_RAMP = [
    (" ", GRAY, BLACK), (LIGHT, BLUE, BLACK), (MEDIUM, BLUE, BLACK), (DARK, BLUE, BLACK),
    (" ", GRAY, BLUE), (LIGHT, MAGENTA, BLUE), (MEDIUM, MAGENTA, BLUE), (DARK, MAGENTA, BLUE),
    (" ", GRAY, MAGENTA), (LIGHT, LRED, MAGENTA), (MEDIUM, LRED, MAGENTA), (DARK, LRED, MAGENTA),
    (FULL, LRED, BLACK), (DARK, YELLOW, RED), (FULL, YELLOW, BLACK),
]


def screen_w5():
    """Plasma background behind a centred welcome panel."""
    pic = Picture()
    top = len(PLASMA_RAMP) - 1
    values = []
    for r in range(HEIGHT):
        for c in range(WIDTH):
            x, y = c, r * 2.0
            v = (math.sin(x / 7.0) + math.sin(y / 5.0 + 1.0)
                 + math.sin((x + y) / 11.0)
                 + math.sin(math.hypot(x - 40, y - 23) / 6.0))
            values.append((v, r, c))
    # Colour by rank rather than by value, so every step of the ramp gets an
    # equal share of the screen; the ramp runs up and back down again.
    values.sort()
    for rank, (_, r, c) in enumerate(values):
        t = 2.0 * rank / len(values)
        t = t if t < 1.0 else 2.0 - t
        ch, fg, bg = PLASMA_RAMP[min(top, int(t * (top + 1)))]
        pic.put(r, c, ch, fg, bg)

    r0, c0, r1, c1 = 4, 14, 18, 64
    pic.box(r0, c0, r1, c1, WHITE, BLACK, "double")
    pic.shadow(r0, c0, r1, c1)
    w = big_width("WELCOME")
    pic.big_text(c0 + 1 + (c1 - c0 - 1 - w) // 2, 2 * (r0 + 2), "WELCOME",
                 [WHITE, WHITE, LCYAN, LCYAN, CYAN])
    pic.flatten()
    pic.center(r0 + 6, "The Lumen Demo Board", YELLOW, BLACK, c0 + 1, c1)
    pic.text(r0 + 7, c0 + 8, "\u2500" * (c1 - c0 - 15), DGRAY, BLACK)
    pic.center(r0 + 9, "Sit back: a fresh screen every call.", GRAY, BLACK, c0 + 1, c1)
    pic.center(r0 + 10, "Messages, files and good company.", GRAY, BLACK, c0 + 1, c1)
    label = "\u2561 Screen 5 of 5 \u255e"
    pic.center(r1, label, WHITE, BLACK, c0, c1 + 1)
    return pic


# ---------------------------------------------------------------------------
# Screens for set dates
# ---------------------------------------------------------------------------

def screen_xmas():
    """A decorated tree, presents and a snowman on a snowy night."""
    pic = Picture()
    shade_rows(pic, 17, [(LIGHT, BLUE, BLACK), (MEDIUM, BLUE, BLACK), (DARK, BLUE, BLACK)])
    pic.fill(20, 0, HEIGHT - 1, WIDTH - 1, " ", GRAY, BLUE)

    # Snow on the ground.
    for x in range(WIDTH):
        ground = 40 + 1.5 * math.sin(x / 7.0) + math.sin(x / 3.0)
        for y in range(int(ground), PIX_H):
            pic.px(x, y, WHITE)
        for y in range(int(ground) + 3, PIX_H):
            if (x + y) % 5 == 0:
                pic.px(x, y, GRAY)

    # The tree: three overlapping tiers.
    cx = 13
    for top, base, half in ((7, 17, 6), (12, 26, 9), (18, 35, 11.5)):
        for y in range(top, base + 1):
            w = half * (y - top + 1) / (base - top + 1)
            for x in range(int(cx - w), int(cx + w) + 1):
                shade = LGREEN if x < cx - w + 2 or (x * 7 + y * 3) % 13 == 0 else GREEN
                pic.px(x, y, shade)
    pic.rect(cx - 1, 36, cx + 1, 39, BROWN)
    # Star.
    pic.rect(cx, 2, cx, 7, YELLOW)
    pic.rect(cx - 2, 4, cx + 2, 5, YELLOW)
    pic.px(cx - 1, 3, YELLOW)
    pic.px(cx + 1, 3, YELLOW)
    pic.px(cx - 1, 6, YELLOW)
    pic.px(cx + 1, 6, YELLOW)
    # Garland and baubles.
    for i in range(8):
        pic.px(cx - 4 + i, 14 + i // 2, YELLOW)
        pic.px(cx + 5 - i, 22 + i // 2, YELLOW)
        pic.px(cx - 8 + 2 * i, 30 + i // 3, YELLOW)
    for bx, by, col in ((cx - 3, 12, LRED), (cx + 3, 16, LCYAN), (cx - 5, 21, LMAGENTA),
                        (cx + 6, 24, LRED), (cx - 1, 26, LBLUE), (cx - 8, 31, LCYAN),
                        (cx + 4, 29, LMAGENTA), (cx + 9, 34, YELLOW), (cx - 4, 34, LRED),
                        (cx + 1, 20, WHITE)):
        pic.px(bx, by, col)
    # Presents.
    pic.rect(19, 35, 26, 40, RED)
    pic.rect(22, 35, 23, 40, YELLOW)
    pic.rect(19, 37, 26, 37, YELLOW)
    pic.rect(1, 37, 6, 41, BLUE)
    pic.rect(3, 37, 3, 41, WHITE)
    pic.rect(1, 39, 6, 39, WHITE)

    # Snowman, small enough to stand below the greeting.
    sx = 63
    pic.disc(sx, 41, 4.5, WHITE)
    pic.disc(sx, 34, 3, WHITE)
    pic.rect(sx - 3, 31, sx + 3, 31, DGRAY)
    pic.rect(sx - 2, 29, sx + 2, 30, DGRAY)
    pic.px(sx - 1, 33, BLACK)
    pic.px(sx + 1, 33, BLACK)
    pic.rect(sx + 1, 35, sx + 2, 35, LRED)
    for y in (39, 42):
        pic.px(sx, y, BLACK)
    pic.line(sx - 4, 38, sx - 9, 34, BROWN)
    pic.line(sx + 4, 38, sx + 9, 35, BROWN)

    left = 25
    pic.big_text(left, 0, "MERRY", [LRED, LRED, LRED, LRED, RED],
                 sx=2, sy=2, gap=1, shadow=DGRAY, offset=(1, 1))
    pic.big_text(left + (WIDTH - left - big_width("CHRISTMAS")) // 2, 12, "CHRISTMAS",
                 [LGREEN, LGREEN, LGREEN, LGREEN, GREEN], sx=1, sy=2)
    pic.flatten()
    scatter(pic, Lcg(25), 110, (0, 16), ["*", DOT, BULLET, DOT], [WHITE, GRAY, WHITE])

    pic.center(12, "Merry Christmas from The Lumen Demo Board!", WHITE, BLACK, left, WIDTH)
    pic.center(13, "and a happy new year to every caller", GRAY, BLACK, left, WIDTH)
    return pic


def screen_birth():
    """Birthday cake with candles, balloons and confetti."""
    pic = Picture()
    rng = Lcg(121)

    # Balloons with strings.
    for bx, by, col, knot in ((6, 9, LRED, RED), (16, 6, LBLUE, BLUE), (25, 11, YELLOW, BROWN)):
        pic.ellipse(bx, by, 4, 5, col)
        pic.px(bx - 2, by - 3, WHITE)
        pic.px(bx, by + 6, knot)
        for y in range(by + 7, 24):
            pic.px(bx + round(math.sin(y / 2.0)), y, GRAY)

    # Cake: plate, two tiers, icing and candles.
    pic.rect(0, 43, 30, 44, GRAY)
    pic.rect(2, 32, 28, 42, LMAGENTA)
    pic.rect(6, 24, 24, 31, MAGENTA)
    for x in range(2, 29):
        pic.px(x, 32, WHITE)
        if x % 4 == 3:
            pic.px(x, 33, WHITE)
            pic.px(x, 34, WHITE)
    for x in range(6, 25):
        pic.px(x, 24, WHITE)
        if x % 3 == 0:
            pic.px(x, 25, WHITE)
    for x in range(4, 28, 4):
        pic.px(x, 38, YELLOW)
        pic.px(x + 2, 39, LCYAN)
    for x in range(9, 24, 4):
        pic.px(x, 28, LRED)
    for i, x in enumerate(range(9, 24, 4)):
        pic.rect(x, 18, x, 23, [LCYAN, YELLOW, LGREEN, WHITE][i])
        pic.px(x, 17, YELLOW)
        pic.px(x, 16, LRED)

    left = 32
    pic.big_text(left + (WIDTH - left - big_width("HAPPY")) // 2, 2, "HAPPY",
                 [YELLOW, YELLOW, YELLOW, YELLOW, BROWN], sx=1, sy=2)
    pic.big_text(left + (WIDTH - left - big_width("BIRTHDAY")) // 2, 16, "BIRTHDAY",
                 [LMAGENTA, LMAGENTA, LMAGENTA, LMAGENTA, MAGENTA], sx=1, sy=2)
    pic.flatten()

    for _ in range(70):
        r, c = rng.below(HEIGHT), rng.below(WIDTH)
        if pic.cells[r][c][0] == " " and pic.cells[r][c][2] == BLACK and not (13 <= r <= 17 and c >= left):
            pic.put(r, c, [SQUARE, DOT, BULLET, "*"][rng.below(4)],
                    [LRED, YELLOW, LCYAN, LGREEN, LMAGENTA, LBLUE][rng.below(6)])

    pic.center(14, "Happy Birthday from The Lumen Demo Board!", WHITE, BLACK, left, WIDTH)
    pic.center(15, "Many happy returns - and many happy calls.", GRAY, BLACK, left, WIDTH)
    return pic


# ---------------------------------------------------------------------------
# Easel pictures
# ---------------------------------------------------------------------------

def picture_fire():
    """Camp fire at night between dark pines."""
    pic = Picture()
    scatter(pic, Lcg(7), 45, (0, 10), [DOT, BULLET, "*"], [WHITE, GRAY, DGRAY],
            keep_clear=[(0, 0, 6, 26)])

    # A faint halo in the air, and the ground lit around the fire.
    for r in range(5, HEIGHT):
        for c in range(WIDTH):
            if r >= 19:
                d = math.hypot((c - 39) / 3.0, (r - 20.5) * 1.2)
                if d < 4:
                    pic.put(r, c, MEDIUM, RED, BLACK)
                elif d < 7:
                    pic.put(r, c, LIGHT, RED, BLACK)
                elif d < 10:
                    pic.put(r, c, LIGHT, BROWN, BLACK)
                else:
                    pic.put(r, c, LIGHT, DGRAY, BLACK)
            else:
                d = math.hypot((c - 39) / 2.2, (r - 13) * 1.0)
                if d < 10.5:
                    pic.put(r, c, LIGHT, RED, BLACK)

    # Pines along both edges, each in tiers of branches.
    for tx, top, half in ((5, 16, 4.5), (13, 20, 4), (21, 25, 3),
                          (73, 6, 5), (64, 12, 4.5), (56, 22, 3)):
        base = 39
        for y in range(top, base):
            p = (y - top) / (base - top)
            saw = ((y - top) % 5) / 5
            w = half * p * (0.55 + 0.45 * saw) + 0.5
            lit = 1 if tx < 39 else -1
            for x in range(int(tx - w), int(tx + w) + 1):
                edge = (x - tx) * lit > w - 1.5
                pic.px(x, y, LGREEN if edge and saw > 0.5 else GREEN)
        pic.rect(tx, base, tx, base + 2, BROWN)

    # Flames: several tongues, hottest in the middle and near the base.
    tongues = [(39, 10, 7.5), (34, 18, 4.5), (44, 16, 5.0), (31, 25, 3.0), (47, 23, 3.0), (40, 6, 3.0)]
    base = 38
    for y in range(4, base + 1):
        for x in range(24, 56):
            heat = 0.0
            for tx, ttop, half in tongues:
                if y < ttop:
                    continue
                f = (y - ttop) / (base - ttop)
                sway = 1.5 * math.sin(y / 3.0 + tx)
                w = half * (f ** 0.7)
                if w <= 0:
                    continue
                d = abs(x - tx - sway * (1 - f)) / w
                if d < 1:
                    heat = max(heat, (1 - d) * (0.45 + 0.55 * f))
            if heat > 0.62:
                pic.px(x, y, WHITE)
            elif heat > 0.42:
                pic.px(x, y, YELLOW)
            elif heat > 0.2:
                pic.px(x, y, LRED)
            elif heat > 0:
                pic.px(x, y, RED)

    # Embers, crossed logs and a ring of stones.
    for x in range(30, 49):
        pic.px(x, 39, LRED if x % 3 else YELLOW)
    pic.line(28, 42, 50, 37, BROWN, thick=2)
    pic.line(28, 37, 50, 42, BROWN, thick=2)
    for ex, ey in ((28, 42), (50, 37), (28, 37), (50, 42)):
        pic.px(ex, ey, YELLOW)
    for sx in range(24, 56, 5):
        pic.ellipse(sx, 44, 2, 1.2, DGRAY)
        pic.px(sx - 1, 43, GRAY)

    # Sparks drifting up.
    rng = Lcg(11)
    for _ in range(16):
        pic.px(30 + rng.below(20), rng.below(12), [YELLOW, LRED, YELLOW][rng.below(3)])

    pic.big_text(2, 2, "FIRE", [YELLOW, YELLOW, YELLOW, LRED, RED], sx=1, sy=2)
    pic.flatten()
    pic.caption(22, 2, "Easel picture: FIRE", YELLOW, BLACK)
    pic.caption(22, 54, "warm hands, warm hearts", BROWN, BLACK)
    return pic


def picture_lawn():
    """A sunny garden: fence, flower bed, mown lawn and a tree."""
    pic = Picture()
    pic.fill(0, 0, 11, WIDTH - 1, " ", GRAY, CYAN)
    for c in range(WIDTH):
        pic.put(9, c, LIGHT, LCYAN, CYAN)
        pic.put(10, c, MEDIUM, LCYAN, CYAN)
        pic.put(11, c, DARK, LCYAN, CYAN)

    # Sun and clouds.
    pic.disc(58, 6, 4, YELLOW)
    for a in range(0, 360, 45):
        rad = math.radians(a)
        pic.px(58 + 6.5 * math.cos(rad), 6 + 6.5 * math.sin(rad), YELLOW)
    for cx, cy in ((33, 5), (45, 9)):
        pic.ellipse(cx, cy, 5, 2.2, WHITE)
        pic.ellipse(cx - 4, cy + 1, 3.5, 1.8, WHITE)
        pic.ellipse(cx + 4, cy + 1, 3.5, 1.8, WHITE)
        pic.rect(cx - 6, cy + 2, cx + 6, cy + 2, GRAY)

    # Far hedge, then the lawn in mown stripes.
    for x in range(WIDTH):
        hedge = 21 + 1.2 * math.sin(x / 2.5) + math.sin(x / 7.0)
        for y in range(int(hedge), 30):
            pic.px(x, y, GREEN)
    for y in range(30, PIX_H):
        for x in range(WIDTH):
            pic.px(x, y, LGREEN if ((x + 2 * y) // 9) % 2 else GREEN)

    # Flower bed along the fence.
    pic.rect(0, 29, WIDTH - 1, 31, BROWN)

    # Picket fence.
    pic.rect(0, 23, WIDTH - 1, 23, WHITE)
    pic.rect(0, 27, WIDTH - 1, 27, WHITE)
    for x in range(1, WIDTH, 4):
        if 36 <= x <= 44:
            continue  # the gate stands open
        pic.rect(x, 20, x + 1, 29, WHITE)
        pic.px(x, 19, WHITE)
    pic.rect(36, 20, 36, 29, GRAY)
    pic.rect(44, 20, 44, 29, GRAY)

    # Flowers in front of the fence.
    for i, x in enumerate(range(2, WIDTH - 14, 3)):
        if 34 <= x <= 46:
            continue
        col = [LRED, YELLOW, LMAGENTA, WHITE, LBLUE][i % 5]
        pic.rect(x, 27, x, 29, LGREEN)
        pic.px(x, 26, col)
        pic.px(x - 1, 25, col)
        pic.px(x + 1, 25, col)

    # Stepping stones from the gate down to the front.
    for i, (sx, sy) in enumerate(((40, 33), (38, 36), (41, 39), (38, 42), (41, 45))):
        half = 2 + i // 2
        pic.rect(sx - half, sy - 1, sx + half, sy - 1, GRAY)
        pic.rect(sx - half - 1, sy, sx + half + 1, sy, DGRAY)

    # Apple tree on the right.
    pic.rect(70, 20, 72, 36, BROWN)
    pic.line(71, 24, 66, 18, BROWN, thick=2)
    for cx, cy, r in ((70, 12, 7), (64, 15, 5), (76, 15, 5), (71, 6, 5)):
        pic.disc(cx, cy, r, GREEN)
    for ax, ay in ((66, 12), (72, 9), (75, 16), (68, 16), (63, 17), (73, 4)):
        pic.px(ax, ay, LRED)
    for hx, hy in ((67, 8), (69, 5), (62, 13), (74, 12)):
        pic.px(hx, hy, LGREEN)

    pic.big_text(3, 2, "LAWN", [WHITE, WHITE, WHITE, WHITE, GRAY], sx=1, sy=2)
    pic.flatten()
    pic.caption(22, 2, "Easel picture: LAWN", WHITE, GREEN)
    return pic


def picture_sunset():
    """Sun going down over the sea, a palm and an island in silhouette."""
    pic = Picture()
    shade_rows(pic, 0, [
        (" ", GRAY, BLACK), (LIGHT, BLUE, BLACK), (MEDIUM, BLUE, BLACK), (" ", GRAY, BLUE),
        (LIGHT, MAGENTA, BLUE), (MEDIUM, MAGENTA, BLUE), (DARK, MAGENTA, BLUE),
        (" ", GRAY, MAGENTA), (LIGHT, RED, MAGENTA), (MEDIUM, RED, MAGENTA),
        (" ", GRAY, RED), (LIGHT, LRED, RED), (MEDIUM, LRED, RED), (DARK, YELLOW, RED),
    ])

    # Sun sitting on the horizon, cut by bands near its base.
    horizon = 28
    cx, r = 39, 11
    for y in range(horizon - r, horizon):
        for x in range(cx - r, cx + r + 1):
            if (x - cx) ** 2 + (y - horizon + 0.5) ** 2 > r * r:
                continue
            depth = y - (horizon - r)
            if depth > 5 and (horizon - y) % (2 + (horizon - y) // 3) == 0:
                continue
            pic.px(x, y, YELLOW if depth < 5 else LRED)

    # Island on the right.
    pic.polygon([(55, horizon), (62, horizon - 4), (68, horizon - 5), (75, horizon - 3), (79, horizon)], BLACK)

    # Sea, with the sun's reflection breaking up as it comes nearer.
    rng = Lcg(99)
    for y in range(horizon, PIX_H):
        for x in range(WIDTH):
            pic.px(x, y, BLUE)
            if (x * 5 + y * 11) % 29 == 0:
                pic.px(x, y, LBLUE)
        if (y - horizon) % 2 == 0:
            spread = 4 + (y - horizon) * 0.9
            x = cx - spread + rng.below(3)
            while x < cx + spread:
                run = 2 + rng.below(5)
                d = abs(x + run / 2 - cx) / spread
                col = YELLOW if d < 0.3 else LRED if d < 0.65 else MAGENTA
                pic.rect(int(x), y, int(x) + run - 1, y, col)
                x += run + 1 + rng.below(3)

    # Palm on a dark spit of beach, bottom left.
    pic.ellipse(4, 47, 17, 4, BLACK)
    crown_x, crown_y = 14, 13
    for i in range(PIX_H - crown_y):
        t = i / (PIX_H - crown_y - 1)
        x = crown_x - 7 * (1 - t) ** 2
        y = crown_y + i
        pic.rect(int(x), y, int(x) + 1, y, BLACK)
    # Each frond leaves the crown at its own angle and bends down as it
    # goes, with short leaflets hanging from it.
    for angle, length in ((172, 15), (150, 13), (122, 9), (62, 10), (32, 13), (8, 15),
                          (196, 10), (-16, 11)):
        x, y = float(crown_x), float(crown_y)
        a = math.radians(angle)
        for s in range(length):
            x += math.cos(a)
            y -= math.sin(a)
            a += math.radians(-5 if math.cos(a) > 0 else 5)  # droop
            pic.px(x, y, BLACK)
            if s < 4:
                pic.px(x, y + 1, BLACK)
            if s % 2 == 1:
                for k in range(1, 1 + (length - s) // 6 + 1):
                    pic.px(x - k * math.cos(a) * 0.5, y + k, BLACK)
    pic.disc(crown_x, crown_y + 1, 1.5, BLACK)

    pic.big_text(WIDTH - big_width("SUNSET") - 3, 2, "SUNSET", [YELLOW, YELLOW, YELLOW, YELLOW, LRED],
                 sx=1, sy=2)
    pic.flatten()
    for r, c in ((4, 31), (5, 35), (6, 30), (3, 37)):
        pic.put(r, c, "v", BLACK)
    pic.caption(22, 50, "Easel picture: SUNSET.ANS", LCYAN, BLUE)
    return pic


# ---------------------------------------------------------------------------
# SAUCE
# ---------------------------------------------------------------------------

def sauce_record(title, author, group, date, file_size, rows):
    """The 128-byte SAUCE record for an 80-column ANSi file."""

    def field(s, n):
        b = s.encode("cp437")
        if len(b) > n:
            raise ValueError(f"SAUCE field too long: {s!r}")
        return b.ljust(n, b" ")

    record = (b"SAUCE" + b"00"
              + field(title, 35) + field(author, 20) + field(group, 20)
              + field(date, 8)
              + struct.pack("<IBBHHHHBB", file_size, 1, 1, WIDTH + 1, rows, 0, 0, 0, 0)
              + b"IBM VGA".ljust(22, b"\0"))
    assert len(record) == 128
    return record


# ---------------------------------------------------------------------------
# Data files
# ---------------------------------------------------------------------------

def lines_file(lines):
    return b"".join(line.encode("cp437") + CRLF for line in lines)


def config_file(values=("Y", "Y", "", "5", "The Lumen Demo Board")):
    """The settings file as LUMSETUP writes it: five values, then the trailer."""
    return lines_file(list(values) + [
        " ",
        UPPER * 72,
        " " * 16 + "Lumen Version 3.01 Configuration File.",
        "     Lumen is made by Vireo Software for bulletin board sysops.",
        "     Home board: Vireo BBS - where Lumen is made and tested.",
        "     This file is written by LUMSETUP; edit it there.",
        LOWER * 72,
    ])


SUPPORTERS = ["Ada Quill", "Basil Moreno", "Cora Lindqvist", "Desmond Achebe", "Elsie Varga"]

PICTURES = {
    "W1.ANS": (screen_w1, ["Screen 1 of 5", "The Lumen Demo Board", "Welcome"]),
    "W2.ANS": (screen_w2, ["Screen 2 of 5", "The Lumen Demo Board"]),
    "W3.ANS": (screen_w3, ["Screen 3 of 5", "The Lumen Demo Board", "Welcome"]),
    "W4.ANS": (screen_w4, ["Screen 4 of 5", "The Lumen Demo Board", "Welcome"]),
    "W5.ANS": (screen_w5, ["Screen 5 of 5", "The Lumen Demo Board"]),
    "XMAS.ANS": (screen_xmas, ["Merry Christmas"]),
    "BIRTH.ANS": (screen_birth, ["Happy Birthday"]),
    "FIRE": (picture_fire, ["FIRE"]),
    "LAWN": (picture_lawn, ["LAWN"]),
    "SUNSET.ANS": (picture_sunset, ["SUNSET.ANS"]),
}

# The title of W2's SAUCE record carries a marker, so a test can tell if
# anything after the end-of-file byte reaches the screen.
SAUCE_MARKER = "SAUCE-SHOULD-NOT-SHOW"
SAUCE_FILES = {"W2.ANS": "Lumen W2 " + SAUCE_MARKER}
SAUCE_DATE = "20261222"


def build():
    files = {}
    for name, (draw, texts) in PICTURES.items():
        data = draw().ansi()
        for t in texts:
            if t.encode("cp437") not in data:
                raise AssertionError(f"{name}: text {t!r} not found as one run")
        if name in SAUCE_FILES:
            data += b"\x1a" + sauce_record(SAUCE_FILES[name], "Lumen demo", "Vireo Software",
                                           SAUCE_DATE, len(data), HEIGHT)
        files[name] = data

    files["LUMEN-A.CFG"] = config_file()
    files["LAST.RAN"] = lines_file(["1"])
    files["DATES.DEF"] = lines_file([
        "12-25-2026", "XMAS.ANS",
        "12-25-2027", "XMAS.ANS",
        "01-21-2027", "BIRTH.ANS",
    ])
    files["FILE.DEF"] = lines_file(["FIRE", "LAWN", "SUNSET.ANS", "END"])
    files["WHO.REG"] = lines_file(SUPPORTERS + ["END"])
    return files


def write_board(files, argv, board):
    """Writes files ({name: bytes}, a name may hold a subdirectory) into the
    directory argv names, or else examples/<board>."""
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = argv[1] if len(argv) > 1 else os.path.join(here, "..", "examples", board)
    for name, data in files.items():
        path = os.path.join(out_dir, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        print(f"{name:14} {len(data):6} bytes")
    return 0


def main(argv):
    return write_board(build(), argv, "board")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
