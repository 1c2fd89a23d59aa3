#!/usr/bin/env python3
"""The CTest tests cmake/ZmSuiteTests.cmake makes of a program's suites: every
suite runs exactly once, in its order, in batches up to the cost limit; a long
suite and an ALONE one run alone under their own names; names taken by an
earlier program get the area in front; ZM_TEST_SUITES=1 gives one test per
suite; and a program whose list is missing is reported as not built."""
import json
import os
import subprocess
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cmake", "ZmSuiteTests.cmake")


def bracket(value):
    return "[==[" + value + "]==]"


class SuiteBatches(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = self.tmp.name
        self.costs = os.path.join(self.root, "costs.txt")
        self.calls = []

    def tearDown(self):
        self.tmp.cleanup()

    def program(self, area, suites, alone="", timeouts="", labels="", environment="", listed=True):
        """A program of `area` whose suites are (name, tests) pairs."""
        listing = os.path.join(self.root, area + "_suites.txt")
        executable = os.path.join(self.root, area)
        with open(executable, "w") as f:
            f.write("#!/bin/sh\n")
        os.chmod(executable, 0o755)
        if listed:
            with open(listing, "w") as f:
                f.writelines(f"{name} {count}\n" for name, count in suites)
        self.calls.append("zm_suite_tests(" + " ".join(bracket(v) for v in (
            executable, area, listing, self.costs, self.root, labels, environment, timeouts, alone)) + ")\n")

    def registered(self, costs, one_each=False):
        """The tests CTest sees: name -> (filter, properties)."""
        with open(self.costs, "w") as f:
            f.writelines(f"{name} 1 {seconds}\n" for name, seconds in costs.items())
        with open(os.path.join(self.root, "CTestTestfile.cmake"), "w") as f:
            f.write(f"include({bracket(SCRIPT)})\n" + "".join(self.calls))
        env = dict(os.environ)
        env.pop("ZM_TEST_SUITES", None)
        if one_each:
            env["ZM_TEST_SUITES"] = "1"
        shown = subprocess.run(["ctest", "--show-only=json-v1"], cwd=self.root, env=env, capture_output=True,
                               text=True, check=True)
        self.assertNotIn("Error", shown.stderr)
        found = {}
        for test in json.loads(shown.stdout)["tests"]:
            properties = {p["name"]: p["value"] for p in test.get("properties", [])}
            command = test.get("command", [])
            found[test["name"]] = (command[1] if len(command) > 1 else "", properties)
        return found

    def test_suites_are_batched_in_order_up_to_the_limit_and_each_runs_once(self):
        suites = [("A", 2), ("B", 1), ("Long", 3), ("C", 1), ("Apart", 1), ("D", 4), ("E", 1)]
        self.program("area", suites, alone="Apart")
        found = self.registered({"A": "25.0", "B": "10.5", "Long": "41.0", "C": "4.4", "D": "20.0", "E": "3.0"})
        self.assertEqual(list(found), ["Long", "Apart", "area.1", "area.2"])
        self.assertEqual(found["area.1"][0], "--gtest_filter=A.*:B.*:C.*")
        self.assertEqual(found["area.2"][0], "--gtest_filter=D.*:E.*")
        self.assertEqual(found["Long"][0], "--gtest_filter=Long.*")
        self.assertEqual(found["Apart"][0], "--gtest_filter=Apart.*")
        self.assertAlmostEqual(found["area.1"][1]["COST"], 39.9, places=3)
        self.assertAlmostEqual(found["area.2"][1]["COST"], 23.0, places=3)
        self.assertAlmostEqual(found["Long"][1]["COST"], 41.0, places=3)
        # A suite without a cost counts one second.
        self.assertAlmostEqual(found["Apart"][1]["COST"], 1.0, places=3)
        # Alone: 240 s and a minute per test; a batch: 600 s and twenty times its cost.
        self.assertEqual(found["Long"][1]["TIMEOUT"], 240 + 3 * 60)
        self.assertEqual(found["area.1"][1]["TIMEOUT"], 600 + 2 * 399)

    def test_a_single_batch_is_named_after_its_area_and_keeps_the_programs_properties(self):
        self.program("plain", [("One", 1), ("Two", 2)], labels="display;threads",
                     environment="ASAN_OPTIONS=detect_leaks=0;SDL_AUDIODRIVER=dummy", timeouts="Two=900")
        found = self.registered({"One": "1.0", "Two": "2.0"})
        self.assertEqual(list(found), ["plain"])
        filter_, properties = found["plain"]
        self.assertEqual(filter_, "--gtest_filter=One.*:Two.*")
        self.assertEqual(properties["LABELS"], ["display", "threads"])
        self.assertEqual(properties["ENVIRONMENT"], ["ASAN_OPTIONS=detect_leaks=0", "SDL_AUDIODRIVER=dummy"])
        self.assertEqual(properties["WORKING_DIRECTORY"], self.root)
        self.assertEqual(properties["TIMEOUT"], 600 + 2 * 30 + 900)

    def test_one_test_per_suite_on_request_with_names_taken_earlier_prefixed(self):
        self.program("first", [("Shared", 1), ("Own", 2)])
        self.program("second", [("Shared", 1)], timeouts="Shared=1500")
        self.program("missing", [("Never", 1)], listed=False)
        costs = {"Shared": "2.0", "second/Shared": "7.5", "Own": "1.0"}
        found = self.registered(costs, one_each=True)
        self.assertEqual(list(found), ["Shared", "Own", "second/Shared", "missing_NOT_BUILT"])
        self.assertEqual(found["second/Shared"][0], "--gtest_filter=Shared.*")
        self.assertAlmostEqual(found["second/Shared"][1]["COST"], 7.5, places=3)
        self.assertEqual(found["second/Shared"][1]["TIMEOUT"], 1500)
        self.assertEqual(found["Own"][1]["TIMEOUT"], 240 + 2 * 60)
        batched = self.registered(costs)
        self.assertEqual(list(batched), ["first", "second", "missing_NOT_BUILT"])


if __name__ == "__main__":
    unittest.main()
