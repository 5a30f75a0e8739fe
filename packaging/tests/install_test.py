#!/usr/bin/env python3
"""The installed tree as a person meets it.

The build is installed twice, into a temporary prefix (with a space, "&" and "$"
in it) and below /usr under DESTDIR, as a package build does. Each install must hold every
program the app needs with its run bit, the fonts with their licences, and the
desktop's files, which its own validators accept. Then the installed app runs
its snapshot mode with a scan at launch in a temporary home, with nothing of the
build tree on PATH, in the environment or as the working folder: the scan has
to go through the installed stand-in cleaning engine and the installed scanning
engine, and its pictures have to be written.
"""

import argparse
import shutil
import sys
import tempfile
import unittest
from pathlib import Path

# Nothing is written into the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent))
import installed  # noqa: E402

ARGS = None


class InstalledTree(unittest.TestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.work = Path(tempfile.mkdtemp(prefix="virirado-install-"))
        # A prefix with characters a launcher reads as its own.
        cls.prefix = cls.work / "prefix with space & $sign"
        installed.cmake_install(ARGS.cmake, ARGS.build, cls.prefix)
        cls.stage = cls.work / "stage"
        installed.cmake_install(ARGS.cmake, ARGS.build, Path("/usr"), destdir=cls.stage)
        cls.trees = {"prefix": (cls.prefix, cls.prefix),
                     "DESTDIR": (cls.stage / "usr", Path("/usr"))}
        cls.fonts = sorted(p.name for p in (ARGS.build / "share/virirado").iterdir()
                           if p.suffix in (".otf", ".ttf") or p.name.endswith("-LICENSE.txt"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def test_programs_fonts_and_desktop_files_are_in_place(self):
        for name, (root, _) in self.trees.items():
            with self.subTest(install=name):
                problems = installed.layout_problems(root, ARGS.app_id, self.fonts)
                self.assertEqual(problems, [])

    def test_the_desktop_validates_its_entry_and_metainfo(self):
        for name, (root, prefix) in self.trees.items():
            with self.subTest(install=name):
                entry = root / f"share/applications/{ARGS.app_id}.desktop"
                self.assertEqual(installed.desktop_entry_problems(entry, ARGS.app_id, prefix), [])
                metainfo = root / f"share/metainfo/{ARGS.app_id}.metainfo.xml"
                version = installed.engine_version(root / "bin/virirado-engine")
                self.assertEqual(installed.metainfo_problems(metainfo, ARGS.app_id, version,
                                                             ARGS.source / "docs/pictures"), [])

    def test_icons_are_the_fish_at_every_size(self):
        root, _ = self.trees["prefix"]
        self.assertEqual(installed.icon_problems(root, ARGS.app_id), [])

    def test_manual_page_names_every_command_option_and_figure(self):
        root, _ = self.trees["prefix"]
        page = root / "share/man/man1/virirado-engine.1.gz"
        readme = (ARGS.source / "README.md").read_text(encoding="utf-8")
        usage = installed.engine_usage(root / "bin/virirado-engine")
        self.assertEqual(installed.manual_problems(page, readme, usage), [])

    def test_app_manual_page_names_its_switches_settings_and_files(self):
        root, _ = self.trees["prefix"]
        readme = (ARGS.source / "README.md").read_text(encoding="utf-8")
        self.assertEqual(installed.app_manual_problems(root / "share/man/man1/Virirado.1.gz",
                                                       readme), [])

    def test_copyright_holds_every_licence_and_the_changelog_this_version(self):
        root, _ = self.trees["DESTDIR"]
        self.assertEqual(installed.copyright_problems(root), [])
        version = installed.engine_version(root / "bin/virirado-engine")
        self.assertEqual(installed.changelog_problems(root, version), [])

    def test_installed_app_scans_through_the_installed_engines(self):
        for name, (root, _) in self.trees.items():
            with self.subTest(install=name):
                run = installed.snapshot_scan(root / "bin/Virirado", self.work / f"run-{name}")
                self.assertEqual(run.problems, [], run.errors)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", type=Path, required=True)
    parser.add_argument("--source", type=Path, required=True)
    parser.add_argument("--app-id", required=True)
    parser.add_argument("--cmake", default=shutil.which("cmake") or "cmake")
    ARGS, rest = parser.parse_known_args()
    ARGS.build = ARGS.build.resolve()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
