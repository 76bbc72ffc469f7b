"""What another program does meanwhile never costs data: an input cut while
it is read, a folder link switched during the run, a lock on the old file,
and an old file whose access control list keeps others out.
"""

import itertools
import os
import random
import select
import shutil
import subprocess
import sys
import threading
import time

from . import harness
from .harness import (Case, OLD_CVD, SONG, USAGE, as_user, expected_cvd,
                      large_input)

# A program that holds a lock on a file until its standard input closes:
# "r" takes a reader's lock on the file opened for reading, "w" a writer's
# on the file opened for writing. It says "locked" once it holds the lock.
LOCK_HOLDER = """
import fcntl, sys
kind, path = sys.argv[1:]
with open(path, "rb" if kind == "r" else "r+b") as f:
    fcntl.lockf(f, fcntl.LOCK_SH if kind == "r" else fcntl.LOCK_EX)
    print("locked", flush=True)
    sys.stdin.read()
"""


def line_within(stream, seconds=60):
    """The next line of `stream`, or b"" when none begins within `seconds`:
    a run held up for ever fails the case instead of stopping the suite."""
    return (stream.readline()
            if select.select([stream], [], [], seconds)[0] else b"")


def python_for_all():
    """A Python that another user may run: this one, unless it lies in a
    folder of its owner's alone (as in a home folder), or the system's."""
    return next((python for python in [sys.executable, "/usr/bin/python3"]
                 if os.path.exists(python) and
                 harness.reachable_by_all(python)),
                None)


def acl_of(path):
    """The access control list of `path` as getfacl shows it, or None where
    getfacl is missing."""
    if not shutil.which("getfacl"):
        return None
    return subprocess.run(["getfacl", "--omit-header", "--numeric", path],
                          capture_output=True, text=True, check=True).stdout


class Races(Case):

    def setUp(self):
        super().setUp()
        self.skip_unless_native("files are changed under a running program")

    def start(self, *command, user=None):
        """Starts `command` in the case's folder, its standard error read
        by the test."""
        prefix = as_user(user) if user is not None else []
        run = subprocess.Popen([*prefix, *command], cwd=self.dir,
                               stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
        self.addCleanup(run.stderr.close)
        return run

    def small_file_system(self):
        """A folder of the case's on a tmpfs mounted for it, or None where
        none can be mounted."""
        folder = self.path("tmpfs")
        os.mkdir(folder)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=400m",
                           "tunepak", folder],
                          capture_output=True).returncode != 0:
            return None
        self.addCleanup(subprocess.run, ["umount", folder])
        return folder

    def test_an_input_cut_while_it_is_read_is_never_packed(self):
        # The memo or the MMF file is cut once, a little after tunepak says
        # that it reads it, within its last few MiB: a read that meets the
        # cut can hand back the full count with zeros the file never held.
        # A run either packs what the file held whole, or fails and leaves
        # the old CVD file as it was.
        size = 64 << 20
        mmf, memo = large_input(size)
        whole = {"memo.txt": memo, "song.mmf": mmf}
        labels = {"memo.txt": b"\nRead Memo...memo.txt",
                  "song.mmf": b"\nRead Data...song.mmf"}
        folders = [self.path("disk")]
        os.mkdir(folders[0])
        if os.geteuid() == 0 and (tmpfs := self.small_file_system()):
            folders.append(tmpfs)
        delays = random.Random(7)
        for folder, cut in itertools.product(folders, whole):
            cut_short = 0
            for _ in range(40):
                for name, data in [*whole.items(), ("song.cvd", OLD_CVD)]:
                    with open(os.path.join(folder, name), "wb") as f:
                        f.write(data)
                run = subprocess.Popen([harness.PROGRAM, "Bell", "song.mmf"],
                                       cwd=folder, stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE)
                out = b""
                while labels[cut] not in out and (
                        piece := os.read(run.stdout.fileno(), 4096)):
                    out += piece
                time.sleep(delays.uniform(0, 0.012))  # into the read, or not
                os.truncate(os.path.join(folder, cut),
                            size - delays.randrange(1, 4 << 20))
                rest, errors = run.communicate(timeout=120)
                out += rest
                with open(os.path.join(folder, "song.cvd"), "rb") as f:
                    result = f.read()
                self.assertEqual(sorted(os.listdir(folder)),
                                 ["memo.txt", "song.cvd", "song.mmf"])
                if run.returncode == 0:
                    self.assertEqual(result, expected_cvd(b"Bell", mmf, memo),
                                     (folder, cut))
                else:
                    cut_short += 1
                    self.assertEqual(run.returncode, 1)
                    self.assertTrue(out.endswith(b"File read error!."), out)
                    self.assertIn(b"tunepak: " + cut.encode() + b": ", errors)
                    self.assertEqual(result, OLD_CVD)
            # The cuts met the reads.
            self.assertGreater(cut_short, 0, (folder, cut))

    def test_a_file_cut_while_it_is_unpacked_is_never_taken_whole(self):
        size = 64 << 20
        mmf = large_input(size)[0]
        self.write("sound.cvd", expected_cvd(b"Bell", mmf))
        delays = random.Random(8)
        failed = 0
        for _ in range(15):
            with open(self.path("sound.cvd"), "r+b") as f:
                f.truncate(0)
                f.write(expected_cvd(b"Bell", mmf))
            run = self.start(harness.CVDINFO, "--extract", "out.mmf",
                             "sound.cvd")
            cutter = threading.Timer(
                delays.uniform(0, 0.04), os.truncate,
                [self.path("sound.cvd"), size - delays.randrange(1, 4 << 20)])
            cutter.start()
            run.communicate(timeout=120)
            cutter.join()
            if run.returncode == 0:
                self.assertEqual(self.read("out.mmf"), mmf)
                os.remove(self.path("out.mmf"))
            else:
                failed += 1
                self.assertEqual(self.listing(), ["sound.cvd"])
        self.assertGreater(failed, 0)

    def test_a_folder_link_that_moves_never_leads_to_an_input(self):
        # "dl" is switched between the folders A and B as the runs go on:
        # B/x.cvd, packed and unpacked from, is never written, and a run
        # writes only into the one folder that it found at "dl".
        os.mkdir(self.path("A"))
        self.write("B/x.cvd", SONG)
        self.write("B/out.mmf", b"kept")
        self.write("sound.cvd", expected_cvd(b"Bell", SONG))
        os.symlink("A", self.path("dl"))
        done = threading.Event()

        def switch():
            while not done.is_set():
                for target in ["B", "A"]:
                    os.symlink(target, self.path("dl.new"))
                    os.replace(self.path("dl.new"), self.path("dl"))

        switcher = threading.Thread(target=switch)
        switcher.start()
        self.addCleanup(switcher.join)
        self.addCleanup(done.set)
        expected = expected_cvd(b"B", SONG)
        statuses = set()
        for old in [None, OLD_CVD]:
            for _ in range(150):
                if old:
                    self.write("A/x.cvd", old)
                status = subprocess.run(
                    [harness.PROGRAM, "B", "B/x.cvd", "dl/x"], cwd=self.dir,
                    capture_output=True).returncode
                statuses.add(status)
                self.assertEqual(self.read("B/x.cvd"), SONG)
                self.assertEqual(sorted(os.listdir(self.path("B"))),
                                 ["out.mmf", "x.cvd"])
                a = os.listdir(self.path("A"))
                if status == 0:
                    self.assertEqual((a, self.read("A/x.cvd")),
                                     (["x.cvd"], expected))
                else:
                    self.assertEqual(a, ["x.cvd"] if old else [])
                    if old:
                        self.assertEqual(self.read("A/x.cvd"), old)
                if a:
                    os.remove(self.path("A/x.cvd"))
        for _ in range(150):
            status = subprocess.run(
                [harness.CVDINFO, "--extract", "dl/out.mmf", "sound.cvd"],
                cwd=self.dir, capture_output=True).returncode
            statuses.add(status)
            self.assertEqual(self.read("B/out.mmf"), b"kept")
            self.assertEqual(sorted(os.listdir(self.path("B"))),
                             ["out.mmf", "x.cvd"])
            a = os.listdir(self.path("A"))
            self.assertEqual(a, ["out.mmf"] if status == 0 else [])
            if a:
                self.assertEqual(self.read("A/out.mmf"), SONG)
                os.remove(self.path("A/out.mmf"))
        self.assertEqual(statuses, {0, 1})

    def test_only_a_writers_lock_holds_up_the_run(self):
        # Another program holds a lock on the old song.cvd. A reader's lock
        # holds up no run that replaces the file, which is left for the
        # reader as it was; a writer's lock holds up any run, as does a
        # reader's one that writes in place (the file has a second name).
        # A run held up says so on standard error after a second.
        self.write("song.mmf", SONG)
        # As another user, where root runs the test: a reader who may not
        # write the file, run by a Python that the user may reach.
        reader = 1234 if os.geteuid() == 0 else None
        python = python_for_all() if reader else sys.executable
        if python is None:
            self.skipTest("no Python that another user may run")
        if reader:
            self.skip_unless_others_reach_the_folder()
        waiting = "tunepak: waiting for song.cvd, which another program is "
        cases = [("r", False, None), ("w", False, waiting + "writing\n"),
                 ("r", True, waiting + "reading\n"),
                 ("w", True, waiting + "writing\n")]
        for kind, in_place, notice in cases:
            with self.subTest(lock=kind, in_place=in_place):
                self.write("song.cvd", OLD_CVD, mode=0o644)
                if in_place:
                    os.link(self.path("song.cvd"), self.path("link.cvd"))
                user = reader if kind == "r" else None
                os.chmod(self.dir, 0o755)
                holder = subprocess.Popen(
                    [*(as_user(user) if user else []), python, "-c",
                     LOCK_HOLDER, kind, self.path("song.cvd")],
                    stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                    stderr=subprocess.PIPE, text=True)
                self.addCleanup(holder.wait)
                self.addCleanup(holder.stdout.close)
                self.addCleanup(holder.stderr.close)
                self.addCleanup(holder.stdin.close)
                if (said := line_within(holder.stdout)) != "locked\n":
                    holder.stdin.close()
                    self.fail(f"the lock's holder said {said!r}, ended with "
                              f"status {holder.wait(timeout=60)}, and "
                              f"printed {holder.stderr.read()!r}")
                held = open(self.path("song.cvd"), "rb")
                self.addCleanup(held.close)
                run = self.start(harness.PROGRAM, "Bell", "song.mmf")
                if notice:
                    self.assertEqual(line_within(run.stderr).decode(), notice)
                    self.assertIsNone(run.poll())
                    self.assertEqual(self.read("song.cvd"), OLD_CVD)
                    holder.stdin.close()
                self.assertEqual(run.wait(timeout=60), 0)
                self.assertEqual(run.stderr.read(), b"")
                self.assertEqual(self.read("song.cvd"),
                                 expected_cvd(b"Bell", SONG))
                # What the reader has open is the old file, whole, or the
                # very file written in place.
                self.assertEqual(held.read(), expected_cvd(b"Bell", SONG)
                                 if in_place else OLD_CVD)
                holder.stdin.close()
                holder.wait()
                if in_place:
                    os.remove(self.path("link.cvd"))

    def test_an_access_control_list_is_carried_or_narrows_the_mode(self):
        # The old file's group is shut out by its list, whose mask is wider:
        # the new file keeps the list, or, where it cannot be set, a mode
        # that grants the group nothing either. A list that the new file
        # would only take from its folder's default is not given to it.
        if os.geteuid() != 0:
            self.skipTest("files of other users' groups need root")
        if not shutil.which("setfacl"):
            self.skipTest("setfacl is not installed")
        self.skip_unless_others_reach_the_folder()
        self.write("song.mmf", SONG)
        self.write("song.cvd", OLD_CVD, mode=0o600)
        os.chown(self.path("song.cvd"), 0, 1234)
        if subprocess.run(["setfacl", "-m", "u:1235:rw,g::-,m::rw",
                           self.path("song.cvd")]).returncode != 0:
            self.skipTest("the file system has no access control lists")
        before = acl_of(self.path("song.cvd"))
        self.assertIn("group::---", before)
        self.assertIn("mask::rw-", before)
        # Where the others may reach the file, the group's member who is no
        # named user reads nothing, before and after, and the named user
        # reads it.
        os.chmod(self.dir, 0o755)

        def assert_read_by_1235_alone():
            for user, group, status in [(1236, 1234, 1), (1235, 1235, 0)]:
                read = subprocess.run(
                    ["setpriv", f"--reuid={user}", f"--regid={group}",
                     "--clear-groups", "--", "cat", "song.cvd"],
                    cwd=self.dir, capture_output=True)
                self.assertEqual(read.returncode, status, (user, read.stderr))

        assert_read_by_1235_alone()
        self.assertEqual(self.run_tunepak("Bell", "song.mmf")[0], 0)
        self.assertEqual(acl_of(self.path("song.cvd")), before)
        assert_read_by_1235_alone()
        # The list cannot be set: the mode stays within it.
        self.write("song.cvd", OLD_CVD)
        subprocess.run(["setfacl", "-m", "u:1235:rw,g::-,m::rw",
                        self.path("song.cvd")], check=True)
        status = self.run_tunepak(
            "Bell", "song.mmf",
            strace=["-e", "trace=fsetxattr",
                    "-e", "inject=fsetxattr:error=EOPNOTSUPP"])[0]
        self.assertEqual(status, 0)
        self.assertEqual(os.stat(self.path("song.cvd")).st_mode & 0o777,
                         0o600)
        self.assertEqual(self.read("song.cvd"), expected_cvd(b"Bell", SONG))
        # A folder whose default list would give user 1235 the new file.
        os.remove(self.path("song.cvd"))
        self.write("song.cvd", OLD_CVD, mode=0o640)
        subprocess.run(["setfacl", "-d", "-m", "u:1235:rw", self.dir],
                       check=True)
        self.assertEqual(self.run_tunepak("Bell", "song.mmf")[0], 0)
        self.assertEqual(acl_of(self.path("song.cvd")),
                         "user::rw-\ngroup::r--\nother::---\n\n")
