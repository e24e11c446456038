#!/usr/bin/python3
"""stamp-report's web page, written by the program into a temporary
board, then read back two ways:

    web_page_test.py BUILD_DIR browser   in headless Chromium through
                                         Selenium and chromedriver
    web_page_test.py BUILD_DIR valid     by html5lib's parser in strict
                                         mode, which stops at any error;
                                         also the page of the example
                                         in stamp-report(1)

Where a part cannot run (no Chromium, no chromedriver, no Selenium or no
html5lib), it says why in GoogleTest's form and exits with 77, which
CTest counts as skipped.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

BUILD = sys.argv.pop(1) if len(sys.argv) > 1 else "build"
PART = sys.argv.pop(1) if len(sys.argv) > 1 else "valid"
PROGRAM = os.path.abspath(os.path.join(BUILD, "stampreport", "stamp-report"))
SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SKIPPED = 77

# Two nodes: a caller with code-page letters, two hostile names of at
# most the 25 characters a log allows (as markup, the first would be an
# element and the second would run a script), quotes and an ampersand, a
# call in progress, one without a date, and an odd line.
IMG = "<img src=x onerror=alert>"
SVG = "<svg onload=alert(1)>"
NODE1 = (
    "A 950601 0905 14 - Test User\r\n  950601 1042\r\n"
    "A 950614 2350 14 - Night Owl\r\n  950614 0010\r\n"
    "A ------ 0000 14 - Tom & \"Jerry\"\r\n  ------ 0030\r\n"
    "B 950614 2355  L - Test User\r\n"
    "bad\r\n"
)
NODE2 = (
    "A 950613 2130 14 - J\x81rgen M\x81ller\r\n  950613 2200\r\n"
    "A 950614 2130 14 - " + IMG + "\r\n  950614 2133\r\n"
    "A 950614 2140 14 - " + SVG + "\r\n  950614 2142\r\n"
)

# The newest calls as the page must show them, newest first, each with
# its number in the logs; the call without a date stays where its log
# has it. Years have four digits.
NEWEST = [
    ["7", "1", "Test User", "06-14-1995", "23:55", "--:--", "-", "B  L"],
    ["6", "1", "Tom & \"Jerry\"", "----------", "00:00", "00:30", "30",
     "A 14"],
    ["5", "1", "Night Owl", "06-14-1995", "23:50", "00:10", "20", "A 14"],
    ["4", "2", SVG, "06-14-1995", "21:40", "21:42", "2", "A 14"],
    ["3", "2", IMG, "06-14-1995", "21:30", "21:33", "3", "A 14"],
    ["2", "2", "J\u00fcrgen M\u00fcller", "06-13-1995", "21:30", "22:00",
     "30", "A 14"],
    ["1", "1", "Test User", "06-01-1995", "09:05", "10:42", "97", "A 14"],
]
# One call each: more minutes first, then the name's bytes; the sixth
# caller is left out.
MOST_CALLS = [
    ["1", "Test User", "2"],
    ["2", "J\u00fcrgen M\u00fcller", "1"],
    ["3", "Tom & \"Jerry\"", "1"],
    ["4", "Night Owl", "1"],
    ["5", IMG, "1"],
]
MOST_MINUTES = [
    ["1", "Test User", "97"],
    ["2", "J\u00fcrgen M\u00fcller", "30"],
    ["3", "Tom & \"Jerry\"", "30"],
    ["4", "Night Owl", "20"],
    ["5", IMG, "3"],
]
DAYS = {1: 1, 13: 1, 14: 4}
HOURS = {0: 1, 9: 1, 21: 3, 23: 2}
# 1 June 1995 was a Thursday.
WEEKDAYS = ["Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"]


def skip(reason):
    print("web_page_" + PART + ": Skipped")
    print(reason)
    print("[  SKIPPED ] web_page_" + PART)
    sys.exit(SKIPPED)


def write_page(directory, words, logs=None):
    """Runs stamp-report in directory on the logs; the page's path."""
    logs = logs if logs is not None else {"NODE1.LOG": NODE1,
                                          "NODE2.LOG": NODE2}
    for name, text in logs.items():
        with open(os.path.join(directory, name), "w", encoding="latin-1",
                  newline="") as log:
            log.write(text)
    subprocess.run([PROGRAM, "--month-first", "--format=html",
                    "--output=index.html"] + words + sorted(logs),
                   cwd=directory, check=True, capture_output=True)
    return os.path.join(directory, "index.html")


# Every page the tests read: the choices of content, an empty log.
PAGES = {
    "both": (["--last=10", "--stats"], None),
    "callers": ([], None),
    "statistics": (["--stats"], None),
    "empty": (["--last=5", "--stats"], {"activity.log": ""}),
    "named": (["--last=3", "--stats", "--title=Lonely <b>Board"], None),
}


class ValidityTest(unittest.TestCase):
    def parse(self, data):
        import html5lib
        return html5lib.HTMLParser(strict=True).parse(data)

    def test_the_parser_stops_at_an_error(self):
        # The check itself: a page with a misnested tag is refused.
        import html5lib
        with self.assertRaises(html5lib.html5parser.ParseError):
            self.parse(b"<!DOCTYPE html><title>x</title><p><b>a</p></b>")

    def test_every_page_is_html5_without_a_parse_error(self):
        for name, (words, logs) in PAGES.items():
            with self.subTest(page=name), \
                    tempfile.TemporaryDirectory() as board:
                with open(write_page(board, words, logs), "rb") as page:
                    data = page.read()
                data.decode("utf-8")  # strict: raises on a bad sequence
                self.parse(data)
                self.assertNotIn(b"<script", data)
                self.assertNotIn(b"<img", data)


    def test_the_manual_pages_example_writes_a_valid_page(self):
        # The example as printed, in node 1's directory of a board with
        # two nodes; its web server's /var/www is the scratch's.
        with open(os.path.join(SOURCE, "man", "stamp-report.1"),
                  encoding="utf-8") as page:
            manual = page.read()
        examples = manual[manual.index(".Sh EXAMPLES"):]
        blocks = [block.split(".Ed")[0].replace("\\e", "\\")
                  for block in examples.split(".Bd -literal -offset indent\n")
                  if "--format=html" in block.split(".Ed")[0]]
        self.assertEqual(len(blocks), 1)
        with tempfile.TemporaryDirectory() as board:
            for node, text in (("NODE1", NODE1), ("NODE2", NODE2)):
                os.mkdir(os.path.join(board, node))
                with open(os.path.join(board, node, "activity.log"), "w",
                          encoding="latin-1", newline="") as log:
                    log.write(text)
            www = os.path.join(board, "var", "www")
            os.makedirs(os.path.join(www, "html"))
            run = subprocess.run(
                ["sh", "-e", "-c", blocks[0].replace("/var/www", www)],
                cwd=os.path.join(board, "NODE1"), capture_output=True,
                env=dict(os.environ, PATH=os.path.dirname(PROGRAM) + ":" +
                         os.environ.get("PATH", "/usr/bin:/bin")))
            self.assertEqual(run.returncode, 0, run.stderr)
            with open(os.path.join(www, "html", "callers.html"),
                      "rb") as page:
                data = page.read()
        self.parse(data)
        self.assertIn("J\u00fcrgen M\u00fcller".encode("utf-8"), data)
        self.assertIn(b"Night Owl", data)


class BrowserTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for flag in ("--headless=new", "--no-sandbox", "--disable-gpu",
                     "--disable-dev-shm-usage", "--window-size=1280,900"):
            options.add_argument(flag)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        cls.driver = webdriver.Chrome(service=Service(CHROMEDRIVER),
                                      options=options)
        # Counts the alerts that anything on a page would raise; put in
        # by the browser before each page, not by the page.
        cls.driver.execute_cdp_cmd(
            "Page.addScriptToEvaluateOnNewDocument",
            {"source": "window.alerts = 0;"
                       "window.alert = function () { window.alerts++; };"})
        cls.board = tempfile.mkdtemp()
        cls.pages = {}
        for name, (words, logs) in PAGES.items():
            directory = os.path.join(cls.board, name)
            os.mkdir(directory)
            cls.pages[name] = write_page(directory, words, logs)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        shutil.rmtree(cls.board)

    def open(self, path, width=1280, dark=False, media=""):
        self.driver.execute_cdp_cmd(
            "Emulation.setDeviceMetricsOverride",
            {"width": width, "height": 900, "deviceScaleFactor": 1,
             "mobile": width < 600})
        self.driver.execute_cdp_cmd(
            "Emulation.setEmulatedMedia",
            {"media": media,
             "features": [{"name": "prefers-color-scheme",
                           "value": "dark" if dark else "light"}]})
        self.driver.get("file://" + path)
        self.driver.get_log("browser")  # what came before this page

    def rows(self, selector):
        from selenium.webdriver.common.by import By
        return [[cell.get_attribute("textContent")
                 for cell in row.find_elements(By.CSS_SELECTOR, "th, td")]
                for row in self.driver.find_elements(By.CSS_SELECTOR,
                                                     selector)]

    def table_after(self, caption):
        """The body rows of the table with this caption."""
        rows = self.driver.execute_script(
            "for (const c of document.querySelectorAll('caption')) {"
            "  if (c.textContent !== arguments[0]) continue;"
            "  return [...c.parentElement.tBodies[0].rows].map("
            "      r => [...r.cells].map(cell => cell.textContent));"
            "}"
            "return null;", caption)
        self.assertIsNotNone(rows, caption)
        return rows

    def test_loads_without_a_console_message(self):
        for name, path in self.pages.items():
            with self.subTest(page=name):
                self.driver.get("about:blank")
                self.driver.get_log("browser")
                self.driver.get("file://" + path)
                first = {"statistics": "Call", "named": "Lonely"}
                self.assertEqual(self.driver.title.split(" ")[0],
                                 first.get(name, "Last"))
                self.assertEqual(self.driver.get_log("browser"), [])

    def test_the_tables_hold_the_callers_and_the_counts(self):
        self.open(self.pages["both"])
        self.assertEqual(
            self.rows("section[aria-labelledby=callers] tbody tr"), NEWEST)
        headers = self.rows("section[aria-labelledby=callers] thead tr")
        self.assertEqual(headers, [["Call", "Node", "Name", "Date", "On",
                                    "Off", "Min", "Note"]])
        notes = self.driver.execute_script(
            "return [...document.querySelectorAll("
            "    'section[aria-labelledby=callers] p')]"
            ".map(p => p.textContent);")
        self.assertEqual(notes, ["7 calls in the logs; 1 odd line skipped"])
        self.assertEqual(self.table_after("Most calls"), MOST_CALLS)
        self.assertEqual(self.table_after("Most time online"), MOST_MINUTES)
        self.assertEqual(
            self.table_after("Calls per day"),
            [["06-%02d-1995" % day, str(DAYS.get(day, 0))]
             for day in range(1, 15)])
        self.assertEqual(
            self.table_after("Calls per hour of the logon"),
            [["%02d:00\u2013%02d:59" % (hour, hour), str(HOURS.get(hour, 0))]
             for hour in range(24)])

    def test_each_picture_has_its_title_and_text_equivalent(self):
        from selenium.webdriver.common.by import By
        self.open(self.pages["both"])
        pictures = self.driver.find_elements(By.CSS_SELECTOR, "svg")
        self.assertEqual(len(pictures), 2)
        days, hours = pictures
        # Chromium names the role "image", its newer name.
        self.assertIn(days.aria_role, ("img", "image"))
        self.assertEqual(days.accessible_name,
                         "Calls per day, the 14 days to 06-14-1995")
        self.assertEqual(
            days.find_element(By.TAG_NAME, "desc").get_attribute(
                "textContent"),
            ", ".join("06-%02d-1995: %d" % (day, DAYS.get(day, 0))
                      for day in range(1, 15)))
        self.assertEqual(hours.accessible_name,
                         "Calls per hour of the logon "
                         "(the tallest bar: 3 calls)")
        self.assertEqual(
            hours.find_element(By.TAG_NAME, "desc").get_attribute(
                "textContent"),
            ", ".join("%02d:00: %d" % (hour, HOURS.get(hour, 0))
                      for hour in range(24)))
        # One bar for each day or hour with a call; the tallest the full
        # height, half the calls half as tall.
        heights = [int(bar.get_attribute("height")) for bar in
                   hours.find_elements(By.CSS_SELECTOR, "rect.bar")]
        self.assertEqual(heights, [34, 34, 100, 67])
        self.assertEqual(len(days.find_elements(By.CSS_SELECTOR,
                                                "rect.bar")), 3)

    def test_the_pictures_label_days_with_dates_and_bars_with_counts(self):
        from selenium.webdriver.common.by import By
        self.open(self.pages["both"])
        days, hours = self.driver.find_elements(By.CSS_SELECTOR, "svg")

        def texts(picture):
            # Each label with where it is drawn, left to right.
            labels = [(float(t.get_attribute("x")), float(t.get_attribute("y")),
                       t.get_attribute("textContent"), t.is_displayed())
                      for t in picture.find_elements(By.TAG_NAME, "text")]
            self.assertTrue(all(shown for _, _, _, shown in labels))
            return sorted(labels)

        # Under each day's place its month and day, and below that its
        # weekday; over each bar its count, above the bar's top.
        labels = texts(days)
        under = [text for _, y, text, _ in labels if y > 118]
        self.assertEqual(under, [part for day in range(1, 15)
                                 for part in ("06-%02d" % day,
                                              WEEKDAYS[(day - 1) % 7])])
        over = [text for _, y, text, _ in labels if y < 118]
        self.assertEqual(over, [str(DAYS[day]) for day in sorted(DAYS)])
        bars = {round(float(b.get_attribute("x"))): int(b.get_attribute("y"))
                for b in days.find_elements(By.CSS_SELECTOR, "rect.bar")}
        for x, y, text, _ in labels:
            if y < 118:
                self.assertLess(y, bars[round(x) - 15])
        # The hours: a count over every bar, as the days have.
        labels = texts(hours)
        self.assertEqual([text for _, y, text, _ in labels if y < 118],
                         [str(HOURS[hour]) for hour in sorted(HOURS)])
        self.assertEqual([text for _, y, text, _ in labels if y > 118],
                         ["%02d" % hour for hour in range(0, 24, 3)])
        # The counts are legible: no two labels of a picture overlap.
        for picture in (days, hours):
            boxes = self.driver.execute_script(
                "return [...arguments[0].querySelectorAll('text')].map("
                "  t => { const r = t.getBoundingClientRect();"
                "         return [r.left, r.top, r.right, r.bottom]; });",
                picture)
            for i, a in enumerate(boxes):
                for b in boxes[i + 1:]:
                    self.assertFalse(a[0] < b[2] and b[0] < a[2] and
                                     a[1] < b[3] and b[1] < a[3], (a, b))

    def test_the_boards_name_heads_the_page(self):
        self.open(self.pages["named"])
        self.assertEqual(self.driver.title,
                         "Lonely <b>Board: Last callers and call statistics")
        heading = self.driver.execute_script(
            "return [document.querySelectorAll('h1').length,"
            " document.querySelector('h1').textContent,"
            " document.querySelectorAll('b').length,"
            " document.querySelector('h1 + p').textContent];")
        self.assertEqual(heading[:3], [1, "Lonely <b>Board", 0])
        self.assertRegex(heading[3],
                         r"^Last callers and call statistics, updated "
                         r"\d\d-\d\d-\d{4} \d\d:\d\d$")

    def test_a_hostile_name_makes_no_element_and_runs_nothing(self):
        count = ("return [document.querySelectorAll('img').length,"
                 " document.querySelectorAll('svg').length,"
                 " document.querySelectorAll('[onerror], [onload]').length,"
                 " window.alerts];")
        self.open(self.pages["both"])
        time.sleep(0.5)
        # The two pictures are the only SVG elements.
        self.assertEqual(self.driver.execute_script(count), [0, 2, 0, 0])
        names = self.driver.execute_script(
            "return [...document.querySelectorAll('td.name')]"
            ".map(cell => cell.textContent);")
        self.assertEqual(names.count(IMG), 3)
        self.assertEqual(names.count(SVG), 1)
        # The same names as markup on a page of their own are elements and
        # run: what the counts above would see if the names were not text.
        control = os.path.join(self.board, "control.html")
        with open(control, "w", encoding="utf-8") as page:
            page.write("<!DOCTYPE html><title>x</title>" + IMG + SVG)
        self.open(control)
        for _ in range(50):
            counts = self.driver.execute_script(count)
            if counts[3]:
                break
            time.sleep(0.05)
        self.assertEqual(counts, [1, 1, 2, 1])

    def test_nothing_overflows_a_phone_or_a_desktop(self):
        for width in (360, 1280):
            for name, path in self.pages.items():
                with self.subTest(width=width, page=name):
                    self.open(path, width)
                    self.assertEqual(
                        self.driver.execute_script(
                            "return window.innerWidth;"), width)
                    wide = self.driver.execute_script(
                        "const w = document.documentElement.clientWidth;"
                        "const out = [];"
                        "if (document.documentElement.scrollWidth > w)"
                        "  out.push('page ' +"
                        "           document.documentElement.scrollWidth);"
                        "for (const e of document.body.querySelectorAll("
                        "    '*')) {"
                        "  const r = e.getBoundingClientRect();"
                        "  if (r.right > w + 0.5 || r.left < -0.5 ||"
                        "      e.scrollWidth > e.clientWidth + 1 &&"
                        "      getComputedStyle(e).overflowX !== 'visible')"
                        "    out.push(e.tagName + ' ' + r.left + '..' +"
                        "             r.right);"
                        "}"
                        "return out;")
                    self.assertEqual(wide, [])

    def test_light_and_dark_follow_the_reader_and_print_is_plain(self):
        colours = []
        for dark, media in ((False, ""), (True, ""), (True, "print")):
            self.open(self.pages["both"], dark=dark, media=media)
            colours.append(self.driver.execute_script(
                "const s = getComputedStyle(document.body);"
                "return [s.backgroundColor, s.color];"))
        light, dark, printed = colours
        self.assertEqual(light, ["rgb(251, 251, 250)", "rgb(28, 32, 36)"])
        self.assertEqual(dark, ["rgb(21, 24, 28)", "rgb(228, 231, 235)"])
        self.assertEqual(printed, ["rgb(255, 255, 255)", "rgb(0, 0, 0)"])


def find_browser():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


if __name__ == "__main__":
    if PART == "browser":
        CHROMIUM = find_browser()
        CHROMEDRIVER = shutil.which("chromedriver")
        try:
            import selenium  # noqa: F401
        except ImportError:
            skip("no Selenium for Python: apt-get install python3-selenium")
        if not CHROMIUM:
            skip("no Chromium: apt-get install chromium")
        if not CHROMEDRIVER:
            skip("no chromedriver: apt-get install chromium-driver")
        tests = BrowserTest
    else:
        try:
            import html5lib  # noqa: F401
        except ImportError:
            skip("no html5lib for Python: apt-get install python3-html5lib")
        tests = ValidityTest
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(tests)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)
