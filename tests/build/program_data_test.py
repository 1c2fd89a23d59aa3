#!/usr/bin/env python3
"""The targets each script of scripts/ builds make every file of the build's
data folder its programs read, read from the build graph: a client's targets
run every command that writes into <build>/data, a server's make the shipped
maps. Nothing is built."""
import os
import re
import subprocess
import unittest

SOURCE = os.environ.get("ZM_LAYOUT_SOURCE", "")
BINARY = os.environ.get("ZM_LAYOUT_BINARY", "")
NINJA = os.environ.get("ZM_LAYOUT_NINJA", "ninja")
SCRIPTS = ["run.sh", "online.sh", "release.sh", "client.sh", "server.sh", "services.sh"]


def ninja(*args):
    run = subprocess.run([NINJA, "-C", BINARY, *args], capture_output=True, text=True)
    if run.returncode != 0:
        raise AssertionError(f"ninja {' '.join(args)}: {run.stderr}")
    return run.stdout


def script_targets(name):
    """The targets of the script's "cmake --build ... --target" line."""
    with open(os.path.join(SOURCE, "scripts", name), encoding="utf-8") as f:
        text = f.read()
    found = re.findall(r"^\s*cmake --build .*--target ((?:[A-Za-z0-9_]+ ?)+)", text, re.M)
    return found[0].split() if found else []


def writes_data(command, data):
    return re.search(re.escape(data) + r"(/|\s|$)", command) is not None


class ScriptTargetsMakeTheirData(unittest.TestCase):
    def setUp(self):
        self.data = os.path.join(BINARY, "data")
        self.data_commands = {c for c in ninja("-t", "commands", "all").splitlines() if writes_data(c, self.data)}
        self.maps = [line.split(":")[0] for line in ninja("-t", "targets", "all").splitlines()
                     if line.startswith("data/maps/")]
        # The command that writes each map is the last one of its build.
        self.map_commands = {m: ninja("-t", "commands", m).splitlines()[-1] for m in self.maps}

    def test_the_graph_knows_the_generators(self):
        # The generators of the fonts, the map tools' images, the maps, the two
        # vegetation sheets and the flora pack.
        for tool in ("Roboto", "make_map_images", "make_shipped_maps", "make_vegetation_moss",
                     "make_vegetation_accents", "make_flora_pack"):
            self.assertTrue(any(tool in c for c in self.data_commands), tool)
        self.assertIn("data/maps/ziv5.zmmap", self.maps)

    def test_each_script_builds_what_its_programs_read(self):
        checked = 0
        for script in SCRIPTS:
            targets = script_targets(script)
            self.assertTrue(targets, f"{script} names no targets")
            with self.subTest(script=script, targets=targets):
                commands = set(ninja("-t", "commands", *targets).splitlines())
                if "zelmoran" in targets:
                    missing = sorted(c for c in self.data_commands if c not in commands)
                    self.assertEqual(missing, [], f"{script} builds {targets}, which leave these out")
                    checked += 1
                if "zelmoran" in targets or "zelmoran_server" in targets:
                    missing = sorted(m for m, c in self.map_commands.items() if c not in commands)
                    self.assertEqual(missing, [], f"{script} builds {targets}, which leave these out")
        self.assertGreaterEqual(checked, 4)


if __name__ == "__main__":
    unittest.main()
