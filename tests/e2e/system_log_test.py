"""End-to-end: logs/system.log of a real start begins with the machine's hardware report.

    system_log_test.py PROGRAM

The program is started without its options, so it logs, shows its error box on standard error and
ends; the report is written before that, right after SDL starts.
"""

import os
import platform
import re
import subprocess
import sys
import tempfile
import unittest

PROGRAM = None
RUN_SECONDS = 60


def environment():
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    env["SDL_VIDEODRIVER"] = "dummy"
    return env


def total_memory_mib():
    with open("/proc/meminfo") as meminfo:
        for line in meminfo:
            if line.startswith("MemTotal:"):
                return int(line.split()[1]) // 1024
    return 0


class SystemLogTest(unittest.TestCase):
    def test_system_log_begins_with_the_hardware_lines(self):
        with tempfile.TemporaryDirectory(prefix="tollbeck_e2e_") as temp:
            user = os.path.join(temp, "user")
            subprocess.run([PROGRAM, "-userdir=" + user], env=environment(), stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=RUN_SECONDS)
            with open(os.path.join(user, "logs", "system.log"), "rb") as log:
                text = log.read().decode("utf-8")
        lines = [re.sub(r"^\[[0-9:]+\]\[[^\]]+\]: ", "", line) for line in text.split("\r\n")]
        patterns = [
            r"CPU Model: .*",
            r"CPU Speed: [0-9]+MHz",
            r"CPU Physical Cores: [0-9]+",
            r"CPU Logical Cores: [0-9]+",
            r"System Memory: [0-9]+",
            r"OS: .+",
            r"OS Language: .+",
        ]
        self.assertGreaterEqual(len(lines), len(patterns), text)
        for line, pattern in zip(lines, patterns):
            self.assertRegex(line, "^" + pattern + "$")
        # Filled from this machine.
        self.assertEqual(lines[3], "CPU Logical Cores: %d" % os.cpu_count())
        memory = int(lines[4].split(": ")[1])
        self.assertLessEqual(abs(memory - total_memory_mib()), 1)
        self.assertTrue(lines[5].startswith("OS: %s %s" % (platform.system(), platform.release())), lines[5])


if __name__ == "__main__":
    PROGRAM = sys.argv.pop(1)
    unittest.main()
