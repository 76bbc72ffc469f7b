#!/usr/bin/env python3
"""Tests of the packages' version, cmake/package_version.cmake, on clones made
here and on their tarballs: a release's only for a tree whose CHANGELOG.md's
latest release is the project's version with nothing under Unreleased and
nothing changed, else the last commit's UTC date and hash after "+git", and
".dirty" for changes; tags play no part. A tarball made by git archive, or by
cmake/source_tarball.sh, is of the commit it was made from, wherever it is
unpacked. And cpack, through cmake/cpack_config.cmake, refuses a build
configured as another version than its tree's.
Run with --cmake PATH --git PATH; other arguments go to unittest.
"""

import argparse
import os
import shutil
import subprocess
import tarfile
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
RELEASED = """# Changelog

## [Unreleased]

## [0.2.0] - 2026-12-22

### Added

- Options.
"""
UNRELEASED = RELEASED.replace("## [Unreleased]\n",
                              "## [Unreleased]\n\n### Fixed\n\n- A fix.\n")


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

    def make_clone(self, released_last=False):
        """A clone of two commits, the module and the tarball's script beside
        a README: the first a release, the second one too or a change."""
        for name in ("cmake/package_version.cmake", "cmake/source_tarball.sh", "cmake/debian_changelog.py",
                     ".gitattributes"):
            os.makedirs(os.path.dirname(os.path.join(self.clone, name)),
                        exist_ok=True)
            shutil.copy(os.path.join(SOURCES, name),
                        os.path.join(self.clone, name))
        # As committed: git fills it in in an archive, as the one that this
        # test may itself be run from.
        self.write("cmake/commit.txt", "$Format:%H %ct$\n")
        self.write("CMakeLists.txt",
                   "project(tunepak VERSION 0.2.0 LANGUAGES CXX)\n")
        self.write("README", "one\n")
        self.write("CHANGELOG.md", RELEASED)
        self.git("init", "-q")
        self.git("add", ".")
        self.git("commit", "-q", "-m", "One")
        self.write("README", "two\n")
        if not released_last:
            self.write("CHANGELOG.md", UNRELEASED)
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

    def tarball(self):
        """The version of the tarball of the clone's last commit, as
        cmake/source_tarball.sh makes it and then as git archive alone does,
        each unpacked inside the clone; and the Debian changelog's first
        line in the former."""
        os.makedirs(os.path.join(self.clone, "build"), exist_ok=True)
        self.write("build/stale", "not of the sources\n")
        made = subprocess.run(
            ["bash", os.path.join(self.clone, "cmake", "source_tarball.sh"),
             "HEAD", self.folder], env=self.environment, capture_output=True,
            text=True, check=True).stdout.strip()
        name = os.path.basename(made)[:-len(".tar.gz")]
        unpacked = os.path.join(self.clone, "build", "unpacked")
        with tarfile.open(made) as tarball:
            names = tarball.getnames()
            tarball.extractall(unpacked)
        self.assertTrue(all(n == name or n.startswith(name + "/")
                            for n in names), names)
        self.assertNotIn(f"{name}/build/stale", names)
        with open(os.path.join(unpacked, name, "debian", "changelog"),
                  encoding="utf-8") as changelog:
            first = changelog.readline().strip()
        version = self.version(os.path.join(unpacked, name))
        self.assertEqual(name, "tunepak-" + version[0])
        archive = os.path.join(self.folder, "archive.tar")
        self.git("archive", "--prefix=plain/", "-o", archive, "HEAD")
        with tarfile.open(archive) as tarball:
            tarball.extractall(unpacked)
        self.assertEqual(self.version(os.path.join(unpacked, "plain")),
                         version)
        return version, first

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

        def tag():
            self.git("tag", "-a", "-m", "tunepak 0.2.0", "v0.2.0")

        def tag_earlier():
            self.git("tag", "v0.2.0", "HEAD~1")

        cases = [
            # name, whether the last commit is a release, what is done
            # after it, the clone's version, its tarball's
            ("a release", True, [], "release", "release"),
            ("a release, a file touched", True, [touch], "release",
             "release"),
            ("a release, a file changed", True, [change], "dirty",
             "release"),
            ("a release, a change staged", True, [stage], "dirty", "release"),
            ("a release, a file added", True, [add_file], "dirty", "release"),
            ("a later commit", False, [], "snapshot", "snapshot"),
            ("a later commit, tagged", False, [tag], "snapshot", "snapshot"),
            ("a later commit, the release tagged before", False,
             [tag_earlier], "snapshot", "snapshot"),
            ("a later commit, a file changed", False, [change], "dirty",
             "snapshot"),
        ]
        for name, released, steps, kind, tarball_kind in cases:
            with self.subTest(name):
                self.new_folder()
                commit = self.make_clone(released)
                for step in steps:
                    step()
                snapshot = f"0.2.0+git20261225.{commit}"
                versions = {"release": ("0.2.0", ""),
                            "snapshot": (snapshot, COMMIT_TIME),
                            "dirty": (snapshot + ".dirty", COMMIT_TIME)}
                self.assertEqual(self.version(self.clone), versions[kind])
                self.assertEqual(self.git("status", "--porcelain",
                                          "--untracked-files=no") != "",
                                 kind == "dirty")
                version, changelog = self.tarball()
                self.assertEqual(version, versions[tarball_kind])
                distribution = ("unstable" if tarball_kind == "release"
                                else "UNRELEASED")
                self.assertEqual(changelog, f"tunepak ({version[0]}) "
                                 f"{distribution}; urgency=medium")

    def test_sources_without_git(self):
        cases = [("a release", True, "0.2.0"),
                 ("a later commit", False, "0.2.0+unknown")]
        for name, released, expected in cases:
            with self.subTest(name):
                self.new_folder()
                self.make_clone(released)
                copy = os.path.join(self.folder, "copy")
                inside = os.path.join(self.clone, "copy")  # in another clone
                for folder in (copy, inside):
                    shutil.copytree(self.clone, folder,
                                    ignore=shutil.ignore_patterns(".git"))
                self.assertEqual(self.version(copy), (expected, ""))
                self.assertEqual(self.version(inside), (expected, ""))
                self.assertEqual(self.version(self.clone, ""), (expected, ""))

    def test_commit_time_of_a_tarball_wherever_it_is_unpacked(self):
        # The packages' times: a tarball's are its commit's, also when it is
        # unpacked inside a clone whose last commit is of another time; a
        # copy without git tells none.
        self.make_clone()
        self.environment["GIT_COMMITTER_DATE"] = "2027-01-02T03:04:05+00:00"
        self.write("README", "three\n")
        self.git("commit", "-q", "-a", "-m", "Three")
        archive = os.path.join(self.folder, "archive.tar")
        self.git("archive", "--prefix=older/", "-o", archive, "HEAD~1")
        with tarfile.open(archive) as tarball:
            tarball.extractall(self.clone)
        copy = os.path.join(self.folder, "copy")
        shutil.copytree(self.clone, copy,
                        ignore=shutil.ignore_patterns(".git", "older"))
        script = os.path.join(self.folder, "commit.cmake")
        cases = [(self.clone, "1798859045"),
                 (os.path.join(self.clone, "older"), COMMIT_TIME),
                 (copy, "")]
        for source, expected in cases:
            with self.subTest(os.path.basename(source)):
                with open(script, "w", encoding="utf-8") as f:
                    f.write(f'include("{MODULE}")\n'
                            f'tunepak_source_commit("{source}" "{GIT}" head'
                            ' time dirty)\n'
                            'message("${time}")\n')
                result = subprocess.run([CMAKE, "-P", script],
                                        env=self.environment,
                                        capture_output=True, text=True)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr.strip(), expected)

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
