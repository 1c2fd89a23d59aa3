#!/usr/bin/env python3
"""Copies generated files and generator programs from another build folder of
the same checkout into this one, instead of compiling and running the
generators here.

The other build first brings the named targets up to date itself, so a file
it made before its generator or that generator's inputs changed is made again
there before it is copied, and one it lacks is made; when it cannot make them,
nothing is copied and this fails. A file whose bytes this build already has
keeps its time, so nothing compiled from it is compiled again. A folder is the
generator's own: it is copied whole, and files the other build no longer has
are removed from it.
"""
import argparse
import filecmp
import os
import shutil
import subprocess
import sys


def copy_file(source, target):
    if os.path.isfile(target) and filecmp.cmp(source, target, shallow=False):
        return
    os.makedirs(os.path.dirname(target), exist_ok=True)
    # Written beside the target and renamed, so that a test running the
    # previous copy of a program never sees half of the new one.
    partial = target + ".partial"
    shutil.copyfile(source, partial)
    shutil.copymode(source, partial)
    os.replace(partial, target)


def copy_folder(source, target):
    wanted = set()
    for folder, _, files in os.walk(source):
        for name in files:
            relative = os.path.relpath(os.path.join(folder, name), source)
            wanted.add(relative)
            copy_file(os.path.join(source, relative), os.path.join(target, relative))
    for folder, _, files in os.walk(target):
        for name in files:
            path = os.path.join(folder, name)
            if os.path.relpath(path, target) not in wanted:
                os.remove(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ninja", default="ninja")
    parser.add_argument("--from", dest="donor", required=True, help="the other build folder")
    parser.add_argument("--to", required=True, help="this build folder")
    parser.add_argument("--target", action="append", default=[], help="a target or file of the other build")
    parser.add_argument("--copy", action="append", default=[], help="a file or folder, relative to both builds")
    args = parser.parse_args()
    if args.target:
        run = subprocess.run([args.ninja, "-C", args.donor, *args.target])
        if run.returncode != 0:
            sys.exit(f"zm_take_generated: {args.donor} could not build {' '.join(args.target)}")
    for relative in args.copy:
        source = os.path.join(args.donor, relative)
        target = os.path.join(args.to, relative)
        if os.path.isdir(source):
            copy_folder(source, target)
        elif os.path.isfile(source):
            copy_file(source, target)
        else:
            sys.exit(f"zm_take_generated: {args.donor} made no {relative}")


if __name__ == "__main__":
    main()
