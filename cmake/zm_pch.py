#!/usr/bin/env python3
"""Compiles a precompiled header that every clone of the tree can share.

clang writes the folder of the header it compiles into the header's bytes, so a
header compiled in each build folder has bytes of its own there, and the
compiler cache, which keys the files that include it on those bytes, misses
them in every other folder. This compiles the header, with the options of a
source file read from the build's compile_commands.json, into one cache folder
outside the build tree under a name made of those options, then points a link
in the build folder at it. The same options give the same bytes in any clone.

The bytes still hold the cache folder's own path, so a header made again in
another cache folder (a fresh machine's, whose compiler cache came along)
differs from the one the compiler cache keyed the objects on. Beside each
header lies a checksum of what it means, its options and the contents of the
files it was made from, which the compiler cache reads in place of the header
(pch_external_checksum, scripts/common.sh): the objects are found again
whichever folder the header was made in.

A cached header is used as it is while the files it was made from keep their
sizes and times; otherwise it is compiled again, and replaces the cached file
only when its bytes differ, so a build folder that uses an unchanged header
sees nothing new. The build reruns this when one of those files changes.
"""
import argparse
import fcntl
import hashlib
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

# Headers no build folder has made for this long are removed with their files;
# a build folder that still links one makes it again.
UNUSED_DAYS = 30


def compile_arguments(database, source):
    with open(database, encoding="utf-8") as f:
        entries = json.load(f)
    for entry in entries:
        if os.path.normpath(entry["file"]) == os.path.normpath(source):
            if "arguments" in entry:
                return list(entry["arguments"])
            return shlex.split(entry["command"])
    sys.exit(f"zm_pch: {source} is not in {database}")


def header_options(arguments, source):
    """The compile's options without its input, output, header uses and
    include folders: the headers precompiled here come from the system's
    folders, and a clone's own folders would give each clone a header of its own."""
    kept = []
    i = 1  # the compiler
    while i < len(arguments):
        arg = arguments[i]
        if arg in ("-o", "-MF", "-MT", "-MQ", "-I", "-isystem", "-iquote", "-idirafter"):
            i += 2
            continue
        if arg.startswith(("-I", "-isystem", "-iquote", "-idirafter")):
            i += 1
            continue
        if arg in ("-c", "-MD", "-MMD") or os.path.normpath(arg) == os.path.normpath(source):
            i += 1
            continue
        if arg == "-Xclang" and i + 2 < len(arguments) and arguments[i + 1] in ("-include-pch", "-include"):
            i += 4  # -Xclang -include-pch -Xclang <file>
            continue
        if arg in ("-include-pch", "-include"):
            i += 2
            continue
        kept.append(arg)
        i += 1
    return arguments[0], kept


def prune(cache, keep):
    now = time.time()
    for name in os.listdir(cache):
        if not name.endswith(".used") or name == keep + ".used":
            continue
        marker = os.path.join(cache, name)
        try:
            if now - os.stat(marker).st_mtime < UNUSED_DAYS * 86400:
                continue
            stem = marker[: -len(".used")]
            for suffix in (".pch", ".hxx", ".pch.lock", ".pch.inputs", ".pch.sum", ".used"):
                if os.path.exists(stem + suffix):
                    os.remove(stem + suffix)
        except OSError:
            pass  # another build folder took care of it


def read_inputs(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def unchanged(inputs):
    for path, size, mtime in inputs:
        try:
            st = os.stat(path)
        except OSError:
            return False
        if st.st_size != size or st.st_mtime_ns != mtime:
            return False
    return True


def depfile_paths(path):
    with open(path, encoding="utf-8") as f:
        text = f.read().replace("\\\n", " ")
    text = text.split(":", 1)[1] if ":" in text else ""
    return [p.strip().replace("\\ ", " ") for p in re.split(r"(?<!\\)\s", text) if p.strip()]


def make_header(compiler, options, text, cached, source_text):
    """Compiles the header, replacing the cached one only when its bytes
    differ, and records the files it was made from."""
    if not os.path.exists(source_text):
        with open(source_text + ".tmp", "wb") as f:
            f.write(text)
        os.replace(source_text + ".tmp", source_text)
    folder = os.path.dirname(cached)
    fd, fresh = tempfile.mkstemp(dir=folder, prefix=os.path.basename(cached) + ".", suffix=".tmp")
    os.close(fd)
    deps = fresh + ".d"
    try:
        result = subprocess.run([compiler] + options + ["-MD", "-MF", deps, source_text, "-o", fresh], cwd="/")
        if result.returncode != 0:
            sys.exit(f"zm_pch: compiling {source_text} failed")
        same = False
        if os.path.exists(cached):
            with open(cached, "rb") as a, open(fresh, "rb") as b:
                same = a.read() == b.read()
        if not same:
            os.replace(fresh, cached)
        inputs = []
        for path in depfile_paths(deps):
            path = os.path.normpath(path)
            st = os.stat(path)
            inputs.append([path, st.st_size, st.st_mtime_ns])
    finally:
        for leftover in (fresh, deps):
            if os.path.exists(leftover):
                os.remove(leftover)
    with open(cached + ".inputs.tmp", "w", encoding="utf-8") as f:
        json.dump(inputs, f)
    os.replace(cached + ".inputs.tmp", cached + ".inputs")
    return inputs


def write_checksum(path, key, inputs, source_text):
    """What the header means: its key (compiler, options, text) and the
    bytes of each file it holds, by their paths (the system's folders, the
    same on every machine); not where the cache folder lies."""
    digest = hashlib.sha256(key.encode())
    for input_path, _, _ in inputs:
        if os.path.normpath(input_path) == os.path.normpath(source_text):
            continue  # its text is in the key
        with open(input_path, "rb") as f:
            digest.update(b"\0" + input_path.encode() + b"\0" + hashlib.sha256(f.read()).digest())
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        f.write(digest.hexdigest() + "\n")
    os.replace(path + ".tmp", path)


def link(target, name):
    staged = name + ".new"
    if os.path.lexists(staged):
        os.remove(staged)
    os.symlink(target, staged)
    os.replace(staged, name)


def write_depfile(depfile, stamp, inputs):
    """The build reruns this when a header the precompiled one holds changes."""
    escaped = [path.replace(" ", "\\ ") for path, _, _ in inputs]
    with open(depfile + ".tmp", "w", encoding="utf-8") as f:
        f.write(stamp.replace(" ", "\\ ") + ": " + " \\\n ".join(escaped) + "\n")
    os.replace(depfile + ".tmp", depfile)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--database", required=True)
    parser.add_argument("--source", required=True, help="a file compiled with the options the header needs")
    parser.add_argument("--header", required=True, help="the text to precompile")
    parser.add_argument("--cache", required=True, help="the folder the headers are shared in")
    parser.add_argument("--link", required=True, help="the build folder's name for the header")
    parser.add_argument("--stamp", required=True, help="the build's output for this header")
    parser.add_argument("--depfile", required=True, help="where the files the header holds are listed")
    args = parser.parse_args()

    compiler, options = header_options(compile_arguments(args.database, args.source), args.source)
    with open(args.header, "rb") as f:
        text = f.read()
    version = subprocess.run([compiler, "--version"], capture_output=True, check=True).stdout
    options += ["-Xclang", "-fno-pch-timestamp", "-fpch-instantiate-templates", "-working-directory=/",
                "-x", "c++-header"]
    key = hashlib.sha256(b"\0".join([os.path.realpath(shutil.which(compiler) or compiler).encode(), version, text] +
                                    [o.encode() for o in options])).hexdigest()[:32]
    os.makedirs(args.cache, exist_ok=True)
    cached = os.path.join(args.cache, key + ".pch")
    # The header's text lies beside it: a compile that only preprocesses
    # (as the compiler cache's do) reads the text in place of the header.
    source_text = os.path.join(args.cache, key + ".hxx")

    # One compile at a time per header, across build folders; a header whose
    # inputs are as they were when it was made is used as it is.
    with open(cached + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        inputs = read_inputs(cached + ".inputs")
        made = inputs is None or not os.path.exists(cached) or not unchanged(inputs)
        if made:
            inputs = make_header(compiler, options, text, cached, source_text)
        if made or not os.path.exists(cached + ".sum"):
            write_checksum(cached + ".sum", key, inputs, source_text)
    write_depfile(args.depfile, args.stamp, inputs)

    # The header's own time changes only with its bytes (the files that
    # include it are compiled again then); its use is stamped beside it.
    with open(os.path.join(args.cache, key + ".used"), "w"):
        pass
    prune(args.cache, key)

    os.makedirs(os.path.dirname(args.link), exist_ok=True)
    # The compiler cache looks for the checksum beside the name the compile gives.
    link(cached + ".sum", args.link + ".sum")
    link(cached, args.link)


if __name__ == "__main__":
    main()
