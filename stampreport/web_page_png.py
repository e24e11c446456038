#!/usr/bin/python3
"""The picture of the sample web page in the sysop's guide: the page that
stamp-report writes from docs/webpage-node1.log and docs/webpage-node2.log,
the whole of it as headless Chromium shows it 1,100 pixels wide, in the
light colours (Debian's chromium, chromium-driver and python3-selenium).

    web_page_png.py STAMP_REPORT DOCS_DIR
"""
import os
import subprocess
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

WIDTH = 1100


def main():
    program, docs = sys.argv[1], os.path.abspath(sys.argv[2])
    with tempfile.TemporaryDirectory() as scratch:
        page = os.path.join(scratch, "index.html")
        subprocess.run([program, "--month-first", "--last=10", "--stats",
                        "--format=html", "--output=" + page,
                        "webpage-node1.log", "webpage-node2.log"],
                       cwd=docs, check=True)
        options = webdriver.ChromeOptions()
        for flag in ("--headless=new", "--no-sandbox", "--disable-gpu",
                     "--hide-scrollbars"):
            options.add_argument(flag)
        driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"),
                                  options=options)
        try:
            metrics = {"width": WIDTH, "height": 800, "deviceScaleFactor": 1,
                       "mobile": False}
            driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                   metrics)
            driver.execute_cdp_cmd(
                "Emulation.setEmulatedMedia",
                {"features": [{"name": "prefers-color-scheme",
                               "value": "light"}]})
            driver.get("file://" + page)
            metrics["height"] = driver.execute_script(
                "return document.documentElement.scrollHeight;")
            driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                   metrics)
            with open(os.path.join(docs, "webpage.png"), "wb") as picture:
                picture.write(driver.get_screenshot_as_png())
        finally:
            driver.quit()


if __name__ == "__main__":
    main()
