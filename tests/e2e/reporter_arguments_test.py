#!/usr/bin/env python3
"""End-to-end checks of the reporter's command line: the program itself, started with no display.

    reporter_arguments_test.py PROGRAM

Each run gets its own user folder (-userdir), whose logs/error.log is read afterwards. Without a
display the message boxes write their caption and text to standard error, which is checked too.
"""

import glob
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest

PROGRAM = None
# Long enough for a sanitizer build to start up and stop at a failed check.
RUN_SECONDS = 60


def english_texts():
    """The program's English texts by key, read from the data folder beside its bin folder."""
    folder = os.path.join(os.path.dirname(PROGRAM), "..", "game", "localization")
    texts = {}
    for path in glob.glob(os.path.join(folder, "**", "*.yml"), recursive=True):
        with open(path, encoding="utf-8-sig") as yml:
            for line in yml:
                match = re.match(r'\s+([A-Z_]+):\d*\s+"(.*)"\s*$', line)
                if match:
                    texts[match.group(1)] = match.group(2)
    return texts


def environment():
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    # SDL's dummy video driver: a video subsystem that needs no display.
    env["SDL_VIDEODRIVER"] = "dummy"
    return env


class ReporterArgumentsTest(unittest.TestCase):
    def setUp(self):
        self.temp = tempfile.TemporaryDirectory(prefix="tollbeck_e2e_")
        self.user = os.path.join(self.temp.name, "user")
        self.crash = os.path.join(self.temp.name, "crashes", "2019_05_09")
        os.makedirs(self.crash)
        with open(os.path.join(self.crash, "meta.yml"), "w") as meta:
            meta.write("app: game\n")

    def tearDown(self):
        self.temp.cleanup()

    def start(self, *options, env=None):
        return subprocess.Popen([PROGRAM, "-userdir=" + self.user, *options], env=env or environment(),
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def error_log(self):
        with open(os.path.join(self.user, "logs", "error.log"), "rb") as log:
            return log.read().decode("utf-8")

    def test_invalid_arguments_end_with_code_one_after_the_log_line_and_the_box(self):
        meta = os.path.join(self.crash, "meta.yml")
        cases = [
            ([], "VLM Tollbeck requires -crashdir and -uploadurl command line arguments (-crashdir missing).",
             "TOLLBECK_NO_STANDALONE"),
            (["-crashdir=" + self.crash],
             "VLM Tollbeck requires -crashdir and -uploadurl command line arguments (-uploadurl missing).",
             "TOLLBECK_NO_STANDALONE"),
            (["-crashdir=" + meta, "-uploadurl=http://127.0.0.1/upload"],
             "VLM Tollbeck cannot find the provided crash directory at: " + meta, "TOLLBECK_CANNOT_FIND_CRASH"),
            (["-crashdir=" + self.crash, "-uploadurl=ftp://x"],
             "VLM Tollbeck was not given a valid upload URL parameter: ftp://x", "TOLLBECK_INVALID_URL"),
        ]
        texts = english_texts()
        caption = texts.get("AN_ERROR_OCCURED", "AN_ERROR_OCCURED")
        for options, line, box in cases:
            with self.subTest(options=options):
                process = self.start(*options)
                _, stderr = process.communicate(timeout=RUN_SECONDS)
                self.assertEqual(process.returncode, 1)
                log = self.error_log()
                self.assertIn("]: " + line + "\r\n", log)
                self.assertEqual(log.count("VLM Tollbeck"), 1, log)
                self.assertIn(caption + ": " + texts.get(box, box) + "\n", stderr.decode("utf-8"))

    def test_a_video_subsystem_that_cannot_start_ends_with_code_one(self):
        env = environment()
        env["SDL_VIDEODRIVER"] = "no_such_driver"
        process = self.start("-crashdir=" + self.crash, "-uploadurl=http://127.0.0.1/upload", env=env)
        process.communicate(timeout=RUN_SECONDS)
        self.assertEqual(process.returncode, 1)
        log = self.error_log()
        self.assertIn("]: SDL_InitSubsystem( SDL_INIT_VIDEO ) failed.\r\n", log)
        self.assertNotIn("VLM Tollbeck", log, "no runner starts")

    def test_an_upper_case_http_url_passes_the_check(self):
        process = self.start("-crashdir=" + self.crash, "-uploadurl=HTTP://127.0.0.1/upload")
        # The reporter now waits for its dialog; still running a second after its logs exist means
        # every check passed. A slow machine may take long to get that far, so wait for the logs.
        error_log = os.path.join(self.user, "logs", "error.log")
        deadline = time.monotonic() + RUN_SECONDS
        while time.monotonic() < deadline and process.poll() is None and not os.path.exists(error_log):
            time.sleep(0.1)
        deadline = time.monotonic() + 1
        while time.monotonic() < deadline and process.poll() is None:
            time.sleep(0.1)
        if process.poll() is not None:
            self.fail("the program ended early: " + process.communicate()[1].decode("utf-8"))
        process.send_signal(signal.SIGTERM)
        _, stderr = process.communicate(timeout=RUN_SECONDS)
        self.assertNotIn(english_texts().get("AN_ERROR_OCCURED", "AN_ERROR_OCCURED"), stderr.decode("utf-8"))
        self.assertNotIn("VLM Tollbeck", self.error_log())
        for name in ("error.log", "system.log", "random.log"):
            with open(os.path.join(self.user, "logs", name), "rb") as log:
                self.assertNotIn(b"Total startup duration", log.read(), name)


if __name__ == "__main__":
    PROGRAM = sys.argv.pop(1)
    unittest.main()
