#!/usr/bin/env python3
"""End-to-end: the reporter's dialog driven as a player drives it, under Xvfb on Mesa's software OpenGL.

    xvfb-run -a reporter_dialog_test.py PROGRAM

The player clicks into the description box, types, and presses send or cancel with the mouse; the
upload receiver stores what arrives, and the message box is answered with xdotool.
"""

import io
import os
import subprocess
import sys
import time
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reporter_window_test  # noqa: E402
import x11_window  # noqa: E402

# Window points of the 480x320 dialog: inside the description box and on the two buttons.
DESCRIPTION_BOX = (240, 170)
SEND_BUTTON = (308, 290)
CANCEL_BUTTON = (412, 290)
WHITE = (255, 255, 255)


class DialogRun(reporter_window_test.ReceiverRun):
    def start_dialog(self):
        """Starts the program and waits until the dialog's description box is drawn."""
        process = self.start(upload_url=self.upload_url)
        windows = reporter_window_test.find_windows(reporter_window_test.WINDOW_TITLE)
        self.assertEqual(len(windows), 1, windows)
        display = x11_window.Display()
        try:
            deadline = time.monotonic() + reporter_window_test.RUN_SECONDS
            while display.pixel(windows[0], *DESCRIPTION_BOX) != WHITE and time.monotonic() < deadline:
                time.sleep(0.2)
            self.assertEqual(display.pixel(windows[0], *DESCRIPTION_BOX), WHITE)
        finally:
            display.close()
        return process, windows[0]

    def click(self, window, point):
        subprocess.run(["xdotool", "mousemove", "--window", str(window), str(point[0]), str(point[1]),
                        "click", "1"], check=True, timeout=reporter_window_test.RUN_SECONDS)

    def uploads(self):
        return sorted(name for name in os.listdir(self.received) if name.endswith(".zip")) \
            if os.path.isdir(self.received) else []


class SendTest(DialogRun):
    def test_a_typed_description_is_sent_with_the_crash_folder(self):
        process, window = self.start_dialog()
        self.click(window, DESCRIPTION_BOX)
        subprocess.run(["xdotool", "type", "--delay", "30", "It broke at level"], check=True,
                       timeout=reporter_window_test.RUN_SECONDS)
        subprocess.run(["xdotool", "key", "--delay", "30", "Return", "2"], check=True,
                       timeout=reporter_window_test.RUN_SECONDS)
        time.sleep(0.5)
        self.click(window, SEND_BUTTON)
        self.answer_box("Report sent")
        _, stderr = process.communicate(timeout=reporter_window_test.RUN_SECONDS)
        self.assertEqual(process.returncode, 0, stderr.decode("utf-8", "replace"))

        description = b"It broke at level\n2\n"
        with open(os.path.join(self.crash, "user_crash_report.txt"), "rb") as written:
            self.assertEqual(written.read(), description)
        uploads = self.uploads()
        self.assertEqual(len(uploads), 1, uploads)
        with open(os.path.join(self.received, uploads[0]), "rb") as upload:
            archive = zipfile.ZipFile(io.BytesIO(upload.read()))
        self.assertEqual(sorted(archive.namelist()),
                         ["2019_05_09/meta.yml", "2019_05_09/user_crash_report.txt"])
        self.assertEqual(archive.read("2019_05_09/user_crash_report.txt"), description)
        self.assertEqual(self.read("logs/error.log"), "")


class CancelTest(DialogRun):
    def test_cancel_ends_the_program_and_posts_nothing(self):
        process, window = self.start_dialog()
        self.click(window, CANCEL_BUTTON)
        _, stderr = process.communicate(timeout=reporter_window_test.RUN_SECONDS)
        self.assertEqual(process.returncode, 0, stderr.decode("utf-8", "replace"))
        self.assertEqual(self.uploads(), [])
        self.assertFalse(os.path.exists(os.path.join(self.crash, "user_crash_report.txt")))


if __name__ == "__main__":
    reporter_window_test.PROGRAM = sys.argv.pop(1)
    unittest.main()
