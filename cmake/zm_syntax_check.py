#!/usr/bin/env python3
"""Compiles every translation unit of a configured build folder with
-fsyntax-only: the compiler parses, instantiates and checks all of it but
emits nothing, so the release compiler's errors are found without its
optimiser, code generation and links. The headers the build generates are
made first (ninja); the files it generates at build time are data tables
and are left out. The longest units start first; the failing ones are listed
with the compiler's words, and the exit status is 1 when any failed.

zm_syntax_check.py <build folder> [--jobs N]
"""
import argparse
import concurrent.futures
import json
import os
import shlex
import shutil
import subprocess
import sys

HEADER_ENDINGS = (".h", ".hpp", ".hxx", ".inc")
# Parsed again by nearly every test file, as its first line: compiled once per
# set of options, it is read in a fraction of the time.
FIRST_HEADER = "#include <gtest/gtest.h>"
# The standard headers the clang builds precompile for the libraries and the
# tests (written by cmake/ZmLayers.cmake): every other C++ file that starts
# with an include gets them compiled once per set of options, as its clang
# build gets them, and a test file the test framework's header with them. A
# file that starts with anything else (a macro of its own above it, say) gets
# none, so it sees the text it would see alone.
STANDARD_HEADERS = os.path.join("pch", "standard_headers.hxx")
# A header is made for a set of options only when at least this many files
# read it: making one takes about as long as it saves on four files.
MIN_READERS = 4
# Heap size in kilobytes, and growth in per cent, before g++ collects garbage.
GCC_COLLECTOR = ["--param", "ggc-min-heapsize=1048576", "--param", "ggc-min-expand=100"]
TESTS = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests")


def generated_headers(build):
    """The outputs of the build's custom commands that are headers."""
    listing = subprocess.run(["ninja", "-C", build, "-t", "targets", "all"], check=True, capture_output=True,
                             text=True).stdout
    headers = []
    for line in listing.splitlines():
        output, _, rule = line.rpartition(": ")
        if rule == "CUSTOM_COMMAND" and output.endswith(HEADER_ENDINGS) and not os.path.isabs(output):
            headers.append(output)
    return headers


def syntax_command(entry):
    """The entry's compile command without its object, with -fsyntax-only."""
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    kept = []
    skip = False
    for arg in args:
        if skip:
            skip = False
            continue
        if arg in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if arg in ("-c", "-MD", "-MMD"):
            continue
        kept.append(arg)
    # A compiler cache in front would only pass the option through.
    while kept and os.path.basename(kept[0]) in ("ccache", "sccache"):
        kept.pop(0)
    if kept and "g++" in os.path.basename(kept[0]):
        # g++ collects its garbage from a heap of a few megabytes up, over
        # and over; the largest units top out near a gigabyte either way.
        # Collecting only from there takes an eighth less time for at most a
        # tenth more memory.
        kept += GCC_COLLECTOR
    return kept + ["-fsyntax-only"]


def include_folders(command):
    """The -I folders of the command."""
    folders = []
    for index, arg in enumerate(command):
        if arg == "-I" and index + 1 < len(command):
            folders.append(command[index + 1])
        elif arg.startswith("-I") and len(arg) > 2:
            folders.append(arg[2:])
    return folders


def options_key(command, source):
    """The options a precompiled header must share with the file: all but
    the include folders and the file itself."""
    kept = []
    skip = False
    for arg in command:
        if skip:
            skip = False
            continue
        if arg in ("-I", "-isystem", "-iquote", "-idirafter"):
            skip = True
            continue
        if arg.startswith("-I") or arg == source or arg == "-fsyntax-only":
            continue
        kept.append(arg)
    return tuple(kept)


def first_line(path, folders):
    """The file's first line of code; for a batch, that of the first file it includes."""
    try:
        with open(path, encoding="utf-8", errors="replace") as text:
            for line in text:
                line = line.strip()
                if not line or line.startswith("//"):
                    continue
                if folders and "/unity/" in path and line.startswith('#include "') and line.endswith('"'):
                    for folder in folders:
                        included = os.path.join(folder, line[len('#include "'):-1])
                        if os.path.exists(included):
                            return first_line(included, [])
                return line
    except OSError:
        pass
    return ""


def is_test(path, build):
    """A file of the test programs, in the tree or a batch of them."""
    return path.startswith(TESTS + os.sep) or path.startswith(os.path.join(build, "tests", "unity") + os.sep)


def first_headers(build, entries, jobs):
    """The headers each file reads first, precompiled for each set of options
    of the files that read them (FIRST_HEADER for the files that start with
    it, else the standard headers, with FIRST_HEADER for a test file), each
    file compiled with its own; the folder that holds them, for the caller
    to remove."""
    try:
        with open(os.path.join(build, STANDARD_HEADERS), encoding="utf-8") as text:
            standard = text.read()
    except OSError:
        standard = ""
    groups = {}
    for entry in entries:
        line = first_line(entry["file"], include_folders(entry["syntax"]))
        if line == FIRST_HEADER:
            text = FIRST_HEADER + "\n"
        elif standard and line.startswith("#include") and entry["file"].endswith(".cpp"):
            text = (FIRST_HEADER + "\n" if is_test(entry["file"], build) else "") + standard
        else:
            continue
        groups.setdefault((text, options_key(entry["syntax"], entry["file"])), []).append(entry)
    folder = os.path.join(build, "syntax_check")
    os.makedirs(folder, exist_ok=True)

    def make(item):
        index, ((text, key), members) = item
        header = os.path.join(folder, f"first_header_{index}.h")
        with open(header, "w", encoding="utf-8") as out:
            out.write(text)
        made = subprocess.run([*key, "-x", "c++-header", header, "-o", header + ".gch"], capture_output=True)
        if made.returncode == 0:
            for entry in members:
                entry["syntax"] += ["-include", header]

    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
        list(pool.map(make, enumerate(item for item in groups.items() if len(item[1]) >= MIN_READERS)))
    return folder


def weight(entry):
    """How long the unit is expected to take: a batch holds many files."""
    path = entry["file"]
    try:
        with open(path, encoding="utf-8", errors="replace") as text:
            includes = sum(1 for line in text if line.startswith('#include "'))
    except OSError:
        includes = 1
    return includes if "/unity/" in path else 1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    options = parser.parse_args()
    build = os.path.abspath(options.build)

    headers = generated_headers(build)
    if headers:
        subprocess.run(["ninja", "-C", build, *headers], check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as database:
        entries = json.load(database)
    present = [e for e in entries if os.path.exists(e["file"])]
    left_out = sorted(os.path.relpath(e["file"], build) for e in entries if not os.path.exists(e["file"]))
    present.sort(key=weight, reverse=True)
    for entry in present:
        entry["syntax"] = syntax_command(entry)
    folder = first_headers(build, present, options.jobs)

    def check(entry):
        done = subprocess.run(entry["syntax"], cwd=entry["directory"], capture_output=True, text=True)
        return entry["file"], done.returncode, done.stdout + done.stderr

    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
        for path, status, output in pool.map(check, present):
            if status != 0:
                failed.append(path)
                print(f"== syntax check failed: {path}\n{output}", flush=True)
    shutil.rmtree(folder, ignore_errors=True)
    prefixed = sum(1 for entry in present if "-include" in entry["syntax"])
    print(f"syntax check: {len(present)} translation units ({prefixed} with precompiled first headers), "
          f"{len(failed)} failed"
          + (f"; generated at build time and left out: {', '.join(left_out)}" if left_out else ""))
    for path in failed:
        print(f"syntax check: FAILED {path}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
