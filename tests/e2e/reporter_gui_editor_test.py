#!/usr/bin/env python3
"""End-to-end: the GUI editor switched on and off in the reporter, under Xvfb on Mesa's software OpenGL.

    xvfb-run -a reporter_gui_editor_test.py PROGRAM

With the description box focused, xdotool presses the editor's shortcut: the editor's strip is drawn
along the top and takes the mouse, so a click on send posts nothing; the shortcut again closes it and
the next click on send uploads the report.

A click on send while editing selects it (a cyan frame, its parent's frames around the dialog), a
middle drag moves it, Delete removes the selected heading, and the moved button still sends.

The Outliner, on the lower left, follows the selection: a click on send shows tollbeck.gui's tree
with send's row selected; "cancel" typed into its filter and Return selects the cancel button,
framed in cyan; quitting with the editor on logs no error. Send moved and the Outliner's save
pressed: the dialog's file holds the new position and the rows lose their red "*". Send's label
moved by the arrow keys in a dialog file as an author's hand leaves it (comments after values and at
a block's end, a variable defined on a property's line, no last line end) and saved: only the label's
lines differ, moved on and back and saved again the same bytes are written, and the next start reads
every property.
"""

import os
import shutil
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
# On send's face, left of its word.
SEND_FACE = (268, 284)
# The send button's rectangle in the window, and a strip through its middle clear of its frame.
SEND_RECT = (260, 276, 96, 28)
SEND_STRIP = (264, 290, 86, 1)
HEADING_RECT = (20, 16, 440, 24)
# The close button on the Properties panel's title bar.
PANEL_CLOSE = (229, 30)
DRAG = 10
CANCEL_RECT = (364, 276, 96, 28)
CYAN = (0, 255, 255)
PARENT_BLUE = (0, 0, 178)
SIBLING_BLUE = (0, 127, 255)
# The Outliner's filter box and its tree's rows, in its window on the lower left below the
# Properties panel.
FILTER_BOX = (60, 220)
# Inside the filter box, where its caret blinks while it is empty and focused.
FILTER_FIELD = (4, 214, 108, 13)
OUTLINER_ROWS = (4, 248, 190, 70)
# The Outliner's save button, on its toolbar.
SAVE_BUTTON = (17, 199)
# Longer than a double click, so that two clicks are two presses.
SAME_SPOT_PAUSE = 0.8


def is_dark(rgb):
    return max(rgb) < 90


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

    def pixels(self, window, rect):
        display = x11_window.Display()
        try:
            return display.pixels(window, *rect)
        finally:
            display.close()

    def near(self, window, point, colour):
        """Whether the colour is within a pixel of the point: lines are drawn on pixel edges."""
        rows = self.pixels(window, (point[0] - 1, point[1] - 1, 3, 3))
        return any(all(abs(a - b) <= 2 for a, b in zip(rgb, colour)) for row in rows for rgb in row)

    def shoot(self, window, name):
        if not SCREENSHOT:
            return
        display = x11_window.Display()
        try:
            display.screenshot(window, 480, 320, os.path.join(SCREENSHOT, name))
        finally:
            display.close()

    def wait_until(self, condition, message):
        deadline = time.monotonic() + 30
        while not condition() and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertTrue(condition(), message)

    def xdotool(self, *arguments):
        subprocess.run(["xdotool", *arguments], check=True, timeout=reporter_window_test.RUN_SECONDS)

    def test_a_click_selects_send_a_middle_drag_moves_it_and_delete_removes_the_heading(self):
        process, window = self.start_dialog()
        self.type_description(window, "Moved send")
        self.press_shortcut(window)
        self.wait_for_strip(window, True)

        # Send's word fills the button: the first click picks the word, framed in cyan inside the
        # button's blue and green; a second click on the spot picks the button below it, whose
        # siblings (cancel) are framed in sky blue.
        x, y, width, height = SEND_RECT
        self.click(window, SEND_FACE)
        self.wait_until(lambda: self.near(window, (x + width // 2, y), CYAN),
                        ("no cyan frame", self.read("logs/error.log")))
        self.assertTrue(self.near(window, (x + width // 2, y - 3), PARENT_BLUE))
        self.shoot(window, "reporter_gui_editor_label.png")
        time.sleep(SAME_SPOT_PAUSE)
        self.click(window, SEND_FACE)
        self.wait_until(lambda: self.near(window, (CANCEL_RECT[0] + 20, CANCEL_RECT[1]), SIBLING_BLUE),
                        ("cancel is not framed as a sibling", self.read("logs/error.log")))
        self.assertTrue(self.near(window, (x + width // 2, y), CYAN))
        self.assertFalse(self.near(window, (x + width // 2, y - 3), PARENT_BLUE))
        self.shoot(window, "reporter_gui_editor_selected.png")
        before = self.pixels(window, SEND_STRIP)[0]

        self.drag_send(window, before)
        self.shoot(window, "reporter_gui_editor_moved.png")

        # The Properties panel, which covers the heading, closed by its button.
        self.click(window, PANEL_CLOSE)
        time.sleep(SAME_SPOT_PAUSE)
        self.assertTrue(any(is_dark(rgb) for row in self.pixels(window, HEADING_RECT) for rgb in row))
        self.click(window, (HEADING_RECT[0] + 60, HEADING_RECT[1] + HEADING_RECT[3] // 2))
        self.xdotool("key", "Delete")
        self.wait_until(lambda: not any(is_dark(rgb) for row in self.pixels(window, HEADING_RECT) for rgb in row),
                        ("the heading is still drawn", self.read("logs/error.log")))
        self.shoot(window, "reporter_gui_editor_deleted.png")
        # The heading can go a frame before the editor's strip is drawn over the rebuilt dialog.
        self.wait_until(lambda: is_strip_red(self.pixel(window, STRIP_POINT)), "the rebuilt dialog covers the editor")

        self.press_shortcut(window)
        self.wait_for_strip(window, False)
        self.click(window, (reporter_dialog_test.SEND_BUTTON[0] + DRAG, reporter_dialog_test.SEND_BUTTON[1]))
        self.answer_box("Report sent")
        self.finish(process)
        self.assertEqual(len(self.uploads()), 1)
        self.assertEqual(self.read("logs/error.log"), "")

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

    def select_send(self, window):
        """The first click picks send's word, the second the button under it."""
        self.click(window, SEND_FACE)
        self.wait_until(lambda: self.near(window, (SEND_RECT[0] + SEND_RECT[2] // 2, SEND_RECT[1]), CYAN),
                        ("no cyan frame", self.read("logs/error.log")))
        time.sleep(SAME_SPOT_PAUSE)
        self.click(window, SEND_FACE)
        self.wait_until(lambda: self.near(window, (CANCEL_RECT[0] + 20, CANCEL_RECT[1]), SIBLING_BLUE),
                        ("send is not selected", self.read("logs/error.log")))

    def drag_send(self, window, before):
        """A middle drag moves the selected send DRAG pixels right; before is its strip's pixels."""
        self.xdotool("mousemove", "--window", str(window), str(SEND_FACE[0]), str(SEND_FACE[1]))
        self.xdotool("mousedown", "2")
        for step in range(1, DRAG + 1):
            self.xdotool("mousemove", "--window", str(window), str(SEND_FACE[0] + step), str(SEND_FACE[1]))
        self.xdotool("mouseup", "2")
        moved = (SEND_STRIP[0] + DRAG,) + SEND_STRIP[1:]
        self.wait_until(lambda: self.pixels(window, moved)[0] == before,
                        ("send did not move by %d pixels" % DRAG, self.read("logs/error.log")))

    def outliner_marks(self, window):
        """The red pixels of the Outliner's rows: the small "*" of unsaved ones, drawn in dim reds."""
        rows = self.pixels(window, OUTLINER_ROWS)
        return sum(1 for row in rows for rgb in row if rgb[0] > 110 and rgb[0] > 4 * max(rgb[1], rgb[2]))

    def outliner_shows_rows(self, window):
        rows = self.pixels(window, OUTLINER_ROWS)
        return sum(1 for row in rows for rgb in row if min(rgb) > 170) > 40

    def test_the_outliner_follows_the_selection_and_its_filter_walks_to_cancel(self):
        process, window = self.start_dialog()
        self.type_description(window, "Outliner check")
        self.press_shortcut(window)
        self.wait_for_strip(window, True)
        self.shoot(window, "reporter_outliner_empty.png")
        self.assertFalse(self.outliner_shows_rows(window), "no file is listed before a selection")

        self.select_send(window)
        self.wait_until(lambda: self.outliner_shows_rows(window),
                        ("the Outliner lists no rows", self.read("logs/error.log")))
        self.shoot(window, "reporter_outliner_send.png")

        self.click(window, FILTER_BOX)
        # Typed as a person types, once the caret shows: keys that reach the program before it
        # took the click find no text box to go to.
        self.wait_until(lambda: any(is_dark(rgb) for row in self.pixels(window, FILTER_FIELD) for rgb in row),
                        "the filter shows no caret")
        self.xdotool("type", "--delay", "30", "cancel")
        self.xdotool("key", "Return")
        x, y, width, _ = CANCEL_RECT
        self.wait_until(lambda: self.near(window, (x + width // 2, y), CYAN),
                        ("cancel is not framed", self.read("logs/error.log")))
        self.assertFalse(self.near(window, (SEND_RECT[0] + SEND_RECT[2] // 2, SEND_RECT[1]), CYAN))
        self.shoot(window, "reporter_outliner_cancel.png")

        self.close_window(window)
        self.finish(process)
        self.assertEqual(self.uploads(), [])
        self.assertEqual(self.read("logs/error.log"), "")

    def test_the_outliners_save_writes_the_moved_send_and_clears_its_marks(self):
        # The dialog's file in the user folder, which the reporter reads before its own data, so
        # that the save writes there.
        saved = os.path.join(self.user, "gui", "tollbeck.gui")
        os.makedirs(os.path.dirname(saved), exist_ok=True)
        shutil.copyfile(reporter_dialog_test.SHIPPED_DIALOG, saved)
        process, window = self.start_dialog()
        self.type_description(window, "Saved send")
        self.press_shortcut(window)
        self.wait_for_strip(window, True)
        self.select_send(window)
        self.drag_send(window, self.pixels(window, SEND_STRIP)[0])
        self.wait_until(lambda: self.outliner_marks(window) > 0, "no row is marked unsaved")
        self.shoot(window, "reporter_outliner_unsaved.png")

        self.click(window, SAVE_BUTTON)
        # Off the toolbar, so that the button's tooltip leaves the rows in sight.
        self.xdotool("mousemove", "--window", str(window), "300", "200")
        self.wait_until(lambda: "position = { -%d -16 }" % (124 - DRAG) in self.read("gui/tollbeck.gui"),
                        ("the moved send was not saved", self.read("logs/error.log")))
        self.wait_until(lambda: self.outliner_marks(window) == 0, "the saved rows are still marked")
        self.shoot(window, "reporter_outliner_saved.png")
        self.assertNotIn("position = { -124 -16 }", self.read("gui/tollbeck.gui"))

        self.close_window(window)
        self.finish(process)
        self.assertEqual(self.uploads(), [])
        self.assertEqual(self.read("logs/error.log"), "")

    def saved_diff(self, before, saved):
        """The changed lines of the saved dialog against the one before, as git diff shows them."""
        result = subprocess.run(["git", "diff", "--no-index", "--no-color", "-U0", before, saved],
                                capture_output=True, timeout=reporter_window_test.RUN_SECONDS)
        lines = result.stdout.decode("utf-8").splitlines()
        changed = [line for line in lines if line[:1] in "+-" and not line.startswith(("+++", "---"))]
        return [line[0] for line in changed], [line[1:] for line in changed]

    # The shipped dialog as an author's hand leaves it: a comment after a value, a comment as the last
    # line of a block, a variable defined on the line of the property that uses it, and a last comment
    # without a line end.
    AUTHORED = ([("\t\tfontsize = 18\n", "\t\tfontsize = 18 # the heading stands out\n"),
                 ('\t\ttext = "TOLLBECK_DESCRIPTION_PROMPT"\n',
                  '\t\ttext = "TOLLBECK_DESCRIPTION_PROMPT"\n\t\t# what the player is asked\n'),
                 ("\t\tmultiline = yes\n\t\ttext = \"TOLLBECK_DESCRIPTION_PROMPT\"",
                  "\t\t@lines = yes multiline = @lines\n\t\ttext = \"TOLLBECK_DESCRIPTION_PROMPT\"")],
                "# The dialog ends here.")
    # Headers and names as an author may spell them: a group and a template named in quotes, a local
    # template taken by a using line in quotes, a widget written as the template it takes, a widget
    # header without "=", one with its type in quotes, one with a comment before its "=", a comment
    # after a value, and a last definition without a line end.
    SPELLED = ([("types tollbeck_types {", 'types "tollbeck types" {'),
                ("window = {\n", 'local_template "dialog frame" {\n\tspriteborder = { 2 2 }\n}\n'
                 "template hidden_box {\n\tvisible = no\n\tsize = { 0 0 }\n}\n\nwindow = {\n"),
                ("\tspriteborder = { 2 2 }\n\n\ttollbeck_label = {\n\t\tname = \"heading\"",
                 '\tusing = "dialog frame"\n\twidget = hidden_box\n\n\ttollbeck_label # the heading\n\t= {\n'
                 '\t\tname = "heading"'),
                ("\t\tfontsize = 18\n", "\t\tfontsize = 18 # the heading stands out\n"),
                ('\ttollbeck_label = {\n\t\tname = "prompt"', '\t"tollbeck_label" = {\n\t\tname = "prompt"'),
                ("\teditbox = {\n", "\teditbox {\n")],
               "@last_words = 1")

    def write_authored_dialog(self, path, touches=AUTHORED):
        """The shipped dialog with the touches made, and the text the file ends with after its last line end."""
        with open(reporter_dialog_test.SHIPPED_DIALOG, encoding="utf-8") as file:
            text = file.read()
        for old, new in touches[0]:
            self.assertIn(old, text)
            text = text.replace(old, new, 1)
        text += touches[1]
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8", newline="") as file:
            file.write(text)

    def save_and_wait(self, window):
        self.click(window, SAVE_BUTTON)
        self.xdotool("mousemove", "--window", str(window), "300", "200")
        self.wait_until(lambda: self.outliner_marks(window) == 0, "the saved rows are still marked")

    def test_saving_a_label_moved_by_the_arrow_keys_changes_only_its_lines(self):
        self.check_a_moved_label_changes_only_its_lines(self.AUTHORED, "reporter_label_moved.png")

    def test_headers_spelled_by_the_author_are_saved_as_spelled_and_read_back(self):
        self.check_a_moved_label_changes_only_its_lines(self.SPELLED, "reporter_spelled_label_moved.png")

    def check_a_moved_label_changes_only_its_lines(self, touches, screenshot):
        saved = os.path.join(self.user, "gui", "tollbeck.gui")
        self.write_authored_dialog(saved, touches)
        authored = os.path.join(self.user, "authored.gui")
        shutil.copyfile(saved, authored)
        process, window = self.start_dialog()
        self.type_description(window, "Saved label")
        self.press_shortcut(window)
        self.wait_for_strip(window, True)
        # The first click picks send's word, its label.
        self.click(window, SEND_FACE)
        self.wait_until(lambda: self.near(window, (SEND_RECT[0] + SEND_RECT[2] // 2, SEND_RECT[1]), CYAN),
                        ("no cyan frame", self.read("logs/error.log")))
        for _ in range(3):
            self.xdotool("key", "--delay", "60", "Right")
        self.wait_until(lambda: self.outliner_marks(window) > 0, "no row is marked unsaved")
        self.shoot(window, screenshot)

        self.save_and_wait(window)
        self.wait_until(lambda: self.saved_diff(authored, saved)[0],
                        ("nothing was saved", self.read("logs/error.log")))
        signs, lines = self.saved_diff(authored, saved)
        # Only the label's one line goes; what comes instead is the label, now with its position.
        self.assertEqual([line for sign, line in zip(signs, lines) if sign == "-"],
                         ['\t\tbuttonText = { tollbeck_button_label = { text = "TOLLBECK_SEND" } }'], lines)
        added = "".join(line.strip() for sign, line in zip(signs, lines) if sign == "+")
        self.assertEqual(added.replace(" ", ""),
                         'buttonText={tollbeck_button_label={text="TOLLBECK_SEND"position={30}}}', lines)
        with open(saved, "rb") as file:
            first = file.read()
        self.assertNotIn(b"\r\n", first, "the file's line feeds stay line feeds")
        self.assertTrue(first.endswith(b"}\n" + touches[1].encode()), first[-40:])

        # Moved on and back: marked again, and saved again to the same bytes.
        before = os.stat(saved).st_mtime_ns
        time.sleep(0.05)
        self.xdotool("key", "--delay", "60", "Right")
        self.xdotool("key", "--delay", "60", "Left")
        self.wait_until(lambda: self.outliner_marks(window) > 0, "no row is marked unsaved again")
        self.save_and_wait(window)
        self.wait_until(lambda: os.stat(saved).st_mtime_ns != before, "the second save wrote nothing")
        with open(saved, "rb") as file:
            self.assertEqual(file.read(), first)

        self.close_window(window)
        self.finish(process)
        self.assertEqual(self.uploads(), [])
        self.assertEqual(self.read("logs/error.log"), "")

        # Read back by the next start: every property reads, the prompt's variable among them.
        process, window = self.start_dialog()
        self.shoot(window, "reporter_label_saved_read_back.png")
        self.close_window(window)
        self.finish(process)
        self.assertEqual(self.read("logs/error.log"), "")


if __name__ == "__main__":
    reporter_window_test.PROGRAM = sys.argv.pop(1)
    unittest.main()
