#!/usr/bin/env python3
"""traverse-archive report --verify opened in headless Chromium: the rendered DOM holds the
summary, the table of runs, the overlay of the folder's runs and a picture per averaged run,
and a screenshot is not blank and shows the overlay's second colour.

Usage: report_in_browser_test.py TRAVERSE_ARCHIVE MAKE_RUN TRAVERSE_AVERAGE
Exits with 77 (skipped) when Chromium is not installed.
"""
import html.parser
import os
import re
import shutil
import struct
import sys
import tempfile
import zlib

sys.dont_write_bytecode = True  # no cache beside the sources
from browser_support import averaged, check, finish, headless, run  # noqa: E402
from browser_support import archive, average  # noqa: E402


class Dom(html.parser.HTMLParser):
    """The parts of the rendered page that the test looks at."""

    def __init__(self):
        super().__init__()
        self.stack = []
        self.rows = []          # the cells' texts of each row of table#runs' body
        self.sections = {}      # run section id -> counts of svg, polyline elements
        self.scripts = 0
        self.summary = ""
        self.in_summary = 0
        self.section = None
        self.overlay = {"svg": 0, "polyline": 0, "legend": []}
        self.in_overlay = 0
        self.in_legend_name = 0

    def handle_starttag(self, tag, attributes):
        attributes = dict(attributes)
        self.stack.append((tag, attributes))
        if tag == "script":
            self.scripts += 1
        if tag == "section" and attributes.get("id") == "summary":
            self.in_summary = len(self.stack)
        if tag == "section" and attributes.get("class") == "run":
            self.section = attributes["id"]
            self.sections[self.section] = {"svg": 0, "polyline": 0}
        if self.section and tag in ("svg", "polyline"):
            self.sections[self.section][tag] += 1
        if tag == "div" and attributes.get("class") == "overlay":
            self.in_overlay = len(self.stack)
        if self.in_overlay and tag in ("svg", "polyline"):
            self.overlay[tag] += 1
        if self.in_overlay and tag == "text" and attributes.get("class") == "legend-name":
            self.in_legend_name = len(self.stack)
            self.overlay["legend"].append("")
        if tag == "tr" and self.inside("tbody") and self.inside_table("runs"):
            self.rows.append([])
        if tag == "td" and self.rows and self.inside_table("runs"):
            self.rows[-1].append("")

    def handle_endtag(self, tag):
        while self.stack:
            name, attributes = self.stack.pop()
            if name == "section" and attributes.get("class") == "run":
                self.section = None
            if self.in_summary > len(self.stack):
                self.in_summary = 0
            if self.in_overlay > len(self.stack):
                self.in_overlay = 0
            if self.in_legend_name > len(self.stack):
                self.in_legend_name = 0
            if name == tag:
                break

    def handle_data(self, data):
        if self.in_legend_name:
            self.overlay["legend"][-1] += data
        if self.in_summary:
            self.summary += data
        if self.rows and self.inside("td") and self.inside_table("runs"):
            self.rows[-1][-1] += data

    def inside(self, tag):
        return any(name == tag for name, _ in self.stack)

    def inside_table(self, table_id):
        return any(name == "table" and a.get("id") == table_id for name, a in self.stack)


def png_pixels(data):
    """Width, height and rows of RGB(A) bytes of an 8-bit PNG without interlacing."""
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "the screenshot is no PNG")
    at, idat, width, height, channels = 8, b"", 0, 0, 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            check(depth == 8 and colour in (2, 6), "unexpected PNG format")
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + predictor) & 0xFF
        rows.append(line)
        previous = line
    return width, height, channels, rows


with tempfile.TemporaryDirectory() as folder:
    for name, points in (("PLAIN", 12), ("WIDE", 60), ("ODD", 3)):
        averaged(folder, name, points)
    # A title of markup and code page 437 letters, and a run that cannot be read.
    with open(os.path.join(folder, "ODD.TAV"), "rb") as f:
        lines = f.read().split(b"\r\n")
    lines[1] = b"<script>document.title='x'</script> & Gr\x94\xe1e".ljust(80)
    with open(os.path.join(folder, "ODD.TAV"), "wb") as f:
        f.write(b"\r\n".join(lines))
    with open(os.path.join(folder, "ODD.DT1"), "rb") as f:
        lines = f.read().split(b"\r\n")
    lines[1] = b"<script>document.title='x'</script> & Gr\x94\xe1e"
    with open(os.path.join(folder, "ODD.DT1"), "wb") as f:
        f.write(b"\r\n".join(lines))
    with open(os.path.join(folder, "WIDE.TAV"), "rb") as f:
        wide = f.read().split(b"\r\n")
    wide[4] = wide[4][:17] + (b"9" if wide[4][17:18] != b"9" else b"8") + wide[4][18:]
    with open(os.path.join(folder, "WIDE.TAV"), "wb") as f:
        f.write(b"\r\n".join(wide))
    with open(os.path.join(folder, "BAD.DT1"), "wb") as f:
        f.write(b"\r\nBAD RUN\r\n 1X\r\n")
    with open(os.path.join(folder, "BAD.DT2"), "wb") as f:
        f.write(b"")

    made = run([archive, "report", "--verify", "--program", average, "-o", "report.html", "."],
               folder)
    check(made.returncode == 0, "report failed: %r" % made.stderr)
    with open(os.path.join(folder, "report.html"), encoding="utf-8") as f:
        page = f.read()
    # Nothing that a browser would fetch: links stay in the page, the only URL is the SVG
    # namespace.
    for reference in re.findall(r'(?:src|href)="([^"]*)"', page):
        check(reference.startswith("#"), "the page refers to %r" % reference)
    check(set(re.findall(r"https?://[^\"' ]*", page)) == {"http://www.w3.org/2000/svg"},
          "the page names URLs")

    url = "file://" + os.path.join(folder, "report.html")
    dumped = headless(folder, "--dump-dom", url)
    check(dumped.returncode == 0, "chromium --dump-dom failed: %r" % dumped.stderr[-500:])
    dom = Dom()
    dom.feed(dumped.stdout.decode("utf-8"))
    check(dom.scripts == 0, "the rendered page holds %d script elements" % dom.scripts)
    check("4 runs." in dom.summary and "Check: 3 ok, 0 with warnings, 1 with errors." in dom.summary,
          "summary: %r" % dom.summary)
    check("Verify: 2 ok, 0 with warnings, 1 with errors." in dom.summary,
          "verify summary: %r" % dom.summary)
    names = [row[0] for row in dom.rows]
    check(names == ["BAD", "ODD", "PLAIN", "WIDE"], "table rows: %r" % dom.rows)
    by_name = {row[0]: row for row in dom.rows}
    check(by_name.get("ODD", [""] * 6)[1] == "<script>document.title='x'</script> & Gr\u00f6\u00dfe",
          "the title is not shown as text: %r" % by_name.get("ODD"))
    check(by_name.get("PLAIN", [""] * 6)[2:6] == ["12", "1.024 Hz", "ok", "ok identical"],
          "PLAIN row: %r" % by_name.get("PLAIN"))
    check(by_name.get("ODD", [""] * 6)[5] == "ok identical", "ODD row: %r" % by_name.get("ODD"))
    # A digit of WIDE.TAV was changed, so verify finds it different.
    check(by_name.get("WIDE", [""] * 6)[5] == "error different (1 of 60 rows)",
          "WIDE row: %r" % by_name.get("WIDE"))
    check(by_name.get("BAD", [""] * 6)[4:6] == ["error", ""], "BAD row: %r" % by_name.get("BAD"))
    # The folder's three drawable runs side by side: five panels of a curve each, and a
    # legend entry each, in the order of the table.
    check(dom.overlay["svg"] == 1 and dom.overlay["polyline"] >= 15,
          "overlay: %r" % dom.overlay)
    check(dom.overlay["legend"] == ["ODD", "PLAIN", "WIDE"],
          "overlay legend: %r" % dom.overlay["legend"])
    pictures = {i: s for i, s in dom.sections.items()}
    check(len(pictures) == 4, "run sections: %r" % pictures)
    for index, name in enumerate(names, start=1):
        counts = pictures.get("run-%d" % index, {"svg": 0, "polyline": 0})
        if name == "BAD":
            check(counts["svg"] == 0, "a picture for the unreadable run")
        else:
            check(counts["svg"] == 1 and counts["polyline"] >= 5,
                  "%s: picture %r" % (name, counts))

    shot = headless(folder, "--window-size=1280,1800", "--screenshot=" +
                    os.path.join(folder, "shot.png"), url)
    check(shot.returncode == 0, "chromium --screenshot failed: %r" % shot.stderr[-500:])
    with open(os.path.join(folder, "shot.png"), "rb") as f:
        width, height, channels, rows = png_pixels(f.read())
    check((width, height) == (1280, 1800), "screenshot of %dx%d" % (width, height))
    coloured = blue = vermillion = 0
    for line in rows:
        for x in range(0, width * channels, channels):
            r, g, b = line[x], line[x + 1], line[x + 2]
            if (r, g, b) != (255, 255, 255):
                coloured += 1
            # The U curve's blue, #1f5fa8.
            if abs(r - 0x1f) < 24 and abs(g - 0x5f) < 24 and abs(b - 0xa8) < 24:
                blue += 1
            # The overlay's second run, in the palette's vermillion #D55E00 (near the single
            # pictures' orange #e0701a, hence the narrow match).
            if abs(r - 0xd5) < 10 and abs(g - 0x5e) < 10 and b < 10:
                vermillion += 1
    check(coloured > width * height // 50, "the screenshot is almost blank (%d pixels)" % coloured)
    check(blue > 200, "no curve of U in the screenshot (%d blue pixels)" % blue)
    check(vermillion > 100, "no second run in the overlay (%d vermillion pixels)" % vermillion)
    if os.environ.get("KEEP_REPORT_SCREENSHOT"):
        shutil.copy(os.path.join(folder, "shot.png"), os.environ["KEEP_REPORT_SCREENSHOT"])

finish("ok: the report renders in Chromium with its table, overlay and pictures")
