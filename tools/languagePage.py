#!/usr/bin/env python3
"""Runs every example of the script language page (docs/language.md) in the
game program and checks that it prints what the page shows.

   languagePage.py PROGRAM PAGE WORK_DIR [--update]

On the page, a fenced block whose info is "cs" is an example; the fenced
"text" block that must follow it holds what it prints. A block whose info
is "cs" and a file name ("cs tools.cs") is a file the next example finds in
its folder; it is not run itself.

Each example runs alone in a fresh folder as game.cs, exactly as the page
shows it, followed by a quit() line unless it calls quit() itself. A start
script prints the line that marks the start of its output, defines an
empty onExit and executes game.cs, so that what the compiler says of the
example is part of its output; the two lines of that exec itself
("Compiling game.cs..." and "Loading compiled script game.cs.") are not.
Everything else printed after the mark must equal the text block, and the
program must exit with 0 without a sanitizer report.

--update writes what each example prints into its text block instead (to
be read over before it is committed: the page must say what is right)."""

import os
import re
import shutil
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

BEGIN = "--- language page example ---"
FENCE = re.compile(r"^```(.*)$")
LIMIT_SECONDS = 120
EXEC_LINES = ("Compiling game.cs...\n", "Loading compiled script game.cs.\n")


class Block:
    def __init__(self, info, first, last, text):
        self.info = info      # the fence's info string
        self.first = first    # index of the first content line
        self.last = last      # index of the closing fence
        self.text = text


def read_blocks(lines):
    blocks = []
    index = 0
    while index < len(lines):
        opening = FENCE.match(lines[index])
        if not opening:
            index += 1
            continue
        end = index + 1
        while end < len(lines) and lines[end].rstrip("\n") != "```":
            end += 1
        if end == len(lines):
            raise SystemExit("line %d: a fenced block that is never closed" % (index + 1))
        blocks.append(Block(opening.group(1).strip(), index + 1, end, "".join(lines[index + 1:end])))
        index = end + 1
    return blocks


def examples_of(blocks):
    """(files, example, output) for every example, in page order."""
    result = []
    files = []
    for number, block in enumerate(blocks):
        words = block.info.split()
        if not words or words[0] != "cs":
            continue
        if len(words) == 2:
            files.append((words[1], block.text))
            continue
        if len(words) != 1:
            raise SystemExit("line %d: unknown block kind '%s'" % (block.first, block.info))
        following = blocks[number + 1] if number + 1 < len(blocks) else None
        if following is None or following.info != "text":
            raise SystemExit("line %d: an example without a text block after it" % block.first)
        result.append((files, block, following))
        files = []
    if files:
        raise SystemExit("files after the last example: %s" % ", ".join(name for name, _ in files))
    return result


def run(program, work, files, example):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    for name, text in files:
        path = os.path.join(work, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as out:
            out.write(text)
    script = example.text
    if "quit(" not in example.text:
        script += "quit();\n"
    with open(os.path.join(work, "game.cs"), "w", encoding="utf-8") as out:
        out.write(script)
    with open(os.path.join(work, "start.cs"), "w", encoding="utf-8") as out:
        out.write('echo("%s");\nfunction onExit() {}\nif (!exec("game.cs"))\n   quit();\n' % BEGIN)
    # A runtime folder of its own, as in runScriptTest.cmake.
    runtime = os.path.join(work, "run")
    os.makedirs(runtime, mode=0o700)
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime, ALSOFT_DRIVERS="null")
    try:
        done = subprocess.run([program, "start.cs"], cwd=work, env=env, capture_output=True,
                              text=True, errors="replace", timeout=LIMIT_SECONDS)
    except subprocess.TimeoutExpired:
        return None, "the run did not end within %d s" % LIMIT_SECONDS
    output = done.stdout.replace("\r", "")
    problems = []
    begin = output.find(BEGIN + "\n")
    if begin < 0:
        problems.append("no begin mark in the output:\n" + output)
        printed = None
    else:
        printed = output[begin + len(BEGIN) + 1:]
        for line in EXEC_LINES:
            if line in printed:
                printed = printed.replace(line, "", 1)
            else:
                problems.append("no line '%s' in the output" % line.strip())
    if done.returncode != 0:
        problems.append("the program exited with %d" % done.returncode)
    if "Sanitizer" in done.stderr or "runtime error:" in done.stderr:
        problems.append("a sanitizer report")
    if problems:
        problems.append("--- whole output\n" + output + done.stderr)
    return printed, "\n".join(problems)


def main():
    arguments = [argument for argument in sys.argv[1:] if argument != "--update"]
    update = "--update" in sys.argv[1:]
    if len(arguments) != 3:
        sys.stderr.write(__doc__)
        return 2
    program, page, work = arguments
    program = os.path.abspath(program)
    with open(page, encoding="utf-8") as text:
        lines = text.readlines()
    examples = examples_of(read_blocks(lines))
    if not examples:
        sys.stderr.write("%s has no examples\n" % page)
        return 1

    def one(numbered):
        number, (files, example, _) = numbered
        return run(program, os.path.join(work, "example%02d" % (number + 1)), files, example)

    with ThreadPoolExecutor(max_workers=3) as pool:
        results = list(pool.map(one, enumerate(examples)))

    failed = 0
    updates = []
    for number, ((_, example, expected), (printed, problem)) in enumerate(zip(examples, results)):
        where = "example %d (%s line %d)" % (number + 1, os.path.basename(page), example.first)
        if problem:
            sys.stderr.write("%s: %s\n" % (where, problem))
            failed += 1
            continue
        if printed != expected.text:
            if update:
                updates.append((expected, printed))
                continue
            sys.stderr.write("%s prints other lines than the page shows:\n--- page\n%s--- printed\n%s"
                             % (where, expected.text, printed))
            failed += 1
    if update:
        # From the end, so that the line numbers of earlier blocks hold.
        for expected, printed in reversed(updates):
            if printed and not printed.endswith("\n"):
                printed += "\n"
            lines[expected.first:expected.last] = [printed]
        with open(page, "w", encoding="utf-8") as out:
            out.write("".join(lines))
    if failed:
        sys.stderr.write("%d of %d examples failed\n" % (failed, len(examples)))
        return 1
    shutil.rmtree(work, ignore_errors=True)
    print("%d examples print what %s shows" % (len(examples), os.path.basename(page)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
