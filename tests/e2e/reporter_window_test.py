#!/usr/bin/env python3
"""End-to-end checks of the reporter's real window, under Xvfb with Mesa's software OpenGL.

    xvfb-run -a reporter_window_test.py PROGRAM

The window is found and answered with xdotool as a person would, its pixels are read back through
libX11, and its close is asked for as a window manager does.
"""

import atexit
import html
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x11_window  # noqa: E402

PROGRAM = None
# Long enough for a sanitizer build to start up on a software renderer.
RUN_SECONDS = 120
# Searches made again when one ends on a window that went away while xdotool walked it.
SEARCH_TRIES = 3
WINDOW_TITLE = "Crash Reporter"
# The dialog window's panel, drawn by the GUI over the frame's grey clear.
PANEL = (240, 240, 240)
# Where the boxes' screenshots go, when set.
SCREENSHOT_DIR = os.environ.get("TOLLBECK_SCREENSHOT_DIR")


_PATHS_WITHOUT = {}


def path_without(program):
    """PATH as it is, except that the program is not found on it: each folder holding it is replaced
    by a folder of links to its other entries."""
    if program not in _PATHS_WITHOUT:
        top = tempfile.mkdtemp(prefix="tollbeck_path_")
        atexit.register(shutil.rmtree, top, True)
        folders = []
        for index, folder in enumerate(os.environ.get("PATH", "").split(os.pathsep)):
            if folder and os.path.exists(os.path.join(folder, program)):
                shadow = os.path.join(top, str(index))
                os.mkdir(shadow)
                for name in os.listdir(folder):
                    if name != program:
                        os.symlink(os.path.join(folder, name), os.path.join(shadow, name))
                folder = shadow
            folders.append(folder)
        _PATHS_WITHOUT[program] = os.pathsep.join(folders)
    return _PATHS_WITHOUT[program]


def environment(zenity=False):
    """The program's environment. Its message boxes are SDL's, as on a desktop without zenity,
    unless zenity is asked for."""
    env = dict(os.environ)
    env["LIBGL_ALWAYS_SOFTWARE"] = "1"
    env.pop("SDL_VIDEODRIVER", None)
    if not zenity:
        env["PATH"] = path_without("zenity")
    # Libraries to keep mapped in the program alone, never in this script or the X tools.
    preload = os.environ.get("TOLLBECK_PROGRAM_PRELOAD")
    if preload:
        env["LD_PRELOAD"] = preload
    return env


def find_windows(name):
    """Ids of the visible windows whose title is exactly name, waiting for the first one."""
    for _ in range(SEARCH_TRIES):
        search = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^%s$" % name],
                                capture_output=True, text=True, timeout=RUN_SECONDS)
        # xdotool ends on an X error when a window it walks goes away meanwhile: search again.
        if search.stdout.split() or "X Error" not in search.stderr:
            break
    if not search.stdout.split():
        # A search that ends without a window failed: say why, for the failure that follows.
        sys.stderr.write("xdotool search ended with %d: %s\n" % (search.returncode, search.stderr))
    return [int(line) for line in search.stdout.split()]


def settled_pixels(window):
    """The window's pixel rows once it has had the time to draw itself."""
    time.sleep(1)
    display = x11_window.Display()
    try:
        return display.pixels(window, 0, 0, *display.size(window))
    finally:
        display.close()


class TerminalReader(threading.Thread):
    """Keeps reading what is written to a terminal, so that no writer ever waits for a reader,
    until the last program holding the terminal has ended."""

    def __init__(self, controller):
        super().__init__(daemon=True)
        self.controller = controller
        self.printed = bytearray()
        self.start()

    def run(self):
        while True:
            try:
                chunk = os.read(self.controller, 4096)
            except OSError:
                # Linux answers EIO once no program holds the terminal any more.
                return
            if not chunk:
                return
            self.printed += chunk

    def text(self):
        self.join(RUN_SECONDS)
        return self.printed.decode("utf-8", "replace")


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
            # Not communicate: a message box the killed program left open (SDL's runs in a child
            # process) would hold its output open until the X server goes.
            self.process.wait()
        if self.process and self.process.stderr:
            self.process.stderr.close()
        self.temp.cleanup()

    # Whether the program's boxes are zenity's; SDL's otherwise.
    zenity = False

    def start(self, *options, upload_url="http://127.0.0.1:9/upload", env=None, terminal=None):
        """Starts the program; terminal is the descriptor of a terminal both its outputs go to."""
        self.process = subprocess.Popen(
            [PROGRAM, "-crashdir=" + self.crash, "-uploadurl=" + upload_url, "-userdir=" + self.user, *options],
            env=env or environment(self.zenity), stdout=subprocess.DEVNULL if terminal is None else terminal,
            stderr=subprocess.PIPE if terminal is None else terminal)
        return self.process

    def read(self, relative):
        with open(os.path.join(self.user, relative), "rb") as file:
            return file.read().decode("utf-8")

    def wait_for_box(self, title):
        """Waits for the program's message box of that title; its window, WM_CLASS and process."""
        display = x11_window.Display()
        try:
            deadline = time.monotonic() + RUN_SECONDS
            boxes = display.find(title)
            while not boxes and self.process.poll() is None and time.monotonic() < deadline:
                time.sleep(0.2)
                boxes = display.find(title)
            self.assertEqual(len(boxes), 1, boxes)
            return boxes[0], display.window_class(boxes[0]), display.process_id(boxes[0])
        finally:
            display.close()

    def answer_box(self, title):
        """Waits for the program's message box of that title, SDL's as zenity is not to be found,
        and presses Return in it."""
        box, window_class, _ = self.wait_for_box(title)
        self.assertNotEqual(window_class, ("zenity", "Zenity"))
        subprocess.run(["xdotool", "windowfocus", "--sync", str(box)], timeout=RUN_SECONDS)
        subprocess.run(["xdotool", "key", "Return"], timeout=RUN_SECONDS)

    def answer_zenity_box(self, title, text, screenshot=None, while_open=None):
        """Waits for the program's zenity box of that title, checks that the program started it
        with the text, presses Return in it and waits until it has gone. screenshot names the PNG
        the box is written to under TOLLBECK_SCREENSHOT_DIR, when that is set; while_open is
        called with the box's window before Return is pressed."""
        box, window_class, pid = self.wait_for_box(title)
        self.assertEqual(window_class, ("zenity", "Zenity"))
        with open("/proc/%d/stat" % pid) as stat:
            # The parent's id follows the command's name in parentheses and the state.
            self.assertEqual(int(stat.read().rsplit(")", 1)[1].split()[1]), self.process.pid)
        with open("/proc/%d/cmdline" % pid, "rb") as cmdline:
            arguments = cmdline.read().decode("utf-8").split("\0")
        self.assertIn("--text=" + text, arguments)
        if screenshot and SCREENSHOT_DIR:
            display = x11_window.Display()
            try:
                display.screenshot(box, *display.size(box), os.path.join(SCREENSHOT_DIR, screenshot))
            finally:
                display.close()
        if while_open:
            while_open(box)
        subprocess.run(["xdotool", "windowfocus", "--sync", str(box)], timeout=RUN_SECONDS)
        subprocess.run(["xdotool", "key", "Return"], timeout=RUN_SECONDS)
        deadline = time.monotonic() + RUN_SECONDS
        while os.path.exists("/proc/%d/cmdline" % pid) and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertFalse(os.path.exists("/proc/%d/cmdline" % pid), "the box is still open")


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
        # Each key names the next one twice through a key reference.
        self.check_doubling_language_file(lambda key: "$%s$" % key)

    def test_a_language_file_whose_texts_select_each_other_twice_leaves_the_dialog_drawn_at_once(self):
        # Each text selects the next one twice through a data statement, which the dialog evaluates
        # at every update: one error line all the same.
        self.check_doubling_language_file(
            lambda key: "[SelectLocalization(Not('(bool)no'),'%s','%s')]" % (key, key))

    def check_doubling_language_file(self, name):
        """The heading names a text that names the next one twice (name(key) stands for the key),
        forty levels deep, the last one empty: 2^40 look-ups unless one text's work is bounded.
        The user folder comes first in the search path, so its file stands in for the game's."""
        usual = self.seconds_until_drawn()
        game = os.path.join(os.path.dirname(PROGRAM), "..", "game", "localization", "english",
                            "tollbeck_l_english.yml")
        with open(game, encoding="utf-8-sig") as yml:
            lines = [line for line in yml.read().splitlines() if not line.startswith(" TOLLBECK_HEADING:")]
        lines.append(' TOLLBECK_HEADING: "%s"' % name("DOUBLING_0"))
        for level in range(40):
            lines.append(' DOUBLING_%d: "%s"' % (level, name("DOUBLING_%d" % (level + 1)) * 2))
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


class ZenityErrorBoxTest(ReporterRun):
    """An error box at start-up where zenity is installed."""

    zenity = True

    def test_an_error_box_shows_its_text_as_written_and_the_program_ends_with_code_one(self):
        # The player's own language file, in the user folder, holds characters markup would read.
        shipped = os.path.join(os.path.dirname(PROGRAM), "..", "game", "localization", "english",
                               "tollbeck_l_english.yml")
        with open(shipped, encoding="utf-8-sig") as file:
            language = file.read()
        text = "The <b>address</b> & its scheme are not valid."
        line = ' TOLLBECK_INVALID_URL: "%s"' % text
        self.assertIn(" TOLLBECK_INVALID_URL:", language)
        language = "\n".join(line if entry.startswith(" TOLLBECK_INVALID_URL:") else entry
                             for entry in language.split("\n"))
        folder = os.path.join(self.user, "localization", "english")
        os.makedirs(folder)
        with open(os.path.join(folder, "tollbeck_l_english.yml"), "w", encoding="utf-8-sig") as file:
            file.write(language)

        process = self.start(upload_url="ftp://127.0.0.1/upload")
        shown = []
        self.answer_zenity_box("An error occurred", text, "zenity_markup.png",
                               lambda box: shown.append(settled_pixels(box)))
        _, stderr = process.communicate(timeout=RUN_SECONDS)
        self.assertEqual(process.returncode, 1, stderr.decode("utf-8", "replace"))

        # The same box made with the text written as markup that means the text itself: read as
        # markup, the program's would show "address" in bold and nothing for the stray "&".
        reference = subprocess.Popen(["zenity", "--error", "--title=Reference",
                                      "--text=" + html.escape(text, quote=False)],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            boxes = find_windows("Reference")
            self.assertEqual(len(boxes), 1, boxes)
            self.assertTrue(shown[0] == settled_pixels(boxes[0]), "the box does not show the text as written")
        finally:
            reference.kill()
            reference.wait()

    def test_a_start_from_a_terminal_prints_nothing_unless_debug_output_is_asked_for(self):
        invalid = "The address for crash reports is not valid, so no report can be sent."
        for asked in (None, "1"):
            with self.subTest(asked=asked):
                env = environment(zenity=True)
                env.pop("TOLLBECK_DEBUG_OUTPUT", None)
                if asked:
                    env["TOLLBECK_DEBUG_OUTPUT"] = asked
                controller, terminal = os.openpty()
                try:
                    process = self.start(upload_url="ftp://127.0.0.1/upload", env=env, terminal=terminal)
                    os.close(terminal)
                    terminal = None
                    reader = TerminalReader(controller)
                    self.answer_zenity_box("An error occurred", invalid)
                    self.assertEqual(process.wait(timeout=RUN_SECONDS), 1)
                    printed = reader.text()
                finally:
                    if terminal is not None:
                        os.close(terminal)
                    os.close(controller)
                if asked:
                    # The engine's debug channel, with the install's own folder.
                    self.assertIn("Mounted Data: ", printed)
                else:
                    self.assertEqual(printed, "")


if __name__ == "__main__":
    PROGRAM = sys.argv.pop(1)
    unittest.main()
