#!/usr/bin/env python3
"""Compiles every translation unit of a configured build folder with
-fsyntax-only: the compiler parses, instantiates and checks all of it but
emits nothing, so the release compiler's errors are found without its
optimiser, code generation and links. Files of one command are merged into
larger units that parse their headers once; a merged unit that fails has the
files it names checked alone, so an error is reported for its own file only.
The headers the build generates are made first (ninja); the files it
generates at build time are data tables and are left out. The longest units start first; the failing ones are listed
with the compiler's words, and the exit status is 1 when any failed.

zm_syntax_check.py <build folder> [--jobs N]
"""
import argparse
import concurrent.futures
import json
import os
import re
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
# Files of one command merged into one unit at most, counted as weight()
# counts them: past about 40 the names of one file or another clash before
# the cap is reached, and the largest merged units stay near 1.2 GB.
MERGE_WEIGHT = 48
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


# Names a file declares in its own scope, in the style's layout (at the start
# of a line): macros, types, aliases, names taken from a namespace, the
# functions and variables of a line that starts with their type, the name a C
# typedef ends with, and macro calls such as a test's (the whole line; a call
# that ends in _MAIN defines main). A clash this misses costs only a second
# look.
DECLARED = re.compile(r"^(?:#define\s+(\w+)"
                      r"|(?:template\s*<[^>]*>\s*)?(?:struct|class|union|enum(?:\s+class)?)\s+(\w+)\b(?!\s*;)"
                      r"|using\s+(\w+)\s*="
                      r"|using\s+[\w:]+::(\w+)\s*;"
                      r"|}\s*(\w+)\s*;"
                      r"|[A-Z][A-Z0-9_]*_(MAIN)\("
                      r"|([A-Z][A-Z0-9_]*\(.*?)\s*$"
                      r"|(?!namespace\b|using\b|return\b|typedef\b)(?:[\w:<>,*&]+\s+)+[*&]*(\w+)\s*(?:\(|=|\[|\{|;))")
INCLUDE = re.compile(r'^#include\s+"([^"]+)"')


def own_files(entry):
    """The file and, for a batch, the files it includes."""
    files = [entry["file"]]
    if "/unity/" in entry["file"]:
        folders = include_folders(entry["syntax"])
        try:
            with open(entry["file"], encoding="utf-8", errors="replace") as text:
                for line in text:
                    if line.startswith('#include "'):
                        name = line.strip()[len('#include "'):-1]
                        files += [os.path.join(f, name) for f in folders if os.path.exists(os.path.join(f, name))][:1]
        except OSError:
            pass
    return files


# Includes of C headers that declare the same global names, looked for in a
# unit's own files and the headers of the tree they include.
CLASHING_LINES = (("raylib.h", "X11/"), ("GL/gl.h", "glad/gl.h"))

# Per file: (names it declares, the clashing lines it includes, the headers
# of the tree it includes), read once.
_scanned = {}


def scan(path, folders):
    if path not in _scanned:
        names, marks, headers = set(), set(), []
        try:
            with open(path, encoding="utf-8", errors="replace") as text:
                lines = text.readlines()
        except OSError:
            lines = []
        for line in lines:
            found = DECLARED.match(line)
            if found:
                name = next(group for group in found.groups() if group)
                names.add("main" if name == "MAIN" else name)
            if line.startswith("#include"):
                marks.update(mark for pair in CLASHING_LINES for mark in pair if mark in line)
                included = INCLUDE.match(line)
                if included:
                    for folder in [os.path.dirname(path), *folders]:
                        candidate = os.path.normpath(os.path.join(folder, included.group(1)))
                        if os.path.isfile(candidate):
                            headers.append(candidate)
                            break
        _scanned[path] = (names, marks, headers)
    return _scanned[path]


def unit_names(entry):
    """The names the unit's files and the headers of the tree they include
    declare at the start of a line, each with the files that declare it;
    the clashing lines among those files, and the other halves of them,
    which the unit must not meet."""
    folders = include_folders(entry["syntax"])
    names = {}
    marks = set()
    seen = set()
    own = set(own_files(entry))
    pending = list(own)
    while pending:
        path = pending.pop()
        if path in seen:
            continue
        seen.add(path)
        declared, included_marks, headers = scan(path, folders)
        # The names of the tests' own headers (fixtures and helpers) only: the
        # libraries' headers keep theirs in namespaces.
        if path in own or f"{os.sep}tests{os.sep}" in path:
            for name in declared:
                names.setdefault(name, set()).add(path)
        marks |= included_marks
        pending += headers
    avoided = {theirs for first, second in CLASHING_LINES for mine, theirs in ((first, second), (second, first))
               if mine in marks}
    return names, marks, avoided


def clash(names, other_names):
    """Whether two sets of names meet a name declared in different files: a
    name one side has only from files the other side reads too is the same
    declaration, seen twice."""
    for name, origins in names.items():
        others = other_names.get(name)
        if others is not None and not origins <= others and not others <= origins:
            return True
    return False


def output_folder(entry):
    """The folder of the target the entry's object belongs to."""
    args = shlex.split(entry["command"]) if "command" in entry else entry["arguments"]
    for index, arg in enumerate(args[:-1]):
        if arg == "-o":
            target = re.match(r"(.*?\.dir)/", args[index + 1])
            return target.group(1) if target else ""
    return ""


def merged_units(entries):
    """The units to compile: the files that start with an include and share
    a command (the same options, folders and first header) merged into units
    of up to MERGE_WEIGHT files, each a file of includes, so their headers are
    parsed and their templates instantiated once per merged unit; every other
    file alone. A unit is a list of entries, the longest first."""
    groups = {}
    alone = []
    for entry in entries:
        if entry["file"].endswith(".cpp") and first_line(entry["file"], include_folders(entry["syntax"])).startswith(
                "#include"):
            key = (entry["directory"], tuple(arg for arg in entry["syntax"] if arg != entry["file"]))
            groups.setdefault(key, []).append(entry)
        else:
            alone.append([entry])
    units = []
    for members in groups.values():
        bins = []
        # A file the build compiles apart from its target's batch was kept
        # out of it for a clash: it is checked alone too.
        batched = {output_folder(entry) for entry in members if "/unity/" in entry["file"]} - {""}
        for entry in sorted(members, key=weight, reverse=True):
            if "/unity/" not in entry["file"] and output_folder(entry) in batched:
                alone.append([entry])
                continue
            names, marks, avoided = unit_names(entry)
            # The lightest unit that has room and no clash with the file, so
            # the units of a command come out even.
            open_bins = [unit for unit in bins if unit[0] + weight(entry) <= MERGE_WEIGHT
                         and not clash(names, unit[1]) and not avoided & unit[2] and not marks & unit[3]
                         and entry["file"] not in (member["file"] for member in unit[4])]
            if open_bins:
                unit = min(open_bins, key=lambda unit: unit[0])
                unit[0] += weight(entry)
                for name, origins in names.items():
                    unit[1].setdefault(name, set()).update(origins)
                unit[2] |= marks
                unit[3] |= avoided
                unit[4].append(entry)
            else:
                bins.append([weight(entry), {name: set(origins) for name, origins in names.items()}, set(marks),
                             set(avoided), [entry]])
        units += [unit[4] for unit in bins]
    units += alone
    units.sort(key=lambda unit: sum(map(weight, unit)), reverse=True)
    return units


def suspects(unit, output, merged):
    """The entries of a merged unit whose files, or whose line of the merged
    file, the compiler's words name."""
    named = []
    for position, entry in enumerate(unit):
        marks = [f"{path}:" for path in own_files(entry)] + [f"{merged}:{position + 1}:", f"{merged}:{position + 1},"]
        if any(mark in output for mark in marks):
            named.append(entry)
    return named


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    options = parser.parse_args()
    build = os.path.abspath(options.build)

    headers = generated_headers(build)
    if headers:
        made = subprocess.run(["ninja", "-C", build, *headers], capture_output=True, text=True)
        if made.returncode != 0:
            # A generator's own file failed to compile (a warning, say): its words name it.
            print(f"syntax check: making the generated headers failed\n{made.stdout}{made.stderr}", flush=True)
            return 1
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as database:
        entries = json.load(database)
    present = [e for e in entries if os.path.exists(e["file"])]
    left_out = sorted(os.path.relpath(e["file"], build) for e in entries if not os.path.exists(e["file"]))
    for entry in present:
        entry["syntax"] = syntax_command(entry)
    folder = first_headers(build, present, options.jobs)
    units = merged_units(present)

    def compile_unit(index, unit):
        """The status and words of the compiler on the unit, and the merged file."""
        command = unit[0]["syntax"]
        merged = None
        if len(unit) > 1:
            merged = os.path.join(folder, f"merged_{index}.cpp")
            with open(merged, "w", encoding="utf-8") as out:
                out.writelines(f'#include "{entry["file"]}"\n' for entry in unit)
            command = [merged if arg == unit[0]["file"] else arg for arg in command]
        done = subprocess.run(command, cwd=unit[0]["directory"], capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr, merged

    def check(index, unit):
        """The files of the unit that fail alone, with the compiler's words."""
        status, output, merged = compile_unit(index, unit)
        if status == 0:
            return []
        if merged is None:
            return [(unit[0]["file"], output)]
        # Two files of a merged unit may clash (helpers of one name) where
        # each alone compiles: the files the compiler's words name are
        # checked alone, and the others merged again, so that only a file
        # that fails alone is an error, named by itself.
        named = suspects(unit, output, merged)
        if not named or len(named) == len(unit):
            named = unit
        rest = [entry for entry in unit if entry not in named]
        failures = []
        for entry in named:
            failures += check(index, [entry])
        return failures + (check(index, rest) if rest else [])

    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
        for failures in pool.map(check, range(len(units)), units):
            for path, output in failures:
                failed.append(path)
                print(f"== syntax check failed: {path}\n{output}", flush=True)
    shutil.rmtree(folder, ignore_errors=True)
    prefixed = sum(1 for entry in present if "-include" in entry["syntax"])
    print(f"syntax check: {len(present)} translation units ({prefixed} with precompiled first headers) "
          f"merged into {len(units)} units, {len(failed)} failed"
          + (f"; generated at build time and left out: {', '.join(left_out)}" if left_out else ""))
    for path in failed:
        print(f"syntax check: FAILED {path}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
