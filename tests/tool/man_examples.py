#!/usr/bin/python3
"""Runs every example of the man page's EXAMPLES section, as the page prints it.

Usage: man_examples.py TOOL PAGE

Each example runs in a folder of its own with bash -o pipefail, the tool first
on PATH, after `zelarmt sample shapes.zar` (and a damaged.zar, one byte of its
fourth object changed, when the example names it). An example succeeds with
exit status 0; one that recovers a damaged archive with 1, its documented
status when something was lost. An example whose text says it prints 'X'
must print X. When mandoc is there, `mandoc -T lint` must find nothing.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile


def examples(page):
    """The command line and the text of each example, unescaped."""
    text = page.replace("\\\n", "")
    section = text.split('.SH EXAMPLES\n', 1)[1].split('\n.SH ', 1)[0]
    lines = section.split("\n")
    found = []
    for i, line in enumerate(lines):
        if line == ".TP" and lines[i + 1].startswith("\\fB"):
            what = []
            for following in lines[i + 2:]:
                if following.startswith("."):
                    break
                what.append(following)
            found.append((unroff(lines[i + 1]), unroff(" ".join(what))))
    return found


def unroff(line):
    for escape, plain in (("\\fB", ""), ("\\fR", ""), ("\\-", "-"), ("\\(aq", "'"), ("\\&", ""), ("\\ ", " "),
                          ("\\e", "\\")):
        line = line.replace(escape, plain)
    return line


def main():
    tool, page_path = sys.argv[1], sys.argv[2]
    with open(page_path, encoding="utf-8") as page_file:
        page = page_file.read()
    failures = []
    if shutil.which("mandoc"):
        lint = subprocess.run(["mandoc", "-T", "lint", page_path], capture_output=True, text=True)
        if lint.returncode != 0 or lint.stdout or lint.stderr:
            failures.append("mandoc -T lint: " + lint.stdout + lint.stderr)
    found = examples(page)
    if len(found) < 5 or not any("| jq " in command for command, _ in found):
        failures.append("the EXAMPLES section was not read: %r" % found)
    environment = dict(os.environ, PATH=os.path.dirname(os.path.abspath(tool)) + os.pathsep + os.environ["PATH"])
    for command, what in found:
        with tempfile.TemporaryDirectory() as folder:
            subprocess.run([tool, "sample", "shapes.zar"], cwd=folder, check=True)
            if "damaged.zar" in command:
                with open(os.path.join(folder, "shapes.zar"), "rb") as sound:
                    damaged = bytearray(sound.read())
                damaged[200] ^= 0x10
                with open(os.path.join(folder, "damaged.zar"), "wb") as out:
                    out.write(damaged)
            run = subprocess.run(["bash", "-o", "pipefail", "-c", command], cwd=folder, env=environment,
                                 capture_output=True, text=True)
            allowed = (0, 1) if command.startswith("zelarmt recover ") else (0,)
            if run.returncode not in allowed:
                failures.append("%s: exit status %d: %s" % (command, run.returncode, run.stderr))
            for printed in re.findall(r"Prints '([^']*)'", what):
                if printed not in run.stdout:
                    failures.append("%s: does not print %r: %r" % (command, printed, run.stdout))
            if "| jq " in command and not run.stdout.strip():
                failures.append("%s: printed nothing" % command)
    for failure in failures:
        print(failure)
    print("%d examples run, %d failures" % (len(found), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
