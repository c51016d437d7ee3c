#!/usr/bin/env python3
"""End-to-end: the reporter on the Direct3D 11 back end over its in-memory stand-in, under Xvfb.

    xvfb-run -a reporter_dx11_test.py PROGRAM

The stand-in draws nothing into the window, so the run is judged by its logs, its shader cache and
its exit code: it starts on the stand-in's adapter, compiles without errors, and a window closed
as a window manager closes it ends the program with 0. The GUI's effects fill the cache's vertex
and pixel folders; a second start finds every compiled shader there and writes no new file.
"""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reporter_window_test  # noqa: E402
import x11_window  # noqa: E402

CACHE = os.path.join("shadercache", "dx11")


class Dx11Test(reporter_window_test.ReceiverRun):
    def cache_files(self):
        """The shader cache's files by path below the user folder, with their modification times."""
        files = {}
        for folder, _, names in os.walk(os.path.join(self.user, CACHE)):
            for name in names:
                path = os.path.join(folder, name)
                files[os.path.relpath(path, self.user)] = os.stat(path).st_mtime_ns
        return files

    def run_until_started_and_close(self):
        """One run: waits for the window and for start-up to end, closes the window, returns stderr."""
        process = self.start("-dx11", upload_url=self.upload_url)
        windows = reporter_window_test.find_windows(reporter_window_test.WINDOW_TITLE)
        self.assertEqual(len(windows), 1, windows)
        telemetry = os.path.join(self.user, "vorn_telemetry.log")
        deadline = time.monotonic() + reporter_window_test.RUN_SECONDS
        while time.monotonic() < deadline and not (
                os.path.exists(telemetry) and "startup_timer" in self.read("vorn_telemetry.log")):
            time.sleep(0.2)
        display = x11_window.Display()
        try:
            display.request_close(windows[0])
        finally:
            display.close()
        _, stderr = process.communicate(timeout=reporter_window_test.RUN_SECONDS)
        stderr = stderr.decode("utf-8", "replace")
        self.assertEqual(process.returncode, 0, stderr)
        return stderr

    def test_the_program_runs_on_the_stand_in_and_a_second_start_compiles_nothing(self):
        self.run_until_started_and_close()
        # The adapter lines are information, which the system log does not take.
        self.assertNotIn("Selected adapter", self.read("logs/system.log"))
        errors = self.read("logs/error.log")
        self.assertNotIn("Compile error", errors)
        self.assertNotIn("Failed creating", errors)
        first = self.cache_files()
        # Every source the program compiled was stored beside its code.
        sources = sorted(path[:-len(".scache")] for path in first if path.endswith(".scache"))
        self.assertEqual(sources, sorted(path[:-len(".bin")] for path in first if path.endswith(".bin")))
        folders = {os.path.dirname(path) for path in first}
        # The GUI's effects compile a vertex and a pixel stage, and nothing else.
        self.assertEqual(folders, {os.path.join(CACHE, "vs_5_0"), os.path.join(CACHE, "ps_5_0")})

        self.run_until_started_and_close()
        self.assertEqual(self.cache_files(), first)
        self.assertNotIn("Compile error", self.read("logs/error.log"))


if __name__ == "__main__":
    reporter_window_test.PROGRAM = sys.argv.pop(1)
    unittest.main()
