#!/usr/bin/env python3
"""End-to-end: the GUI editor switched on and off in the reporter, under Xvfb on Mesa's software OpenGL.

    xvfb-run -a reporter_gui_editor_test.py PROGRAM

With the description box focused, xdotool presses the editor's shortcut: the editor's strip is drawn
along the top and takes the mouse, so a click on send posts nothing; the shortcut again closes it and
the next click on send uploads the report.
"""

import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reporter_dialog_test  # noqa: E402
import reporter_window_test  # noqa: E402
import x11_window  # noqa: E402

SHORTCUT = "ctrl+shift+g"
# On the strip, left of its buttons and clear of its words.
STRIP_POINT = (300, 10)
SCREENSHOT = os.environ.get("TOLLBECK_SCREENSHOT_DIR")


def is_strip_red(rgb):
    return rgb[0] > 100 and rgb[1] < 80 and rgb[2] < 80


class GuiEditorTest(reporter_dialog_test.DialogRun):
    def press_shortcut(self, window):
        # Sent to the focused window: events aimed at a window by xdotool are marked synthetic and dropped.
        subprocess.run(["xdotool", "key", "--delay", "30", SHORTCUT], check=True,
                       timeout=reporter_window_test.RUN_SECONDS)

    def wait_for_strip(self, window, shown):
        deadline = time.monotonic() + reporter_window_test.RUN_SECONDS
        while is_strip_red(self.pixel(window, STRIP_POINT)) != shown and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertEqual(is_strip_red(self.pixel(window, STRIP_POINT)), shown,
                         (self.pixel(window, STRIP_POINT), self.read("logs/error.log")))

    def test_the_shortcut_shows_the_editor_which_takes_the_clicks_until_closed(self):
        process, window = self.start_dialog()
        self.assertIn("Initializing Gui Editor:", self.read("logs/system.log"))
        self.type_description(window, "Editor check")
        self.assertFalse(is_strip_red(self.pixel(window, STRIP_POINT)))

        self.press_shortcut(window)
        self.wait_for_strip(window, True)
        if SCREENSHOT:
            display = x11_window.Display()
            try:
                display.screenshot(window, 480, 320, os.path.join(SCREENSHOT, "reporter_gui_editor.png"))
            finally:
                display.close()
        self.click(window, reporter_dialog_test.SEND_BUTTON)
        self.assert_still_running(process)
        self.assertEqual(self.uploads(), [], "the editor's layer took the click")

        self.press_shortcut(window)
        self.wait_for_strip(window, False)
        self.click(window, reporter_dialog_test.SEND_BUTTON)
        self.answer_box("Report sent")
        self.finish(process)
        self.assertEqual(len(self.uploads()), 1)
        self.assertEqual(self.read("logs/error.log"), "")


if __name__ == "__main__":
    reporter_window_test.PROGRAM = sys.argv.pop(1)
    unittest.main()
