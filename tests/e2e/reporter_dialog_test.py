#!/usr/bin/env python3
"""End-to-end: the reporter's dialog driven as a player drives it, under Xvfb on Mesa's software OpenGL.

    xvfb-run -a reporter_dialog_test.py PROGRAM

The player clicks into the description box, types, and presses send or cancel with the mouse; the
upload receiver stores what arrives, and the message box is answered with xdotool.
"""

import io
import os
import signal
import subprocess
import sys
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
SHIPPED_DIALOG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "game", "gui",
                              "tollbeck.gui")


class DialogRun(reporter_window_test.ReceiverRun):
    # Desktops take a window that leaves their ping unanswered for about five seconds for a hung one.
    PING_ANSWER_SECONDS = 1.0

    def start_dialog(self, *options):
        """Starts the program and waits until the dialog's description box is drawn."""
        process = self.start(*options, upload_url=self.upload_url)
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
        closed = time.monotonic()
        self.close_window(window)
        # As a close without a send ends it: the window goes within a second, long before the answer
        # would come, and no box asks the player who left.
        gone = self.seconds_until_gone(closed, self.DELAY_SECONDS)
        self.assertIsNotNone(gone, "the window stayed until the late answer")
        self.assertLess(gone, 1.0, "the window stayed after its close")
        _, stderr = process.communicate(timeout=reporter_window_test.RUN_SECONDS)
        self.assertEqual(process.returncode, 0, stderr.decode("utf-8", "replace"))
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

    def test_the_dialog_answers_the_desktop_while_it_zips_a_large_folder(self):
        dumps = os.path.join(self.crash, "dumps")
        os.makedirs(dumps)
        for index in range(self.FILES):
            with open(os.path.join(dumps, "part_%05d.dmp" % index), "wb") as file:
                file.write(os.urandom(self.FILE_BYTES))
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
