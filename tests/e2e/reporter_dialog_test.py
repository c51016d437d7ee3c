#!/usr/bin/env python3
"""End-to-end: the reporter's dialog driven as a player drives it, under Xvfb on Mesa's software OpenGL.

    xvfb-run -a reporter_dialog_test.py PROGRAM

The player clicks into the description box, types, and presses send or cancel with the mouse; the
upload receiver stores what arrives, and the message box is answered with xdotool.
"""

import glob
import io
import os
import re
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reporter_arguments_test  # noqa: E402
import reporter_window_test  # noqa: E402
import x11_window  # noqa: E402

# Window points of the 480x320 dialog: inside the description box and on the two buttons.
DESCRIPTION_BOX = (240, 170)
SEND_BUTTON = (308, 290)
CANCEL_BUTTON = (412, 290)
# Inside the top-left corner of send's rounded texture, which is transparent there.
SEND_CORNER = (261, 276)
WHITE = (255, 255, 255)
# A pause long enough for several frames, after which an ignored click has had its chance.
SETTLE_SECONDS = 1.5
DEMO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "demo")
SHIPPED_DIALOG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "game", "gui",
                              "tollbeck.gui")


class DialogRun(reporter_window_test.ReceiverRun):
    # Desktops take a window that leaves their ping unanswered for about five seconds for a hung one.
    PING_ANSWER_SECONDS = 1.0

    def start_dialog(self, *options):
        """Starts the program and waits until the dialog's description box is drawn."""
        process = self.start(*options, upload_url=self.upload_url)
        return process, self.wait_for_dialog()

    def wait_for_dialog(self):
        """The dialog's window, once its description box is drawn."""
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
        return windows[0]

    def click(self, window, point):
        subprocess.run(["xdotool", "mousemove", "--window", str(window), str(point[0]), str(point[1]),
                        "click", "1"], check=True, timeout=reporter_window_test.RUN_SECONDS)

    def uploads(self):
        return sorted(name for name in os.listdir(self.received) if name.endswith(".zip")) \
            if os.path.isdir(self.received) else []

    def only_upload(self):
        """The one archive received, checked to hold the crash folder's meta.yml and description."""
        uploads = self.uploads()
        self.assertEqual(len(uploads), 1, uploads)
        with open(os.path.join(self.received, uploads[0]), "rb") as upload:
            archive = zipfile.ZipFile(io.BytesIO(upload.read()))
        self.assertEqual(sorted(archive.namelist()),
                         ["2019_05_09/meta.yml", "2019_05_09/user_crash_report.txt"])
        return archive

    def type_description(self, window, text, keys=()):
        self.click(window, DESCRIPTION_BOX)
        subprocess.run(["xdotool", "type", "--delay", "30", text], check=True,
                       timeout=reporter_window_test.RUN_SECONDS)
        if keys:
            subprocess.run(["xdotool", "key", "--delay", "30", *keys], check=True,
                           timeout=reporter_window_test.RUN_SECONDS)
        time.sleep(0.5)

    def pixel(self, window, point):
        display = x11_window.Display()
        try:
            return display.pixel(window, *point)
        finally:
            display.close()

    def close_window(self, window):
        display = x11_window.Display()
        try:
            display.request_close(window)
        finally:
            display.close()

    def assert_answers_ping(self, window, what):
        display = x11_window.Display()
        try:
            answered = display.ping(window, self.PING_ANSWER_SECONDS)
        finally:
            display.close()
        self.assertIsNotNone(answered, "the desktop's ping went unanswered " + what)

    def crash_folder(self):
        """Every file of the crash folder with its bytes, by its path inside the folder."""
        files = {}
        for folder, _, names in os.walk(self.crash):
            for name in names:
                path = os.path.join(folder, name)
                with open(path, "rb") as file:
                    files[os.path.relpath(path, self.crash)] = file.read()
        return files

    def seconds_until_gone(self, since, seconds):
        """The seconds from since until no window of the program's title is left, or None."""
        display = x11_window.Display()
        try:
            deadline = since + seconds
            while display.find(reporter_window_test.WINDOW_TITLE) and time.monotonic() < deadline:
                time.sleep(0.01)
            return None if display.find(reporter_window_test.WINDOW_TITLE) else time.monotonic() - since
        finally:
            display.close()

    def close_and_finish(self, process, window, within, what):
        """Closes the window and checks that the program ends as a close without sending does, its
        window gone within the seconds; the time of the close."""
        closed = time.monotonic()
        self.close_window(window)
        gone = self.seconds_until_gone(closed, reporter_window_test.RUN_SECONDS)
        self.assertIsNotNone(gone, "the window stayed " + what)
        self.assertLess(gone, within, "the window stayed " + what)
        _, stderr = process.communicate(timeout=reporter_window_test.RUN_SECONDS)
        self.assertEqual(process.returncode, 0, stderr.decode("utf-8", "replace"))
        return closed

    def boxes(self, title):
        display = x11_window.Display()
        try:
            return display.find(title)
        finally:
            display.close()

    def assert_still_running(self, process):
        time.sleep(SETTLE_SECONDS)
        self.assertIsNone(process.poll(), "the program ended")

    def finish(self, process):
        _, stderr = process.communicate(timeout=reporter_window_test.RUN_SECONDS)
        self.assertEqual(process.returncode, 0, stderr.decode("utf-8", "replace"))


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
        archive = self.only_upload()
        self.assertEqual(archive.read("2019_05_09/user_crash_report.txt"), description)
        self.assertEqual(self.read("logs/error.log"), "")

    def test_a_named_pipe_in_the_crash_folder_is_left_out_with_one_line_and_the_rest_arrives(self):
        # A game's log pipe copied into the folder: reading it would wait for a writer for ever.
        os.mkfifo(os.path.join(self.crash, "game_log.pipe"))
        process, window = self.start_dialog()
        self.type_description(window, "Piped")
        self.click(window, SEND_BUTTON)
        self.answer_box("Report sent")
        self.finish(process)

        archive = self.only_upload()
        lines = [line for line in self.read("logs/error.log").splitlines() if line.strip()]
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("'game_log.pipe'", lines[0])


    def test_a_game_with_large_statics_crashes_into_a_report_that_arrives_whole(self):
        # The crash probe, built as a game is, crashes with 300 MiB of touched statics and starts
        # this program on its folder, as a shipped game starts it. Its log of 300 MiB, copied into
        # the folder, is over the upload's limit: it is left out and named, the rest arrives.
        probe = os.path.join(os.path.dirname(os.path.abspath(reporter_window_test.PROGRAM)), "..", "tests",
                             "crash_probe")
        game_user, tool = os.path.join(self.temp.name, "game"), os.path.join(self.temp.name, "tool")
        os.makedirs(os.path.join(tool, "binaries"))
        os.makedirs(os.path.join(game_user, "logs"))
        with open(os.path.join(game_user, "logs", "error.log"), "wb") as log:
            log.truncate(300 << 20)
        reporter = os.path.join(tool, "binaries", "tollbeck")
        with open(reporter, "w") as script:
            script.write('#!/bin/sh\nexec "%s" "$@" "-userdir=%s"\n' % (reporter_window_test.PROGRAM, self.user))
        os.chmod(reporter, 0o755)
        env = reporter_window_test.environment(self.zenity)
        env["ASAN_OPTIONS"] = "handle_segv=0:handle_abort=0:detect_leaks=0"
        game = subprocess.Popen([probe, game_user, tool, os.path.join(self.temp.name, "game_stderr.txt"),
                                 "big_statics", self.upload_url], env=env)
        try:
            window = self.wait_for_dialog()
            # Its message box is the reporter's: the game waits for it.
            self.process = game
            self.type_description(window, "The pools were full")
            self.click(window, SEND_BUTTON)
            self.answer_box("Report sent")
            self.assertEqual(game.wait(timeout=reporter_window_test.RUN_SECONDS), -11, "the game died by SIGSEGV")
        finally:
            if game.poll() is None:
                game.kill()
                game.wait()
        crashes = os.listdir(os.path.join(game_user, "crashes"))
        self.assertEqual(len(crashes), 1, crashes)
        folder = crashes[0]
        uploads = self.uploads()
        self.assertEqual(len(uploads), 1, uploads)
        with open(os.path.join(self.received, uploads[0]), "rb") as upload:
            archive = zipfile.ZipFile(io.BytesIO(upload.read()))
        self.assertEqual(sorted(archive.namelist()),
                         sorted(folder + "/" + name for name in ("meta.yml", "exception.txt", "minidump.dmp",
                                                                 "user_crash_report.txt", "files_left_out.txt")))
        self.assertTrue(archive.read(folder + "/meta.yml").startswith(b"# Crash Information\r\n"))
        self.assertIn(b"Unhandled Exception C0000005", archive.read(folder + "/exception.txt"))
        self.assertEqual(archive.read(folder + "/user_crash_report.txt"), b"The pools were full\n")
        self.assertIn(b"\nlogs/error.log: 314572800 bytes, over the limit of 268435456 bytes for the crash folder's "
                      b"files\n", archive.read(folder + "/files_left_out.txt"))
        self.assertIn("'logs/error.log' (314572800 bytes) is left out of the upload", self.read("logs/error.log"))


class FailingFirstRun(DialogRun):
    """The receiver's answer comes from a file read at every upload: 500 first, then as written."""

    def receiver_options(self):
        self.status_file = os.path.join(self.temp.name, "status")
        self.answer_uploads_with(500)
        return ["--status-file", self.status_file]

    def answer_uploads_with(self, status):
        with open(self.status_file, "w") as file:
            file.write(str(status))


class RetryTest(FailingFirstRun):

    def test_a_failed_send_keeps_the_dialog_and_the_next_send_arrives(self):
        process, window = self.start_dialog()
        display = x11_window.Display()
        try:
            display.map_keysyms(["udiaeresis", "ssharp", "ediaeresis", "endash"])
        finally:
            display.close()
        # The program reads the new key map when it handles the change.
        time.sleep(0.5)
        self.type_description(window, "Grüße, Zoë – ok", ["Return", "2"])
        self.click(window, SEND_BUTTON)
        self.answer_box("An error occurred")
        self.assert_still_running(process)
        self.assertEqual(self.pixel(window, DESCRIPTION_BOX), WHITE, "the dialog is still drawn")
        self.assertEqual(len(self.uploads()), 1)

        self.answer_uploads_with(200)
        self.click(window, SEND_BUTTON)
        self.answer_box("Report sent")
        self.finish(process)

        description = "Grüße, Zoë – ok\n2".encode("utf-8") + b"\n"
        with open(os.path.join(self.crash, "user_crash_report.txt"), "rb") as written:
            self.assertEqual(written.read(), description)
        uploads = self.uploads()
        self.assertEqual(len(uploads), 2, uploads)
        for upload in uploads:
            with open(os.path.join(self.received, upload), "rb") as data:
                archive = zipfile.ZipFile(io.BytesIO(data.read()))
            self.assertEqual(sorted(archive.namelist()),
                             ["2019_05_09/meta.yml", "2019_05_09/user_crash_report.txt"], upload)
            self.assertEqual(archive.read("2019_05_09/user_crash_report.txt"), description, upload)


class ZenityBoxTest(FailingFirstRun):
    """The desktop's own boxes, where zenity is installed."""

    zenity = True

    def test_a_failed_and_a_successful_send_each_show_a_zenity_box_while_the_dialog_takes_no_input(self):
        texts = reporter_arguments_test.english_texts()
        process, window = self.start_dialog()
        self.type_description(window, "Broken")
        self.click(window, SEND_BUTTON)

        def type_into_the_dialog(box):
            subprocess.run(["xdotool", "windowfocus", "--sync", str(window)], check=True,
                           timeout=reporter_window_test.RUN_SECONDS)
            subprocess.run(["xdotool", "type", "--delay", "30", "Zq"], check=True,
                           timeout=reporter_window_test.RUN_SECONDS)

        self.answer_zenity_box(texts["AN_ERROR_OCCURED"], texts["TOLLBECK_UPLOAD_FAILED_GENERIC"],
                               "zenity_upload_failed.png", type_into_the_dialog)
        self.assert_still_running(process)
        self.assertEqual(self.pixel(window, DESCRIPTION_BOX), WHITE, "the dialog is still drawn")
        self.assertEqual(len(self.uploads()), 1)

        self.answer_uploads_with(200)
        self.click(window, SEND_BUTTON)
        self.answer_zenity_box(texts["UPLOAD_SUCCESSFUL"], texts["TOLLBECK_UPLOAD_SUCCESSFUL"],
                               "zenity_upload_successful.png")
        self.finish(process)
        self.assertEqual(len(self.uploads()), 2)
        # What was typed while the box was open never reached the description.
        with open(os.path.join(self.crash, "user_crash_report.txt"), "rb") as written:
            self.assertEqual(written.read(), b"Broken\n")


class LateAnswerTest(FailingFirstRun):
    """The receiver answers each upload seconds late, as over a slow line: 500 first, then as written."""

    DELAY_SECONDS = 8

    def receiver_options(self):
        return super().receiver_options() + ["--delay", str(self.DELAY_SECONDS)]

    def wait_for_request(self, count):
        """Waits until the receiver has stored the count-th upload; the time its late answer starts."""
        deadline = time.monotonic() + reporter_window_test.RUN_SECONDS
        while len(self.uploads()) < count and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertEqual(len(self.uploads()), count)
        return time.monotonic()

    def test_the_dialog_answers_the_desktop_through_a_late_send_and_acts_on_no_click_or_key_meanwhile(self):
        process, window = self.start_dialog()
        self.assert_answers_ping(window, "by the idle dialog")
        self.type_description(window, "Slow")
        self.click(window, SEND_BUTTON)
        stored = self.wait_for_request(1)
        for at in (1, 4, 7):
            time.sleep(max(0.0, stored + at - time.monotonic()))
            self.assert_answers_ping(window, "%d s into the wait" % at)
            if at == 1:
                # A second press of send and typing while the answer is on its way.
                self.click(window, SEND_BUTTON)
                subprocess.run(["xdotool", "type", "--delay", "30", "Zq"], check=True,
                               timeout=reporter_window_test.RUN_SECONDS)
        self.answer_box("An error occurred")
        self.assert_still_running(process)
        self.assertEqual(len(self.uploads()), 1, "the click during the wait started no second upload")
        self.assertEqual(self.pixel(window, DESCRIPTION_BOX), WHITE, "the dialog is still drawn")

        # The dialog takes input again: what is typed now is sent, what was typed meanwhile is not.
        self.answer_uploads_with(200)
        self.type_description(window, " again")
        self.click(window, SEND_BUTTON)
        self.wait_for_request(2)
        self.answer_box("Report sent")
        self.finish(process)
        self.assertEqual(len(self.uploads()), 2)
        with open(os.path.join(self.crash, "user_crash_report.txt"), "rb") as written:
            self.assertEqual(written.read(), b"Slow again\n")

    def test_a_close_during_a_late_send_ends_the_program_within_a_second_and_leaves_the_crash_folder(self):
        process, window = self.start_dialog()
        self.type_description(window, "Gone")
        self.click(window, SEND_BUTTON)
        self.wait_for_request(1)
        # As a close without a send ends it: the window goes within a second, long before the answer
        # would come, and no box asks the player who left.
        closed = self.close_and_finish(process, window, 1.0, "until the late answer")
        self.assertLess(time.monotonic() - closed, self.DELAY_SECONDS, "the program waited for the late answer")
        self.assertEqual(self.crash_folder(), {"meta.yml": b"app: game\n", "user_crash_report.txt": b"Gone\n"})
        self.assertEqual(len(self.uploads()), 1)
        self.assertEqual(self.read("logs/error.log"), "")


class OneFrameTest(FailingFirstRun):
    """A busy machine, whose frames take longer than a double click: the program is held while the
    player clicks, so that both clicks reach the dialog in one frame's input."""

    def test_two_clicks_on_send_in_one_frame_send_once_and_the_dialog_then_closes(self):
        process, window = self.start_dialog()
        self.type_description(window, "Twice")
        os.kill(process.pid, signal.SIGSTOP)
        try:
            subprocess.run(["xdotool", "mousemove", "--window", str(window), str(SEND_BUTTON[0]),
                            str(SEND_BUTTON[1]), "click", "--repeat", "2", "--delay", "60", "1"], check=True,
                           timeout=reporter_window_test.RUN_SECONDS)
            # The X server has the clicks queued for the program before it runs on.
            time.sleep(0.3)
        finally:
            os.kill(process.pid, signal.SIGCONT)
        self.answer_box("An error occurred")
        self.assert_still_running(process)
        self.assertEqual(self.boxes("An error occurred"), [], "a second box")
        self.assertEqual(len(self.uploads()), 1, "the second click of the frame sent again")
        self.assertEqual(self.pixel(window, DESCRIPTION_BOX), WHITE, "the dialog is still drawn")

        self.close_window(window)
        self.finish(process)
        self.assertEqual(len(self.uploads()), 1)


class LargeFolderTest(DialogRun):
    """A crash folder that takes seconds to read and zip, as a large one on a slow disk does."""

    FILES = 20000
    FILE_BYTES = 1024

    def setUp(self):
        super().setUp()
        dumps = os.path.join(self.crash, "dumps")
        os.makedirs(dumps)
        for index in range(self.FILES):
            with open(os.path.join(dumps, "part_%05d.dmp" % index), "wb") as file:
                file.write(os.urandom(self.FILE_BYTES))

    def test_the_dialog_answers_the_desktop_while_it_zips_a_large_folder(self):
        process, window = self.start_dialog()
        self.click(window, SEND_BUTTON)
        time.sleep(0.3)
        self.assert_answers_ping(window, "while the folder was zipped")
        self.assertEqual(self.uploads(), [], "the archive was still being made when the ping came")
        self.answer_box("Report sent")
        self.finish(process)
        with open(os.path.join(self.received, self.uploads()[0]), "rb") as upload:
            archive = zipfile.ZipFile(io.BytesIO(upload.read()))
        self.assertEqual(len(archive.namelist()), self.FILES + 1)

    def test_a_close_while_the_folder_is_zipped_ends_the_program_within_a_second_and_sends_nothing(self):
        before = self.crash_folder()
        process, window = self.start_dialog()
        self.click(window, SEND_BUTTON)
        time.sleep(0.3)
        self.assertEqual(self.uploads(), [], "the archive was still being made when the close came")
        # Zipping the whole folder takes several seconds in the test build; a plain close over half of one.
        self.close_and_finish(process, window, 2.0, "until the folder was zipped")
        self.assertEqual(self.uploads(), [])
        self.assertEqual(self.crash_folder(), before)


class IgnoredClickTest(DialogRun):
    def test_with_nocancel_the_panel_shows_where_cancel_was_and_a_click_there_does_nothing(self):
        process, window = self.start_dialog("-nocancel")
        self.assertEqual(self.pixel(window, CANCEL_BUTTON), reporter_window_test.PANEL)
        self.click(window, CANCEL_BUTTON)
        self.assert_still_running(process)
        # The window's close still ends the program, and nothing was posted.
        self.close_window(window)
        self.finish(process)
        self.assertEqual(self.uploads(), [])

    def test_a_click_on_a_transparent_corner_of_send_posts_nothing(self):
        process, window = self.start_dialog()
        self.assertEqual(self.pixel(window, SEND_CORNER), reporter_window_test.PANEL)
        self.assertNotEqual(self.pixel(window, SEND_BUTTON), reporter_window_test.PANEL)
        self.click(window, SEND_CORNER)
        self.assert_still_running(process)
        self.assertEqual(self.uploads(), [])
        self.click(window, CANCEL_BUTTON)
        self.finish(process)
        self.assertEqual(self.uploads(), [])


class ReloadTest(DialogRun):
    def test_a_changed_dialog_file_in_the_user_folder_shows_within_two_seconds(self):
        process, window = self.start_dialog()
        # Send moves 200 up, into the description box's place.
        moved = (SEND_BUTTON[0], SEND_BUTTON[1] - 200)
        with open(SHIPPED_DIALOG, encoding="utf-8") as file:
            text = file.read()
        self.assertIn("position = { -124 -16 }", text)
        # Written whole and then moved into place, as editors save, so no check reads half a file.
        os.makedirs(os.path.join(self.user, "gui"), exist_ok=True)
        partial = os.path.join(self.user, "tollbeck.gui.new")
        with open(partial, "w", encoding="utf-8") as file:
            file.write(text.replace("position = { -124 -16 }", "position = { -124 -216 }"))
        os.replace(partial, os.path.join(self.user, "gui", "tollbeck.gui"))
        written = time.monotonic()
        while self.pixel(window, SEND_BUTTON) != reporter_window_test.PANEL and time.monotonic() < written + 2:
            time.sleep(0.05)
        self.assertLess(time.monotonic() - written, 2.0, "the changed file showed too late")
        self.assertEqual(self.pixel(window, SEND_BUTTON), reporter_window_test.PANEL)
        self.assertNotIn(self.pixel(window, moved), [reporter_window_test.PANEL, WHITE])

        self.click(window, moved)
        self.answer_box("Report sent")
        self.finish(process)
        self.assertEqual(len(self.uploads()), 1)
        self.assertEqual(self.read("logs/error.log"), "")


class IdleTest(DialogRun):
    """The idle dialog presents only what changed: the caret's blink, typed text, an uncovered window."""

    # The caret changes phase every half second.
    BLINK_SECONDS = 0.5
    IDLE_SECONDS = 3.0

    def wait_for(self, window, point, wanted, seconds):
        deadline = time.monotonic() + seconds
        while self.pixel(window, point) != wanted and time.monotonic() < deadline:
            time.sleep(0.02)
        return self.pixel(window, point)

    def test_the_idle_dialog_presents_only_the_carets_blink_and_redraws_what_changed(self):
        process, window = self.start_dialog()
        # Covered and uncovered before the description box has the focus: no blink repaints it.
        display = x11_window.Display()
        try:
            time.sleep(SETTLE_SECONDS)
            self.assertEqual(display.count_damage(window, 1.0), 0, "a still dialog presents nothing")
            cover = display.cover(window, 480, 320)
            self.assertEqual(display.pixel(window, 10, 160), (0, 0, 0))
            display.uncover(cover)
        finally:
            display.close()
        self.assertEqual(self.wait_for(window, (10, 160), reporter_window_test.PANEL, 2.0),
                         reporter_window_test.PANEL, "the uncovered window is drawn again")

        # The focused description box blinks its caret: one present per phase, and nothing else.
        self.click(window, DESCRIPTION_BOX)
        time.sleep(SETTLE_SECONDS)
        display = x11_window.Display()
        try:
            presents = display.count_damage(window, self.IDLE_SECONDS)
        finally:
            display.close()
        blinks = int(self.IDLE_SECONDS / self.BLINK_SECONDS)
        self.assertLessEqual(presents, blinks + 1)
        self.assertGreaterEqual(presents, blinks - 2, "the caret still blinks")

        # A blink draws only the caret's place again: over several blinks the box shows just two
        # images, and a whole frame (the window uncovered) shows one of them.
        band = (20, 88, 200, 40)
        display = x11_window.Display()
        try:
            phases = set()
            deadline = time.monotonic() + 4 * self.BLINK_SECONDS
            while time.monotonic() < deadline:
                phases.add(str(display.pixels(window, *band)))
                time.sleep(0.03)
            self.assertEqual(len(phases), 2, "the caret's two phases and nothing else")
            cover = display.cover(window, 480, 320)
            display.uncover(cover)
            self.assertEqual(self.wait_for(window, (10, 160), reporter_window_test.PANEL, 2.0),
                             reporter_window_test.PANEL)
            self.assertIn(str(display.pixels(window, *band)), phases, "a whole frame shows the same")
        finally:
            display.close()

        # A typed letter shows in the next frame, long before a blink would draw anything. The
        # strip lies inside the letter, right of the caret before and left of it after.
        letter = (29, 94, 8, 12)
        display = x11_window.Display()
        try:
            before = display.pixels(window, *letter)
            subprocess.run(["xdotool", "type", "W"], check=True, timeout=reporter_window_test.RUN_SECONDS)
            typed = time.monotonic()
            while display.pixels(window, *letter) == before and time.monotonic() < typed + 2:
                time.sleep(0.01)
            self.assertNotEqual(display.pixels(window, *letter), before, "the letter never showed")
        finally:
            display.close()
        self.close_window(window)
        self.finish(process)


class DemoRun(DialogRun):
    """A run of the run command (scripts/demo) on the program's build, with its fresh folder below this
    run's; the demo starts its own receiver and reporter."""

    def setUp(self):
        self.temp = tempfile.TemporaryDirectory(prefix="tollbeck_e2e_")
        self.process = None

    def tearDown(self):
        # The game and the reporter are the demo's children: all of them go.
        if self.process and self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.communicate()
        self.temp.cleanup()

    def start_demo(self, *arguments):
        env = reporter_window_test.environment()
        # The crashing game's own handler must see its crash, not the sanitizers'; the game is killed
        # by it, so its leaks are of no interest, nor are the desktop libraries' that a preload of the
        # program alone would hide.
        env.pop("LD_PRELOAD", None)
        env["ASAN_OPTIONS"] = "handle_segv=0:handle_abort=0:detect_leaks=0"
        # The build named as a user names it, relative to where the demo is started.
        build = os.path.dirname(os.path.dirname(os.path.abspath(reporter_window_test.PROGRAM)))
        env["BUILD_DIR"] = os.path.basename(build)
        env["TMPDIR"] = self.temp.name
        self.process = subprocess.Popen([os.path.abspath(DEMO), *arguments], env=env, cwd=os.path.dirname(build),
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
        return self.process

    def send_through_demo(self, description, *arguments):
        """Runs the demo, types the description into the dialog that comes up and sends it; what the
        demo printed once it ended well, its folder and the one archive its receiver got."""
        self.start_demo(*arguments)
        window = self.wait_for_dialog()
        self.type_description(window, description)
        self.click(window, SEND_BUTTON)
        self.answer_box("Report sent")
        stdout, stderr = self.process.communicate(timeout=reporter_window_test.RUN_SECONDS)
        self.assertEqual(self.process.returncode, 0, stderr.decode("utf-8", "replace"))
        printed = stdout.decode("utf-8", "replace")
        folders = glob.glob(os.path.join(self.temp.name, "tollbeck_demo_*"))
        self.assertEqual(len(folders), 1, folders)
        archives = glob.glob(os.path.join(folders[0], "received", "upload-*.zip"))
        self.assertEqual(len(archives), 1, printed)
        return printed, folders[0], archives[0]


class DemoTest(DemoRun):
    # The keys of the handler's meta.yml, in its order, and the sample game's own.
    META_KEYS = ["AppName", "AppVersion", "SCMBranch", "SCMCommit", "SCMTimeStamp", "DateTime", "BuildType",
                 "Platform", "Architecture", "OperatingSystem", "SystemLanguage", "CPUModel", "CPUSpeed",
                 "CPUPhysicalCores", "CPULogicalCores", "SystemMemory", "LaunchArguments", "level"]

    def test_the_sample_games_crash_on_a_worker_arrives_with_the_description_and_a_dump_lldb_opens(self):
        printed, _, received = self.send_through_demo("The enemies froze")
        archive = zipfile.ZipFile(received)
        folder = archive.namelist()[0].split("/")[0]
        self.assertTrue(folder.startswith("samplegame_"), folder)
        self.assertEqual(sorted(archive.namelist()), sorted(folder + "/" + name for name in (
            "meta.yml", "exception.txt", "minidump.dmp", "screenshot.bmp", "logs/error.log",
            "user_crash_report.txt")))
        self.assertEqual(archive.read(folder + "/user_crash_report.txt"), b"The enemies froze\n")

        meta = archive.read(folder + "/meta.yml").decode("utf-8")
        self.assertTrue(meta.startswith("# Crash Information\r\nAppName: SampleGame \r\nAppVersion: 1.0.0 \r\n"),
                        meta)
        keys = [line.split(":")[0] for line in meta.split("\r\n") if line and not line.startswith("#")]
        self.assertEqual(keys, self.META_KEYS, meta)

        trace = archive.read(folder + "/exception.txt").decode("utf-8")
        self.assertIn("\r\nUnhandled Exception C0000005 (EXCEPTION_ACCESS_VIOLATION) at address 0x", trace)
        self.assertRegex(trace, r"Stack Trace: \r\n  1    sample_game +StepEnemyWave\(SWorld&, float\) ")

        # The game drew its world before it crashed: sky above, ground below, in its 640x360 window.
        bmp = archive.read(folder + "/screenshot.bmp")
        self.assertEqual(struct.unpack("<ii", bmp[18:26]), (640, 360))
        for (x, y), colour in (((10, 10), (89, 153, 230)), ((10, 350), (64, 140, 51))):
            at = 54 + ((359 - y) * 640 + x) * 4
            for got, wanted in zip(reversed(bmp[at:at + 3]), colour):
                self.assertLessEqual(abs(got - wanted), 2, (x, y, tuple(reversed(bmp[at:at + 3]))))

        # The demo unpacked the archive and named the command that opens its dump beside the game.
        game = os.path.join(os.path.dirname(os.path.abspath(reporter_window_test.PROGRAM)), "sample_game")
        dump = os.path.join(received[:-len(".zip")], folder, "minidump.dmp")
        self.assertIn('lldb "%s" -c "%s"' % (game, dump), printed)
        self.assertIn("minidump.dmp", printed.split("The crash folder it left")[1])
        # A dump LLDB cannot make sense of can keep it busy for ever.
        lldb = subprocess.run(["timeout", "120", "lldb", "--batch", game, "-c", dump, "-o", "thread list", "-o", "bt"],
                              capture_output=True, text=True, timeout=reporter_window_test.RUN_SECONDS + 30)
        output = lldb.stdout + lldb.stderr
        self.assertIn("Core file '%s' (x86_64) was loaded" % dump, output)
        process = re.search(r"Process (\d+) stopped", output)
        crashed = re.search(r"^\* thread #\d+: tid = (\d+), .*sample_game`StepEnemyWave\(SWorld&, float\).*"
                            r"stop reason = signal SIGSEGV", output, re.MULTILINE)
        self.assertTrue(process and crashed, output)
        self.assertNotEqual(crashed.group(1), process.group(1), "the crash is on a worker, not the main thread")
        self.assertRegex(output, r"frame #0: 0x[0-9a-f]+ sample_game`StepEnemyWave")

    def test_a_crash_folder_given_by_hand_goes_to_the_reporter_alone(self):
        crash = os.path.join(self.temp.name, "left_by_a_game")
        os.makedirs(crash)
        with open(os.path.join(crash, "meta.yml"), "w") as meta:
            meta.write("AppName: Game \n")
        _, work, received = self.send_through_demo("By hand", crash)
        self.assertEqual(sorted(zipfile.ZipFile(received).namelist()),
                         ["left_by_a_game/meta.yml", "left_by_a_game/user_crash_report.txt"])
        self.assertFalse(os.path.exists(os.path.join(work, "user", "crashes")), "no game ran")


class CancelTest(DialogRun):
    def test_cancel_ends_the_program_and_posts_nothing(self):
        process, window = self.start_dialog()
        self.click(window, CANCEL_BUTTON)
        _, stderr = process.communicate(timeout=reporter_window_test.RUN_SECONDS)
        self.assertEqual(process.returncode, 0, stderr.decode("utf-8", "replace"))
        self.assertEqual(self.uploads(), [])
        self.assertFalse(os.path.exists(os.path.join(self.crash, "user_crash_report.txt")))


if __name__ == "__main__":
    reporter_window_test.PROGRAM = reporter_arguments_test.PROGRAM = sys.argv.pop(1)
    unittest.main()
