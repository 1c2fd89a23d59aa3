#!/usr/bin/env python3
"""The shared precompiled headers of cmake/zm_pch.py: two clones get the same
file, an unchanged header is not rewritten, a changed input remakes it, and
both a compile and a preprocessing run (as the compiler cache does) use it.
A header made again in another cache folder has other bytes but the same
checksum, and the compiler cache finds the objects of one clone in the other."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
SCRIPT = os.path.join(ROOT, "cmake", "zm_pch.py")
COMPILER = os.environ.get("ZM_PCH_TEST_COMPILER", "clang++-14")


class SharedPrecompiledHeader(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = self.tmp.name
        # Where a machine whose XDG_CACHE_HOME is "xdg" keeps its headers.
        self.cache = os.path.join(self.root, "xdg", "zelmoran", "pch")
        self.dep = os.path.join(self.root, "dep.h")
        with open(self.dep, "w") as f:
            f.write("inline int Answer() { return 42; }\n")

    def tearDown(self):
        self.tmp.cleanup()

    def clone(self, name, extra=()):
        """A build folder of a clone: its compile database and header text."""
        tree = os.path.join(self.root, name)
        build = os.path.join(tree, "build")
        os.makedirs(os.path.join(build, "pch"), exist_ok=True)
        source = os.path.join(tree, "use.cpp")
        with open(source, "w") as f:
            f.write("int main() { std::vector<int> v{Answer()}; return v[0] == 42 ? 0 : 1; }\n")
        link = os.path.join(build, "pch", "lib.pch")
        command = [COMPILER, "-I" + tree, "-std=c++20", *extra, "-Xclang", "-include-pch", "-Xclang", link,
                   "-o", "use.o", "-c", source]
        with open(os.path.join(build, "compile_commands.json"), "w") as f:
            json.dump([{"directory": build, "command": " ".join(command), "file": source}], f)
        header = os.path.join(build, "pch", "lib.hxx")
        with open(header, "w") as f:
            f.write("#include <vector>\n#include \"%s\"\n" % self.dep)
        return {"build": build, "source": source, "header": header, "link": link, "command": command}

    def make(self, clone, cache=None):
        subprocess.run([sys.executable, SCRIPT, "--database", os.path.join(clone["build"], "compile_commands.json"),
                        "--source", clone["source"], "--header", clone["header"], "--cache", cache or self.cache,
                        "--link", clone["link"], "--stamp", clone["link"] + ".stamp",
                        "--depfile", clone["link"] + ".d"], cwd=clone["build"], check=True)
        return os.path.realpath(clone["link"])

    def compiles(self, clone, *mode):
        args = [a for a in clone["command"] if a not in ("-c", "use.o")]
        args = [a for a in args if a != "-o"] + list(mode)
        return subprocess.run(args, cwd=clone["build"], capture_output=True).returncode == 0

    def test_clones_share_one_header_that_compiles_and_preprocesses(self):
        a, b = self.clone("a"), self.clone("b")
        header = self.make(a)
        made = os.stat(header).st_mtime_ns
        os.remove(header + ".inputs")  # so that the other clone compiles it again
        self.assertEqual(self.make(b), header)
        self.assertEqual(os.stat(header).st_mtime_ns, made, "the other clone compiled other bytes")
        self.assertEqual(sorted(n for n in os.listdir(self.cache) if n.endswith(".pch")),
                         [os.path.basename(header)])
        self.assertTrue(self.compiles(b, "-c", "-o", os.path.join(b["build"], "use.o")))
        self.assertTrue(self.compiles(b, "-E", "-o", os.devnull))
        with open(a["link"] + ".d") as f:
            self.assertIn(self.dep, f.read(), "the build reruns the header when what it holds changes")

    def test_an_unchanged_header_is_left_alone_and_a_changed_input_remakes_it(self):
        a = self.clone("a")
        header = self.make(a)
        made = os.stat(header).st_mtime_ns
        with open(header, "rb") as f:
            before = f.read()
        self.assertEqual(self.make(a), header)
        self.assertEqual(os.stat(header).st_mtime_ns, made)
        with open(self.dep, "w") as f:
            f.write("inline int Answer() { return 40 + 2; }\n")
        self.assertEqual(self.make(a), header)
        with open(header, "rb") as f:
            self.assertNotEqual(f.read(), before)
        self.assertTrue(self.compiles(a, "-c", "-o", os.path.join(a["build"], "use.o")))

    def checksum(self, clone):
        with open(clone["link"] + ".sum") as f:
            return f.read()

    def cached_compile(self, clone, xdg):
        """The clone's compile through the compiler cache, with the settings
        scripts/common.sh gives on a machine whose XDG_CACHE_HOME is `xdg`;
        what the cache says it did."""
        ccache = shutil.which("ccache")
        if ccache is None:
            self.skipTest("no compiler cache on this machine")
        settings = subprocess.run(["bash", "-c", 'source "$1/scripts/common.sh" && env -0', "-", ROOT],
                                  env=dict(os.environ, XDG_CACHE_HOME=xdg), capture_output=True, check=True).stdout
        env = dict(os.environ)
        for entry in settings.decode().split("\0"):
            name, _, value = entry.partition("=")
            if name.startswith("CCACHE_"):
                env[name] = value
        debug = os.path.join(self.root, "debug", os.path.basename(os.path.dirname(clone["build"])))
        # The clone's own root and a private cache, in place of this tree's and the machine's.
        env.update(CCACHE_DIR=os.path.join(self.root, "ccache"), CCACHE_BASEDIR=os.path.dirname(clone["build"]),
                   CCACHE_DEBUG="1", CCACHE_DEBUGDIR=debug)
        run = subprocess.run([ccache] + clone["command"], cwd=clone["build"], env=env, capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        logs = [os.path.join(d, n) for d, _, names in os.walk(debug) for n in names if n.endswith(".ccache-log")]
        self.assertEqual(len(logs), 1)
        with open(logs[0]) as f:
            return [line.split("Result: ", 1)[1].strip() for line in f if "Result: " in line]

    def test_a_header_made_in_another_cache_folder_keeps_its_checksum_and_the_objects_cached(self):
        a, b = self.clone("a"), self.clone("b")
        other = os.path.join(self.root, "other-xdg", "zelmoran", "pch")
        header_a = self.make(a)
        header_b = self.make(b, other)
        with open(header_a, "rb") as f, open(header_b, "rb") as g:
            self.assertNotEqual(f.read(), g.read(), "the header's bytes no longer hold its folder: drop this check")
        self.assertEqual(self.checksum(a), self.checksum(b))
        with open(self.dep, "w") as f:
            f.write("inline int Answer() { return 40 + 2; }\n")
        before = self.checksum(a)
        self.make(a)
        self.assertNotEqual(self.checksum(a), before, "a changed input must change the checksum")
        with open(self.dep, "w") as f:
            f.write("inline int Answer() { return 42; }\n")
        self.make(a)
        self.assertEqual(self.checksum(a), self.checksum(b))

        # The first clone's objects go into the compiler cache; then its
        # header cache is gone, as on a fresh machine whose compiler cache
        # came along, and the other clone's compile must find them.
        self.assertIn("cache_miss", self.cached_compile(a, os.path.join(self.root, "xdg")))
        shutil.rmtree(self.cache)
        self.assertIn("direct_cache_hit", self.cached_compile(b, os.path.join(self.root, "other-xdg")),
                      "the other clone's compile missed the cache")

    def test_other_options_give_another_header(self):
        plain, defined = self.clone("a"), self.clone("b", ["-DZM_OTHER=1"])
        self.assertNotEqual(self.make(plain), self.make(defined))


if __name__ == "__main__":
    unittest.main()
