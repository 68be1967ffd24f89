#!/usr/bin/env python3
"""Draws the side menu's row and footer icons: white marks on a transparent ground, one picture
a row that says what it opens (the camera list, the info island, the photo wall, the campus
corner, the sayings, attendance and notices; settings and help below). Shapes are drawn at twice
the size and averaged down, as the demonstration pictures are; the coverage is the alpha.

    tools/make_menu_icons.py [FOLDER]      # rewrites Resources/images/ludra_sideslip_left_*@2x.png

Run once after changing a drawing; the output is committed.
"""
import math
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_demo_pictures import ROOT, Canvas  # noqa: E402

ON, OFF = (255, 255, 255), (0, 0, 0)


def camera(c):
    c.rect(5, 15, 26, 19, ON)
    c.polygon([(31, 24), (43, 15), (43, 34)], ON)
    c.circle(12, 21, 2.5, OFF)


def info(c):
    c.circle(24, 24, 19, ON)
    c.circle(24, 14.5, 3, OFF)
    c.rect(21, 20, 6, 16, OFF)


def photos(c):
    c.rect(5, 9, 38, 30, ON)
    c.rect(9, 13, 30, 22, OFF)
    c.polygon([(9, 35), (19, 22), (27, 31), (32, 26), (39, 35)], ON)
    c.circle(32, 18.5, 3, ON)


def campus(c):
    c.polygon([(5, 23), (24, 11), (43, 23)], ON)
    c.rect(8, 23, 32, 17, ON)
    c.rect(20, 30, 8, 10, OFF)
    c.rect(23, 2, 2, 10, ON)
    c.polygon([(25, 2), (33, 4.5), (25, 7)], ON)


def sayings(c):
    c.ellipse(24, 21, 19, 14, ON)
    c.polygon([(13, 30), (8, 43), (23, 33)], ON)
    for x in (15, 24, 33):
        c.circle(x, 21, 2.6, OFF)


def attendance(c):
    c.rect(6, 10, 36, 32, ON)
    c.rect(9, 19, 30, 20, OFF)
    c.rect(13, 5, 4, 9, ON)
    c.rect(31, 5, 4, 9, ON)
    c.polygon([(14, 29), (17.5, 25.5), (22, 30), (31, 21), (34.5, 24.5), (22, 37)], ON)


def settings(c):
    cx = cy = 20
    c.circle(cx, cy, 12.5, ON)
    for k in range(8):
        a = k * math.pi / 4
        ux, uy, vx, vy = math.cos(a), math.sin(a), -math.sin(a), math.cos(a)
        corners = [(10, -3.2), (17.5, -2.6), (17.5, 2.6), (10, 3.2)]
        c.polygon([(cx + ux * r + vx * s, cy + uy * r + vy * s) for r, s in corners], ON)
    c.circle(cx, cy, 5, OFF)


def help_mark(c):
    c.circle(20, 20, 17, ON)
    c.circle(20, 15, 7.5, OFF)
    c.circle(20, 15, 4, ON)
    c.polygon([(11, 15), (20, 15), (20, 20), (11, 24)], ON)
    c.rect(18, 19, 4, 7, OFF)
    c.circle(20, 30.5, 2.5, OFF)


ICONS = {
    "a": (48, camera), "b": (48, info), "c": (48, photos), "d": (48, campus),
    "e": (48, sayings), "f": (48, attendance), "set_up": (40, settings), "help": (40, help_mark),
}


def white_with_alpha(canvas):
    """White, its coverage as the alpha: RGBA rows for the PNG."""
    rows = bytearray()
    for row in canvas.rows():
        rows.append(0)
        for i in range(0, len(row), 3):
            rows += bytes((255, 255, 255, row[i]))
    return rows


def png_rgba(size, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "Resources", "images")
    for name, (size, draw) in ICONS.items():
        canvas = Canvas(size, size, OFF)
        draw(canvas)
        with open(os.path.join(folder, "ludra_sideslip_left_%s@2x.png" % name), "wb") as out:
            out.write(png_rgba(size, white_with_alpha(canvas)))


if __name__ == "__main__":
    main()
