#!/usr/bin/python3
"""Draws a captured brunomel screen as a PNG picture.

Reads the dump written by tools/screenshot/screen_capture (one JSON array per screen row, one
[text, fg, bg, bold, reverse] entry per cell, colours as PC colour numbers) and draws every cell as
a fixed-size box in the VGA palette (the tests' own, tests/support/screen_facts.json): the background first, then the glyph in the foreground colour.
Text glyphs come from DejaVu Sans Mono; the six box-drawing pieces the program uses are drawn as
lines, so boxes join up cleanly at any cell size.

    render_screen.py DUMP OUTPUT.png [--cell WxH] [--margin PIXELS] [--font TTF]

Needs Debian's python3-pil (run it with /usr/bin/python3).
"""

import argparse
import json
import pathlib
import sys

from PIL import Image, ImageDraw, ImageFont

SCREEN_FACTS = pathlib.Path(__file__).resolve().parent.parent / "tests/support/screen_facts.json"
VGA_PALETTE = [int(rgb, 16) for rgb in json.loads(SCREEN_FACTS.read_text())["palette"]]
DEFAULT_FG = 7  # what the terminal's default colours stand for on a PC screen
DEFAULT_BG = 0
DEFAULT_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
FRAME = (0x44, 0x44, 0x44)  # a thin grey edge, so the black screen stands out on a dark page

# Box pieces: which of the four arms (up, down, left, right) each has, and whether its
# horizontal arms are double. The program uses the single vertical with double horizontals only.
BOX_PIECES = {
    "═": dict(up=False, down=False, left=True, right=True),
    "│": dict(up=True, down=True, left=False, right=False),
    "╒": dict(up=False, down=True, left=False, right=True),
    "╕": dict(up=False, down=True, left=True, right=False),
    "╘": dict(up=True, down=False, left=False, right=True),
    "╛": dict(up=True, down=False, left=True, right=False),
}


def rgb(pc_colour):
    value = VGA_PALETTE[pc_colour]
    return (value >> 16, (value >> 8) & 0xFF, value & 0xFF)


def cell_colours(fg, bg, bold, reverse):
    """The PC colours a cell shows in, after the terminal's defaults, bold and reverse."""
    fg = DEFAULT_FG if fg < 0 or fg > 15 else fg
    bg = DEFAULT_BG if bg < 0 or bg > 15 else bg
    if bold and fg < 8:
        fg += 8
    if reverse:
        fg, bg = bg, fg
    return fg, bg


class BoxGeometry:
    """Where the lines of box pieces fall inside a cell of the given size."""

    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.stroke = max(1, round(width / 6))
        # A single vertical line, centred.
        self.vx0 = (width - self.stroke) // 2
        self.vx1 = self.vx0 + self.stroke
        # The two lines of a double horizontal, a stroke apart, around the middle.
        self.top_y0 = (height - 3 * self.stroke) // 2
        self.top_y1 = self.top_y0 + self.stroke
        self.bottom_y0 = self.top_y1 + self.stroke
        self.bottom_y1 = self.bottom_y0 + self.stroke


def draw_box_piece(draw, x, y, arms, box, colour):
    """Draws one box piece into the cell whose top-left corner is (x, y)."""
    fill = rgb(colour)
    if arms["left"] or arms["right"]:
        x0 = 0 if arms["left"] else box.vx0
        x1 = box.width if arms["right"] else box.vx1
        for y0, y1 in ((box.top_y0, box.top_y1), (box.bottom_y0, box.bottom_y1)):
            draw.rectangle([x + x0, y + y0, x + x1 - 1, y + y1 - 1], fill=fill)
    if arms["up"] or arms["down"]:
        # A corner's vertical stops at the far line of the double horizontal it meets.
        y0 = 0 if arms["up"] else box.top_y0
        y1 = box.height if arms["down"] else box.bottom_y1
        draw.rectangle([x + box.vx0, y + y0, x + box.vx1 - 1, y + y1 - 1], fill=fill)


def read_dump(path):
    with open(path, encoding="utf-8") as dump:
        rows = [json.loads(line) for line in dump if line.strip()]
    if not rows or any(len(row) != len(rows[0]) for row in rows):
        raise ValueError(f"{path}: expected rows of equal length")
    return rows


def render(rows, cell_width, cell_height, margin, font_path):
    columns = len(rows[0])
    image = Image.new("RGB", (columns * cell_width + 2 * margin,
                              len(rows) * cell_height + 2 * margin), rgb(DEFAULT_BG))
    draw = ImageDraw.Draw(image)
    font = fitting_font(font_path, cell_width, cell_height)
    ascent, descent = font.getmetrics()
    baseline = (cell_height - (ascent + descent)) // 2 + ascent
    box = BoxGeometry(cell_width, cell_height)
    for r, row in enumerate(rows):
        for c, (text, fg, bg, bold, reverse) in enumerate(row):
            x = margin + c * cell_width
            y = margin + r * cell_height
            fg, bg = cell_colours(fg, bg, bold, reverse)
            draw.rectangle([x, y, x + cell_width - 1, y + cell_height - 1], fill=rgb(bg))
            if not text or text == " ":
                continue
            if text in BOX_PIECES:
                draw_box_piece(draw, x, y, BOX_PIECES[text], box, fg)
                continue
            advance = font.getlength(text)
            draw.text((x + (cell_width - advance) / 2, y + baseline), text, font=font,
                      fill=rgb(fg), anchor="ls")
    if margin >= 2:
        draw.rectangle([0, 0, image.width - 1, image.height - 1], outline=FRAME, width=2)
    return image


def fitting_font(font_path, cell_width, cell_height):
    """The largest size of the font whose glyphs fit the cell across and whose lines fit it down."""
    size = cell_height
    while size > 4:
        font = ImageFont.truetype(font_path, size)
        ascent, descent = font.getmetrics()
        if font.getlength("M") <= cell_width and ascent + descent <= cell_height:
            return font
        size -= 1
    return ImageFont.truetype(font_path, size)


def save_small(image, path):
    """Saves with a small adaptive palette: the screen has 16 colours and their antialiased blends."""
    paletted = image.quantize(colors=64, method=Image.Quantize.MEDIANCUT,
                              dither=Image.Dither.NONE)
    paletted.save(path, optimize=True)


def parse_cell(text):
    width, _, height = text.partition("x")
    return int(width), int(height)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("dump")
    parser.add_argument("output")
    parser.add_argument("--cell", type=parse_cell, default=(10, 20), help="cell size, WxH pixels")
    parser.add_argument("--margin", type=int, default=12, help="black border, pixels")
    parser.add_argument("--font", default=DEFAULT_FONT)
    args = parser.parse_args()
    image = render(read_dump(args.dump), args.cell[0], args.cell[1], args.margin, args.font)
    save_small(image, args.output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
