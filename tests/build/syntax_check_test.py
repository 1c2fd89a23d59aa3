#!/usr/bin/env python3
"""The g++ check of cmake/zm_syntax_check.py: files that read the standard
headers or the test framework's header first get them precompiled, files of
one command are merged, and a file among them that clang accepts and g++
refuses still fails the check, named with g++'s words, while the others pass,
as do files that clash only when merged."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cmake", "zm_syntax_check.py")
STANDARD = "#include <map>\n#include <string>\n#include <vector>\n"
# An explicit specialization inside its class: clang takes it, g++ does not.
ONLY_CLANG = """#include <string>
struct Reader {
  template <class T> T Read() const { return T{}; }
  template <> int Read<int>() const { return 1; }
};
int Use() { return Reader{}.Read<int>() + static_cast<int>(Reader{}.Read<std::string>().size()); }
"""


class SyntaxCheck(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.build = self.tmp.name
        with open(os.path.join(self.build, "build.ninja"), "w") as f:
            f.write("rule touch\n  command = touch $out\nbuild all: phony\n")
        self.entries = []

    def tearDown(self):
        self.tmp.cleanup()

    def add(self, relative, text):
        path = os.path.join(self.build, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
        self.entries.append({"directory": self.build, "file": path,
                             "command": f"g++ -std=c++20 -O2 -o {relative}.o -c {path}"})
        return path

    def library_parts(self):
        """The build's standard headers and four library files that start with one of them."""
        os.makedirs(os.path.join(self.build, "pch"))
        with open(os.path.join(self.build, "pch", "standard_headers.hxx"), "w") as f:
            f.write(STANDARD)
        for index in range(4):
            self.add(f"lib/part_{index}.cpp", f"#include <vector>\nint Part{index}() {{ return {index}; }}\n")

    def check(self):
        with open(os.path.join(self.build, "compile_commands.json"), "w") as f:
            json.dump(self.entries, f)
        return subprocess.run([sys.executable, SCRIPT, self.build, "--jobs", "2"], capture_output=True, text=True)

    def test_a_file_only_clang_accepts_fails_behind_the_precompiled_headers(self):
        self.library_parts()
        for index in range(4):
            self.add(f"tests/unity/area_{index}.cpp",
                     f"#include <gtest/gtest.h>\nTEST(Area{index}, Holds) {{ EXPECT_EQ({index}, {index}); }}\n")
        library = self.add("lib/reader.cpp", ONLY_CLANG)
        batch = self.add("tests/unity/reader_batch.cpp", "#include <gtest/gtest.h>\n" + ONLY_CLANG)
        if shutil.which("clang++-14"):
            for path in (library, batch):
                self.assertEqual(subprocess.run(["clang++-14", "-std=c++20", "-fsyntax-only", path],
                                                capture_output=True).returncode, 0, "clang refuses it too")
        done = self.check()
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        self.assertIn("10 translation units (10 with precompiled first headers) merged into 2 units, 2 failed", done.stdout)
        failed = sorted(line.split("FAILED ", 1)[1] for line in done.stdout.splitlines() if "FAILED " in line)
        self.assertEqual(failed, sorted([library, batch]))
        self.assertIn("explicit specialization in non-namespace scope", done.stdout)
        self.assertFalse(os.path.exists(os.path.join(self.build, "syntax_check")), "its headers are left behind")

    def test_a_file_that_starts_with_a_macro_sees_only_its_own_text(self):
        self.library_parts()
        # Fails when anything is read before its first line.
        self.add("lib/own_macro.cpp", "#ifdef _GLIBCXX_VECTOR\n#error read after a header\n#endif\n#include <vector>\n")
        done = self.check()
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn("5 translation units (4 with precompiled first headers) merged into 2 units, 0 failed", done.stdout)

    def test_files_that_clash_only_when_merged_pass(self):
        # Indented, so the names are not seen before the merged unit fails.
        for index in range(2):
            self.add(f"lib/clash_{index}.cpp",
                     f"#include <vector>\nnamespace {{\n  int Helper() {{ return {index}; }}\n}}\n"
                     f"int Clash{index}() {{ return Helper(); }}\n")
        done = self.check()
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn("2 translation units (0 with precompiled first headers) merged into 1 units, 0 failed",
                      done.stdout)

    def test_files_are_not_merged_with_a_name_another_reads_from_a_header(self):
        # Two files that read one helper header merge; a third that declares
        # the helper's name itself, and a file its target compiles apart from
        # that target's batch, are checked in units of their own.
        self.add("tests/helper.h", "#pragma once\ninline int ReadText() { return 1; }\n")
        for index in range(2):
            self.add(f"tests/reader_{index}.cpp",
                     f'#include "helper.h"\nint Reader{index}() {{ return ReadText(); }}\n')
        self.add("tests/own.cpp", "#include <vector>\nint ReadText() { return 2; }\n")
        batch = self.add("lib/unity/lib_0.cpp", "#include <vector>\nnamespace {\n  int Shared() { return 3; }\n}\n")
        apart = self.add("lib/apart.cpp", "#include <vector>\nnamespace {\n  int Shared() { return 4; }\n}\n")
        for path in (batch, apart):
            self.entries[-1 if path == apart else -2]["command"] = \
                f"g++ -std=c++20 -O2 -o lib/CMakeFiles/lib.dir/{os.path.basename(path)}.o -c {path}"
        done = self.check()
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn("6 translation units (0 with precompiled first headers) merged into 4 units, 0 failed",
                      done.stdout)


if __name__ == "__main__":
    unittest.main()
