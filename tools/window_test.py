#!/usr/bin/env python3
"""The app in a real window: an X server of its own (Xvfb), the app beside its peers, the way
in (guide pages, login with Tab between the fields and Enter) driven through the X server with
xdotool, then the ☰ button clicked and the side menu's pixels awaited, each wait bounded.
Frames are read back from the X server with ffmpeg's x11grab.

    tools/window_test.py BUILD_DIR APP [--frames DIR]

Exits 77 (skipped, with the reason) where Xvfb, xdotool or ffmpeg is missing.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
GREEN = (45, 200, 20)  # the app's green: the side menu's background, the ☰ button
ORANGE = (255, 136, 0)  # the last guide page


def fail(message):
    print("window test: " + message, file=sys.stderr)
    sys.exit(1)


def start_x():
    """Starts Xvfb on a display it picks itself; answers (process, ':N')."""
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                              pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    with os.fdopen(read, "rb") as pipe:
        while not number.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:
                fail("Xvfb did not start")
            number += chunk
    return server, ":" + number.decode().strip()


class Window:
    def __init__(self, display):
        self.env = dict(os.environ, DISPLAY=display)
        self.display = display

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *map(str, args)], env=self.env, capture_output=True, text=True).stdout

    def geometry(self):
        found = self.xdotool("search", "--onlyvisible", "--name", ".").split()  # the only client of this server
        if not found:
            return None
        values = dict(line.split("=", 1) for line in self.xdotool("getwindowgeometry", "--shell", found[0]).split())
        x, y, w, h = (int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
        return x, y, w, h, w / 320.0  # the screen is 320 points wide

    def at(self, px, py):
        x, y, _, _, scale = self.geo
        return int(x + px * scale), int(y + py * scale)

    def click(self, px, py):
        self.xdotool("mousemove", *self.at(px, py), "click", "1")

    def drag(self, fx, fy, tx, ty):
        self.xdotool("mousemove", *self.at(fx, fy), "mousedown", "1")
        # A finger's pace: the swipe is told from its speed over the frames it spans.
        for i in range(1, 9):
            self.xdotool("mousemove", *self.at(fx + (tx - fx) * i / 8, fy + (ty - fy) * i / 8))
            time.sleep(0.02)
        self.xdotool("mouseup", "1")

    def frame(self):
        """The window's pixels as (width, height, rgb bytes)."""
        x, y, w, h, _ = self.geo
        ppm = subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "x11grab", "-video_size", f"{w}x{h}",
                              "-i", f"{self.display}+{x},{y}", "-frames:v", "1", "-f", "image2pipe", "-vcodec", "ppm",
                              "-"], capture_output=True).stdout
        parts = ppm.split(maxsplit=4)
        if len(parts) < 5 or parts[0] != b"P6":
            return None
        return int(parts[1]), int(parts[2]), parts[4]

    def pixel(self, frame, px, py):
        w, _, data = frame
        _, _, _, _, scale = self.geo
        i = (int(py * scale) * w + int(px * scale)) * 3
        return tuple(data[i:i + 3])


def near(colour, wanted, tolerance=40):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, wanted))


def wait_for(what, predicate, seconds, app):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if app.poll() is not None:
            fail(f"the app (or its peers) ended with {app.returncode} while waiting for {what}")
        if predicate():
            return
        time.sleep(0.2)
    fail(what + f" not within {seconds} s")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("app")
    parser.add_argument("--frames", help="folder to keep the frames looked at")
    options = parser.parse_args()
    for tool in ("Xvfb", "xdotool", "ffmpeg"):
        if not shutil.which(tool):
            print(f"window test skipped: {tool} is not installed (deps/debian-packages.txt)")
            return SKIP

    server, display = start_x()
    home = tempfile.mkdtemp(prefix="window-test-")
    env = dict(os.environ, DISPLAY=display)
    env.pop("SDL_VIDEODRIVER", None)  # the test environment's dummy driver would open no window
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    env.setdefault("PROJECT_SOURCE_DIR", root)
    app = subprocess.Popen([os.path.join(root, "tools", "with_peers.sh"), options.build, "--budget", "400", "--",
                            options.app, "--home", home], env=env, start_new_session=True)
    window = Window(display)
    shots = []
    try:
        geometry = []
        wait_for("the window", lambda: geometry.append(window.geometry()) or geometry[-1], 120, app)
        window.geo = geometry[-1]

        def frame_shows(points, name):
            def check():
                frame = window.frame()
                if not frame:
                    return False
                shots.append((name, frame))
                return all(near(window.pixel(frame, x, y), colour) for x, y, colour in points)
            return check

        # The guide pages: two swipes to the last, its button, then the login form.
        wait_for("the first guide page", frame_shows([(20, 20, GREEN)], "guide"), 120, app)
        last_page = frame_shows([(20, 20, ORANGE)], "guide")

        def swipe_to_last_page():
            window.drag(280, 300, 40, 300)
            time.sleep(1)
            return last_page()
        wait_for("the last guide page", swipe_to_last_page, 60, app)
        window.click(160, 492)
        wait_for("the login form", frame_shows([(160, 299, GREEN)], "login"), 30, app)
        window.click(160, 202)
        window.xdotool("type", "--delay", "40", "13900000001")
        window.xdotool("key", "Tab")
        window.xdotool("type", "--delay", "40", "123456")
        window.xdotool("key", "Return")
        # The home screen: the ☰ button green at the bar's left, white below the bar.
        wait_for("the home screen", frame_shows([(22, 42, GREEN), (100, 42, (248, 248, 248))], "home"), 60, app)
        window.click(22, 42)
        # The side menu: green over the left of the screen, where the home screen is white. It
        # slides in within a fraction of a second; the bound stays below the home banner's
        # four-second turn, which would redraw a window that missed the animation's frames.
        wait_for("the side menu", frame_shows([(20, 300, GREEN), (100, 250, GREEN), (150, 520, GREEN)], "menu"), 3, app)
        print("window test: the side menu showed in the window")
        return 0
    finally:
        if options.frames:
            os.makedirs(options.frames, exist_ok=True)
            for i, (name, (w, h, data)) in enumerate(shots[-6:]):
                with open(os.path.join(options.frames, f"{i:02d}-{name}.ppm"), "wb") as out:
                    out.write(b"P6 %d %d 255\n" % (w, h) + data)
        # The peers' script and the app under it, as one group.
        os.killpg(app.pid, signal.SIGTERM)
        try:
            app.wait(30)
        except subprocess.TimeoutExpired:
            os.killpg(app.pid, signal.SIGKILL)
        server.terminate()
        server.wait(10)
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
