#!/usr/bin/env python3
"""Lists the library files the fuzz targets of a build folder link.

Each target is linked again with lld's --why-extract, which names every
archive member the link pulled in; the members are mapped back to their
sources through compile_commands.json. Sources in the tree are printed relative
to it, generated ones relative to the build folder (the two mirror each other).
Each line names the library and the file; the list is what
tests/fuzz/linked_sources.txt holds (see ZM_FUZZ_LINKED_ONLY).
"""
import argparse
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--root", required=True)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    root = os.path.abspath(args.root)

    # (library, member) -> source, from the objects' output paths.
    sources = {}
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        for entry in json.load(f):
            words = shlex.split(entry["command"])
            output = words[words.index("-o") + 1]
            found = re.search(r"CMakeFiles/([^/]+)\.dir/", output)
            if found:
                key = (found.group(1), os.path.basename(output))
                path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
                # A batch's object does not say which of its files a link needed.
                parts = os.path.relpath(path, build).split(os.sep)
                if path.startswith(build + os.sep) and parts[0] != "tests" and "unity" in parts[1:-1]:
                    sys.exit(f"zm_fuzz_sources: {build} compiles the libraries in batches ({path}); "
                             "the list needs a build with one object per file (ZM_FUZZ_LINKED_ONLY=OFF)")
                sources.setdefault(key, set()).add((found.group(1), path))

    targets = subprocess.run(["ninja", "-C", build, "-t", "targets", "all"], capture_output=True, text=True,
                             check=True).stdout
    names = sorted(set(re.findall(r"^(tests/fuzz/fuzz_\w+):", targets, re.M)))
    if not names:
        sys.exit(f"zm_fuzz_sources: no fuzz targets in {build}")
    linked = set()
    with tempfile.TemporaryDirectory() as scratch:
        for name in names:
            command = subprocess.run(["ninja", "-C", build, "-t", "commands", name], capture_output=True, text=True,
                                     check=True).stdout.strip().splitlines()[-1]
            command = re.sub(r"^: && | && :$", "", command)
            program = os.path.join(scratch, "program")
            report = os.path.join(scratch, "extracted")
            command = command.replace(f" -o {name} ", f" -o {program} ") + f" -Wl,--why-extract={report}"
            subprocess.run(command, shell=True, cwd=build, check=True)
            with open(report, encoding="utf-8") as f:
                for line in f.read().splitlines()[1:]:
                    member = re.match(r"(?:.*/)?lib(\w+)\.a\(([^)]+)\)$", line.split("\t")[1])
                    if member:
                        # Two files of one library may share a name: both are kept.
                        linked |= sources.get((member.group(1), member.group(2)), set())
    for library, path in sorted(linked):
        base = build if path.startswith(build + os.sep) else root
        print(library, os.path.relpath(path, base))


if __name__ == "__main__":
    main()
