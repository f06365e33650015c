#!/usr/bin/env python3
"""traverse-archive report of 10,000 one-point runs: an index page and pages of at most a few
hundred runs beside it, every link between them leading to a page that is there, each page
small enough for a browser, and the index and a page opened in headless Chromium. A
truncated averages file among them is drawn from the rows it still has.

Usage: large_report_in_browser_test.py TRAVERSE_ARCHIVE MAKE_RUN TRAVERSE_AVERAGE
Exits with 77 (skipped) when Chromium is not installed.
"""
import os
import re
import shutil
import sys
import tempfile

sys.dont_write_bytecode = True  # no cache beside the sources
from browser_support import archive, averaged, check, finish, headless, run  # noqa: E402

RUNS = 10000


def headless_dom(folder, page):
    dumped = headless(folder, "--dump-dom", "file://" + os.path.join(folder, page), timeout=240)
    check(dumped.returncode == 0, "%s: chromium failed: %r" % (page, dumped.stderr[-300:]))
    return dumped.stdout.decode("utf-8")


with tempfile.TemporaryDirectory() as folder:
    runs = os.path.join(folder, "runs")
    os.mkdir(runs)
    averaged(folder, "ONE", 1)
    # Copies of one run; the sample and averages files as hard links (read alike either way).
    for i in range(RUNS - 1):
        name = os.path.join(runs, "R%05d" % i)
        shutil.copy(os.path.join(folder, "ONE.DT1"), name + ".DT1")
        os.link(os.path.join(folder, "ONE.DT2"), name + ".DT2")
        os.link(os.path.join(folder, "ONE.TAV"), name + ".TAV")
    # The 5,001st run: 6 points, its averages file cut inside the fourth row.
    averaged(folder, "CUT", 6)
    for extension in ("DT1", "DT2"):
        shutil.copy(os.path.join(folder, "CUT." + extension),
                    os.path.join(runs, "R04999a." + extension))
    with open(os.path.join(folder, "CUT.TAV"), "rb") as f:
        lines = f.read().split(b"\r\n")
    with open(os.path.join(runs, "R04999a.TAV"), "wb") as f:
        f.write(b"\r\n".join(lines[:7]) + b"\r\n" + lines[7][:30])

    refused = run([archive, "report", "runs"], folder, timeout=240)
    check(refused.returncode == 2 and b"give -o FILE.html" in refused.stderr,
          "stdout: %r %r" % (refused.returncode, refused.stderr))
    made = run([archive, "report", "-o", "big.html", "runs"], folder, timeout=240)
    check(made.returncode == 0, "report failed: %r" % made.stderr[-500:])
    pages = sorted(n for n in os.listdir(folder) if n.startswith("big"))
    expected = sorted(["big.html"] + ["big-%d.html" % (i + 1) for i in range(50)])
    check(pages == expected, "pages written: %r" % pages[:5])
    largest = max(os.path.getsize(os.path.join(folder, n)) for n in pages)
    check(largest < 8 << 20, "a page of %d bytes" % largest)

    # Every link leads to a page of the report or into the page itself.
    for name in pages:
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            text = f.read()
        for reference in re.findall(r'href="([^"]*)"', text):
            check(reference.startswith("#") or reference in pages,
                  "%s links to %r" % (name, reference))
    with open(os.path.join(folder, "big-1.html"), encoding="utf-8") as f:
        first = f.read()
    check('href="big-2.html">Next' in first and 'href="big.html">Index' in first,
          "page 1 lacks its links")

    index = headless_dom(folder, "big.html")
    check("10000 runs." in index, "the index lacks the run count")
    histogram = re.search(r'<table id="histogram">(.*?)</table>', index, re.S)
    check(histogram is not None and histogram.group(1).count("<tr>") >= 3,
          "the index lacks the histogram")
    listed = re.search(r'<table id="pages">(.*?)</table>', index, re.S)
    check(listed is not None and listed.group(1).count('<a href="big-') == 50,
          "the index does not list the 50 pages")

    # Run 5,001 is the first of page 26.
    page = headless_dom(folder, "big-26.html")
    sections = re.findall(r'<section class="run" id="run-(\d+)">(.*?)</section>', page, re.S)
    check(len(sections) == 200 and sections[0][0] == "5001",
          "page 26 holds %d sections from %r" % (len(sections), sections[:1]))
    check(all("<svg" in body for _, body in sections), "a run of page 26 has no picture")
    cut = sections[0][1] if sections else ""
    check("Drawn from the 3 rows" in cut and cut.count("<polyline") >= 5,
          "the truncated run is not drawn from its rows: %r" % cut[:300])

finish("ok: 10,000 runs on 50 pages and an index, opened in Chromium")
