#!/usr/bin/env python3
"""scripts/run as a person calls it: from any folder, with arguments that name
things relative to that folder.

The script is copied into a made-up tree whose scripts/setup and engine are
stand-ins that write down where and how they ran, so the test sees what
scripts/run does without building anything.
"""

import argparse
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ARGS = None

SETUP = """#!/bin/sh
echo "setup output"
printf '%s' "$PWD" > "$RECORD.setup"
"""

# Writes where it ran and with what, then ends with the status the test asks for.
ENGINE = """#!/usr/bin/env python3
import json, os, sys
with open(os.environ["RECORD"] + ".engine", "w") as out:
    json.dump({"cwd": os.getcwd(), "argv": sys.argv[1:], "exe": sys.argv[0]}, out)
print("engine output")
sys.exit(int(os.environ.get("ENGINE_STATUS", "0")))
"""


def executable(path, text):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)
    path.chmod(path.stat().st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)


class Run(unittest.TestCase):
    def setUp(self):
        self.work = Path(tempfile.mkdtemp(prefix="virirado-run-")).resolve()
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)
        self.tree = self.work / "tree"
        (self.tree / "scripts").mkdir(parents=True)
        shutil.copy(ARGS.source / "scripts/run", self.tree / "scripts/run")
        executable(self.tree / "scripts/setup", SETUP)
        executable(self.tree / "build/bin/virirado-engine", ENGINE)
        self.caller = self.work / "somewhere else"
        self.caller.mkdir()
        self.record = self.work / "record"

    def run_script(self, *args, **env):
        full = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "RECORD": str(self.record)}
        full.update(env)
        return subprocess.run([str(self.tree / "scripts/run"), *args], cwd=self.caller,
                              env=full, capture_output=True, text=True, timeout=60)

    def engine_run(self):
        return json.loads(self.record.with_suffix(".engine").read_text())

    def test_relative_arguments_name_what_lies_in_the_callers_folder(self):
        done = self.run_script("--root", "mine", "--config", "rules.json")
        self.assertEqual(done.returncode, 0, done.stderr)
        # Standard output is the engine's alone (`scripts/run --json | ...`).
        self.assertEqual(done.stdout, "engine output\n")
        self.assertIn("setup output", done.stderr)
        seen = self.engine_run()
        self.assertEqual(Path(seen["cwd"]), self.caller)
        self.assertEqual(seen["argv"], ["scan", "--root", "mine", "--config", "rules.json"])
        # The set-up still runs in the tree it belongs to.
        self.assertEqual(Path(self.record.with_suffix(".setup").read_text()), self.tree)

    def test_build_dir_is_below_the_tree_and_the_status_passes_through(self):
        executable(self.tree / "other/bin/virirado-engine", ENGINE)
        done = self.run_script(BUILD_DIR="other", ENGINE_STATUS="3")
        self.assertEqual(done.returncode, 3)
        seen = self.engine_run()
        self.assertEqual(Path(seen["exe"]), self.tree / "other/bin/virirado-engine")
        self.assertEqual(Path(seen["cwd"]), self.caller)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", type=Path, required=True)
    ARGS, rest = parser.parse_known_args()
    ARGS.source = ARGS.source.resolve()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
