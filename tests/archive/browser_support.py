"""What the report's browser tests share: the programs named on the command line, Chromium
(the test is skipped without it), the failures found, and runs of the programs and of a
headless Chromium."""
import os
import shutil
import subprocess
import sys
import tempfile

archive, make_run, average = (os.path.abspath(p) for p in sys.argv[1:4])
browser = shutil.which("chromium") or shutil.which("chromium-browser")
if browser is None:
    print("chromium is not installed (Debian package chromium); skipped")
    sys.exit(77)
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def run(arguments, cwd, stdin=b"", timeout=120):
    return subprocess.run(arguments, cwd=cwd, input=stdin, capture_output=True, timeout=timeout)


def headless(folder, *arguments, timeout=120):
    profile = tempfile.mkdtemp(dir=folder)  # a new, empty profile for every start
    words = [browser, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             # Containers often give /dev/shm too little room for the renderer.
             "--disable-dev-shm-usage", "--user-data-dir=" + profile]
    if os.geteuid() == 0:
        words.append("--no-sandbox")  # Chromium's sandbox refuses to start as root
    return run(words + list(arguments), folder, timeout=timeout)


def averaged(folder, name, points):
    """The run NAME of make-run with that many points, averaged by the program."""
    words = [make_run, "--points", str(points), "--expect", os.devnull,
             name + ".DT1", name + ".DT2"]
    assert run(words, folder).returncode == 0
    made = run([average, name + ".DT1", name + ".DT2", name + ".TAV"], folder, b"\n\n\n")
    assert made.returncode == 0, made.stderr


def finish(success):
    """Shows the first failures and ends the test with them, or says success."""
    for failure in failures[:20]:
        print("FAIL:", failure)
    if failures:
        sys.exit(1)
    print(success)
