#!/usr/bin/env python3
"""End-to-end checks of the reporter's real window, under Xvfb with Mesa's software OpenGL.

    xvfb-run -a reporter_window_test.py PROGRAM

The window is found and answered with xdotool as a person would, its pixels are read back through
libX11, and its close is asked for as a window manager does.
"""

import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x11_window  # noqa: E402

PROGRAM = None
# Long enough for a sanitizer build to start up on a software renderer.
RUN_SECONDS = 120
WINDOW_TITLE = "Crash Reporter"
# The dialog window's panel, drawn by the GUI over the frame's grey clear.
PANEL = (240, 240, 240)


def environment():
    env = dict(os.environ)
    env["LIBGL_ALWAYS_SOFTWARE"] = "1"
    env.pop("SDL_VIDEODRIVER", None)
    # Libraries to keep mapped in the program alone, never in this script or the X tools.
    preload = os.environ.get("TOLLBECK_PROGRAM_PRELOAD")
    if preload:
        env["LD_PRELOAD"] = preload
    return env


def find_windows(name):
    """Ids of the visible windows whose title is exactly name, waiting for the first one."""
    search = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^%s$" % name],
                            capture_output=True, text=True, timeout=RUN_SECONDS)
    if not search.stdout.split():
        # A search that ends without a window failed: say why, for the failure that follows.
        sys.stderr.write("xdotool search ended with %d: %s\n" % (search.returncode, search.stderr))
    return [int(line) for line in search.stdout.split()]


class ReporterRun(unittest.TestCase):
    """One run of the program on a fresh crash folder and user folder."""

    def setUp(self):
        self.temp = tempfile.TemporaryDirectory(prefix="tollbeck_e2e_")
        self.user = os.path.join(self.temp.name, "user")
        self.crash = os.path.join(self.temp.name, "crashes", "2019_05_09")
        os.makedirs(self.crash)
        with open(os.path.join(self.crash, "meta.yml"), "w") as meta:
            meta.write("app: game\n")
        self.process = None

    def tearDown(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.communicate()
        self.temp.cleanup()

    def start(self, *options, upload_url="http://127.0.0.1:9/upload"):
        self.process = subprocess.Popen(
            [PROGRAM, "-crashdir=" + self.crash, "-uploadurl=" + upload_url, "-userdir=" + self.user, *options],
            env=environment(), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        return self.process

    def read(self, relative):
        with open(os.path.join(self.user, relative), "rb") as file:
            return file.read().decode("utf-8")

    def answer_box(self, title):
        """Waits for the program's message box of that title and presses Return in it."""
        display = x11_window.Display()
        try:
            deadline = time.monotonic() + RUN_SECONDS
            boxes = display.find(title)
            while not boxes and self.process.poll() is None and time.monotonic() < deadline:
                time.sleep(0.2)
                boxes = display.find(title)
        finally:
            display.close()
        self.assertEqual(len(boxes), 1, boxes)
        subprocess.run(["xdotool", "windowfocus", "--sync", str(boxes[0])], timeout=RUN_SECONDS)
        subprocess.run(["xdotool", "key", "Return"], timeout=RUN_SECONDS)


RECEIVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "crash_receiver.py")


class ReceiverRun(ReporterRun):
    """A run with the upload receiver on a free port, storing into received/ of the run's folder."""

    def setUp(self):
        super().setUp()
        self.received = os.path.join(self.temp.name, "received")
        self.receiver = subprocess.Popen(
            [sys.executable, RECEIVER, "--dir", self.received, "--port", "0", *self.receiver_options()],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.upload_url = "http://127.0.0.1:%d/upload" % int(self.receiver.stdout.readline())

    def receiver_options(self):
        """More options of the receiver, for a run that needs them."""
        return []

    def tearDown(self):
        self.receiver.terminate()
        self.receiver.wait(timeout=10)
        self.receiver.stdout.close()
        super().tearDown()



class WindowTest(ReporterRun):
    def test_the_window_shows_the_dialog_panel_and_closes_cleanly(self):
        process = self.start()
        windows = find_windows(WINDOW_TITLE)
        self.assertEqual(len(windows), 1, windows)
        window = windows[0]
        geometry = subprocess.run(["xdotool", "getwindowgeometry", str(window)], capture_output=True,
                                  text=True, timeout=RUN_SECONDS).stdout
        self.assertIn("Geometry: 480x320", geometry)
        icon = subprocess.run(["xprop", "-id", str(window), "_NET_WM_ICON"], capture_output=True, text=True,
                              timeout=RUN_SECONDS).stdout
        # xprop draws the icon and heads the drawing with its size.
        self.assertTrue(icon.startswith("_NET_WM_ICON(CARDINAL) ="), icon[:80])
        self.assertEqual(icon.count("Icon ("), 1, icon[:80])
        self.assertIn("Icon (32 x 32):", icon)

        self.close_once_drawn(process, window)
        self.assertIn("startup_timer", self.read("vorn_telemetry.log"))

    def test_a_three_d_tweakable_from_the_command_line_leaves_the_run_clean(self):
        process = self.start("-Mesh.LodBias=0.8")
        windows = find_windows(WINDOW_TITLE)
        self.assertEqual(len(windows), 1, windows)
        self.close_once_drawn(process, windows[0])

    def test_a_language_file_whose_keys_double_at_every_level_leaves_the_dialog_drawn_at_once(self):
        usual = self.seconds_until_drawn()
        # The heading names a key that names the next one twice, forty levels deep, the last one
        # empty: 2^40 look-ups unless one key's expansion is bounded. The user folder comes first in
        # the search path, so its file stands in for the game's.
        game = os.path.join(os.path.dirname(PROGRAM), "..", "game", "localization", "english",
                            "tollbeck_l_english.yml")
        with open(game, encoding="utf-8-sig") as yml:
            lines = [line for line in yml.read().splitlines() if not line.startswith(" TOLLBECK_HEADING:")]
        lines.append(' TOLLBECK_HEADING: "$DOUBLING_0$"')
        for level in range(40):
            lines.append(' DOUBLING_%d: "$DOUBLING_%d$$DOUBLING_%d$"' % (level, level + 1, level + 1))
        lines.append(' DOUBLING_40: ""')
        folder = os.path.join(self.user, "localization", "english")
        os.makedirs(folder)
        with open(os.path.join(folder, "tollbeck_l_english.yml"), "w", encoding="utf-8-sig") as yml:
            yml.write("\n".join(lines) + "\n")

        doubling = self.seconds_until_drawn(clean=False)
        self.assertLess(doubling, usual + 1.0, "usual start-up %.2f s" % usual)
        errors = self.read("logs/error.log").splitlines()
        self.assertEqual(len(errors), 1, errors)
        self.assertIn("'TOLLBECK_HEADING'", errors[0])

    def seconds_until_drawn(self, clean=True):
        """Starts the program, waits for the dialog's panel, closes it; the seconds from start to panel."""
        started = time.monotonic()
        process = self.start()
        windows = find_windows(WINDOW_TITLE)
        self.assertEqual(len(windows), 1, windows)
        display = x11_window.Display()
        try:
            deadline = started + RUN_SECONDS
            while display.pixel(windows[0], 10, 160) != PANEL and time.monotonic() < deadline:
                time.sleep(0.05)
            drawn = time.monotonic() - started
            self.assertEqual(display.pixel(windows[0], 10, 160), PANEL)
            display.request_close(windows[0])
        finally:
            display.close()
        _, stderr = process.communicate(timeout=RUN_SECONDS)
        self.assertEqual(process.returncode, 0, stderr.decode("utf-8", "replace"))
        if clean:
            self.assertEqual(self.read("logs/error.log"), "")
        # The server drops the window of a client that has gone only when it notices: until then a
        # search would find it in place of the next run's.
        display = x11_window.Display()
        try:
            deadline = time.monotonic() + RUN_SECONDS
            while display.find(WINDOW_TITLE) and time.monotonic() < deadline:
                time.sleep(0.05)
        finally:
            display.close()
        return drawn

    def close_once_drawn(self, process, window):
        """Waits for the dialog's panel, closes the window, and expects a clean end."""
        display = x11_window.Display()
        try:
            # The first frames may still be on their way.
            deadline = time.monotonic() + RUN_SECONDS
            # Both points lie in the panel's left margin, beside the dialog's widgets.
            while display.pixel(window, 10, 160) != PANEL and time.monotonic() < deadline:
                time.sleep(0.2)
            self.assertEqual(display.pixel(window, 10, 160), PANEL)
            time.sleep(1)
            self.assertEqual(display.pixel(window, 10, 300), PANEL, "still drawn a second later")
            display.request_close(window)
        finally:
            display.close()

        _, stderr = process.communicate(timeout=RUN_SECONDS)
        self.assertEqual(process.returncode, 0, stderr.decode("utf-8", "replace"))
        self.assertNotIn("X Error", stderr.decode("utf-8", "replace"))
        self.assertEqual(self.read("logs/error.log"), "")



class BackEndFailureTest(ReporterRun):
    """Needs only a display: the renderer asked for has no back end."""

    def test_a_renderer_without_a_back_end_shows_the_error_box_and_ends_with_code_one(self):
        process = self.start("-vulkan")
        self.answer_box("Error")
        _, stderr = process.communicate(timeout=RUN_SECONDS)
        self.assertEqual(process.returncode, 1, stderr.decode("utf-8", "replace"))
        self.assertIn("]: Failed creating render backend\r\n", self.read("logs/error.log"))


if __name__ == "__main__":
    PROGRAM = sys.argv.pop(1)
    unittest.main()
