#!/usr/bin/python3
"""Makes Resources/fonts/iconfont.ttf, the app's icon font (family "iconfont").

Its glyphs, at the private-use code points the screens show:
  U+E600  compose: a pencil over a line (the "publish" bar button)
  U+E602  chosen: a check mark
  U+E603  reply: a speech bubble with two lines of text
  U+E604  play: a triangle pointing right
  U+E606  hold to talk: a microphone on its stand
  U+E607  collapsed: a chevron pointing right
  U+E608  expanded: a chevron pointing down

Run with Debian's python3-fonttools:  tools/make_iconfont.py [OUTPUT]
"""
import math
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

EM = 1000
ASCENT, DESCENT = 800, -200  # the line box's middle, y = 300, is where the glyphs centre
STROKE = 110
FIXED_TIME = 3786825600  # 2024-01-01, in seconds since 1904 as the font's head table counts


def polygon(pen, points):
    pen.moveTo(points[0])
    for point in points[1:]:
        pen.lineTo(point)
    pen.closePath()


def stroke(pen, start, end, width=STROKE):
    """A straight stroke with square ends, as one clockwise contour."""
    (x0, y0), (x1, y1) = start, end
    length = math.hypot(x1 - x0, y1 - y0)
    nx, ny = -(y1 - y0) / length * width / 2, (x1 - x0) / length * width / 2
    ex, ey = (x1 - x0) / length * width / 2, (y1 - y0) / length * width / 2  # ends overlap at joints
    corners = [(x0 - ex + nx, y0 - ey + ny), (x1 + ex + nx, y1 + ey + ny),
               (x1 + ex - nx, y1 + ey - ny), (x0 - ex - nx, y0 - ey - ny)]
    polygon(pen, [(round(x), round(y)) for x, y in corners])


def polyline(pen, points, width=STROKE):
    for start, end in zip(points, points[1:]):
        stroke(pen, start, end, width)


def compose(pen):
    stroke(pen, (360, 170), (760, 570), 150)             # the pencil's body
    polygon(pen, [(307, 223), (413, 117), (220, 30)])    # its point, down to the left
    stroke(pen, (180, -60), (820, -60), 60)              # the line it writes on


def check(pen):
    polyline(pen, [(170, 320), (400, 90), (830, 560)])


def reply(pen):
    # The bubble as an outline (outer contour clockwise, inner one the other way), with its tail
    # down to the left, and two lines of text inside.
    polygon(pen, [(80, 120), (80, 700), (920, 700), (920, 120), (330, 120), (160, -40), (200, 120)])
    polygon(pen, [(170, 200), (830, 200), (830, 620), (170, 620)])
    stroke(pen, (290, 500), (710, 500), 70)
    stroke(pen, (290, 330), (600, 330), 70)


def play(pen):
    polygon(pen, [(300, 660), (780, 320), (300, -20)])


def microphone(pen):
    # Drawn inside the lower part of the em, where the hold button's title insets put it.
    # The capsule: two half circles and the straight part between them.
    steps = 12
    cx, top, bottom, r = 500, 560, 380, 85
    arc = [(cx + r * math.cos(math.pi * i / steps), top + r * math.sin(math.pi * i / steps)) for i in range(steps + 1)]
    arc += [(cx - r * math.cos(math.pi * i / steps), bottom - r * math.sin(math.pi * i / steps)) for i in range(steps + 1)]
    polygon(pen, [(round(x), round(y)) for x, y in reversed(arc)])
    # The holder around it, the stand and its foot.
    holder = [(500 + 160 * math.cos(math.pi + math.pi * i / steps), 400 + 160 * math.sin(math.pi + math.pi * i / steps))
              for i in range(steps + 1)]
    polyline(pen, [(round(x), round(y)) for x, y in holder], 60)
    stroke(pen, (500, 240), (500, 130), 60)
    stroke(pen, (390, 110), (610, 110), 60)


def chevron_right(pen):
    polyline(pen, [(380, 640), (640, 320), (380, 0)])


def chevron_down(pen):
    polyline(pen, [(180, 460), (500, 170), (820, 460)])


def notdef(pen):
    polygon(pen, [(100, 0), (100, 700), (900, 700), (900, 0)])
    polygon(pen, [(200, 100), (800, 100), (800, 600), (200, 600)])  # the hole runs the other way


GLYPHS = {
    ".notdef": (None, notdef),
    "uniE600": (0xE600, compose),
    "uniE602": (0xE602, check),
    "uniE603": (0xE603, reply),
    "uniE604": (0xE604, play),
    "uniE606": (0xE606, microphone),
    "uniE607": (0xE607, chevron_right),
    "uniE608": (0xE608, chevron_down),
}


def build(path):
    order = list(GLYPHS)
    builder = FontBuilder(EM, isTTF=True)
    builder.setupGlyphOrder(order)
    builder.setupCharacterMap({code: name for name, (code, _) in GLYPHS.items() if code})
    outlines = {}
    for name, (_, draw) in GLYPHS.items():
        pen = TTGlyphPen(None)
        draw(pen)
        outlines[name] = pen.glyph()
    builder.setupGlyf(outlines)
    glyf = builder.font["glyf"]
    for name in order:
        glyf[name].recalcBounds(glyf)
    builder.setupHorizontalMetrics({name: (EM, getattr(glyf[name], "xMin", 0)) for name in order})
    builder.setupHorizontalHeader(ascent=ASCENT, descent=DESCENT)
    builder.setupNameTable({"familyName": "iconfont", "styleName": "Regular",
                            "uniqueFontIdentifier": "iconfont-Regular-1.0", "fullName": "iconfont",
                            "psName": "iconfont-Regular", "version": "Version 1.0"})
    builder.setupOS2(sTypoAscender=ASCENT, sTypoDescender=DESCENT, sTypoLineGap=0,
                     usWinAscent=ASCENT, usWinDescent=-DESCENT, achVendID="NONE")
    builder.setupPost()
    # The same script makes the same bytes.
    builder.updateHead(created=FIXED_TIME, modified=FIXED_TIME)
    builder.font.recalcTimestamp = False
    os.makedirs(os.path.dirname(path), exist_ok=True)
    builder.save(path)


if __name__ == "__main__":
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "Resources", "fonts", "iconfont.ttf"))
