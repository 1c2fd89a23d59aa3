#!/usr/bin/env python3
"""The race build's copies of another build's generated files
(cmake/zm_take_generated.py): the other build makes a missing or out-of-date
file again before it is copied, a copy whose bytes did not change keeps its
time, a folder is copied as the other build has it, and a failure there copies
nothing and fails."""
import os
import stat
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cmake", "zm_take_generated.py")
NINJA = os.environ.get("ZM_TAKE_TEST_NINJA", "ninja")

# The other build: "gen/sheet.txt" is made from "source.txt" beside the build
# folder, as a generator's output is made from its inputs in the checkout.
BUILD_NINJA = """\
rule make
  command = mkdir -p gen && cp $in $out && chmod +x $out
build gen/sheet.txt: make ../source.txt
build sheet: phony gen/sheet.txt
"""


class TakeGenerated(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.donor = os.path.join(self.tmp.name, "donor")
        self.build = os.path.join(self.tmp.name, "race")
        os.makedirs(self.donor)
        os.makedirs(self.build)
        with open(os.path.join(self.donor, "build.ninja"), "w") as f:
            f.write(BUILD_NINJA)
        self.source = os.path.join(self.tmp.name, "source.txt")
        self.copy = os.path.join(self.build, "gen", "sheet.txt")

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, path, text, age=0):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
        # Times are set rather than waited for: a file is out of date by its
        # time alone.
        when = os.stat(path).st_mtime - age
        os.utime(path, (when, when))

    def read(self, path):
        with open(path) as f:
            return f.read()

    def take(self, *copies, targets=("sheet",)):
        command = [sys.executable, SCRIPT, "--ninja", NINJA, "--from", self.donor, "--to", self.build]
        for target in targets:
            command += ["--target", target]
        for path in copies or ("gen/sheet.txt",):
            command += ["--copy", path]
        return subprocess.run(command, capture_output=True, text=True)

    def test_the_other_build_remakes_a_missing_or_out_of_date_file_before_it_is_copied(self):
        self.write(self.source, "first", age=100)
        self.assertEqual(self.take().returncode, 0)
        self.assertEqual(self.read(self.copy), "first")
        self.assertTrue(os.stat(self.copy).st_mode & stat.S_IXUSR, "a program stays a program")
        # The source changes after the other build made its file from it.
        made = os.path.join(self.donor, "gen", "sheet.txt")
        os.utime(made, (os.stat(made).st_mtime - 50,) * 2)
        self.write(self.source, "second")
        run = self.take()
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertEqual(self.read(self.copy), "second")

    def test_a_copy_with_the_same_bytes_keeps_its_time(self):
        self.write(self.source, "sheet", age=100)
        self.assertEqual(self.take().returncode, 0)
        os.utime(self.copy, (1_000_000_000, 1_000_000_000))
        self.assertEqual(self.take().returncode, 0)
        self.assertEqual(os.stat(self.copy).st_mtime, 1_000_000_000)

    def test_a_folder_is_copied_as_the_other_build_has_it(self):
        folder = os.path.join(self.donor, "data", "maps")
        self.write(os.path.join(folder, "a.zmmap"), "a")
        self.write(os.path.join(folder, "old", "b.zmmap"), "b")
        self.assertEqual(self.take("data/maps", targets=()).returncode, 0)
        os.remove(os.path.join(folder, "old", "b.zmmap"))
        self.write(os.path.join(folder, "c.zmmap"), "c")
        self.assertEqual(self.take("data/maps", targets=()).returncode, 0)
        copied = sorted(os.path.relpath(os.path.join(d, n), os.path.join(self.build, "data", "maps"))
                        for d, _, files in os.walk(os.path.join(self.build, "data")) for n in files)
        self.assertEqual(copied, ["a.zmmap", "c.zmmap"])

    def test_a_failure_in_the_other_build_copies_nothing_and_fails(self):
        cases = {
            # The generator's input is gone: the other build cannot make the file.
            "build fails": dict(targets=("sheet",), copies=("gen/sheet.txt",)),
            # A path the other build never makes.
            "no such file": dict(targets=(), copies=("gen/other.txt",)),
        }
        for name, case in cases.items():
            with self.subTest(name):
                run = self.take(*case["copies"], targets=case["targets"])
                self.assertNotEqual(run.returncode, 0)
                self.assertIn("zm_take_generated:", run.stderr)
                self.assertFalse(os.path.exists(self.copy))


if __name__ == "__main__":
    unittest.main()
