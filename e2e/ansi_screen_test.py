#!/usr/bin/python3
"""stamp-report's ANSI screens shown by a terminal emulator (pyte) of 80
columns and 24 rows: what the screen then holds, its text and its colours,
nothing scrolled off.

    ansi_screen_test.py BUILD_DIR
"""
import os
import subprocess
import sys
import tempfile
import unittest

import pyte

BUILD = sys.argv.pop(1) if len(sys.argv) > 1 else "build"
PROGRAM = os.path.abspath(os.path.join(BUILD, "stampreport", "stamp-report"))

# Seventeen calls, the most a screen holds, one of them in progress, and
# an odd line, so that the bulletin is as tall as it gets.
LOG = "".join(
    "A 9506%02d %02d%02d 14 - Caller %d\r\n  9506%02d %02d%02d\r\n"
    % (day, 8 + day % 12, 5, day, day, 9 + day % 12, 15)
    for day in range(1, 17)
) + "B 950617 2350  L - J\x81rgen\r\nodd\r\n"


def render(words):
    with tempfile.TemporaryDirectory() as board:
        with open(os.path.join(board, "activity.log"), "w",
                  encoding="latin-1", newline="") as log:
            log.write(LOG)
        run = subprocess.run([PROGRAM, "--month-first", "--format=ansi"] +
                             words, cwd=board, capture_output=True,
                             check=True)
    # The bytes are code page 437, as a DOS board's terminal reads them.
    screen = pyte.Screen(80, 24)
    pyte.Stream(screen).feed(run.stdout.decode("cp437"))
    return screen, run.stdout


class AnsiScreenTest(unittest.TestCase):
    def test_last_callers_fill_the_screen_without_scrolling(self):
        screen, raw = render(["--last=17"])
        rows = screen.display
        self.assertEqual(rows[0], "\u2554" + "\u2550" * 77 + "\u2557 ")
        self.assertEqual(rows[1][:16], "\u2551 Last callers  ")
        self.assertEqual(rows[4][:41],
                         "\u2551 " + "   1 J\u00fcrgen" + " " * 20 +
                         "06-17-95")
        self.assertIn("--:--    - B  L", rows[4])
        self.assertEqual(rows[3][2:6], "\u2500" * 4)
        self.assertEqual(rows[21].rstrip(), "\u2551 1 odd line skipped" +
                         " " * 58 + "\u2551")
        self.assertEqual(rows[22], "\u255a" + "\u2550" * 77 + "\u255d ")
        self.assertEqual(rows[23].strip(), "")
        # The cursor on the last row: nothing went off the top.
        self.assertEqual(screen.cursor.y, 23)
        for row in rows:
            self.assertEqual(row[79], " ")
        # Colours: the frame blue, the title yellow, the heading cyan, the
        # rows light grey, all bright where the form says so.
        frame = screen.buffer[1][0]
        self.assertEqual((frame.fg, frame.bold), ("blue", True))
        title = screen.buffer[1][2]
        self.assertEqual((title.data, title.fg, title.bold),
                         ("L", "brown", True))
        heading = screen.buffer[2][2]
        self.assertEqual((heading.data, heading.fg, heading.bold),
                         ("N", "cyan", True))
        row = screen.buffer[5][7]
        self.assertEqual((row.data, row.fg, row.bold), ("C", "white", False))
        self.assertTrue(raw.endswith(b"\x1b[0m\r\n"))

    def test_statistics_fit_the_screen(self):
        screen, _ = render(["--stats"])
        rows = screen.display
        self.assertEqual(rows[0][0], "\u2554")
        self.assertTrue(rows[1].startswith(
            "\u2551 Call statistics: 17 calls, 06-01-95 to 06-17-95"))
        bars = [row for row in rows if "\u2588" in row]
        self.assertEqual(len(bars), 6)
        bar = screen.buffer[rows.index(bars[0])][2 + 3 * 9]
        self.assertEqual((bar.data, bar.fg, bar.bold),
                         ("\u2588", "green", True))
        self.assertEqual(rows[22][0], "\u255a")
        self.assertEqual(screen.cursor.y, 23)


if __name__ == "__main__":
    unittest.main()
