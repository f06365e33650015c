#!/usr/bin/env python3
"""Every example of the documents runs as written and prints what the document shows.

The command blocks are those of README.md and examples/README.md (```console blocks) and
the manual pages' EXAMPLES sections (.EX blocks after a line `.\\" example`). In them a
line that begins with "$ " is a command, "> " continues it, and the lines up to the next
command are what it prints on standard output and standard error. A ```sh block shows
commands that are not run here (installing system-wide, the whole test suite, ...) and
must say why in an HTML comment "<!-- not run: ... -->" just above it; any other block is
text and must say so (```text).

Each document runs in a scratch copy of the source tree as a fresh clone has it (the files
git tracks), with build/ holding the programs under test; its blocks run one after the
other in one shell, so a block may use what an earlier one made. The manual pages run in
an empty directory. The programs are installed with cmake into a scratch prefix, which is
first on PATH, and stands wherever a command names the package's /usr/share/doc.

Usage: examples_test.py SOURCE_DIR BUILD_DIR
"""

import difflib
import os
import re
import shutil
import subprocess
import sys
import tempfile

PACKAGE_DOCS = "/usr/share/doc/traverse-average"
PROGRAMS = ("traverse-average", "traverse-archive", "traverse-plot", "make-run")
MARK = "\x1eexample-command "
SOURCE_DIR = "."


class Block:
    def __init__(self, document, line, lines):
        self.document = document
        self.line = line  # of the first line of the block, counting from 1
        self.lines = lines


class Command:
    def __init__(self, block, line, text, shown):
        self.block = block
        self.line = line
        self.text = text
        self.shown = shown


def markdown_blocks(path, failures):
    """The ```console blocks of a Markdown file; checks how every other block is marked."""
    name = os.path.relpath(path, SOURCE_DIR)
    blocks = []
    lines = open(path, encoding="utf-8").read().split("\n")
    i = 0
    while i < len(lines):
        fence = re.match(r"^(\s*)```(\S*)\s*$", lines[i])
        if not fence:
            i += 1
            continue
        indent, kind, start = fence.group(1), fence.group(2), i
        i += 1
        body = []
        while i < len(lines) and lines[i].strip() != "```":
            body.append(lines[i][len(indent):] if lines[i].startswith(indent) else lines[i])
            i += 1
        i += 1
        above = next((l for l in reversed(lines[:start]) if l.strip()), "")
        if kind == "console":
            blocks.append(Block(name, start + 2, body))
        elif kind in ("sh", "bash", "shell"):
            if not re.match(r"^\s*<!-- not run: .+-->$", above):
                failures.append(f"{name}:{start + 1}: a ```{kind} block without a"
                                " \"<!-- not run: why -->\" line above it; show commands"
                                " that can run as ```console with their output")
        elif kind != "text":
            failures.append(f"{name}:{start + 1}: a block of kind \"{kind or 'none'}\";"
                            " mark it ```console (run and compared), ```sh (not run,"
                            " with the reason) or ```text")
    return blocks


ROFF_ESCAPES = [("\\-", "-"), ("\\(aq", "'"), ("\\(ga", "`"), ("\\(dq", '"'), ("\\e", "\\"),
                ("\\ ", " "), ("\\&", "")]


def unroff(line):
    out, i = "", 0
    while i < len(line):
        for escape, text in ROFF_ESCAPES:
            if line.startswith(escape, i):
                out += text
                i += len(escape)
                break
        else:
            out += line[i]
            i += 1
    return out


def page_blocks(path, failures):
    """The .EX blocks of a manual page's EXAMPLES section that carry the example mark."""
    name = "docs/" + os.path.basename(path)
    lines = open(path, encoding="utf-8").read().split("\n")
    blocks, section, marked = [], None, False
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith(".SH "):
            section = line[4:].strip('"')
        elif line.strip() == '.\\" example':
            marked = True
        elif line.startswith(".EX"):
            start, body = i, []
            i += 1
            while i < len(lines) and not lines[i].startswith(".EE"):
                body.append(unroff(lines[i]))
                i += 1
            commands = any(l.startswith("$ ") for l in body)
            if marked:
                blocks.append(Block(name, start + 2, body))
            elif section == "EXAMPLES" and commands:
                failures.append(f"{name}:{start + 1}: a block of commands in EXAMPLES without"
                                " the line '.\\\" example' above it")
            marked = False
        i += 1
    return blocks


def commands_of(block, failures):
    commands, current = [], None
    for offset, line in enumerate(block.lines):
        if line.startswith("$ "):
            current = Command(block, block.line + offset, line[2:], [])
            commands.append(current)
        elif line.startswith("> ") and current is not None and not current.shown:
            current.text += "\n" + line[2:]
        elif current is None:
            failures.append(f"{block.document}:{block.line + offset}: output before any command")
        else:
            current.shown.append(line)
    return commands


def run_document(commands, directory, environment, prefix):
    """Runs the commands in order in one shell; returns the output of each."""
    script = ["exec 2>&1 </dev/null"]
    for index, command in enumerate(commands):
        # The mark keeps the status of the command before it, for an "echo $?".
        script.append(f"__status=$?; printf '{MARK}%d\\n' {index}; (exit $__status)")
        script.append(command.text.replace(PACKAGE_DOCS, prefix + "/share/doc/traverse-average"))
    script.append(f"printf '{MARK}end\\n'")
    result = subprocess.run(["bash", "-c", "\n".join(script)], cwd=directory, env=environment,
                            stdout=subprocess.PIPE, timeout=600)
    text = result.stdout.decode("utf-8", "replace").replace(prefix + "/share/doc/traverse-average",
                                                            PACKAGE_DOCS)
    outputs = re.split(re.escape(MARK) + r"\S+\n", text)
    return outputs[1:-1] if len(outputs) == len(commands) + 2 else None, text


def tracked_copy(source_dir, target):
    files = subprocess.run(["git", "-C", source_dir, "ls-files", "-z"], check=True,
                           stdout=subprocess.PIPE).stdout.decode().split("\0")
    for name in filter(None, files):
        source = os.path.join(source_dir, name)
        if not os.path.lexists(source):
            continue  # removed in the work tree, not yet committed
        os.makedirs(os.path.dirname(os.path.join(target, name)), exist_ok=True)
        shutil.copy2(source, os.path.join(target, name), follow_symlinks=False)


def main():
    global SOURCE_DIR
    source_dir, build_dir = (os.path.abspath(a) for a in sys.argv[1:3])
    SOURCE_DIR = source_dir
    failures = []
    documents = [markdown_blocks(os.path.join(source_dir, "README.md"), failures),
                 markdown_blocks(os.path.join(source_dir, "examples", "README.md"), failures)]
    pages = sorted(p for p in os.listdir(os.path.join(source_dir, "docs")) if p.endswith(".1"))
    documents += [page_blocks(os.path.join(source_dir, "docs", p), failures) for p in pages]
    documents = [d for d in documents if d]
    commands_run = 0
    with tempfile.TemporaryDirectory(prefix="examples-test.") as work:
        prefix = os.path.join(work, "prefix")
        install = subprocess.run(["cmake", "--install", build_dir, "--prefix", prefix],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if install.returncode != 0:
            print(install.stdout.decode(errors="replace"))
            print("FAIL: cmake --install failed")
            return 1
        environment = dict(os.environ, PATH=prefix + "/bin:" + os.environ["PATH"], LC_ALL="C.UTF-8")
        environment.pop("COLUMNS", None)
        for number, blocks in enumerate(documents):
            document = blocks[0].document
            directory = os.path.join(work, f"document{number}")
            if document.startswith("docs/") and document.endswith(".1"):
                os.makedirs(directory)
            else:
                tracked_copy(source_dir, directory)
                os.makedirs(os.path.join(directory, "build"))
                for program in PROGRAMS:
                    os.symlink(os.path.join(build_dir, program),
                               os.path.join(directory, "build", program))
            commands = [c for b in blocks for c in commands_of(b, failures)]
            outputs, everything = run_document(commands, directory, environment, prefix)
            if outputs is None:
                failures.append(f"{document}: the commands did not all run:\n{everything}")
                continue
            for command, output in zip(commands, outputs):
                commands_run += 1
                # A terminal shows neither the CR of a CR LF nor blanks at the end of a line.
                actual = [l.rstrip() for l in output.split("\n")]
                if actual and actual[-1] == "":
                    actual.pop()
                if actual != [l.rstrip() for l in command.shown]:
                    diff = "\n".join(difflib.unified_diff(command.shown, actual, "shown", "printed",
                                                          lineterm=""))
                    failures.append(f"{command.block.document}:{command.line}: $ {command.text}\n"
                                    f"{diff}")
    for failure in failures:
        print("FAIL: " + failure)
    if failures:
        return 1
    print(f"examples: {commands_run} commands of {len(documents)} documents print what they show")
    return 0


if __name__ == "__main__":
    sys.exit(main())
