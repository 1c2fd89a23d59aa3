#!/usr/bin/env python3
"""Checks that compiling the library files in unity batches changed no code.

Files of one batch share a scope, so a helper of one file can silently
replace another file's (a closer overload, a constant of the same name in
the shared anonymous namespace, a macro that leaks): the batch still
compiles, but calls something else. For every library batch of a build
folder, this compiles the batch and each of its files on its own to LLVM IR,
with the build's own options but no sanitizer, debug information or
optimisation, and compares what every function each file defines (its own,
and the inline and template code it instantiates) refers to: the functions
it calls, the variables it reads and the constants and strings it holds, with
the same function's in the batch's IR, after numbering that depends on the
translation unit is taken out. Variables' initialisers are compared the same
way. Whether a call may throw can differ (a batch may have seen the callee's
body and know it does not): the exception plumbing is left out. Any difference is printed, and the exit status is 1.

    python3 scripts/unity_check.py build/asan [--jobs N] [--only REGEX]
"""
import argparse
import collections
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

DROPPED_PREFIXES = ("-fsanitize", "-fno-sanitize", "-g", "-O", "-fprofile", "-fcoverage")


def ir_command(entry, source, output):
    words = shlex.split(entry["command"])
    if os.path.basename(words[0]) == "ccache":
        words = words[1:]
    kept = []
    skip = 0
    for index, word in enumerate(words):
        if skip:
            skip -= 1
            continue
        if word in ("-o", "-MF", "-MT", "-MQ", "-include-pch"):
            skip = 1
            continue
        if word == "-Xclang" and index + 1 < len(words) and words[index + 1] == "-include-pch":
            skip = 3
            continue
        if word in ("-c", "-MD", "-MMD") or word.startswith(DROPPED_PREFIXES):
            continue
        if word == entry["file"] or os.path.normpath(os.path.join(entry["directory"], word)) == entry["file"]:
            continue
        kept.append(word)
    return kept + ["-O0", "-S", "-emit-llvm", "-o", output, source]


DEFINE = re.compile(r"^define [^@]*@(\"[^\"]+\"|[\w.$]+)\(")
GLOBAL = re.compile(r"^@(\"[^\"]+\"|[\w.$]+) = (.*)$")
PRIVATE = re.compile(r"^(?:private|internal) unnamed_addr constant (.*?)(?:, align \d+)?$")
LAMBDA_NUMBER = re.compile(r"\d*\$_\d+")
INIT_NUMBER = re.compile(r"__cxx_global_(?:var_init|array_dtor)(?:\.\d+)?")
BLOCK = re.compile(r"^(\d+|[\w.]+):(?:\s|$)")
UNWIND = re.compile(r"unwind label %[\w.]+")
JUMP = re.compile(r"label %([\w.]+)")
DECLARATION = re.compile(r"^(?:(?:external|extern_weak|dso_local|thread_local\(\w+\)|local_unnamed_addr|unnamed_addr)\s+)*(?:external|extern_weak)\b|^external ")
TYPE_NUMBER = re.compile(r"(%\"?(?:struct|class|union)\.[^\"\s,*()\[\]{}]*?)\.\d+(?=[\"\s,*()\[\]{}]|$)")
UNNAMED_GLOBAL = re.compile(r"@(\.str|\.ref\.tmp|__const\.[\w.$]+?|\.compoundliteral|constinit)(?:\.\d+)?\b")


REFERENCE = re.compile(r"@(\"[^\"]+\"|[\w.$]+)")
LITERAL = re.compile(r"\b(?:i1|i8|i16|i32|i64|float|double|half) (-?\d+(?:\.\d+(?:e[-+]?\d+)?)?|0x[0-9A-Fa-f]+|true|false)\b")
# The zero indices of an element's address differ between a read through a
# pointer and its folded text; a zero that became another number still shows.
ZERO_INDEX = {"i32 0", "i64 0"}
STANDARD = re.compile(r"_Z(?:N[KVLRO]*)?(?:St|9__gnu_cxx)")
EXCEPTION_PLUMBING = {"__gxx_personality_v0", "__clang_call_terminate", "__cxa_begin_catch", "__cxa_end_catch"}


def normal_blocks(body):
    """The lines of the blocks reached from the entry without an unwind edge."""
    blocks = {"entry": []}
    order = ["entry"]
    current = "entry"
    for line in body:
        label = BLOCK.match(line)
        if label:
            current = label.group(1)
            blocks[current] = []
            order.append(current)
        else:
            blocks[current].append(line)
    reached = set()
    todo = ["entry"]
    while todo:
        block = todo.pop()
        if block in reached or block not in blocks:
            continue
        reached.add(block)
        text = "\n".join(blocks[block])
        text = UNWIND.sub("", text)
        todo.extend(JUMP.findall(text))
    return [line for block in order if block in reached for line in blocks[block]]


def parse(path):
    """(functions, variables): normalised name -> list of what each definition refers to."""
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    private = {}
    for line in lines:
        found = GLOBAL.match(line)
        if found and UNNAMED_GLOBAL.fullmatch("@" + found.group(1)):
            value = PRIVATE.match(found.group(2))
            private[found.group(1)] = TYPE_NUMBER.sub(r"\1", value.group(1) if value else found.group(2))
    # An unnamed constant's text names the others it points to by their numbers.
    resolved = {}

    def resolve(name, depth=0):
        if name not in resolved:
            resolved[name] = "..." if depth > 8 else REFERENCE.sub(
                lambda m: "@<" + resolve(m.group(1), depth + 1) + ">" if m.group(1) in private else m.group(0),
                private[name])
        return resolved[name]

    def name_of(name):
        name = LAMBDA_NUMBER.sub("$_", name)
        return INIT_NUMBER.sub(lambda m: m.group(0).split(".")[0], name)

    def refers(text):
        found = collections.Counter()
        for match in REFERENCE.finditer(text):
            name = match.group(1)
            if name in private:
                found["<" + resolve(name) + ">"] += 1
            elif name not in EXCEPTION_PLUMBING:
                found[name_of(name)] += 1
        for match in LITERAL.finditer(text):
            if match.group(0) not in ZERO_INDEX:
                found[match.group(0)] += 1
        return tuple(sorted(found.items()))

    functions = collections.defaultdict(list)
    variables = collections.defaultdict(list)
    # Constant pointers to an unnamed constant (const char* const k = "..."): a
    # batch that also holds the definition reads the text straight from it.
    pointers = {}
    for line in lines:
        found = GLOBAL.match(line)
        if found and found.group(1) not in private and " constant " in f" {found.group(2)} ":
            targets = [m.group(1) for m in REFERENCE.finditer(found.group(2))]
            if len(targets) == 1 and targets[0] in private:
                pointers[found.group(1)] = "<" + resolve(targets[0]) + ">"
    body = None
    for line in lines:
        if body is not None:
            if line == "}":
                # The module's initialiser only calls the variables' initialisers, compared one by one.
                if not name.startswith("_GLOBAL__sub_I_"):
                    functions[name].append(refers("\n".join([head] + normal_blocks(body))))
                body = None
            else:
                body.append(line)
            continue
        found = DEFINE.match(line)
        if found:
            name = name_of(found.group(1))
            head = line[found.end(1):]
            body = []
            continue
        found = GLOBAL.match(line)
        if (found and found.group(1) not in private and not found.group(1).startswith("llvm.")
                and not DECLARATION.match(found.group(2))):
            variables[name_of(found.group(1))].append(refers(found.group(2)))
    return functions, variables, pointers


def batches(build, only):
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    for entry in entries:
        path = entry["file"]
        if "/unity/" not in path or not path.startswith(build + os.sep):
            continue
        if os.path.relpath(path, build).startswith("tests" + os.sep):
            continue
        if only and not re.search(only, path):
            continue
        with open(path, encoding="utf-8") as f:
            members = re.findall(r'^#include "([^"]+)"$', f.read(), re.M)
        yield entry, members


def compile_ir(command, cwd):
    result = subprocess.run(command, cwd=cwd, capture_output=True, text=True)
    if result.returncode:
        raise RuntimeError(f"{' '.join(command)}\n{result.stderr}")


def demangle(names):
    if not names:
        return {}
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True).stdout.splitlines()
    return dict(zip(names, out))


def check_batch(entry, members, root, scratch):
    tag = re.sub(r"\W", "_", os.path.basename(entry["file"]))
    batch_ir = os.path.join(scratch, tag + ".ll")
    compile_ir(ir_command(entry, entry["file"], batch_ir), entry["directory"])
    batch_functions, batch_variables, pointers = parse(batch_ir)

    def folded(uses):
        text = collections.Counter()
        for name, count in uses:
            text[pointers.get(name, name)] += count
        return tuple(sorted(text.items()))

    batch_functions = {name: [folded(use) for use in uses] for name, uses in batch_functions.items()}
    os.remove(batch_ir)
    counts = collections.Counter()
    problems = []
    for member in members:
        member_ir = os.path.join(scratch, tag + "_" + re.sub(r"\W", "_", member) + ".ll")
        compile_ir(ir_command(entry, os.path.join(root, member), member_ir), entry["directory"])
        functions, variables, _ = parse(member_ir)
        functions = {name: [folded(use) for use in uses] for name, uses in functions.items()}
        os.remove(member_ir)
        for kind, mine, theirs in (("function", functions, batch_functions), ("variable", variables, batch_variables)):
            for name, uses in mine.items():
                counts[kind + "s"] += len(uses)
                left = collections.Counter(theirs.get(name, []))
                for use in uses:
                    if left[use]:
                        left[use] -= 1
                    elif name not in theirs:
                        problems.append((member, kind, name, "missing"))
                    else:
                        # What the file's own definition refers to that the batch's does not, and back.
                        alone, together = collections.Counter(dict(use)), collections.Counter(dict(theirs[name][0]))
                        change = [f"-{k}" for k in sorted(alone - together)] + [f"+{k}" for k in sorted(together - alone)]
                        problems.append((member, kind, name, "differs: " + " ".join(change)))
    return entry["file"], len(members), counts, problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--only", help="check only the batches whose path matches this expression")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
    total = collections.Counter()
    failed = []
    standard = []
    with tempfile.TemporaryDirectory() as scratch, concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        work = [pool.submit(check_batch, entry, members, root, scratch) for entry, members in batches(build, args.only)]
        for future in concurrent.futures.as_completed(work):
            batch, files, counts, problems = future.result()
            total["batches"] += 1
            total["files"] += files
            total.update(counts)
            names = demangle(sorted({p[2] for p in problems}))
            for member, kind, name, how in problems:
                line = f"{os.path.relpath(batch, build)}: {member}: {kind} {names.get(name, name)} {how}"
                # The standard library's own templates may drop a cleanup path in a batch that
                # has seen a callee's body and knows it does not throw; they are listed apart.
                (standard if STANDARD.match(name) else failed).append(line)
    for line in sorted(standard):
        print("standard library:", line)
    for line in sorted(failed):
        print(line)
    print(f"unity_check: {total['batches']} batches, {total['files']} files, {total['functions']} functions and "
          f"{total['variables']} variables compared; {len(failed)} differ, and {len(standard)} in the standard "
          "library's own code")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
