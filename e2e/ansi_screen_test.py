#!/usr/bin/python3
"""stamp-report's ANSI screens shown by a terminal emulator (pyte) of 80
columns and 24 rows: what the screen then holds, its text and its colours,
nothing scrolled off.

    ansi_screen_test.py BUILD_DIR
"""
import os
import pty
import re
import select
import subprocess
import sys
import tempfile
import tty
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


# A caller's name made of code-page letters that are C1 controls as
# Latin-1 bytes (9Bh is CSI on an 8-bit terminal) and as UTF-8 (C2 9B is
# U+009B): it must show as the letters, never clear the screen or turn on
# reverse video.
HOSTILE = b"Eve\x9b2J\x9bH\xc2\x9b7m"
HOSTILE_SHOWN = "Eve\u00a22J\u00a2H\u252c\u00a27m"
HOSTILE_LOG = (b"A 950614 0905 14 - " + HOSTILE + b"\r\n  950614 1042\r\n"
               b"A 950614 1100 14 - Next Caller\r\n  950614 1130\r\n")

# What the ANSI form itself sends: its colours, the clearing of the
# screen and the cursor's way home.
OWN_SEQUENCE = re.compile(r"\x1b\[(?:[0-9;]*m|2J|H)")


def render_on_terminal(words):
    """The bytes that stamp-report writes to a pseudo-terminal in a UTF-8
    locale, read from the terminal's other side."""
    with tempfile.TemporaryDirectory() as board:
        with open(os.path.join(board, "activity.log"), "wb") as log:
            log.write(HOSTILE_LOG)
        main, side = pty.openpty()
        tty.setraw(side)  # the bytes as written, no CR added
        env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8",
                   TERM="xterm")
        run = subprocess.Popen([PROGRAM, "--month-first"] + words, cwd=board,
                               stdin=side, stdout=side,
                               stderr=subprocess.PIPE, env=env)
        os.close(side)
        got = b""
        while True:
            ready, _, _ = select.select([main], [], [], 10)
            if not ready:
                break
            try:
                block = os.read(main, 4096)
            except OSError:  # the other side closed
                break
            if not block:
                break
            got += block
        os.close(main)
        errors = run.stderr.read()
        run.stderr.close()
        return run.wait(timeout=10), got, errors


class TerminalTest(unittest.TestCase):
    def check_only_own_controls(self, text, own):
        for char in own.sub("", text).replace("\r\n", ""):
            self.assertFalse(ord(char) < 0x20 or 0x7f <= ord(char) < 0xa0,
                             "control U+%04X reached the terminal"
                             % ord(char))

    def test_text_on_a_terminal_is_utf8_with_no_control_of_a_name(self):
        code, raw, errors = render_on_terminal([])
        self.assertEqual(code, 0, errors)
        text = raw.decode("utf-8")  # strict: every byte is UTF-8
        self.check_only_own_controls(text, re.compile("$^"))
        screen = pyte.Screen(80, 24)
        pyte.Stream(screen).feed(text)
        rows = screen.display
        row = "      1    1  " + HOSTILE_SHOWN.ljust(25) + "  06-14-95"
        self.assertEqual(rows[4][:len(row)], row)
        self.assertTrue(rows[0].startswith("Last callers"))

    def test_ansi_on_a_terminal_sends_only_its_own_sequences(self):
        code, raw, errors = render_on_terminal(["--format=ansi"])
        self.assertEqual(code, 0, errors)
        text = raw.decode("utf-8")
        self.check_only_own_controls(text, OWN_SEQUENCE)
        screen = pyte.Screen(80, 24)
        pyte.Stream(screen).feed(text)
        rows = screen.display
        self.assertEqual(rows[0], "\u2554" + "\u2550" * 77 + "\u2557 ")
        row = ("\u2551       1    1  " + HOSTILE_SHOWN.ljust(25) +
               "  06-14-95")
        self.assertEqual(rows[5][:len(row)], row)
        # Nothing in reverse video, and the frame stays where it was drawn.
        for row in screen.buffer.values():
            for cell in row.values():
                self.assertFalse(cell.reverse)
        self.assertEqual(rows[7][0], "\u255a")

    def test_charset_option_chooses_the_bytes(self):
        _, utf8, _ = render_on_terminal(["--charset=utf-8"])
        _, cp437, _ = render_on_terminal(["--charset=cp437"])
        self.assertIn(HOSTILE_SHOWN.encode("utf-8"), utf8)
        self.assertIn(HOSTILE, cp437)

    def test_a_bulletin_stays_code_page_437(self):
        with tempfile.TemporaryDirectory() as board:
            with open(os.path.join(board, "activity.log"), "wb") as log:
                log.write(HOSTILE_LOG)
            run = subprocess.run([PROGRAM, "--month-first", "--format=ansi"],
                                 cwd=board, capture_output=True, check=True)
            self.assertIn(HOSTILE, run.stdout)
            self.assertIn(b"\xc9\xcd\xcd", run.stdout)


class AnsiScreenTest(unittest.TestCase):
    def test_last_callers_fill_the_screen_without_scrolling(self):
        screen, raw = render(["--last=17"])
        rows = screen.display
        self.assertEqual(rows[0], "\u2554" + "\u2550" * 77 + "\u2557 ")
        self.assertEqual(rows[1][:16], "\u2551 Last callers  ")
        # The columns fill the frame's width: the call's number first,
        # the note's last letter in the last column but the margin.
        row = ("\u2551      17    1  " + "J\u00fcrgen".ljust(25) +
               "  06-17-95  23:50  --:--     -  B  L")
        self.assertEqual(rows[4][:77], row)
        self.assertEqual(rows[4][77:], " \u2551 ")
        self.assertEqual(rows[2][73:77], "Note")
        self.assertEqual(rows[3][2:9], "\u2500" * 7)
        self.assertEqual(rows[21].rstrip(),
                         "\u2551 17 calls in the logs; 1 odd line skipped" +
                         " " * 36 + "\u2551")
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
        heading = screen.buffer[2][5]
        self.assertEqual((heading.data, heading.fg, heading.bold),
                         ("C", "cyan", True))
        # The rule as bright as the frame, not dark blue on black.
        rule = screen.buffer[3][2]
        self.assertEqual((rule.data, rule.fg, rule.bold),
                         ("\u2500", "blue", True))
        row = screen.buffer[5][16]
        self.assertEqual((row.data, row.fg, row.bold), ("C", "white", False))
        self.assertTrue(raw.endswith(b"\x1b[0m\r\n"))

    def test_the_boards_name_and_time_in_the_frames_top(self):
        screen, _ = render(["--last=17", "--title=Lonely Board"])
        rows = screen.display
        top = re.fullmatch("\u2554(\u2550+) Lonely Board, "
                           "(\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d) "
                           "(\u2550+)\u2557 ", rows[0])
        self.assertIsNotNone(top, rows[0])
        self.assertLessEqual(abs(len(top.group(1)) - len(top.group(3))), 1)
        name = screen.buffer[0][len(top.group(1)) + 2]
        self.assertEqual((name.data, name.fg, name.bold), ("L", "white", True))
        # Still no more than the screen: the footer adds today's calls.
        self.assertEqual(rows[1][:16], "\u2551 Last callers  ")
        self.assertTrue(rows[21].startswith(
            "\u2551 17 calls in the logs, 0 today; 1 odd line skipped"))
        self.assertEqual(rows[22][0], "\u255a")
        self.assertEqual(screen.cursor.y, 23)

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
