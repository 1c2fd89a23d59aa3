#!/usr/bin/env python3
"""Where the build puts the programs' files and how the programs find them:
two build folders of one checkout built at the same time leave the checkout as
it was, each with the generated files in its own data folder; and the home
page drawn by an installed copy (the program with its assets/ and maps/)
started from a folder outside the checkout is the very picture a run at the
checkout draws, as is the build's own program started from that folder."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.environ.get("ZM_LAYOUT_SOURCE", "")
BINARY = os.environ.get("ZM_LAYOUT_BINARY", "")
SHOT = os.environ.get("ZM_LAYOUT_SHOT", "")

# The build's outputs for the programs, by target, and a file each writes.
GENERATED = {
    "zm_ui_fonts": "assets/font/Roboto/static/Roboto-Medium.ttf",
    "zm_map_images": "assets/map_editor/rock.png",
    "zm_shipped_map_files": "maps/ziv5.zmmap",
    "zm_vegetation_moss": "assets/vegetation/moss-cushions-v2.png",
    "zm_vegetation_accents": "assets/vegetation/botanical-accents-v3.png",
    "zm_flora_pack": "assets/artpacks/ziv5_flora_v1/catalog.json",
}


def checkout_status():
    run = subprocess.run(["git", "-C", SOURCE, "status", "--porcelain", "--ignored", "--untracked-files=all"],
                         capture_output=True, text=True, check=True)
    return sorted(line for line in run.stdout.splitlines() if not line[3:].startswith("build/"))


def cache_value(name):
    with open(os.path.join(BINARY, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    return ""


class TwoBuildFolders(unittest.TestCase):
    def setUp(self):
        if not os.path.isdir(os.path.join(SOURCE, ".git")) and not os.path.isfile(os.path.join(SOURCE, ".git")):
            self.skipTest("not a git checkout")
        # Beside this build, at the same depth below the checkout, so that the
        # compiler cache serves the libraries the generators link.
        parent = os.path.dirname(BINARY)
        name = os.path.basename(BINARY)
        self.folders = [os.path.join(parent, f"{name}-layout-{n}") for n in ("a", "b")]
        for folder in self.folders:
            shutil.rmtree(folder, ignore_errors=True)

    def tearDown(self):
        for folder in getattr(self, "folders", []):
            shutil.rmtree(folder, ignore_errors=True)

    def test_two_builds_at_once_leave_the_checkout_unchanged(self):
        before = checkout_status()
        env = dict(os.environ, CCACHE_BASEDIR=SOURCE, CCACHE_NOHASHDIR="1",
                   CC=cache_value("CMAKE_C_COMPILER"), CXX=cache_value("CMAKE_CXX_COMPILER"))
        options = ["-G", "Ninja", "-DZM_TESTS=OFF", "-DCMAKE_BUILD_TYPE=" + cache_value("CMAKE_BUILD_TYPE"),
                   "-DZM_SANITIZE=" + (cache_value("ZM_SANITIZE") or "OFF")]
        for folder in self.folders:
            subprocess.run(["cmake", "-S", SOURCE, "-B", folder, *options], env=env, check=True,
                           stdout=subprocess.DEVNULL)
        builds = [subprocess.Popen(["cmake", "--build", folder, "-j", "4", "--", "-l", "20", *GENERATED],
                                   env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
                  for folder in self.folders]
        for build in builds:
            output = build.communicate()[0]
            self.assertEqual(build.returncode, 0, output[-4000:])
        self.assertEqual(checkout_status(), before)
        for target, relative in GENERATED.items():
            copies = []
            for folder in self.folders:
                path = os.path.join(folder, "data", relative)
                self.assertTrue(os.path.isfile(path), f"{target} wrote no {path}")
                with open(path, "rb") as f:
                    copies.append(f.read())
            self.assertEqual(copies[0], copies[1], relative)


class InstalledCopy(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = self.tmp.name
        self.elsewhere = os.path.join(self.root, "elsewhere")
        os.makedirs(self.elsewhere)
        read, write = os.pipe()
        self.display = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x800x24",
                                         "-nolisten", "tcp"], pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            # The graphics driver leaks a little at exit; this compares pictures.
            options = os.environ.get("ASAN_OPTIONS", "")
            self.env = dict(os.environ, DISPLAY=":" + f.readline().strip(),
                            ASAN_OPTIONS=(options + ":" if options else "") + "detect_leaks=0")

    def tearDown(self):
        self.display.terminate()
        self.display.wait()
        self.tmp.cleanup()

    def install(self, name, with_data=True):
        """The program folder as the release package packs it: the program,
        "assets/" (the checkout's and the build's) and "maps/"."""
        folder = os.path.join(self.root, name)
        os.makedirs(os.path.join(folder, "assets"))
        program = os.path.join(folder, os.path.basename(SHOT))
        try:
            os.link(SHOT, program)
        except OSError:
            shutil.copy2(SHOT, program)
        if with_data:
            shutil.copytree(os.path.join(SOURCE, "assets"), os.path.join(folder, "assets"), dirs_exist_ok=True)
            data = os.path.join(BINARY, "data")
            shutil.copytree(os.path.join(data, "assets"), os.path.join(folder, "assets"), dirs_exist_ok=True)
            shutil.copytree(os.path.join(data, "maps"), os.path.join(folder, "maps"))
        return program

    def shot(self, program, folder, name):
        out = os.path.join(self.root, name + ".png")
        run = subprocess.run([program, "--still", "home", "640x360", out], cwd=folder, env=self.env,
                             capture_output=True, text=True, timeout=600)
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(out, "rb") as f:
            return f.read(), run.stdout + run.stderr

    def test_the_home_page_is_the_same_from_any_folder(self):
        at_checkout, _ = self.shot(SHOT, SOURCE, "checkout")
        installed, warnings = self.shot(self.install("installed"), self.elsewhere, "installed")
        self.assertEqual(installed, at_checkout, warnings)
        built, warnings = self.shot(SHOT, self.elsewhere, "built")
        self.assertEqual(built, at_checkout, warnings)
        # The comparison sees the data: a copy without it draws another page.
        bare, warnings = self.shot(self.install("bare", with_data=False), self.elsewhere, "bare")
        self.assertNotEqual(bare, at_checkout)
        self.assertIn("SVG icon unavailable", warnings)


if __name__ == "__main__":
    if not (SOURCE and BINARY and SHOT):
        sys.exit("ZM_LAYOUT_SOURCE, ZM_LAYOUT_BINARY and ZM_LAYOUT_SHOT name the checkout, the build and menu_page_shot")
    unittest.main()
