#!/usr/bin/env python3
"""Draws the demonstration pictures of the backend simulator's seed (banners, dishes, avatars,
notice, homework and album photos, the children's day album, the welcome picture) and the
camera stand-in's scene, with the standard library and ffmpeg: shapes drawn at twice the size
and averaged down (an area filter), written as PNG, and as JPEG (by ffmpeg) where the seed names
an upload. The seed keeps its pictures base64-encoded under "files".

    tools/make_demo_pictures.py            # rewrites the seed's pictures and the camera scene

Run once after changing a drawing; the output is committed.
"""
import base64
import json
import math
import os
import struct
import subprocess
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SEED = os.path.join(ROOT, "Testing", "BackendSim", "seed", "demo.json")
CAMERA_SCENE = os.path.join(ROOT, "Resources", "images", "camera_scene.png")
SS = 2  # supersampling


class Canvas:
    def __init__(self, w, h, colour=(255, 255, 255)):
        self.w, self.h = w * SS, h * SS
        self.px = bytearray(bytes(colour) * (self.w * self.h))

    def _span(self, y, x0, x1, c):
        if y < 0 or y >= self.h:
            return
        x0, x1 = max(0, int(x0)), min(self.w, int(x1))
        if x1 > x0:
            i = (y * self.w + x0) * 3
            self.px[i:i + (x1 - x0) * 3] = bytes(c) * (x1 - x0)

    def rect(self, x, y, w, h, c):
        for yy in range(int(y * SS), int((y + h) * SS)):
            self._span(yy, x * SS, (x + w) * SS, c)

    def gradient(self, top, bottom, y0=0, y1=None):
        y1 = self.h // SS if y1 is None else y1
        for yy in range(int(y0 * SS), int(y1 * SS)):
            t = (yy - y0 * SS) / max(1, (y1 - y0) * SS)
            self._span(yy, 0, self.w, tuple(int(a + (b - a) * t) for a, b in zip(top, bottom)))

    def ellipse(self, cx, cy, rx, ry, c):
        cx, cy, rx, ry = cx * SS, cy * SS, rx * SS, ry * SS
        for yy in range(int(cy - ry), int(cy + ry) + 1):
            d = 1 - ((yy - cy) / ry) ** 2 if ry else 0
            if d > 0:
                half = rx * math.sqrt(d)
                self._span(yy, cx - half, cx + half, c)

    def circle(self, cx, cy, r, c):
        self.ellipse(cx, cy, r, r, c)

    def polygon(self, points, c):
        pts = [(x * SS, y * SS) for x, y in points]
        ys = [p[1] for p in pts]
        for yy in range(int(min(ys)), int(max(ys)) + 1):
            xs = []
            for (x0, y0), (x1, y1) in zip(pts, pts[1:] + pts[:1]):
                if (y0 <= yy < y1) or (y1 <= yy < y0):
                    xs.append(x0 + (yy - y0) * (x1 - x0) / (y1 - y0))
            xs.sort()
            for a, b in zip(xs[::2], xs[1::2]):
                self._span(yy, a, b, c)

    def rows(self):
        """The picture at its own size, one RGB row after another, each 2 x 2 block averaged."""
        w, h = self.w // SS, self.h // SS
        src, stride = self.px, self.w * 3
        for y in range(h):
            row = bytearray()
            r0, r1 = (y * SS) * stride, (y * SS + 1) * stride
            for x in range(w):
                i = x * SS * 3
                for ch in range(3):
                    row.append((src[r0 + i + ch] + src[r0 + i + 3 + ch] + src[r1 + i + ch] + src[r1 + i + 3 + ch]) // 4)
            yield row

    def jpeg(self):
        """As a camera's photo is uploaded: JPEG, encoded by ffmpeg from the picture's pixels."""
        ppm = b"P6 %d %d 255\n" % (self.w // SS, self.h // SS) + b"".join(self.rows())
        return subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "image2pipe", "-vcodec", "ppm", "-i", "-",
                               "-frames:v", "1", "-q:v", "4", "-f", "image2pipe", "-vcodec", "mjpeg", "-"],
                              input=ppm, capture_output=True, check=True).stdout

    def png(self):
        w, h = self.w // SS, self.h // SS
        rows = bytearray()
        for row in self.rows():
            rows.append(0)
            rows += row

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


SKY, SKY_LOW = (120, 190, 250), (210, 236, 255)
GRASS = (110, 190, 70)
SUN = (255, 205, 60)
SKIN = (250, 215, 180)


def child(c, x, y, s, shirt, hair):
    c.ellipse(x, y + 2.1 * s, 0.8 * s, 1.2 * s, shirt)
    c.circle(x, y, 0.8 * s, SKIN)
    c.ellipse(x, y - 0.45 * s, 0.82 * s, 0.45 * s, hair)
    c.circle(x - 0.3 * s, y + 0.05 * s, 0.1 * s, (60, 40, 30))
    c.circle(x + 0.3 * s, y + 0.05 * s, 0.1 * s, (60, 40, 30))
    c.ellipse(x, y + 0.4 * s, 0.25 * s, 0.1 * s, (220, 90, 90))


def house(c, x, y, w, h):
    c.rect(x, y, w, h, (255, 244, 220))
    c.polygon([(x - w * 0.1, y), (x + w / 2, y - h * 0.6), (x + w * 1.1, y)], (230, 80, 60))
    c.rect(x + w * 0.42, y + h * 0.5, w * 0.16, h * 0.5, (170, 110, 60))
    for wx in (x + w * 0.12, x + w * 0.68):
        c.rect(wx, y + h * 0.25, w * 0.2, h * 0.25, (150, 210, 250))


def outdoor(w, h, seed):
    c = Canvas(w, h)
    c.gradient(SKY, SKY_LOW, 0, h * 0.65)
    c.rect(0, h * 0.65, w, h * 0.35, GRASS)
    c.ellipse(w * 0.3, h * 0.68, w * 0.45, h * 0.12, (130, 205, 85))
    c.circle(w * (0.82 - 0.1 * (seed % 3)), h * 0.18, h * 0.1, SUN)
    for i in range(3):
        cx = w * (0.15 + 0.3 * i + 0.05 * seed % 2)
        c.ellipse(cx, h * (0.15 + 0.05 * (i % 2)), w * 0.07, h * 0.04, (255, 255, 255))
    return c


def welcome():
    w, h = 640, 1136
    c = outdoor(w, h, 0)
    house(c, 170, 560, 300, 170)
    shirts = [(240, 120, 60), (70, 150, 230), (250, 200, 50), (200, 90, 200)]
    for i, shirt in enumerate(shirts):
        child(c, 110 + i * 140, 880 + (i % 2) * 30, 34, shirt, (70, 50, 40))
    return c


def banner(kind):
    w, h = 640, 320
    if kind == 0:  # the kindergarten's front
        c = outdoor(w, h, 1)
        house(c, 220, 150, 200, 100)
        child(c, 110, 230, 18, (240, 120, 60), (60, 40, 30))
        child(c, 530, 235, 18, (70, 150, 230), (60, 40, 30))
    elif kind == 1:  # balloons
        c = Canvas(w, h)
        c.gradient((255, 200, 120), (255, 240, 210))
        for i, col in enumerate([(240, 80, 80), (80, 160, 240), (250, 210, 60), (120, 200, 90), (200, 110, 220)]):
            x, y = 90 + i * 115, 110 + (i % 2) * 50
            c.rect(x - 1, y + 40, 2, 130, (120, 120, 120))
            c.ellipse(x, y, 38, 48, col)
    elif kind == 2:  # the classroom
        c = Canvas(w, h, (250, 235, 200))
        c.rect(120, 40, 400, 170, (40, 90, 60))
        c.rect(110, 30, 420, 10, (160, 110, 60))
        for i in range(5):
            c.rect(160 + i * 70, 90, 40, 6, (240, 240, 240))
        for i in range(4):
            child(c, 130 + i * 125, 255, 20, [(240, 120, 60), (70, 150, 230), (250, 200, 50), (200, 90, 200)][i], (60, 40, 30))
    elif kind == 3:  # the garden
        c = outdoor(w, h, 2)
        for i in range(12):
            x, y = 30 + i * 52, 250 + (i % 3) * 18
            c.rect(x - 2, y, 4, 40, (60, 140, 50))
            col = [(240, 80, 120), (250, 200, 50), (200, 110, 220)][i % 3]
            for a in range(5):
                c.circle(x + 12 * math.cos(a * 1.256), y + 12 * math.sin(a * 1.256), 8, col)
            c.circle(x, y, 6, (255, 240, 120))
    else:  # the playground's slide
        c = outdoor(w, h, 3)
        c.polygon([(380, 130), (420, 130), (560, 290), (520, 290)], (240, 90, 70))
        c.rect(360, 130, 20, 160, (70, 150, 230))
        c.rect(420, 130, 20, 160, (70, 150, 230))
        child(c, 200, 230, 22, (250, 200, 50), (60, 40, 30))
    return c


DISHES = {
    "dish_breakfast.png": [(245, 245, 240, "glass"), (200, 150, 90, "bread")],
    "dish_fruit.png": [(240, 70, 60, "fruit"), (250, 200, 40, "fruit"), (120, 190, 60, "fruit")],
    "dish_tomato_egg.png": [(235, 80, 50, "blob"), (250, 210, 60, "blob"), (255, 255, 250, "rice")],
    "dish_yogurt.png": [(250, 180, 200, "cup")],
    "dish_noodles.png": [(240, 220, 160, "noodles"), (90, 170, 70, "greens")],
    "dish_greens.png": [(80, 160, 60, "greens"), (255, 255, 250, "rice")],
    "dish_soup.png": [(240, 190, 90, "soup"), (250, 120, 60, "fruit")],
    "dish_dumplings.png": [(250, 245, 230, "dumplings")],
}


def dish(parts):
    w, h = 400, 300
    c = Canvas(w, h, (222, 184, 135))
    for i in range(0, w, 40):
        c.rect(i, 0, 20, h, (214, 174, 125))
    c.ellipse(200, 160, 170, 120, (255, 255, 255))
    c.ellipse(200, 160, 140, 98, (245, 245, 245))
    for n, (r, g, b, kind) in enumerate(parts):
        col = (r, g, b)
        ox = 200 + (n - (len(parts) - 1) / 2) * 90
        if kind == "glass":
            c.rect(ox - 25, 100, 50, 110, (210, 230, 245))
            c.rect(ox - 20, 125, 40, 80, col)
        elif kind == "bread":
            c.ellipse(ox, 150, 50, 40, col)
            c.ellipse(ox, 165, 50, 25, (180, 125, 70))
        elif kind == "fruit":
            c.circle(ox, 160, 32, col)
            c.rect(ox - 2, 122, 4, 12, (100, 70, 40))
        elif kind == "blob":
            for k in range(5):
                c.circle(ox + 22 * math.cos(k * 1.3), 160 + 18 * math.sin(k * 1.3), 20, col)
        elif kind == "rice":
            c.ellipse(ox, 170, 45, 32, col)
        elif kind == "cup":
            c.polygon([(150, 90), (250, 90), (235, 230), (165, 230)], col)
            c.rect(150, 85, 100, 12, (255, 255, 255))
        elif kind == "noodles":
            for k in range(8):
                c.rect(ox - 50, 120 + k * 10, 100, 5, col)
        elif kind == "greens":
            for k in range(6):
                c.ellipse(ox - 30 + (k % 3) * 30, 140 + (k // 3) * 30, 20, 12, col)
        elif kind == "soup":
            c.circle(ox, 160, 60, (250, 250, 250))
            c.circle(ox, 160, 50, col)
        elif kind == "dumplings":
            for k in range(6):
                x, y = 120 + (k % 3) * 80, 130 + (k // 3) * 60
                c.ellipse(x, y, 34, 22, col)
                c.ellipse(x, y - 10, 30, 10, (240, 235, 215))
    return c


AVATARS = [((120, 190, 250), (60, 40, 30), (240, 120, 60)), ((250, 200, 120), (30, 30, 30), (70, 150, 230)),
           ((180, 230, 160), (120, 70, 40), (250, 200, 50)), ((240, 180, 210), (40, 30, 30), (200, 90, 200)),
           ((200, 200, 240), (90, 60, 40), (120, 200, 90)), ((255, 230, 150), (50, 35, 25), (240, 80, 80))]


def avatar(bg, hair, shirt):
    c = Canvas(160, 160, bg)
    child(c, 80, 70, 45, shirt, hair)
    return c


def photo(kind):
    w, h = 600, 450
    if kind == "notice_holiday.jpg":  # a calendar page and lanterns
        c = Canvas(w, h, (250, 230, 220))
        c.rect(170, 80, 260, 300, (255, 255, 255))
        c.rect(170, 80, 260, 70, (220, 60, 50))
        for i in range(4):
            for j in range(5):
                c.rect(190 + j * 48, 170 + i * 48, 36, 36, (240, 240, 240) if (i, j) != (0, 0) else (250, 200, 60))
        for x in (80, 520):
            c.ellipse(x, 140, 45, 55, (230, 50, 40))
            c.rect(x - 20, 80, 40, 10, (250, 200, 60))
    elif kind == "notice_sports.jpg":  # the sports day
        c = outdoor(w, h, 1)
        c.rect(0, 330, w, 30, (230, 110, 80))
        for i, shirt in enumerate([(240, 120, 60), (70, 150, 230), (250, 200, 50)]):
            child(c, 150 + i * 150, 250, 30, shirt, (60, 40, 30))
    elif kind == "notice_health.jpg":  # hands under a tap
        c = Canvas(w, h, (220, 240, 250))
        c.rect(250, 60, 100, 40, (170, 170, 180))
        c.rect(330, 100, 20, 60, (170, 170, 180))
        for k in range(6):
            c.circle(340, 190 + k * 22, 6, (90, 170, 240))
        c.ellipse(260, 330, 90, 50, SKIN)
        c.ellipse(420, 330, 90, 50, SKIN)
    elif kind == "homework_drawing.jpg":  # a child's drawing on paper
        c = Canvas(w, h, (255, 252, 240))
        c.circle(480, 90, 50, SUN)
        house(c, 120, 230, 180, 130)
        c.rect(0, 380, w, 70, GRASS)
        for i in range(3):
            c.rect(380 + i * 60, 300, 8, 80, (120, 80, 40))
            c.circle(384 + i * 60, 290, 30, (90, 180, 70))
    elif kind == "homework_blocks.jpg":  # building blocks
        c = Canvas(w, h, (245, 240, 230))
        cols = [(240, 80, 80), (80, 160, 240), (250, 210, 60), (120, 200, 90)]
        for i in range(4):
            for j in range(4 - i):
                c.rect(120 + j * 90 + i * 45, 330 - i * 70, 86, 66, cols[(i + j) % 4])
    elif kind == "album_spring.jpg":  # the spring outing
        c = outdoor(w, h, 2)
        for i in range(5):
            child(c, 80 + i * 110, 300 + (i % 2) * 20, 24, [(240, 120, 60), (70, 150, 230)][i % 2], (60, 40, 30))
    elif kind == "album_painting.jpg":  # painting class
        c = Canvas(w, h, (250, 235, 200))
        c.rect(80, 60, 440, 260, (255, 255, 255))
        for i, col in enumerate([(240, 80, 80), (80, 160, 240), (250, 210, 60), (120, 200, 90)]):
            c.ellipse(160 + i * 95, 190, 40, 70, col)
        c.rect(0, 360, w, 90, (200, 150, 100))
    else:  # album_garden.jpg, the campus garden
        c = banner(3)
    return c


FESTIVAL_PHOTOS = 36  # the children's day album: more than a page of thirty
SHIRTS = [(240, 120, 60), (70, 150, 230), (250, 200, 50), (200, 90, 200), (90, 190, 120), (240, 90, 120)]
HAIR = [(60, 40, 30), (30, 25, 20), (110, 70, 40)]


def festival(n):
    """One photo of the children's day: six scenes, each child, colour and place varied by `n`."""
    w, h = 480, 360
    kind, k = n % 6, n // 6

    def shirt(i):
        return SHIRTS[(kind + 5 * k + 2 * i) % len(SHIRTS)]

    def hair(i):
        return HAIR[(k + i) % len(HAIR)]

    def bunting(c, y):
        for i in range(12):
            x = i * 40 + 10 * (k % 2)
            c.polygon([(x, y), (x + 30, y), (x + 15, y + 24)], SHIRTS[(i + k) % len(SHIRTS)])

    if kind == 0:  # children holding balloons on the lawn
        c = outdoor(w, h, n)
        for i in range(2 + k % 3):
            x = 70 + i * (340 / max(1, 1 + k % 3)) + 10 * (n % 3)
            c.rect(x + 12, 110, 2, 120, (110, 110, 110))
            c.ellipse(x + 13, 95 - 10 * (i % 2), 24, 30, SHIRTS[(n + i + 3) % len(SHIRTS)])
            child(c, x, 250, 20, shirt(i), hair(i))
    elif kind == 1:  # a performance on the stage
        c = Canvas(w, h, (90, 40, 70))
        c.rect(0, 0, w, 40, (200, 40, 50))
        for x in range(0, w, 40):
            c.ellipse(x + 20, 40, 22, 12, (200, 40, 50))
        c.rect(0, 270, w, 90, (160, 100, 60))
        c.circle(w / 2 + 40 * (k % 3 - 1), 120, 70, (120, 70, 100))
        for i in range(3):
            child(c, 120 + i * 120, 200 - (i == k % 3) * 15, 24, shirt(i), hair(i))
    elif kind == 2:  # the ring toss
        c = outdoor(w, h, n + 1)
        for i in range(4):
            x = 80 + i * 100
            c.rect(x - 3, 230, 6, 50, (170, 110, 60))
            if (i + k) % 2 == 0:
                c.ellipse(x, 262, 22, 7, SHIRTS[(i + n) % len(SHIRTS)])
        child(c, 380 - 40 * (k % 4), 190, 26, shirt(0), hair(0))
    elif kind == 3:  # painting faces and masks at the tables
        c = Canvas(w, h, (250, 240, 215))
        bunting(c, 20)
        c.rect(40, 220, 400, 24, (200, 150, 100))
        for i in range(3):
            x = 110 + i * 130
            child(c, x, 150, 26, shirt(i), hair(i))
            c.circle(x - 12, 150, 5, SHIRTS[(n + i + 1) % len(SHIRTS)])
            c.rect(x - 30, 205, 60, 14, (255, 255, 255))
            c.circle(x - 15 + 10 * (k % 3), 212, 5, SHIRTS[(n + i + 4) % len(SHIRTS)])
    elif kind == 4:  # the parade with paper flags
        c = outdoor(w, h, n + 2)
        bunting(c, 8)
        c.rect(0, 270, w, 26, (230, 200, 160))
        for i in range(4 + k % 2):
            x = 60 + i * 90 + 15 * (k % 3)
            c.rect(x + 16, 150, 3, 80, (120, 80, 40))
            c.polygon([(x + 19, 150), (x + 55, 162), (x + 19, 174)], SHIRTS[(n + i) % len(SHIRTS)])
            child(c, x, 215 + (i % 2) * 10, 18, shirt(i), hair(i))
    else:  # a picnic on blankets
        c = outdoor(w, h, n + 3)
        c.polygon([(60, 290), (420, 290), (380, 230), (100, 230)], SHIRTS[(n + 1) % len(SHIRTS)])
        for i in range(3):
            c.circle(170 + i * 70, 262, 14, (255, 255, 250))
            c.circle(170 + i * 70, 262, 8, [(240, 70, 60), (250, 200, 40), (120, 190, 60)][(i + k) % 3])
        child(c, 90 + 20 * (k % 3), 200, 22, shirt(0), hair(0))
        child(c, 400 - 20 * (k % 3), 205, 22, shirt(1), hair(1))
    return c


def main():
    pictures = {"welcome.png": welcome()}
    for i in range(5):
        pictures[f"slide{i + 1}.png"] = banner(i)
    for name, parts in DISHES.items():
        pictures[name] = dish(parts)
    for i, (bg, hair, shirt) in enumerate(AVATARS):
        pictures[f"avatar{i + 1}.png"] = avatar(bg, hair, shirt)
    for name in ("notice_holiday.jpg", "notice_sports.jpg", "notice_health.jpg", "homework_drawing.jpg",
                 "homework_blocks.jpg", "album_spring.jpg", "album_painting.jpg", "album_garden.jpg"):
        pictures[name] = photo(name)
    for n in range(FESTIVAL_PHOTOS):
        pictures[f"album_festival{n + 1:02}.png"] = festival(n)
    with open(SEED, encoding="utf-8") as f:
        seed = json.load(f)
    # The photos that notices, homework, sayings and swap posts name are uploads, which the
    # backend keeps as JPEG: the app tells a picture among a post's files by "jpg" in its name.
    seed["files"] = {name: base64.b64encode(canvas.jpeg() if name.endswith(".jpg") else canvas.png()).decode()
                     for name, canvas in pictures.items()}
    with open(SEED, "w", encoding="utf-8") as f:
        json.dump(seed, f, ensure_ascii=False, indent=2)
        f.write("\n")
    scene = outdoor(640, 480, 0)
    house(scene, 220, 220, 200, 120)
    child(scene, 120, 330, 26, (240, 120, 60), (60, 40, 30))
    child(scene, 520, 340, 26, (70, 150, 230), (60, 40, 30))
    with open(CAMERA_SCENE, "wb") as f:
        f.write(scene.png())


if __name__ == "__main__":
    main()
