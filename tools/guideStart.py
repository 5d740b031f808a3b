#!/usr/bin/env python3
"""Starts one guide example under a given form of its path and checks that it
starts: it reaches its "--- test begins ---" line without printing an error
line, and ends with exit code 0 once stopped there (SIGTERM quits the game
program in order). The full run, its output and its picture are checked by
the example's own test under the other form; this one only shows that the
form of the path does not matter.

   guideStart.py PROGRAM EXAMPLE WORK_DIR dot|absolute COPIED_FOLDER...

The work folder gets the contents of the first copied folder (the examples)
and the other folders themselves (the demo's art), as runScriptTest.cmake
does."""

import os
import re
import shutil
import signal
import subprocess
import sys
import threading

from freePort import free_udp_port

# The same lines as runScriptTest.cmake's NO_ERROR_LINES.
ERROR_LINE = re.compile(
    r"[Uu]nable to|[Uu]nknown command|[Ff]ailed|[Ss]yntax error|[Cc]ould not|[Cc]annot|"
    r"[Ii]nvalid|[Ee]rror|[Tt]oo many|[Ii]llegal")
# A run that never begins is a failure, not a wait for ever.
LIMIT_SECONDS = 300


def fail(text, lines):
    sys.stderr.write(text + "\n--- whole output\n" + "".join(lines))
    sys.exit(1)


def main():
    if len(sys.argv) < 6 or sys.argv[4] not in ("dot", "absolute"):
        sys.stderr.write(__doc__)
        return 2
    program, example, work, form = sys.argv[1:5]
    copied = sys.argv[5:]

    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    shutil.copytree(copied[0], work, dirs_exist_ok=True,
                    ignore=shutil.ignore_patterns("*.dso", "screenshots"))
    for folder in copied[1:]:
        shutil.copytree(folder, os.path.join(work, os.path.basename(folder.rstrip("/"))),
                        ignore=shutil.ignore_patterns("*.dso", "screenshots"))
    # A runtime folder of its own, as in runScriptTest.cmake: the user's
    # single-instance lock may be held by another windowed program.
    runtime = os.path.join(work, "run")
    os.makedirs(runtime, mode=0o700)
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime)

    name = os.path.basename(example)
    argument = "./" + name if form == "dot" else os.path.join(os.path.abspath(work), name)
    command = [program, argument]
    # A step that listens is handed a port of its own, as in its full run.
    with open(example, encoding="utf-8", errors="replace") as text:
        if "setNetPort" in text.read():
            command.append(str(free_udp_port()))
    child = subprocess.Popen(command, cwd=work, env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True, errors="replace")
    lines = []
    began = False
    timer = threading.Timer(LIMIT_SECONDS, child.kill)
    timer.start()
    try:
        for line in child.stdout:
            lines.append(line)
            if not began and line.rstrip("\r\n") == "--- test begins ---":
                began = True
                child.send_signal(signal.SIGTERM)
        result = child.wait()
    finally:
        timer.cancel()

    if not began:
        fail("%s under %s never began (exit code %d)" % (name, argument, child.returncode), lines)
    errors = [line for line in lines if ERROR_LINE.search(line)]
    if errors:
        fail("%s under %s printed error lines:\n%s" % (name, argument, "".join(errors)), lines)
    if result != 0:
        fail("%s under %s exited with %d" % (name, argument, result), lines)
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
