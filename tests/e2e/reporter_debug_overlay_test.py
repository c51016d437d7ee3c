#!/usr/bin/env python3
"""End-to-end: the reporter started with the GUI debug overlay on, under Xvfb on Mesa's software OpenGL.

    xvfb-run -a reporter_debug_overlay_test.py PROGRAM

The mouse is moved onto the send button with xdotool; the window's pixels show the selected
widget's green frame on the button's rectangle and the dark text panel beside the mouse.
"""

import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reporter_window_test  # noqa: E402
import x11_window  # noqa: E402

# send_button: 96 by 28, anchored 124 and 16 pixels in from the bottom-right of the 480x320 window.
SEND_RECT = (260, 276, 96, 28)
# Near the button's left end, past its transparent corner and clear of its centred word.
MOUSE = (266, 290)
GREEN = (0, 255, 0)
# Within the panel's bottom padding, just above and right of the mouse.
PANEL_POINT = (MOUSE[0] + 2, MOUSE[1] - 2)
# Rows or columns either side of a frame line that may hold it, as lines land on pixel edges.
SLACK = 2


class DebugOverlayTest(reporter_window_test.ReporterRun):
    def wait_for_green(self, display, window, region):
        """The region's pixels once a green one shows in it, or the last read at the deadline."""
        deadline = time.monotonic() + reporter_window_test.RUN_SECONDS
        while True:
            rows = display.pixels(window, *region)
            if any(GREEN in row for row in rows) or time.monotonic() > deadline:
                return rows
            time.sleep(0.2)

    def test_the_selected_send_button_is_framed_in_green_with_the_panel_beside_the_mouse(self):
        process = self.start("-GUI.Debug")
        windows = reporter_window_test.find_windows(reporter_window_test.WINDOW_TITLE)
        self.assertEqual(len(windows), 1, windows)
        window = windows[0]
        subprocess.run(["xdotool", "mousemove", "--window", str(window), str(MOUSE[0]), str(MOUSE[1])],
                       check=True, timeout=reporter_window_test.RUN_SECONDS)
        x, y, width, height = SEND_RECT
        bottom = y + height - 1
        right = x + width - 1
        display = x11_window.Display()
        try:
            # The bottom edge lies below the panel, which is drawn above the mouse.
            bottom_band = self.wait_for_green(display, window, (x + 4, bottom - SLACK, width - 8, 2 * SLACK + 1))
            for column in range(width - 8):
                self.assertIn(GREEN, [row[column] for row in bottom_band], "bottom edge at x %d" % (x + 4 + column))
            # The left and right edges below the panel, between the mouse row and the bottom edge.
            for edge in (x, right):
                band = display.pixels(window, edge - SLACK, MOUSE[1] + 3, 2 * SLACK + 1, bottom - MOUSE[1] - 6)
                for row in band:
                    self.assertIn(GREEN, row, "edge at x %d" % edge)
            # Nothing green outside the frame: just beyond its bottom edge.
            outside = display.pixels(window, x + 4, bottom + SLACK + 2, width - 8, 1)
            self.assertNotIn(GREEN, outside[0])
            # The panel's dark background, over the light dialog.
            self.assertTrue(all(channel < 80 for channel in display.pixel(window, *PANEL_POINT)),
                            display.pixel(window, *PANEL_POINT))
            display.request_close(window)
        finally:
            display.close()

        _, stderr = process.communicate(timeout=reporter_window_test.RUN_SECONDS)
        self.assertEqual(process.returncode, 0, stderr.decode("utf-8", "replace"))
        self.assertNotIn("Can't find the debug font", self.read("logs/error.log"))


if __name__ == "__main__":
    reporter_window_test.PROGRAM = sys.argv.pop(1)
    unittest.main()
