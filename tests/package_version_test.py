#!/usr/bin/env python3
"""Tests of the packages' version, cmake/package_version.cmake, on clones made
here: a release's only for its tagged commit with nothing changed, else the
last commit's UTC date and hash after "+git", and ".dirty" for changes; the
release's without git. And cpack, through cmake/cpack_config.cmake, refuses
a build configured as another version than its tree's.
Run with --cmake PATH --git PATH; other arguments go to unittest.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import unittest

SOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
MODULE = os.path.join(SOURCES, "cmake", "package_version.cmake")
CPACK_CONFIG = os.path.join(SOURCES, "cmake", "cpack_config.cmake")
CMAKE = "cmake"
GIT = "git"
# 23:30 on 24 December in New York is 25 December in UTC; the tests run in
# New York's zone, as a POSIX TZ.
COMMIT_DATE = "2026-12-24T23:30:00-05:00"
COMMIT_TIME = "1798173000"
ZONE = "EST5"


class PackageVersionTest(unittest.TestCase):

    def setUp(self):
        self.new_folder()
        self.environment = dict(os.environ, TZ=ZONE,
                                GIT_CONFIG_GLOBAL=os.devnull,
                                GIT_CONFIG_NOSYSTEM="1",
                                GIT_AUTHOR_NAME="A", GIT_AUTHOR_EMAIL="a@b",
                                GIT_COMMITTER_NAME="A",
                                GIT_COMMITTER_EMAIL="a@b",
                                GIT_AUTHOR_DATE=COMMIT_DATE,
                                GIT_COMMITTER_DATE=COMMIT_DATE)
        for name in ("GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE"):
            self.environment.pop(name, None)

    def new_folder(self):
        """A fresh folder for the script, and a place for a clone in it."""
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.folder = folder.name
        self.clone = os.path.join(self.folder, "tunepak")

    def git(self, *args):
        return subprocess.run([GIT, "-C", self.clone, *args], check=True,
                              env=self.environment, capture_output=True,
                              text=True).stdout.strip()

    def make_clone(self):
        """A clone of two commits, the module beside a README."""
        os.makedirs(os.path.join(self.clone, "cmake"))
        with open(MODULE, encoding="utf-8") as module, \
                open(os.path.join(self.clone, "cmake",
                                  "package_version.cmake"), "w",
                     encoding="utf-8") as copy:
            copy.write(module.read())
        self.write("README", "one\n")
        self.git("init", "-q")
        self.git("add", ".")
        self.git("commit", "-q", "-m", "One")
        self.write("README", "two\n")
        self.git("commit", "-q", "-a", "-m", "Two")
        return self.git("rev-parse", "HEAD")[:7]

    def write(self, name, text):
        with open(os.path.join(self.clone, name), "w", encoding="utf-8") as f:
            f.write(text)

    def version(self, source, git=None):
        """(version, commit time) that the module gives for `source`."""
        script = os.path.join(self.folder, "version.cmake")
        with open(script, "w", encoding="utf-8") as f:
            f.write(f'include("{MODULE}")\n'
                    f'tunepak_package_version("{source}" 0.2.0'
                    f' "{GIT if git is None else git}" version time)\n'
                    'message("${version}|${time}")\n')
        result = subprocess.run([CMAKE, "-P", script], env=self.environment,
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        return tuple(result.stderr.strip().split("|"))

    def test_version_of_each_tree(self):
        def touch():
            os.utime(os.path.join(self.clone, "README"), (0, 0))

        def change():
            self.write("README", "three\n")

        def stage():
            change()
            self.git("add", "README")

        def add_file():
            self.write("NEW", "new\n")
            self.git("add", "NEW")

        def tag_earlier():
            self.git("tag", "v0.2.0", "HEAD~1")

        cases = [
            # name, what is done after tagging the last commit as given
            ("untagged", None, [], "snapshot"),
            ("tagged", "v0.2.0", [], "release"),
            ("tagged, annotated", "annotated", [], "release"),
            ("tagged, a file touched", "v0.2.0", [touch], "release"),
            ("tagged, a file changed", "v0.2.0", [change], "dirty"),
            ("tagged, a change staged", "v0.2.0", [stage], "dirty"),
            ("tagged, a file added", "v0.2.0", [add_file], "dirty"),
            ("another release tagged", "v0.1", [], "snapshot"),
            ("the release tagged before", None, [tag_earlier], "snapshot"),
            ("untagged, a file changed", None, [change], "dirty"),
        ]
        for name, tag, steps, kind in cases:
            with self.subTest(name):
                self.new_folder()
                commit = self.make_clone()
                if tag == "annotated":
                    self.git("tag", "-a", "-m", "tunepak 0.2.0", "v0.2.0")
                elif tag:
                    self.git("tag", tag)
                for step in steps:
                    step()
                snapshot = f"0.2.0+git20261225.{commit}"
                expected = {"release": ("0.2.0", ""),
                            "snapshot": (snapshot, COMMIT_TIME),
                            "dirty": (snapshot + ".dirty", COMMIT_TIME)}[kind]
                self.assertEqual(self.version(self.clone), expected)
                self.assertEqual(self.git("status", "--porcelain",
                                          "--untracked-files=no") != "",
                                 kind == "dirty")

    def test_release_without_git(self):
        self.make_clone()
        unpacked = os.path.join(self.folder, "unpacked")
        inside = os.path.join(self.clone, "unpacked")  # in another clone
        for folder in (unpacked, inside):
            os.makedirs(folder)
        cases = [("no clone", unpacked, None),
                 ("inside another clone", inside, None),
                 ("no git", self.clone, "")]
        for name, source, git in cases:
            with self.subTest(name):
                self.assertEqual(self.version(source, git), ("0.2.0", ""))

    def test_cpack_refuses_another_version_than_the_trees(self):
        commit = self.make_clone()
        snapshot = f"0.2.0+git20261225.{commit}"
        for configured, refused in [(snapshot, False), ("0.2.0", True),
                                    (snapshot + ".dirty", True)]:
            with self.subTest(configured):
                result = subprocess.run(
                    [CMAKE, f"-DCPACK_TUNEPAK_SOURCE_DIR={self.clone}",
                     "-DCPACK_TUNEPAK_RELEASE=0.2.0",
                     f"-DCPACK_TUNEPAK_GIT={GIT}",
                     f"-DCPACK_PACKAGE_VERSION={configured}", "-P",
                     CPACK_CONFIG],
                    env=self.environment, capture_output=True, text=True)
                self.assertEqual(result.returncode != 0, refused,
                                 result.stderr)
                said = " ".join(result.stderr.split())
                self.assertEqual(
                    f"configured as version {configured}, the sources are now "
                    f"{snapshot}: configure again" in said, refused, said)


def main():
    global CMAKE, GIT
    parser = argparse.ArgumentParser()
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--git", required=True)
    options, rest = parser.parse_known_args()
    CMAKE = options.cmake
    GIT = options.git
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
