#!/usr/bin/env python3
"""Writes data/icons/brunomel-N.svg: the icon drawn for each small size, pixel by pixel.

The scalable icon's 4-unit design grid falls between pixels below 64 px, which blurs its digits
and rules into grey; at these sizes every rule and every font pixel is one whole pixel (two at
48 px) instead, in the program's colours: light green box, white digits, yellow sign, on black.
Run it after changing a drawing below; the SVGs are what the build renders.
"""
import pathlib

GREEN, WHITE, YELLOW, BLACK = "#55FF55", "#FFFFFF", "#FFFF55", "#000000"

# "1x5" in the scalable icon's font, one character a font pixel: 1 and 5 white (W), x yellow (Y).
FONT_7 = [
    ".W.........WWWWW",
    "WW...Y...Y.W....",
    ".W....Y.Y..WWWW.",
    ".W.....Y.......W",
    ".W....Y.Y......W",
    ".W...Y...Y.W...W",
    "WWW.........WWW.",
]
# The same in five rows, for 16 px.
FONT_5 = [
    ".W.....WWW",
    "WW.Y.Y.W..",
    ".W..Y..WWW",
    ".W.Y.Y...W",
    ".W.....WWW",
]

# Each size: the font, its scale (pixels a font pixel), where the text starts (column, row),
# the box's side columns, its rule rows (two above, two below) and the rules' thickness.
SIZES = {
    16: dict(font=FONT_5, scale=1, text=(3, 6), sides=(1, 14), rules=(1, 3, 12, 14), width=1),
    22: dict(font=FONT_7, scale=1, text=(3, 7), sides=(1, 20), rules=(2, 4, 17, 19), width=1),
    24: dict(font=FONT_7, scale=1, text=(4, 8), sides=(2, 21), rules=(2, 4, 19, 21), width=1),
    32: dict(font=FONT_7, scale=1, text=(8, 12), sides=(3, 28), rules=(7, 9, 22, 24), width=1),
    48: dict(font=FONT_7, scale=2, text=(8, 17), sides=(4, 42), rules=(4, 8, 38, 42), width=2),
}


def rect(x, y, w, h):
    return f"M{x} {y}h{w}v{h}h-{w}z"


def draw(size, font, scale, text, sides, rules, width):
    left, right = sides
    green = [rect(left, row, right + width - left, width) for row in rules]
    green += [rect(col, rules[0], width, rules[3] + width - rules[0]) for col in sides]
    colours = {"W": [], "Y": []}
    for r, line in enumerate(font):
        for c, ch in enumerate(line):
            if ch in colours:
                colours[ch].append(rect(text[0] + c * scale, text[1] + r * scale, scale, scale))
    return "\n".join([
        '<?xml version="1.0" encoding="UTF-8"?>',
        f"<!-- brunomel's icon drawn for {size} px, every edge on a pixel's edge (made by",
        "     scripts/draw_small_icons.py). -->",
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" '
        f'viewBox="0 0 {size} {size}" shape-rendering="crispEdges">',
        f'  <rect width="{size}" height="{size}" fill="{BLACK}"/>',
        f'  <path fill="{GREEN}" d="{"".join(green)}"/>',
        f'  <path fill="{WHITE}" d="{"".join(colours["W"])}"/>',
        f'  <path fill="{YELLOW}" d="{"".join(colours["Y"])}"/>',
        "</svg>",
        "",
    ])


def main():
    out = pathlib.Path(__file__).resolve().parent.parent / "data" / "icons"
    out.mkdir(exist_ok=True)
    for size, spec in SIZES.items():
        (out / f"brunomel-{size}.svg").write_text(draw(size, **spec))


if __name__ == "__main__":
    main()
