#!/usr/bin/env python3
"""traverse-archive export, read back with a real CSV reader, equals the averages files.

Usage: export_read_back_test.py TRAVERSE_ARCHIVE MAKE_RUN TRAVERSE_AVERAGE
"""
import csv
import math
import os
import subprocess
import sys
import tempfile
from decimal import Decimal

archive, make_run, average = (os.path.abspath(p) for p in sys.argv[1:4])
failures = []

COLUMNS = ("run,title,frequency,point,y_m,u_m_s,v_m_s,uu_m2_s2,vv_m2_s2,uv_m2_s2,"
           "tu,tv,ruv,se_u_m_s,se_v_m_s,se_u_independent_m_s,se_v_independent_m_s,"
           "n_eff_u,n_eff_v,integral_scale_u_samples,integral_scale_v_samples").split(",")
SHIFTS = [-3, -3, -3, -6, -6, -6]


def check(condition, message):
    if not condition:
        failures.append(message)


def run(arguments, cwd):
    return subprocess.run(arguments, cwd=cwd, capture_output=True)


def make_averaged_run(folder, name, points, title=None):
    words = [make_run, "--points", str(points), "--expect", os.devnull,
             name + ".DT1", name + ".DT2"]
    if title is not None:
        words[1:1] = ["--title", title]
    made = run(words, folder)
    assert made.returncode == 0, made.stderr
    averaged = subprocess.run([average, name + ".DT1", name + ".DT2", name + ".TAV"],
                              cwd=folder, input=b"\n\n\n", capture_output=True)
    assert averaged.returncode == 0, averaged.stderr


def tav_rows(path):
    """The row lines of an averages file and its frequency field, as bytes."""
    with open(path, "rb") as f:
        lines = f.read().split(b"\r\n")
    return lines[4:4 + int(lines[2][:5])], lines[2][22:27], lines[1]


with tempfile.TemporaryDirectory() as folder:
    make_averaged_run(folder, "PLAIN", 12)
    make_averaged_run(folder, "WIDE", 40)
    make_averaged_run(folder, "ODD", 3, title='Str\u00f6mung, "Platte" 20\u00b0C')
    # The title as a DOS machine wrote it, in code page 437, and a field of asterisks.
    odd = os.path.join(folder, "ODD.TAV")
    with open(odd, "rb") as f:
        data = f.read()
    lines = data.split(b"\r\n")
    lines[1] = (b'Str\x94mung, "Platte" 20\xf8C').ljust(80)
    lines[5] = lines[5][:13] + b"*" * 12 + lines[5][25:]
    with open(odd, "wb") as f:
        f.write(b"\r\n".join(lines))
    expected_titles = {"PLAIN": None, "WIDE": None,
                       "ODD": 'Str\u00f6mung, "Platte" 20\u00b0C'}

    out = os.path.join(folder, "all.csv")
    exported = run([archive, "export", "-o", out, "."], folder)
    check(exported.returncode == 0, "export failed: %r" % exported.stderr)
    to_stdout = run([archive, "export", "."], folder)
    with open(out, "rb") as f:
        written = f.read()
    check(to_stdout.stdout == written, "standard output and -o differ")
    check(written.count(b"\r\n") == 1 + 12 + 40 + 3, "not one CR LF line per point")

    with open(out, newline="", encoding="utf-8") as f:
        table = list(csv.reader(f))
    check(table[0] == COLUMNS, "header is %r" % table[0])
    seen = {}
    for row in table[1:]:
        check(len(row) == len(COLUMNS), "row of %d cells: %r" % (len(row), row))
        cell = dict(zip(COLUMNS, row))
        name = cell["run"]
        rows, frequency, title = tav_rows(os.path.join(folder, name + ".TAV"))
        point = int(cell["point"])
        seen[name] = seen.get(name, 0) + 1
        check(point == seen[name], "%s: points out of order" % name)
        line = rows[point - 1].decode("ascii")
        check(Decimal(cell["frequency"]) == Decimal(frequency.decode("ascii")),
              "%s: frequency %s" % (name, cell["frequency"]))
        if expected_titles[name] is not None:
            check(cell["title"] == expected_titles[name], "title %r" % cell["title"])
        else:
            check(cell["title"] == title.decode("ascii").rstrip(), "title %r" % cell["title"])
        values = []
        for index, column in enumerate(COLUMNS[4:10]):
            field = line[1 + 12 * index:13 + 12 * index]
            if "*" in field:
                check(cell[column] == "", "%s %d %s: asterisks gave %r" % (name, point, column, cell[column]))
                values.append(None)
                continue
            want = Decimal(field.strip()).scaleb(SHIFTS[index])
            check(Decimal(cell[column]) == want,
                  "%s %d %s: %s, the file says %s" % (name, point, column, cell[column], field))
            values.append(float(want))
        y, u, v, uu, vv, uv = values

        def near(column, value):
            if value is None:
                check(cell[column] == "", "%s %d %s should be empty" % (name, point, column))
            else:
                check(cell[column] != "" and math.isclose(float(cell[column]), value,
                                                          rel_tol=1e-5, abs_tol=1e-12),
                      "%s %d %s: %s, expected %r" % (name, point, column, cell[column], value))

        defined = u is not None and u != 0
        near("tu", math.sqrt(uu) / u if defined and uu is not None and uu >= 0 else None)
        near("tv", math.sqrt(vv) / u if defined and vv is not None and vv >= 0 else None)
        near("ruv", uv / math.sqrt(uu * vv) if None not in (uu, vv, uv) and uu > 0 and vv > 0
             else None)
        near("se_u_independent_m_s", math.sqrt(uu / 512) if uu is not None and uu >= 0
             else None)
        near("se_v_independent_m_s", math.sqrt(vv / 512) if vv is not None and vv >= 0
             else None)
        # The correlated errors rest on the effective counts of the same row, which lie
        # between 1 and the 512 samples, as the integral scales lie at or above 1.
        for channel, variance in (("u", uu), ("v", vv)):
            count = float(cell["n_eff_" + channel])
            scale = float(cell["integral_scale_%s_samples" % channel])
            check(1 <= count <= 512 and scale >= 1 and
                  math.isclose(count, 512 / (2 * scale - 1), rel_tol=1e-4),
                  "%s %d: n_eff_%s %r, scale %r" % (name, point, channel, count, scale))
            near("se_%s_m_s" % channel, math.sqrt(variance / count)
                 if variance is not None and variance >= 0 else None)
    check(seen == {"ODD": 3, "PLAIN": 12, "WIDE": 40}, "rows per run: %r" % seen)

    # The table is never written over an existing file unless asked to.
    refused = run([archive, "export", "-o", out, "PLAIN.DT1"], folder)
    check(refused.returncode == 1, "existing -o file not refused")
    with open(out, "rb") as f:
        check(f.read() == written, "refused export changed the file")
    forced = run([archive, "export", "--force", "-o", out, "PLAIN.DT1"], folder)
    check(forced.returncode == 0, "--force failed: %r" % forced.stderr)
    with open(out, "rb") as f:
        check(f.read().count(b"\r\n") == 13, "--force did not replace the file")

    # A run without averages is left out, and said so.
    made = run([make_run, "--expect", os.devnull, "NEW.DT1", "NEW.DT2"], folder)
    assert made.returncode == 0
    partial = run([archive, "export", "."], folder)
    check(partial.returncode == 1, "a left-out run gave status %d" % partial.returncode)
    check(b"NEW: left out" in partial.stderr, "no word of the left-out run: %r" % partial.stderr)
    check(partial.stdout == written, "the left-out run changed the table")

    # Without its sample file a run is still exported, said so, with the correlated
    # errors empty and the independent ones kept.
    os.rename(os.path.join(folder, "ODD.DT2"), os.path.join(folder, "ODD.samples"))
    unsampled = run([archive, "export", "ODD.DT1"], folder)
    check(unsampled.returncode == 0, "a run without samples gave %d" % unsampled.returncode)
    check(unsampled.stderr == b"traverse-archive: ODD: no sample file; se_u_m_s, se_v_m_s and "
          b"n_eff are left empty\n", "no word of the missing samples: %r" % unsampled.stderr)
    rows = list(csv.reader(unsampled.stdout.decode("utf-8").splitlines()))
    for row in rows[1:]:
        cell = dict(zip(COLUMNS, row))
        check([cell[c] for c in COLUMNS[13:15] + COLUMNS[17:]] == [""] * 6 and
              cell["se_v_independent_m_s"] != "", "row without samples: %r" % row)
    check(len(rows) == 4, "rows without samples: %r" % rows)
    # A sample file cut after its first point: that point keeps its correlated errors.
    samples = os.path.join(folder, "ODD.DT2")
    with open(os.path.join(folder, "ODD.samples"), "rb") as f:
        whole = f.read()
    with open(samples, "wb") as f:
        f.write(whole[:len(whole) // 3 + 100])
    cut = run([archive, "export", "ODD.DT1"], folder)
    check(cut.returncode == 0, "a cut sample file gave %d" % cut.returncode)
    check(cut.stderr == b"traverse-archive: ODD: ODD.DT2: holds 1 of 3 points; se_u_m_s and "
          b"se_v_m_s are empty for the others\n", "no word of the cut samples: %r" % cut.stderr)
    rows = [dict(zip(COLUMNS, row))
            for row in csv.reader(cut.stdout.decode("utf-8").splitlines())][1:]
    check([[row[c] != "" for c in COLUMNS[13:15]] for row in rows] ==
          [[True, True], [False, False], [False, False]], "rows of cut samples: %r" % rows)
    # A FIFO is never read.
    os.remove(samples)
    os.mkfifo(samples)
    fifo = run([archive, "export", "ODD.DT1"], folder)
    check(fifo.returncode == 0 and fifo.stderr == b"traverse-archive: ODD: ODD.DT2: not a "
          b"regular file; se_u_m_s, se_v_m_s and n_eff are left empty\n",
          "a FIFO as sample file: %r" % fifo.stderr)
    os.remove(samples)
    os.rename(os.path.join(folder, "ODD.samples"), os.path.join(folder, "ODD.DT2"))
    leftover = [n for n in os.listdir(folder) if n.startswith(".")]
    check(leftover == [], "temporary files left behind: %r" % leftover)

for failure in failures[:20]:
    print("FAIL:", failure)
if failures:
    sys.exit(1)
print("ok: the exported table equals the averages files")
