#!/usr/bin/env python3
"""The icons at 16, 22, 24, 32 and 48 px are crisp: rendered by rsvg-convert as the build renders
them, every pixel is opaque and exactly one of the icon's four colours (a blurred edge or a rule
between pixels would show as a grey or part-transparent pixel), and each colour is there.
  icon_test.py SOURCE_DIR [PNG_DIR]   PNG_DIR: NxN/brunomel.png files to check instead (a package's)
"""
import pathlib
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

PALETTE = {(0x00, 0x00, 0x00), (0x55, 0xFF, 0x55), (0xFF, 0xFF, 0xFF), (0xFF, 0xFF, 0x55)}
SIZES = (16, 22, 24, 32, 48)


def read_png(path):
    """The pixels of an 8-bit RGB or RGBA PNG, as rows of (r, g, b, a)."""
    data = path.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", f"{path}: not a PNG"
    pos, chunks = 8, {}
    idat = b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IDAT":
            idat += body
        chunks.setdefault(kind, body)
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunks[b"IHDR"])
    assert depth == 8 and colour in (2, 6) and interlace == 0, f"{path}: an unexpected PNG form"
    bpp = 4 if colour == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = previous[i]
            c = previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append([tuple(line[x * bpp:x * bpp + 3]) + ((line[x * bpp + 3],) if bpp == 4 else (255,))
                     for x in range(width)])
        previous = line
    return width, height, rows


def check(path, size):
    width, height, rows = read_png(path)
    faults = []
    if (width, height) != (size, size):
        faults.append(f"{width}x{height}, not {size}x{size}")
    stray = [(x, y, px) for y, row in enumerate(rows) for x, px in enumerate(row)
             if px[3] != 255 or px[:3] not in PALETTE]
    if stray:
        x, y, px = stray[0]
        faults.append(f"{len(stray)} pixels not of the icon's colours, the first at ({x}, {y}): {px}")
    seen = {px[:3] for row in rows for px in row}
    if not PALETTE <= seen:
        faults.append(f"colours missing: {sorted(PALETTE - seen)}")
    return faults


def main():
    source = pathlib.Path(sys.argv[1])
    failed = False
    with tempfile.TemporaryDirectory() as work:
        for size in SIZES:
            if len(sys.argv) > 2:
                png = pathlib.Path(sys.argv[2]) / f"{size}x{size}" / "apps" / "brunomel.png"
            else:
                if shutil.which("rsvg-convert") is None:
                    print("icon_test: skipped, rsvg-convert is not installed")
                    return 0
                svg = source / "data" / "icons" / f"brunomel-{size}.svg"
                png = pathlib.Path(work) / f"{size}.png"
                subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), "-o", str(png),
                                str(svg)], check=True)
            for fault in check(png, size):
                print(f"icon_test: {size} px: {fault}", file=sys.stderr)
                failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
