#!/usr/bin/env python3
"""Writes the app's placeholder pictures into Resources/images as PNG files.

Simple, clean shapes in the theme colours, drawn with the standard library only (zlib for
the PNG stream). Run it again after changing a picture; the output is deterministic.
"""
import math
import os
import struct
import sys
import zlib

GREEN = (0x2D, 0xC8, 0x0E)
BACKGROUND = (0xF4, 0xF4, 0xF4)
ORANGE = (0xFF, 0x85, 0x05)
SKY = (0x00, 0xBA, 0xE6)
WHITE = (255, 255, 255)
GREY = (0xCC, 0xCC, 0xCC)
GREY_DARK = (0x55, 0x55, 0x55)
RED = (0xF0, 0x4E, 0x4E)
PINK = (0xFF, 0x9E, 0xC4)
BROWN = (0x9C, 0x6B, 0x3E)
WHITE_BEAR = (0xE8, 0xE8, 0xE8)


class Canvas:
    def __init__(self, width, height, fill=(0, 0, 0, 0)):
        self.w, self.h = width, height
        self.px = [list(fill if len(fill) == 4 else fill + (255,)) for _ in range(width * height)]

    def blend(self, x, y, color, coverage=1.0):
        if not (0 <= x < self.w and 0 <= y < self.h) or coverage <= 0:
            return
        r, g, b = color[:3]
        a = (color[3] / 255.0 if len(color) == 4 else 1.0) * min(coverage, 1.0)
        p = self.px[y * self.w + x]
        da = p[3] / 255.0
        oa = a + da * (1 - a)
        if oa == 0:
            return
        for i, c in enumerate((r, g, b)):
            p[i] = int(round((c * a + p[i] * da * (1 - a)) / oa))
        p[3] = int(round(oa * 255))

    def rect(self, x0, y0, x1, y1, color):
        for y in range(max(0, int(y0)), min(self.h, int(math.ceil(y1)))):
            for x in range(max(0, int(x0)), min(self.w, int(math.ceil(x1)))):
                self.blend(x, y, color)

    def circle(self, cx, cy, radius, color, ring=None):
        """A filled disc (or a ring of that width), anti-aliased at the edge."""
        for y in range(max(0, int(cy - radius - 1)), min(self.h, int(cy + radius + 2))):
            for x in range(max(0, int(cx - radius - 1)), min(self.w, int(cx + radius + 2))):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                cover = radius + 0.5 - d
                if ring is not None:
                    cover = min(cover, d - (radius - ring) + 0.5)
                self.blend(x, y, color, max(0.0, min(1.0, cover)))

    def rounded(self, x0, y0, x1, y1, radius, color):
        for y in range(max(0, int(y0)), min(self.h, int(math.ceil(y1)))):
            for x in range(max(0, int(x0)), min(self.w, int(math.ceil(x1)))):
                px, py = x + 0.5, y + 0.5
                qx = min(max(px, x0 + radius), x1 - radius)
                qy = min(max(py, y0 + radius), y1 - radius)
                d = math.hypot(px - qx, py - qy)
                self.blend(x, y, color, max(0.0, min(1.0, radius + 0.5 - d)))

    def png(self):
        raw = bytearray()
        for y in range(self.h):
            raw.append(0)
            for x in range(self.w):
                raw.extend(self.px[y * self.w + x])

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0)
        return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")


def sprout(c, cx, cy, size, color):
    """The app's mark: a sprout of two leaves over a stem."""
    c.rect(cx - size * 0.04, cy - size * 0.05, cx + size * 0.04, cy + size * 0.35, color)
    c.circle(cx - size * 0.17, cy - size * 0.12, size * 0.17, color)
    c.circle(cx + size * 0.17, cy - size * 0.20, size * 0.19, color)


def logo(size):
    c = Canvas(size, size)
    c.circle(size / 2, size / 2, size / 2 - 1, GREEN)
    sprout(c, size / 2, size / 2, size * 0.8, WHITE)
    return c


def launch_screen(w, h):
    c = Canvas(w, h, GREEN)
    sprout(c, w / 2, h * 0.42, w * 0.45, WHITE)
    c.rounded(w * 0.3, h * 0.62, w * 0.7, h * 0.625 + 8, 4, WHITE + (200,))
    return c


def guide_page(w, h, index):
    """One page of the first-run guide; the guide's page control shows which one it is."""
    # A coloured page, so the page control's white dots show on it.
    colours = [GREEN, SKY, ORANGE]
    c = Canvas(w, h, colours[index])
    c.circle(w / 2, h * 0.38, w * 0.3, WHITE)
    sprout(c, w / 2, h * 0.38, w * 0.35, colours[index])
    return c


def menu_row_highlight(w, h):
    """The chosen side-menu row on the green menu: a lighter band with a white edge at the left."""
    c = Canvas(w, h, WHITE + (64,))
    c.rect(0, 0, w * 0.02, h, WHITE)
    return c


def footer_separator(w, h):
    """The thin upright line between the menu footer's two buttons."""
    c = Canvas(w, h)
    c.rounded(0, 0, w, h, w / 2, WHITE + (190,))
    return c


def notice_mark(size):
    """The home screen's notice card mark, white on the green card: a disc with an exclamation."""
    c = Canvas(size, size)
    s = size
    c.circle(s / 2, s / 2, s * 0.36, WHITE)
    c.rounded(s * 0.455, s * 0.27, s * 0.545, s * 0.6, s * 0.045, GREEN)
    c.circle(s / 2, s * 0.7, s * 0.05, GREEN)
    return c


# Strokes of the stroked marks, in fractions of the size: the HUD's success and error marks and
# the month arrows.
STROKES = {
    "check": [((0.25, 0.52), (0.43, 0.7)), ((0.43, 0.7), (0.76, 0.32))],
    "cross": [((0.3, 0.3), (0.7, 0.7)), ((0.7, 0.3), (0.3, 0.7))],
    "left": [((0.62, 0.2), (0.34, 0.5)), ((0.34, 0.5), (0.62, 0.8))],
    "right": [((0.38, 0.2), (0.66, 0.5)), ((0.66, 0.5), (0.38, 0.8))],
}


def strokes(c, s, segments, width, color):
    for (x0, y0), (x1, y1) in segments:
        for i in range(41):
            t = i / 40
            c.circle(s * (x0 + (x1 - x0) * t), s * (y0 + (y1 - y0) * t), width, color)


def attendance_mark(kind):
    """A day's mark in the attendance calendar: weekend, not arrived, arrived."""
    c = Canvas(50, 60)
    if kind == "week":
        c.circle(25, 22, 10, GREY)
    elif kind == "weidao":
        c.circle(25, 22, 13, ORANGE, ring=4)
    else:
        c.circle(25, 22, 15, GREEN)
        strokes(c, 30, STROKES["check"], 2.2, WHITE)
    return c


def band(w, h, color):
    c = Canvas(w, h)
    c.rounded(0, 0, w, h, h / 4, color)
    return c


def plan_card(w, h, color):
    """The background of a teaching-plan card: the colour with two soft discs."""
    c = Canvas(w, h, color)
    c.circle(w * 0.85, h * 0.2, h * 0.5, WHITE + (40,))
    c.circle(w * 0.1, h * 1.0, h * 0.45, WHITE + (30,))
    return c


def cake(size, cream, body):
    """A birthday cake with a candle."""
    c = Canvas(size, size)
    s = size
    c.rounded(s * 0.18, s * 0.48, s * 0.82, s * 0.86, s * 0.06, body)
    c.rounded(s * 0.14, s * 0.42, s * 0.86, s * 0.54, s * 0.06, cream)
    c.rect(s * 0.47, s * 0.2, s * 0.53, s * 0.42, ORANGE)
    c.circle(s * 0.5, s * 0.16, s * 0.05, RED)
    return c


def gift(size, index):
    """The twelve gifts, told apart by shape and colour."""
    s = size
    colours = [RED, GREEN, SKY, ORANGE, RED, PINK, BROWN, SKY, BROWN, WHITE_BEAR, ORANGE, GREY_DARK]
    color = colours[index]
    if index in (0, 1, 5, 6, 7, 10):
        return cake(size, WHITE, color)
    c = Canvas(size, size)
    if index == 2:  # a wrapped box
        c.rounded(s * 0.2, s * 0.35, s * 0.8, s * 0.85, s * 0.05, color)
        c.rect(s * 0.46, s * 0.35, s * 0.54, s * 0.85, WHITE)
        c.circle(s * 0.42, s * 0.3, s * 0.08, RED)
        c.circle(s * 0.58, s * 0.3, s * 0.08, RED)
    elif index == 3:  # three stars, as stacked discs
        for i, r in enumerate((0.22, 0.16, 0.11)):
            c.circle(s * 0.5, s * (0.72 - i * 0.22), s * r, ORANGE if i % 2 == 0 else color)
    elif index in (4, 11):  # a hat
        c.rounded(s * 0.12, s * 0.68, s * 0.88, s * 0.78, s * 0.05, color)
        c.rounded(s * 0.28, s * 0.3, s * 0.72, s * 0.72, s * 0.08, color)
        c.rect(s * 0.28, s * 0.58, s * 0.72, s * 0.64, WHITE if index == 11 else ORANGE)
    else:  # a bear
        for x in (0.3, 0.7):
            c.circle(s * x, s * 0.28, s * 0.12, color)
        c.circle(s * 0.5, s * 0.55, s * 0.3, color)
        c.circle(s * 0.5, s * 0.64, s * 0.1, (0xF5, 0xDE, 0xB3))
        for x in (0.4, 0.6):
            c.circle(s * x, s * 0.5, s * 0.035, (40, 40, 40))
    return c


def icon(size, color, shape):
    c = Canvas(size, size)
    s = size
    if shape == "home":
        for y in range(int(s * 0.15), int(s * 0.5)):
            half = (y - s * 0.15) * 1.1
            c.rect(s / 2 - half, y, s / 2 + half, y + 1, color)
        c.rect(s * 0.25, s * 0.5, s * 0.75, s * 0.85, color)
    elif shape == "ring":
        c.circle(s / 2, s / 2, s * 0.38, color, ring=s * 0.1)
    elif shape == "dot":
        c.circle(s / 2, s / 2, s * 0.3, color)
    elif shape == "square":
        c.rounded(s * 0.18, s * 0.18, s * 0.82, s * 0.82, s * 0.12, color)
    elif shape in STROKES:  # marks drawn as round-capped strokes
        strokes(c, s, STROKES[shape], s * 0.05, color)
    elif shape == "bars":
        for i in range(3):
            c.rounded(s * 0.15, s * (0.2 + i * 0.25), s * 0.85, s * (0.32 + i * 0.25), s * 0.05, color)
    return c


def play_mark(size, color):
    """A voice note's play button: a triangle pointing right inside a ring."""
    c = Canvas(size, size)
    c.circle(size / 2, size / 2, size * 0.45, color, ring=size * 0.06)
    for y in range(int(size * 0.3), int(size * 0.7)):
        half = (size * 0.2) - abs(y + 0.5 - size / 2)
        c.rect(size * 0.4, y, size * 0.4 + half * 1.6, y + 1, color)
    return c


def star(size, color, filled):
    """The favourite mark: a five-pointed star, outlined or filled."""
    c = Canvas(size, size)
    s = size
    outer, inner = s * 0.36, s * 0.15
    points = []
    for i in range(10):
        r = outer if i % 2 == 0 else inner
        a = -math.pi / 2 + i * math.pi / 5
        points.append((s / 2 + r * math.cos(a), s * 0.53 + r * math.sin(a)))

    def inside(x, y):
        hit = False
        for i in range(10):
            (x0, y0), (x1, y1) = points[i], points[(i + 1) % 10]
            if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
                hit = not hit
        return hit

    def near_edge(x, y, width):
        for i in range(10):
            (x0, y0), (x1, y1) = points[i], points[(i + 1) % 10]
            dx, dy = x1 - x0, y1 - y0
            t = max(0, min(1, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
            if math.hypot(x - x0 - t * dx, y - y0 - t * dy) <= width:
                return True
        return False

    for y in range(s):
        for x in range(s):
            px, py = x + 0.5, y + 0.5
            if (filled and inside(px, py)) or near_edge(px, py, s * 0.04):
                c.blend(x, y, color)
    return c


def share_mark(size, color):
    """Sharing: three joined dots."""
    c = Canvas(size, size)
    s = size
    dots = [(0.7, 0.27), (0.3, 0.5), (0.7, 0.73)]
    for (x0, y0), (x1, y1) in [(dots[0], dots[1]), (dots[1], dots[2])]:
        for i in range(41):
            t = i / 40
            c.circle(s * (x0 + (x1 - x0) * t), s * (y0 + (y1 - y0) * t), s * 0.035, color)
    for x, y in dots:
        c.circle(s * x, s * y, s * 0.1, color)
    return c


def back_chevron(size, color):
    """A navigation bar's back mark: a chevron pointing left."""
    c = Canvas(size, size)
    for i in range(41):
        t = i / 40
        c.circle(size * (0.62 - 0.25 * t), size * (0.2 + 0.3 * t), size * 0.06, color)
        c.circle(size * (0.37 + 0.25 * t), size * (0.5 + 0.3 * t), size * 0.06, color)
    return c


def album_placeholder(size):
    """An album without photos: a grey frame holding a hill and a sun."""
    c = Canvas(size, size, (0xEE, 0xEE, 0xEE))
    c.circle(size * 0.7, size * 0.32, size * 0.1, (0xBB, 0xBB, 0xBB))
    for y in range(int(size * 0.45), int(size * 0.85)):
        half = (y - size * 0.45) * 1.2
        c.rect(size * 0.4 - half, y, size * 0.4 + half, y + 1, (0xBB, 0xBB, 0xBB))
    return c


def tick_mark(size, chosen):
    """A photo's tick in the picker: an empty ring, or a green disc with a white check."""
    c = Canvas(size, size)
    if chosen:
        c.circle(size / 2, size / 2, size * 0.46, GREEN)
        for (x0, y0), (x1, y1) in [((0.27, 0.52), (0.44, 0.68)), ((0.44, 0.68), (0.74, 0.34))]:
            for i in range(21):
                t = i / 20
                c.circle(size * (x0 + (x1 - x0) * t), size * (y0 + (y1 - y0) * t), size * 0.06, WHITE)
    else:
        c.circle(size / 2, size / 2, size * 0.46, (0, 0, 0, 80))
        c.circle(size / 2, size / 2, size * 0.46, WHITE, ring=size * 0.08)
    return c


def microphone(w, h, color):
    """The picture over the hold-to-talk button: a microphone on its stand."""
    c = Canvas(w, h)
    c.rounded(w * 0.3, h * 0.05, w * 0.7, h * 0.55, w * 0.2, color)
    # The holder: the lower half of a ring around the capsule.
    ring = Canvas(w, h)
    cy = h * 0.4
    ring.circle(w / 2, cy, w * 0.38, color, ring=w * 0.07)
    for y in range(int(cy), h):
        for x in range(w):
            alpha = ring.px[y * w + x][3]
            if alpha:
                c.blend(x, y, color, alpha / 255.0)
    c.rect(w * 0.46, h * 0.68, w * 0.54, h * 0.86, color)
    c.rect(w * 0.25, h * 0.86, w * 0.75, h * 0.92, color)
    return c


def sound_waves(w, h, color):
    """A voice note's mark inside its play button: a dot and two arcs opening to the right."""
    c = Canvas(w, h)
    cx, cy = w * 0.15, h / 2
    c.circle(cx, cy, w * 0.12, color)
    for radius in (w * 0.45, w * 0.8):
        ring = Canvas(w, h)
        ring.circle(cx, cy, radius, color, ring=w * 0.12)
        for y in range(h):
            for x in range(w):
                p = ring.px[y * w + x]
                # Only the part of the ring to the right of the dot, within 45 degrees.
                if p[3] and x + 0.5 > cx and abs(y + 0.5 - cy) < (x + 0.5 - cx):
                    c.blend(x, y, color, p[3] / 255.0)
    return c


def eye(size, color):
    """Views counted: an eye."""
    c = Canvas(size, size)
    s = size
    for y in range(s):
        for x in range(s):
            dx, dy = (x + 0.5 - s / 2) / (s * 0.45), (y + 0.5 - s / 2) / (s * 0.28)
            d = dx * dx + dy * dy
            if 0.7 <= d <= 1.0:
                c.blend(x, y, color)
    c.circle(s / 2, s / 2, s * 0.14, color)
    return c


def add_photo(size):
    """The photo strip's add cell: a white tile with a grey frame and a green plus."""
    c = Canvas(size, size, (0xCC, 0xCC, 0xCC))
    s = size
    c.rect(s * 0.02, s * 0.02, s * 0.98, s * 0.98, WHITE)
    c.rounded(s * 0.46, s * 0.25, s * 0.54, s * 0.75, s * 0.04, GREEN)
    c.rounded(s * 0.25, s * 0.46, s * 0.75, s * 0.54, s * 0.04, GREEN)
    return c


def delete_badge(size):
    """A photo's delete button: a red disc with a white cross."""
    c = Canvas(size, size)
    c.circle(size / 2, size / 2, size * 0.48, (0xE6, 0x3B, 0x2E))
    cross = icon(size, WHITE, "cross")
    for i, p in enumerate(cross.px):
        if p[3]:
            c.blend(i % size, i // size, tuple(p[:3]), p[3] / 255.0)
    return c


def music_note(size, color):
    """What the player shows for a stream with sound only: a quaver."""
    c = Canvas(size, size)
    s = size
    c.circle(s * 0.38, s * 0.72, s * 0.14, color)
    c.rect(s * 0.48, s * 0.18, s * 0.54, s * 0.72, color)
    c.rounded(s * 0.48, s * 0.14, s * 0.78, s * 0.28, s * 0.05, color)
    return c


GREY = (0x99, 0x99, 0x99)
RED = (0xF0, 0x4B, 0x4B)


def stroke(c, points, width, color):
    """A polyline of round dots: icons drawn with a pen."""
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        steps = max(2, int(math.hypot(x1 - x0, y1 - y0)))
        for i in range(steps + 1):
            t = i / steps
            c.circle(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, width / 2, color)


def heart(size, color, filled=True):
    c = Canvas(size, size)
    s = size
    def inside(x, y, r):
        # The classic implicit heart, (x² + y² − 1)³ − x² y³ ≤ 0, of radius r in the square.
        u, v = (x + 0.5 - s / 2) / r, (s * 0.45 - (y + 0.5)) / r
        return (u * u + v * v - 1) ** 3 - u * u * v ** 3 <= 0

    for y in range(s):
        for x in range(s):
            # An outline is the heart less a smaller one inside it.
            if inside(x, y, s * 0.42) and (filled or not inside(x, y + s * 0.02, s * 0.30)):
                c.blend(x, y, color)
    return c


def community_icon(size, color, shape):
    c = Canvas(size, size)
    s = size
    if shape == "trash":
        c.rounded(s * 0.25, s * 0.3, s * 0.75, s * 0.85, s * 0.06, color)
        c.rounded(s * 0.18, s * 0.2, s * 0.82, s * 0.27, s * 0.03, color)
        c.rect(s * 0.4, s * 0.12, s * 0.6, s * 0.2, color)
    elif shape == "bubble":
        c.rounded(s * 0.1, s * 0.15, s * 0.9, s * 0.7, s * 0.15, color)
        stroke(c, [(s * 0.3, s * 0.65), (s * 0.25, s * 0.88), (s * 0.5, s * 0.68)], s * 0.12, color)
    elif shape == "pin":
        c.circle(s / 2, s * 0.38, s * 0.3, color)
        stroke(c, [(s * 0.3, s * 0.5), (s / 2, s * 0.92), (s * 0.7, s * 0.5)], s * 0.14, color)
        c.circle(s / 2, s * 0.38, s * 0.12, WHITE)
    elif shape == "person":
        c.circle(s / 2, s / 2, s / 2 - 1, (0xE3, 0xE3, 0xE3))
        c.circle(s / 2, s * 0.4, s * 0.17, color)
        c.circle(s / 2, s * 0.95, s * 0.35, color)
    elif shape == "plus":
        c.circle(s / 2, s / 2, s / 2 - 1, GREEN)
        c.rounded(s * 0.46, s * 0.25, s * 0.54, s * 0.75, s * 0.04, WHITE)
        c.rounded(s * 0.25, s * 0.46, s * 0.75, s * 0.54, s * 0.04, WHITE)
    elif shape == "picture":
        c.rounded(s * 0.08, s * 0.16, s * 0.92, s * 0.84, s * 0.08, color)
        c.circle(s * 0.35, s * 0.38, s * 0.08, WHITE)
        for y in range(int(s * 0.5), int(s * 0.8)):
            half = (y - s * 0.5) * 0.9
            c.rect(s * 0.6 - half, y, s * 0.6 + half, y + 1, WHITE)
    elif shape == "album":
        c.rounded(s * 0.2, s * 0.08, s * 0.92, s * 0.72, s * 0.08, color + (140,))
        c.rounded(s * 0.08, s * 0.28, s * 0.8, s * 0.92, s * 0.08, color)
        c.circle(s * 0.3, s * 0.48, s * 0.07, WHITE)
    elif shape == "eye":
        for y in range(s):
            for x in range(s):
                u, v = (x + 0.5 - s / 2) / (s * 0.45), (y + 0.5 - s / 2) / (s * 0.28)
                if u * u + v * v <= 1 and u * u + v * v > 0.55:
                    c.blend(x, y, color)
        c.circle(s / 2, s / 2, s * 0.13, color)
    elif shape == "close":
        c.circle(s / 2, s / 2, s / 2 - 1, RED)
        stroke(c, [(s * 0.32, s * 0.32), (s * 0.68, s * 0.68)], s * 0.12, WHITE)
        stroke(c, [(s * 0.68, s * 0.32), (s * 0.32, s * 0.68)], s * 0.12, WHITE)
    elif shape == "addtile":
        c.rounded(s * 0.04, s * 0.04, s * 0.96, s * 0.96, s * 0.06, (0xE6, 0xE6, 0xE6))
        c.rounded(s * 0.47, s * 0.3, s * 0.53, s * 0.7, s * 0.03, GREY)
        c.rounded(s * 0.3, s * 0.47, s * 0.7, s * 0.53, s * 0.03, GREY)
    elif shape == "pencil":
        c.circle(s / 2, s / 2, s / 2 - 1, GREEN)
        stroke(c, [(s * 0.32, s * 0.68), (s * 0.66, s * 0.34)], s * 0.12, WHITE)
        c.rect(s * 0.28, s * 0.74, s * 0.5, s * 0.78, WHITE)
    elif shape == "friends":
        c.circle(s / 2, s / 2, s / 2 - 1, ORANGE)
        c.circle(s * 0.38, s * 0.42, s * 0.11, WHITE)
        c.circle(s * 0.62, s * 0.42, s * 0.11, WHITE)
        c.rounded(s * 0.24, s * 0.58, s * 0.76, s * 0.72, s * 0.07, WHITE)
    elif shape == "back":
        stroke(c, [(s * 0.62, s * 0.25), (s * 0.38, s * 0.5), (s * 0.62, s * 0.75)], s * 0.1, color)
    return c


def soft_background(w, h):
    """Behind the saying composer's text: a light wash in the theme colour with a few dots."""
    c = Canvas(w, h, BACKGROUND)
    for i, (x, y, r) in enumerate([(0.15, 0.1, 0.12), (0.85, 0.22, 0.08), (0.2, 0.78, 0.1), (0.8, 0.86, 0.14)]):
        c.circle(w * x, h * y, w * r, (GREEN if i % 2 == 0 else SKY) + (40,))
    return c


def community_pictures():
    yield "children_dynamic_like@2x", heart(32, RED)
    yield "children_dynamic_unlike@2x", heart(32, GREY, filled=False)
    yield "lr_detail_heart_press@2x", heart(40, RED)
    yield "school_exchange_icon_share@2x", heart(40, GREY, filled=False)
    yield "children_dynamic_delete@2x", community_icon(60, GREY, "trash")
    yield "children_dynamic_comments@2x", community_icon(32, GREY, "bubble")
    yield "children_dynamic_location@2x", community_icon(24, GREY, "pin")
    yield "icon_account@2x", community_icon(80, WHITE, "person")
    yield "children_dynamic_bottommenu@2x", community_icon(120, WHITE, "plus")
    yield "children_dynamic_addbackground@2x", soft_background(320, 568)
    yield "children_dynamic_picture@2x", community_icon(60, GREEN, "picture")
    yield "children_dynamic_album@2x", community_icon(60, SKY, "album")
    yield "school_exchange_icon_browse@2x", community_icon(32, GREY, "eye")
    yield "shanchuzhaopian@2x", community_icon(40, WHITE, "close")
    yield "zengjiatupian@2x", community_icon(270, GREY, "addtile")
    yield "school_exchange_icon_popup_publish@2x", community_icon(100, WHITE, "pencil")
    yield "school_exchange_icon_popup_my@2x", community_icon(100, WHITE, "friends")
    yield "morentu@2x", Canvas(64, 64, (0xDD, 0xDD, 0xDD))
    yield "lr_header_back@2x", community_icon(44, GREEN, "back")


def paste(c, picture, ox, oy):
    """Draws another canvas over this one with its top left corner at (ox, oy)."""
    for y in range(picture.h):
        for x in range(picture.w):
            p = picture.px[y * picture.w + x]
            if p[3]:
                c.blend(ox + x, oy + y, tuple(p[:3]), p[3] / 255.0)


def chat_bar_button(size, shape, color):
    """The input toolbar's round mode buttons: microphone, keyboard, face and more."""
    c = Canvas(size, size)
    s = size
    c.circle(s / 2, s / 2, s * 0.46, color, ring=s * 0.06)
    if shape == "record":
        c.rounded(s * 0.4, s * 0.22, s * 0.6, s * 0.56, s * 0.1, color)
        stroke(c, [(s * 0.3, s * 0.5), (s * 0.34, s * 0.62), (s / 2, s * 0.68), (s * 0.66, s * 0.62), (s * 0.7, s * 0.5)],
               s * 0.05, color)
        c.rect(s * 0.48, s * 0.68, s * 0.52, s * 0.78, color)
    elif shape == "keyboard":
        c.rounded(s * 0.22, s * 0.32, s * 0.78, s * 0.68, s * 0.05, color, )
        for row in range(2):
            for col in range(4):
                c.rect(s * (0.27 + col * 0.13), s * (0.38 + row * 0.11), s * (0.34 + col * 0.13), s * (0.45 + row * 0.11), WHITE)
        c.rect(s * 0.33, s * 0.6, s * 0.67, s * 0.64, WHITE)
    elif shape == "face":
        c.circle(s * 0.38, s * 0.4, s * 0.05, color)
        c.circle(s * 0.62, s * 0.4, s * 0.05, color)
        stroke(c, [(s * 0.32, s * 0.58), (s * 0.42, s * 0.67), (s * 0.58, s * 0.67), (s * 0.68, s * 0.58)], s * 0.06, color)
    elif shape == "more":
        c.rounded(s * 0.47, s * 0.27, s * 0.53, s * 0.73, s * 0.03, color)
        c.rounded(s * 0.27, s * 0.47, s * 0.73, s * 0.53, s * 0.03, color)
    return c


def toolbar_background(w, h):
    """Behind the input toolbar: a light band with a hairline on top."""
    c = Canvas(w, h, (0xF7, 0xF7, 0xF7))
    c.rect(0, 0, w, 1, (0xC8, 0xC8, 0xCC))
    return c


def hold_button_background(w, h, fill):
    """The hold-to-talk button: a rounded field, stretchable by its 10-point caps."""
    c = Canvas(w, h)
    c.rounded(0, 0, w, h, 12, (0xB8, 0xB8, 0xBC))
    c.rounded(2, 2, w - 2, h - 2, 10, fill)
    return c


def face_delete(w, h):
    """The emoticon panel's delete key: a backspace arrow with a cross."""
    c = Canvas(w, h)
    for y in range(int(h * 0.3), int(h * 0.7)):
        slope = abs(y + 0.5 - h / 2) * 0.8
        c.rect(w * 0.2 + slope, y, w * 0.8, y + 1, GREY_DARK)
    stroke(c, [(w * 0.45, h * 0.4), (w * 0.65, h * 0.6)], h * 0.05, WHITE)
    stroke(c, [(w * 0.65, h * 0.4), (w * 0.45, h * 0.6)], h * 0.05, WHITE)
    return c


def more_panel_button(size, shape, pressed):
    """The more panel's album and camera tiles."""
    c = Canvas(size, size)
    s = size
    c.rounded(0, 0, s, s, s * 0.15, (0xDD, 0xDD, 0xDD) if pressed else WHITE)
    color = GREY_DARK if pressed else (0x77, 0x77, 0x77)
    if shape == "photo":
        paste(c, community_icon(int(s * 0.7), color, "picture"), int(s * 0.15), int(s * 0.15))
    else:
        c.rounded(s * 0.18, s * 0.32, s * 0.82, s * 0.75, s * 0.06, color)
        c.rect(s * 0.38, s * 0.24, s * 0.62, s * 0.34, color)
        c.circle(s / 2, s * 0.535, s * 0.14, WHITE)
        c.circle(s / 2, s * 0.535, s * 0.08, color)
    return c


def voice_meter(w, h, step):
    """The recording overlay's meter: a microphone and, beside it, `step - 1` of 19 level bars."""
    c = Canvas(w, h)
    paste(c, microphone(int(w * 0.4), int(h * 0.6), WHITE), int(w * 0.1), int(h * 0.15))
    bar_h = h * 0.6 / 19
    for i in range(step - 1):
        y1 = h * 0.75 - i * bar_h
        c.rect(w * 0.58, y1 - bar_h * 0.6, w * (0.64 + 0.015 * i), y1, WHITE)
    return c


def chat_input_pictures():
    for shape in ("record", "keyboard", "face", "more"):
        yield "chatBar_%s@2x" % shape, chat_bar_button(72, shape, GREY_DARK)
    for shape in ("face", "more"):
        yield "chatBar_%sSelected@2x" % shape, chat_bar_button(72, shape, GREEN)
    yield "messageToolbarBg@2x", toolbar_background(8, 92)
    yield "chatBar_recordBg@2x", hold_button_background(60, 72, WHITE)
    yield "chatBar_recordSelectedBg@2x", hold_button_background(60, 72, (0xDD, 0xDD, 0xDD))
    yield "faceDelete@2x", face_delete(76, 76)
    for shape in ("photo", "camera"):
        yield "chatBar_colorMore_%s@2x" % shape, more_panel_button(100, shape, False)
        yield "chatBar_colorMore_%sSelected@2x" % shape, more_panel_button(100, shape, True)
    for step in range(1, 21):
        yield "VoiceSearchFeedback%03d@2x" % step, voice_meter(240, 260, step)
SENT_BUBBLE = (0xA8, 0xE8, 0x6E)
RECEIVED_BUBBLE = WHITE
BUBBLE_EDGE = (0xD5, 0xD5, 0xD5)


def chat_bubble(w, h, sent):
    """A message bubble's stretchable background, the tail on the right when sent, else the left."""
    c = Canvas(w, h)
    tail = w // 8
    body = (0, 0, w - tail, h) if sent else (tail, 0, w, h)
    color = SENT_BUBBLE if sent else RECEIVED_BUBBLE
    c.rounded(body[0], body[1], body[2], body[3], w // 6, BUBBLE_EDGE)
    c.rounded(body[0] + 2, body[1] + 2, body[2] - 2, body[3] - 2, w // 6 - 2, color)
    ty = h * 0.35
    for i in range(tail + 2):
        reach = (tail + 2 - i) * 0.5
        x = (w - tail - 2 + i) if sent else (tail + 1 - i)
        for y in range(int(ty - reach), int(ty + reach) + 1):
            c.blend(x, y, color)
    return c


def voice_waves(size, color, bars, right):
    """The voice bubble's speaker waves: `bars` of three arcs lit, facing right when sent."""
    c = Canvas(size, size)
    cx = size * (0.2 if right else 0.8)
    cy = size / 2
    for y in range(size):
        for x in range(size):
            dx = (x + 0.5 - cx) * (1 if right else -1)
            dy = y + 0.5 - cy
            if dx <= 0 or abs(dy) > dx:
                continue
            d = math.hypot(dx, dy)
            for arc in range(bars):
                r = size * (0.12 + 0.25 * arc)
                if abs(d - r) < size * 0.06 or (arc == 0 and d < r):
                    c.blend(x, y, color)
    return c


def map_preview(w, h):
    """A location bubble's map: streets on a pale ground with a pin."""
    c = Canvas(w, h, (0xE4, 0xEE, 0xDC))
    for i in range(1, 4):
        c.rect(0, h * i / 4 - 2, w, h * i / 4 + 2, WHITE)
        c.rect(w * i / 4 - 2, 0, w * i / 4 + 2, h, WHITE)
    c.circle(w / 2, h * 0.4, w * 0.08, RED)
    return c


def chat_cell_pictures():
    yield "chat_sender_bg@2x", chat_bubble(80, 100, True)
    yield "chat_receiver_bg@2x", chat_bubble(100, 100, False)
    yield "chat_video_play@2x", play_mark(100, WHITE)
    for i in range(4):
        yield "chat_sender_audio_playing_%03d@2x" % i, voice_waves(50, GREY_DARK, i if i else 3, True)
        yield "chat_receiver_audio_playing%03d@2x" % i, voice_waves(50, GREY_DARK, i if i else 3, False)
    yield "chat_sender_audio_playing_full@2x", voice_waves(50, GREY_DARK, 3, True)
    yield "chat_receiver_audio_playing_full@2x", voice_waves(50, GREY_DARK, 3, False)
    yield "chat_location_preview@2x", map_preview(190, 190)
    yield "imageDownloadFail@2x", album_placeholder(120)
    yield "chatListCellHead@2x", logo(80)
    yield "messageSendFail@2x", icon(40, RED, "dot")
    yield "group_invitee_delete@2x", delete_badge(60)


def pressed(picture):
    """A picture as its pressed state: darkened where it is drawn."""
    for p in picture.px:
        if p[3]:
            p[0], p[1], p[2] = (int(c * 0.8) for c in p[:3])
    return picture


def group_pictures():
    """The group screens: the back mark of their pushed screens and the grid's add button."""
    yield "back@2x", back_chevron(44, GREEN)
    yield "group_participant_add@2x", community_icon(100, GREY, "addtile")
    yield "group_participant_addHL@2x", pressed(community_icon(100, GREY, "addtile"))


def group_avatar(size, color, open_door):
    """A group's avatar in the public-group and chatroom lists: three heads on a disc; a public
    group's disc is green, a private one's grey."""
    c = Canvas(size, size)
    s = size
    c.circle(s / 2, s / 2, s / 2 - 1, color)
    for x, y, r in ((0.32, 0.42, 0.1), (0.68, 0.42, 0.1), (0.5, 0.36, 0.12)):
        c.circle(s * x, s * y, s * r, WHITE)
    c.rounded(s * 0.22, s * 0.56, s * 0.78, s * 0.74, s * 0.08, WHITE)
    if open_door:
        c.circle(s * 0.78, s * 0.78, s * 0.16, ORANGE)
        c.rounded(s * 0.75, s * 0.68, s * 0.81, s * 0.88, s * 0.02, WHITE)
        c.rounded(s * 0.68, s * 0.75, s * 0.88, s * 0.81, s * 0.02, WHITE)
    return c


def chatroom_pictures():
    yield "groupPublicHeader@2x", group_avatar(100, GREEN, False)
    yield "groupPrivateHeader@2x", group_avatar(100, GREY, False)
    yield "group_joinpublicgroup@2x", group_avatar(100, SKY, True)


def conversation_pictures():
    # The conversation screen's bar buttons (members of a group, clearing a one-to-one chat) and
    # its faint background.
    yield "group_detail@2x", icon(44, GREEN, "bars")
    yield "delete@2x", icon(44, GREEN, "cross")
    yield "Information_birthday_background@2x", logo(320)


def pictures():
    yield from chat_cell_pictures()
    yield from group_pictures()
    yield from chatroom_pictures()
    yield from conversation_pictures()
    yield from community_pictures()
    yield from chat_input_pictures()
    yield "logo_@2x", logo(60)
    yield "pic2@2x", logo(200)
    yield "Default@2x", launch_screen(640, 1136)
    for i in range(3):
        yield "welcome%d@2x" % (i + 1), guide_page(640, 1136, i)
        yield "welcome%d@2x" % (i + 4), guide_page(640, 960, i)
    yield "lr-denglu-03.12_27@2x", icon(40, ORANGE, "dot")
    shapes = ["home", "ring", "square", "dot", "bars", "ring", "square", "dot", "bars"]
    names = ["homepage", "a", "b", "c", "d", "e", "f", "g", "h"]
    for name, shape in zip(names, shapes):
        yield "ludra_sideslip_left_%s@2x" % name, icon(48, WHITE, shape)
    yield "ludra_sideslip_left_set_up@2x", icon(40, WHITE, "ring")
    yield "ludra_sideslip_left_help@2x", icon(40, WHITE, "dot")
    yield "morentouxiang@2x", logo(120)
    yield "lr_meitouxiang@2x", logo(120)
    yield "huisemorentu@2x", Canvas(64, 64, (0xDD, 0xDD, 0xDD))
    yield "huidemorentu@2x", Canvas(64, 64, (0xDD, 0xDD, 0xDD))
    yield "zengjiatupian@2x", add_photo(180)
    yield "shanchuzhaopian@2x", delete_badge(40)
    yield "ludra-zuocehua-dibu_02@2x", menu_row_highlight(520, 100)
    yield "ludra-zuocehua-shuxian_03@2x", footer_separator(4, 40)
    yield "lr_header_more@2x", icon(44, GREEN, "bars")  # on the light navigation bar
    yield "lr_home_noticeios@2x", notice_mark(120)
    yield "music_icon@2x", music_note(120, WHITE)
    yield "success@2x", icon(74, WHITE, "check")
    yield "error@2x", icon(74, WHITE, "cross")
    # The school's records: attendance, plan, birthdays.
    for kind in ("week", "weidao", "yidao"):
        yield "lr_foot_%s@2x" % kind, attendance_mark(kind)
    yield "lr_xxd_kqhead@2x", band(600, 60, GREEN + (40,))
    for side in ("l", "r"):
        yield "kexuan%s@2x" % side, icon(30, GREEN, "left" if side == "l" else "right")
        yield "feixuan%s@2x" % side, icon(30, GREY, "left" if side == "l" else "right")
    for i, color in enumerate((GREEN, SKY, ORANGE)):
        yield "lr_kcb_bg%d@2x" % (i + 1), plan_card(640, 200, color)
    yield "moren@2x", album_placeholder(170)  # avatars, album covers, camera pictures
    yield "ludrashengribangtoday@2x", plan_card(640, 400, ORANGE)
    yield "ludrashengribangkongbai@2x", cake(340, WHITE, GREY)
    yield "lr_srb_cakered@2x", cake(44, WHITE, RED)
    yield "lr_srb_cakegreen@2x", cake(44, WHITE, GREEN)
    for i in range(12):
        yield "%d@2x" % (i + 1), gift(140, i)
    yield "bofanganniupic@2x", play_mark(80, GREEN)
    yield "lr_addicon_phoneticbg@2x", microphone(80, 130, WHITE)  # on the green panel
    yield "nav_back@2x", back_chevron(44, GREEN)
    yield "group_default@2x", album_placeholder(150)
    yield "gallery_chs_normal@2x", tick_mark(36, False)
    yield "gallery_chs_seleceted@2x", tick_mark(36, True)
    yield "lr_header_collect@2x", star(44, GREEN, False)
    yield "lr_header_collectpress@2x", star(44, GREEN, True)
    yield "lr_header_share@2x", share_mark(44, GREEN)
    yield "lr_header_back@2x", back_chevron(44, WHITE)  # on the dark landscape bar
    yield "lr_live_see@2x", eye(24, WHITE)
    yield "fenxiang@2x", logo(120)
    yield "lr_public_phonetic_ing@2x", sound_waves(20, 28, GREEN)


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "Resources", "images")
    os.makedirs(folder, exist_ok=True)
    for name, canvas in pictures():
        with open(os.path.join(folder, name + ".png"), "wb") as f:
            f.write(canvas.png())
        print("wrote", name + ".png")


if __name__ == "__main__":
    main()
