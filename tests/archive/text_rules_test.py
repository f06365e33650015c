#!/usr/bin/env python3
"""Control bytes and names that are not UTF-8, through every verb: report lines show them as
\\xNN and are never cut or split, the CSV reads back with Python's csv module, and the HTML
is valid UTF-8 without a control byte.

Usage: text_rules_test.py TRAVERSE_ARCHIVE MAKE_RUN
"""
import csv
import io
import os
import re
import subprocess
import sys
import tempfile

archive, make_run = (os.fsencode(os.path.abspath(p)) for p in sys.argv[1:3])
failures = []

TITLE = b"Bell \x07 escape \x1b[2J nul \x00 end"
# Bytes that may stand in text for people only as what they are: LF ends a line.
RAW_CONTROL = re.compile(rb"[\x00-\x09\x0b-\x1f\x7f]")


def check(condition, message):
    if not condition:
        failures.append(message)


def tool(words, folder):
    return subprocess.run([archive] + words, cwd=folder, capture_output=True)


def make(folder, stem, points=3):
    made = subprocess.run([make_run, b"--points", str(points).encode(), b"--expect", os.devnull.encode(),
                           stem + b".DT1", stem + b".DT2"], cwd=folder, capture_output=True)
    assert made.returncode == 0, made.stderr


with tempfile.TemporaryDirectory() as name:
    folder = os.fsencode(name)
    make(folder, b"TITLED")
    path = os.path.join(folder, b"TITLED.DT1")
    with open(path, "rb") as f:
        lines = f.read().split(b"\r\n")
    lines[1] = TITLE
    with open(path, "wb") as f:
        f.write(b"\r\n".join(lines))
    make(folder, b"caf\xe9")        # Latin-1, not UTF-8
    make(folder, b"two\nlines")

    tool([b"average", b"."], folder)
    # A stored title that differs from the run's: verify shows both, control bytes and all.
    stored = os.path.join(folder, b"TITLED.TAV")
    with open(stored, "rb") as f:
        data = f.read()
    with open(stored, "wb") as f:
        f.write(data.replace(b" end", b" END", 1))
    for verb in ([b"average", b"."], [b"verify", b"."], [b"check", b"."]):
        result = tool(verb, folder)
        for stream, text in (("output", result.stdout), ("errors", result.stderr)):
            check(not RAW_CONTROL.search(text), f"{verb[0]} {stream} holds a raw control byte: {text!r}")
        out = result.stdout
        check(b"two\\x0alines" in out, f"{verb[0]}: the newline of a name is not shown: {out!r}")
        check(b"caf\\xe9" in out, f"{verb[0]}: the Latin-1 byte is not shown: {out!r}")
        lines = out.decode("utf-8").split("\n")
        check(not any(line.startswith("lines") for line in lines),
              f"{verb[0]}: a name split its line: {out!r}")
    verified = tool([b"verify", b"."], folder).stdout
    check(b"\\x1b[2J nul \\x00 END" in verified, f"verify does not show the stored title: {verified!r}")
    checked = tool([b"check", b"."], folder).stdout
    # The title is shown, and what follows its NUL is still there.
    check(b"\\x07 escape \\x1b[2J nul \\x00 end" in checked, f"check does not show the title: {checked!r}")
    titled = checked[checked.index(b"TITLED:"):]
    check(b"point" in titled, f"check cut the run's findings after the title: {checked!r}")

    exported = tool([b"export", b"-o", b"all.csv", b"."], folder)
    check(exported.returncode == 0, f"export failed: {exported.stderr!r}")
    with open(os.path.join(folder, b"all.csv"), "rb") as f:
        table = f.read()
    try:
        rows = list(csv.DictReader(io.StringIO(table.decode("utf-8"), newline="")))
        runs = {row["run"] for row in rows}
        check("caf\ufffd" in runs, f"the Latin-1 name is not U+FFFD in the CSV: {sorted(runs)}")
        check("two\nlines" in runs, f"the name with a newline is not one field: {sorted(runs)}")
    except UnicodeDecodeError as error:
        check(False, f"the CSV is not UTF-8: {error}")

    reported = tool([b"report", b"-o", b"page.html", b"."], folder)
    check(reported.returncode in (0, 1, 3), f"report failed: {reported.stderr!r}")
    with open(os.path.join(folder, b"page.html"), "rb") as f:
        page = f.read()
    try:
        page.decode("utf-8")
    except UnicodeDecodeError as error:
        check(False, f"the page is not UTF-8: {error}")
    # TAB and LF are the page's own layout; the runs' text brings no control byte.
    raw = RAW_CONTROL.search(page.replace(b"\t", b""))
    check(raw is None, "the page holds a raw control byte: %r" % (page[max(raw.start() - 40, 0):][:80] if raw else b""))

for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
