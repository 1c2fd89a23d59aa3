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
import subprocess
import sys
import time

HEADER_ENDINGS = (".h", ".hpp", ".hxx", ".inc")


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
    return kept + ["-fsyntax-only"]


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

    def check(entry):
        started = time.monotonic()
        done = subprocess.run(syntax_command(entry), cwd=entry["directory"], capture_output=True, text=True)
        return entry["file"], done.returncode, done.stdout + done.stderr, time.monotonic() - started

    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
        for path, status, output, _ in pool.map(check, present):
            if status != 0:
                failed.append(path)
                print(f"== syntax check failed: {path}\n{output}", flush=True)
    print(f"syntax check: {len(present)} translation units, {len(failed)} failed"
          + (f"; generated at build time and left out: {', '.join(left_out)}" if left_out else ""))
    for path in failed:
        print(f"syntax check: FAILED {path}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
