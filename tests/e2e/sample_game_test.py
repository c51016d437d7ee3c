#!/usr/bin/env python3
"""End-to-end: the sample game crashes on a worker thread as its -crash option says, and its own crash
handler writes the crash folder and starts the reporter on it, here a stand-in that records how it
was started. Needs a display, for the game's window.

    with_xvfb sample_game_test.py GAME
"""

import os
import signal
import subprocess
import sys
import tempfile
import unittest

GAME = None
# Long enough for a sanitizer build to start, crash and write its dump.
RUN_SECONDS = 120
UPLOAD_URL = "http://127.0.0.1:9/upload"


class CrashClassTest(unittest.TestCase):
    # -crash, the signal the game dies by, the exception line, a function the stack trace names, and
    # whether the trace reaches the worker's entry (an overflow's is cut long before).
    CASES = [
        ("abort", signal.SIGABRT, "40000015 (UNKNOWN EXCEPTION)", "CheckWaveBudget", True),
        ("exception", signal.SIGABRT, "E06D7363 (UNKNOWN EXCEPTION)", "LoadLateWave(SWorld&)", True),
        ("overflow", signal.SIGSEGV, "C00000FD (EXCEPTION_STACK_OVERFLOW)", "FindPathToPlayer(SEnemy const&",
         False),
        # An unknown class is logged, and the game crashes the default way, through a bad pointer.
        ("bogus", signal.SIGSEGV, "C0000005 (EXCEPTION_ACCESS_VIOLATION)", "StepEnemyWave(SWorld&, float)", True),
    ]

    def setUp(self):
        self.temp = tempfile.TemporaryDirectory(prefix="tollbeck_sample_game_")
        self.tool = os.path.join(self.temp.name, "tool")
        os.makedirs(os.path.join(self.tool, "binaries"))
        reporter = os.path.join(self.tool, "binaries", "tollbeck")
        with open(reporter, "w") as script:
            script.write("#!/usr/bin/env python3\n"
                         "import os, sys\n"
                         "with open(os.path.join(os.path.dirname(__file__), 'args.txt'), 'w') as f:\n"
                         "    f.write('\\n'.join(sys.argv[1:]))\n")
        os.chmod(reporter, 0o755)

    def tearDown(self):
        self.temp.cleanup()

    def read(self, path):
        with open(path, "rb") as file:
            return file.read().decode("utf-8", "replace")

    def test_each_crash_class_leaves_its_crash_folder_and_starts_the_reporter_on_it(self):
        for choice, died_by, exception, function, whole in self.CASES:
            with self.subTest(crash=choice):
                user = os.path.join(self.temp.name, choice)
                env = dict(os.environ)
                # The game's own handler must see the crash, not the sanitizers'.
                env["ASAN_OPTIONS"] = "handle_segv=0:handle_abort=0:detect_leaks=0"
                env["LIBGL_ALWAYS_SOFTWARE"] = "1"
                game = subprocess.run([GAME, "-userdir=" + user, "-tollbeck_dir=" + self.tool, "-uploadurl=" + UPLOAD_URL,
                                       "-crash=" + choice], env=env, capture_output=True, timeout=RUN_SECONDS)
                self.assertEqual(game.returncode, -died_by, game.stderr.decode("utf-8", "replace"))
                crashes = os.listdir(os.path.join(user, "crashes"))
                self.assertEqual(len(crashes), 1, crashes)
                folder = os.path.join(user, "crashes", crashes[0])
                files = sorted(os.path.relpath(os.path.join(place, name), folder)
                               for place, _, names in os.walk(folder) for name in names)
                self.assertEqual(files, ["exception.txt", "logs/error.log", "meta.yml", "minidump.dmp",
                                         "screenshot.bmp"])
                trace = self.read(os.path.join(folder, "exception.txt"))
                self.assertIn("Unhandled Exception " + exception + " at address 0x", trace)
                self.assertIn(function, trace.split("Stack Trace: ")[1])
                if whole:
                    # On a worker of the engine's task pool, not the main thread.
                    self.assertIn("CTaskPool::WorkerMain", trace)
                self.assertEqual(self.read(os.path.join(self.tool, "binaries", "args.txt")).split("\n"),
                                 ["-crashdir=" + folder, "-uploadurl=" + UPLOAD_URL])
                unknown = "Unknown crash class 'bogus'" in self.read(os.path.join(user, "logs", "error.log"))
                self.assertEqual(unknown, choice == "bogus")


if __name__ == "__main__":
    GAME = sys.argv.pop(1)
    unittest.main()
