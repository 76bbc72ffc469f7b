#!/usr/bin/env python3
"""Tests of `cmake --install` on a build: into a fresh prefix, and with
DESTDIR, it puts exactly the files that the README's list after
"<!-- installed files -->" names (the page only where it is built), and the
manual pages as their sources, not compressed.
Run with --cmake PATH --build FOLDER --page PATH; other arguments go to
unittest.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import unittest

SOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
CMAKE = "cmake"
BUILD = ""
PAGE = ""


def readme_files():
    """The paths in backquotes of the README's list of installed files, and
    which of them are there only where the page is built."""
    with open(os.path.join(SOURCES, "README.md"), encoding="utf-8") as f:
        text = f.read()
    listed = text.split("<!-- installed files -->\n", 1)[1]
    listed = listed.split("\n\n", 1)[0]
    files, page = set(), set()
    for item in listed.split("\n  - "):
        paths = re.findall(r"`([^`]+)`", item)
        files.update(paths)
        if "where the page is built" in item:
            page.update(paths)
    return files, page


def installed(root):
    return {os.path.relpath(os.path.join(folder, name), root)
            for folder, _, names in os.walk(root) for name in names}


class InstallTest(unittest.TestCase):

    def install(self, prefix, destdir=None):
        environment = dict(os.environ)
        environment.pop("DESTDIR", None)
        if destdir:
            environment["DESTDIR"] = destdir
        result = subprocess.run([CMAKE, "--install", BUILD, "--prefix", prefix],
                                env=environment, capture_output=True,
                                text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_installs_what_the_readme_lists(self):
        files, page = readme_files()
        self.assertTrue(files)
        expected = files if PAGE and os.path.exists(PAGE) else files - page
        with tempfile.TemporaryDirectory() as scratch:
            cases = [("a fresh prefix", os.path.join(scratch, "prefix"), None,
                      os.path.join(scratch, "prefix")),
                     ("DESTDIR", "/opt/tunepak", os.path.join(scratch, "dest"),
                      os.path.join(scratch, "dest", "opt", "tunepak"))]
            for name, prefix, destdir, root in cases:
                with self.subTest(name):
                    self.install(prefix, destdir)
                    if destdir:
                        self.assertEqual(installed(destdir),
                                         {os.path.join("opt", "tunepak", f)
                                          for f in expected})
                    self.assertEqual(installed(root), expected)
                    for page_name in ("tunepak.1", "cvdinfo.1"):
                        with open(os.path.join(root, "share", "man", "man1",
                                               page_name), "rb") as f:
                            head = f.read(2)
                        self.assertNotEqual(head, b"\x1f\x8b", page_name)
                        self.assertTrue(head.startswith(b"."), page_name)


def main():
    global CMAKE, BUILD, PAGE
    parser = argparse.ArgumentParser()
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--page", default="")
    options, rest = parser.parse_known_args()
    CMAKE, BUILD, PAGE = options.cmake, options.build, options.page
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
