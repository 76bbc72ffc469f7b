"""Where tunepak writes: the destination's name, what may and may not be
written, and an existing file replaced whole or left as it was.
"""

import itertools
import os
import random
import re
import resource
import shutil
import signal
import stat
import subprocess
import tempfile
import threading
import time

from . import harness
from .harness import (Case, OLD_CVD, SONG, USAGE, add_sanitizer_options,
                      as_printed, as_user, expected_cvd, large_input, progress,
                      reason, system_reason)


def set_attribute(path, name, value):
    """Sets an extended attribute where the file system has them."""
    try:
        os.setxattr(path, name, value)
        return True
    except OSError:
        return False


class Destination(Case):

    def test_name_is_formed_in_the_folder_as_typed(self):
        cases = [
            (["song.mmf"], "song.mmf", "song.cvd"),
            (["song"], "song", "song.cvd"),
            (["...song.mmf"], "...song.mmf", "song.cvd"),
            (["./x.mmf"], "x.mmf", "./x.cvd"),
            (["my.dir/song.mmf"], "my.dir/song.mmf", "my.dir/song.cvd"),
            (["sub/.hidden.mmf"], "sub/.hidden.mmf", "sub/hidden.cvd"),
            (["song.mmf", "out.name.x"], "song.mmf", "out.cvd"),
            (["song.mmf", "out.name.x", "ignored"], "song.mmf", "out.cvd"),
            (["song.mmf", "dir/other"], "song.mmf", "dir/other.cvd"),
        ]
        if harness.WINDOWS:
            cases += [
                (["my.dir\\song.mmf"], "my.dir/song.mmf", "my.dir\\song.cvd"),
                (["song.mmf", "dir\\x.y"], "song.mmf", "dir\\x.cvd"),
                # Wine's drive Z: is the root, so "Z:" alone is this folder.
                (["Z:.hidden.mmf"], ".hidden.mmf", "Z:hidden.cvd"),
            ]
        for args, mmf_file, cvd_name in cases:
            with self.subTest(args=args):
                self.fresh_folder()
                self.write(mmf_file, SONG)
                os.makedirs(self.path("dir"), exist_ok=True)
                self.assert_run(["Bell", *args], 0,
                                progress(args[0], cvd_name) + "\nDone\n")
                cvd_file = cvd_name.removeprefix("Z:").replace("\\", "/")
                self.assertEqual(self.read(cvd_file),
                                 expected_cvd(b"Bell", SONG))

    def test_new_file_is_readable_and_writable_by_its_owner(self):
        self.write("song.mmf", SONG)
        self.assertEqual(self.run_tunepak("Bell", "song.mmf")[0], 0)
        mode = stat.S_IMODE(os.stat(self.path("song.cvd")).st_mode)
        # Under Wine, a file that is not read-only is writable by its owner.
        self.assertEqual(mode & 0o600, 0o600)
        self.skip_unless_native("permission bits beyond these are POSIX")
        self.assertEqual(mode, 0o600)

    def test_existing_file_is_replaced_and_keeps_its_permissions(self):
        self.write("song.mmf", SONG)
        self.write("song.cvd", b"x" * 5000, mode=0o640)
        # Wine keeps a file's Windows attributes in an extended attribute:
        # here, hidden.
        hidden = harness.WINDOWS and set_attribute(self.path("song.cvd"),
                                           "user.DOSATTRIB", b"0x2")
        self.assertEqual(self.run_tunepak("Bell", "song.mmf")[0], 0)
        self.assertEqual(self.read("song.cvd"), expected_cvd(b"Bell", SONG))
        self.assertEqual(self.listing(), ["song.cvd", "song.mmf"])
        if hidden:
            self.assertEqual(
                os.getxattr(self.path("song.cvd"), "user.DOSATTRIB"), b"0x2")
        self.skip_unless_native("permission bits are POSIX")
        self.assertEqual(
            stat.S_IMODE(os.stat(self.path("song.cvd")).st_mode), 0o640)

    def test_an_input_is_never_the_destination(self):
        is_mmf = reason("song.cvd", "is the MMF file, song.mmf")
        is_memo = reason("memo.cvd", "is the memo, memo.txt")
        cases = [
            ("the MMF file itself", ["Bell", "song.cvd"],
             lambda: self.write("song.cvd", SONG, mode=0o444),
             reason("song.cvd", "is the MMF file, song.cvd")),
            ("a hard link to the MMF file", ["Bell", "song.mmf"],
             lambda: os.link(self.path("song.mmf"), self.path("song.cvd")),
             is_mmf),
            ("a symbolic link to the MMF file", ["Bell", "song.mmf"],
             lambda: os.symlink("song.mmf", self.path("song.cvd")), is_mmf),
            ("a hard link to the memo", ["Bell", "song.mmf", "memo"],
             lambda: os.link(self.path("memo.txt"), self.path("memo.cvd")),
             is_memo),
            ("a symbolic link to the memo", ["Bell", "song.mmf", "memo"],
             lambda: os.symlink("memo.txt", self.path("memo.cvd")), is_memo),
        ]
        for what, args, make_destination, why in cases:
            with self.subTest(what):
                self.fresh_folder()
                self.write("song.mmf", SONG)
                self.write("memo.txt", b"memo")
                make_destination()
                before = self.listing()
                self.assert_run(
                    args, 1, USAGE + "\nDestination file is an input file!\n",
                    errors=why)
                self.assertEqual(self.read(args[1]), SONG)
                self.assertEqual(self.read("memo.txt"), b"memo")
                self.assertEqual(self.listing(), before)

    def test_existing_file_that_may_only_be_written_is_converted_into(self):
        self.skip_unless_native("the program is run without root's powers")
        self.write("song.mmf", SONG)
        self.write("song.cvd", b"x" * 5000, mode=0o200)
        self.assertEqual(
            self.run_tunepak("Bell", "song.mmf", unprivileged=True)[0], 0)
        self.assertEqual(
            stat.S_IMODE(os.stat(self.path("song.cvd")).st_mode), 0o200)
        os.chmod(self.path("song.cvd"), 0o600)
        self.assertEqual(self.read("song.cvd"), expected_cvd(b"Bell", SONG))

    def test_symbolic_link_to_a_file_is_followed(self):
        # The link stays a link, and the file it names is replaced in its
        # folder, also through a relative link from another folder.
        for link, target in [("song.cvd", "target.cvd"),
                             ("song.cvd", "sub/target.cvd"),
                             ("sub/song.cvd", "../target.cvd")]:
            with self.subTest(link=link, target=target):
                self.fresh_folder()
                os.mkdir(self.path("sub"))
                self.write("song.mmf", SONG)
                target_path = os.path.join(os.path.dirname(link), target)
                self.write(target_path, b"x" * 5000, mode=0o640)
                os.symlink(target, self.path(link))
                self.assertEqual(self.run_tunepak(
                    "Bell", "song.mmf", link.removesuffix(".cvd"))[0], 0)
                self.assertTrue(os.path.islink(self.path(link)))
                self.assertEqual(self.read(target_path),
                                 expected_cvd(b"Bell", SONG))
                self.assertEqual(self.tree(), sorted(
                    {link, os.path.normpath(target_path), "song.mmf"}))
                if not harness.LAUNCHER:  # permission bits are POSIX
                    self.assertEqual(stat.S_IMODE(
                        os.stat(self.path(target_path)).st_mode), 0o640)

    def test_what_is_no_regular_file_is_never_written(self):
        # Opening a FIFO for writing would wait for a reader, and writing
        # to it would wait once its buffer is full: the MMF file is larger.
        def fifo_behind_link():
            os.mkfifo(self.path("fifo"))
            os.symlink("fifo", self.path("song.cvd"))
        fifo = ("is a pipe, not a regular file" if harness.WINDOWS else
                "is a FIFO, not a regular file")
        device = "is a device, not a regular file"
        cases = [
            ("a FIFO", lambda: os.mkfifo(self.path("song.cvd")), fifo),
            ("a symbolic link to a FIFO", fifo_behind_link, fifo),
            ("a folder", lambda: os.mkdir(self.path("song.cvd")),
             "is a directory"),
        ]
        # A file in /sys measures 4096 bytes however it is cut.
        sys_file = "/sys/kernel/mm/transparent_hugepage/enabled"
        links = [("/dev/null", device), ("/dev/full", device),
                 ("/dev/zero", device)]
        if os.access(sys_file, os.W_OK):
            links.append((sys_file,
                          "the file still holds bytes after it was cut"))
        for target, why in links:
            cases.append((f"a symbolic link to {target}",
                          lambda target=target: os.symlink(
                              target, self.path("song.cvd")), why))
        for what, make, why in cases:
            with self.subTest(what):
                self.fresh_folder()
                self.write("song.mmf", large_input(1 << 20)[0])
                make()
                before = self.listing()
                self.assert_run(["Bell", "song.mmf"], 1,
                                USAGE + "\nDestination file open error!\n",
                                errors=reason("song.cvd", why), timeout=20)
                self.assertEqual(self.listing(), before)

    def test_link_to_a_deleted_file_is_refused(self):
        # A link in /proc to a file still open but no longer named says
        # "... (deleted)": no file of that name may be made.
        self.skip_unless_native("/proc is Linux's")
        if not os.path.exists(f"/proc/{os.getpid()}/fd"):
            self.skipTest("no /proc")
        self.write("song.mmf", SONG)
        self.write("victim.cvd", b"precious")
        with open(self.path("victim.cvd"), "rb") as victim:
            os.remove(self.path("victim.cvd"))
            os.symlink(f"/proc/{os.getpid()}/fd/{victim.fileno()}",
                       self.path("song.cvd"))
            before = self.listing()
            self.assert_run(["Bell", "song.mmf"], 1,
                            USAGE + "\nDestination file open error!\n",
                            errors=reason("song.cvd", system_reason("ENOENT")))
            self.assertEqual(self.listing(), before)
            self.assertEqual(victim.read(), b"precious")

    def test_file_in_proc_is_never_written(self):
        # A file in /proc takes writes and measures 0 bytes all the same:
        # here the program's own name, which nothing else reads. No file can
        # be made beside it to take its place, and none is written to it.
        if not os.path.exists("/proc/self/comm"):
            self.skipTest("no /proc")
        self.write("song.mmf", SONG)
        os.symlink("/proc/self/comm", self.path("song.cvd"))
        self.assert_run(["Bell", "song.mmf"], 1,
                        USAGE + "\nDestination file open error!\n",
                        errors=reason("song.cvd", system_reason("ENOENT")))

    def test_standard_output_to_the_null_device(self):
        # The null device is no file that messages could spoil: a link to it
        # is refused for what it is, and the run's output may go there.
        self.write("song.mmf", SONG)
        os.symlink(os.devnull, self.path("null.cvd"))
        with open(os.devnull, "wb") as null:
            # Refused as a device, on standard output as ever, and why on
            # standard error.
            self.assertEqual(self.run_tunepak(
                "Bell", "song.mmf", "null", stdout=null, stderr_expected=True),
                (1, ""))
            self.assertEqual(self.errors, as_printed(
                reason("null.cvd", "is a device, not a regular file")))
            self.assertEqual(self.run_tunepak(
                "Bell", "song.mmf", stdout=null, stderr_expected=True), (0, ""))
            self.assertEqual(self.errors, "")
        self.assertEqual(self.read("song.cvd"), expected_cvd(b"Bell", SONG))

    def test_fifo_gets_no_byte(self):
        os.mkfifo(self.path("pipe.cvd"))
        # Bytes written into the pipe would wait there for this reader.
        reader = os.open(self.path("pipe.cvd"), os.O_RDONLY | os.O_NONBLOCK)
        self.addCleanup(os.close, reader)
        self.write("song.mmf", SONG)
        self.assert_run(["Bell", "song.mmf", "pipe"], 1,
                        USAGE + "\nDestination file open error!\n",
                        errors=reason("pipe.cvd", (
                            "is a pipe, not a regular file" if harness.WINDOWS
                            else "is a FIFO, not a regular file")),
                        timeout=20)
        self.assertEqual(os.read(reader, 1 << 16), b"")

    def test_a_name_that_changes_meanwhile_never_cuts_an_input(self):
        # The output's name is made to lead, in turn, to a file of its own
        # and to the MMF file, as fast as it can, while tunepak runs again
        # and again: the file it opens is checked, not only its name.
        self.write("song.mmf", SONG)
        self.write("own", b"")
        os.symlink("own", self.path("out.cvd"))
        stop = threading.Event()

        def swap():
            targets = itertools.cycle(["song.mmf", "own"])
            while not stop.is_set():
                os.symlink(next(targets), self.path("out.new"))
                os.replace(self.path("out.new"), self.path("out.cvd"))
        swapper = threading.Thread(target=swap)
        swapper.start()
        try:
            outcomes = set()
            # Wine starts slowly.
            for _ in range(25 if harness.LAUNCHER else 200):
                status, printed = self.run_tunepak("Bell", "song.mmf", "out",
                                                   stderr_expected=True)
                outcomes.add((status, printed.splitlines()[-1],
                              self.errors.split(": ", 2)[-1]))
                self.assertEqual(self.read("song.mmf"), SONG)
        finally:
            stop.set()
            swapper.join()
        # A name found to lead elsewhere once the file is open is refused.
        self.assertLessEqual(outcomes, {
            (0, "Done", ""),
            (1, "Destination file is an input file!",
             as_printed("is the MMF file, song.mmf\n")),
            (1, "Destination file open error!",
             as_printed("the name led to another file once it was open\n"))})

    def test_standard_streams_are_never_the_destination(self):
        # The shell opens the file before the program starts: ">" cuts it,
        # ">>" leaves it as it is. The messages go to the other stream, and
        # nowhere when both streams go to the file.
        message = as_printed(
            USAGE + "\nDestination file is standard output or standard "
            "error!\n")
        cases = [(["stdout"], ("", message)), (["stderr"], (message, "")),
                 (["stdout", "stderr"], ("", ""))]
        for streams, printed in cases:
            for mode, left in [("wb", b""), ("ab", b"precious")]:
                with self.subTest(streams=streams, mode=mode):
                    self.fresh_folder()
                    self.write("song.mmf", SONG)
                    self.write("song.cvd", b"precious")
                    with open(self.path("song.cvd"), mode) as cvd:
                        status, out = self.run_tunepak(
                            "Bell", "song.mmf",
                            **{stream: cvd for stream in streams},
                            stderr_expected=True)
                    self.assertEqual((status, out, self.errors),
                                     (1, *printed))
                    self.assertEqual(self.read("song.cvd"), left)
                    self.assertEqual(self.listing(), ["song.cvd", "song.mmf"])

    def test_no_message_goes_into_an_input(self):
        # As after ">> song.mmf" or ">> memo.txt": the messages go to the
        # other stream, and the inputs are packed as they were. With both
        # streams there, the messages have nowhere to go: they are lost.
        done = as_printed(progress("song.mmf", "song.cvd", memo=True) +
                          "\nDone\n")
        cases = [("song.mmf", ["stdout"], (0, "", done)),
                 ("memo.txt", ["stdout"], (0, "", done)),
                 ("song.mmf", ["stderr"], (0, done, "")),
                 ("song.mmf", ["stdout", "stderr"], (1, "", ""))]
        for name, streams, printed in cases:
            with self.subTest(name, streams=streams):
                self.fresh_folder()
                self.write("song.mmf", SONG)
                self.write("memo.txt", b"hi")
                with open(self.path(name), "ab") as stream:
                    status, out = self.run_tunepak(
                        "Bell", "song.mmf",
                        **{each: stream for each in streams},
                        stderr_expected=True)
                self.assertEqual((status, out, self.errors), printed)
                self.assertEqual(self.read("song.cvd"),
                                 expected_cvd(b"Bell", SONG, b"hi"))
                self.assertEqual((self.read("song.mmf"), self.read("memo.txt")),
                                 (SONG, b"hi"))


def pending_name(name, leftover):
    """True when `leftover` is named as a file written beside `name`."""
    return re.fullmatch(re.escape("." + name) + r"\.[a-z0-9]{6}",
                        leftover) is not None


class Replacement(Case):
    """The new file is written aside and takes the destination's place
    whole: interrupted, concurrent and refused runs leave the destination as
    it was, and what can only be written in place is read first."""

    def start(self, program, *args, user=None):
        """Starts `program` in the case's folder, through the launcher (or
        as `user`, by root), leaving no core file when a signal ends it.
        What it prints on standard error is kept for told()."""
        prefix = as_user(user) if user is not None else []
        env = dict(os.environ)
        if harness.SANITIZED:
            # It cannot run traced.
            add_sanitizer_options(env, ["detect_leaks=0"])
        errors = tempfile.TemporaryFile()
        self.addCleanup(errors.close)
        run = subprocess.Popen(
            [*prefix, *harness.LAUNCHER, program, *args], cwd=self.dir,
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=errors,
            preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_CORE,
                                                  (0, 0)))
        run.errors = errors
        return run

    @staticmethod
    def told(run):
        """The status of `run`, a program started, and what it has printed
        on standard error so far: for a failure's message."""
        run.errors.seek(0)
        status = run.poll()
        return (("still running" if status is None else f"status {status}") +
                f", standard error: {run.errors.read()!r}")

    def wait_for_pending_file(self, run, result, folder=""):
        """Waits until `run` has made its file beside `result`, in `folder`
        of the case's, or ended."""
        while run.poll() is None and not any(
                pending_name(result, name)
                for name in os.listdir(self.path(folder))):
            time.sleep(0.0002)

    def interrupt(self, program, args, result, expected):
        """Runs `program` on `args` again and again, each time sent a signal
        that ends a process after another delay, from its start or from when
        its file beside `result` appears: each run ends complete (status 0,
        and `result` holds `expected`) or leaves the folder as it was.
        SIGKILL, which no program can see coming, may come after the file is
        whole, and may leave a file behind, named after `result`. On
        Windows, SIGINT is Wine's Ctrl+C."""
        signals = [signal.SIGINT]
        if not harness.WINDOWS:
            signals += [signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT,
                        signal.SIGUSR1, signal.SIGALRM, signal.SIGXCPU,
                        signal.SIGRTMIN, signal.SIGKILL]
        old = self.read(result) if os.path.exists(self.path(result)) else None
        before = self.listing()
        delays = random.Random(len(args))
        interrupted = 0
        for number in signals:
            for attempt in range(6):
                run = self.start(program, *args)
                # Wine, sent SIGINT before the program has started, ends
                # with status 0: there the signal waits for the program.
                if attempt % 2 or harness.WINDOWS:
                    self.wait_for_pending_file(run, result)
                    time.sleep(delays.uniform(0, 0.005))
                else:
                    time.sleep(delays.uniform(0, 0.15))
                run.send_signal(number)
                status = run.wait(timeout=60)
                now = (self.read(result) if os.path.exists(self.path(result))
                       else None)
                left = set(self.listing()) - set(before) - {result}
                if number == signal.SIGKILL:
                    self.assertIn(now, [old, expected])
                    self.assertTrue(all(pending_name(result, name)
                                        for name in left), left)
                    for name in left:
                        os.remove(self.path(name))
                elif status == 0:
                    self.assertEqual(now, expected)
                    self.assertEqual(left, set())
                else:
                    # Windows ends a program on Ctrl+C with 0xC000013A.
                    self.assertIn(status, [-number, 0x3a] if harness.WINDOWS
                                  else [-number])
                    self.assertEqual((now, left), (old, set()))
                interrupted += status != 0
                # Back to the folder as it was.
                if old is not None:
                    self.write(result, old)
                elif now is not None:
                    os.remove(self.path(result))
        # The delays reached into the runs.
        self.assertGreater(interrupted, 0)

    def test_signals_never_cost_the_destination(self):
        big = large_input(64 << 20)[0]
        self.write("song.mmf", big)
        for old in [None, OLD_CVD]:
            with self.subTest(destination=old and "old"):
                if old:
                    self.write("song.cvd", old)
                self.interrupt(harness.PROGRAM, ["Bell", "song.mmf"],
                               "song.cvd", expected_cvd(b"Bell", big))

    def test_interrupted_extraction_leaves_no_file(self):
        # Wine takes its time to hand Ctrl+C over: a longer write there.
        big = large_input((192 if harness.WINDOWS else 64) << 20)[0]
        self.write("song.cvd", expected_cvd(b"Bell", big))
        self.interrupt(harness.CVDINFO, ["--extract", "out.mmf", "song.cvd"],
                       "out.mmf", big)

    def test_concurrent_runs_leave_one_runs_whole_file(self):
        # Into a new output, over one, and over one with another hard link,
        # which is written in place.
        runs = 10 if harness.LAUNCHER else 50
        expected = []
        for i in range(runs):
            # Of sizes far apart, so that a mix would show.
            mmf = random.Random(i).randbytes((i % 10) * (200 << 10) + i)
            self.write(f"song{i}.mmf", mmf)
            expected.append(expected_cvd(f"Bell{i}".encode(), mmf))
        for into in ["new", "over a file", "another hard link"]:
            with self.subTest(into):
                if into == "another hard link":
                    os.link(self.path("out.cvd"), self.path("link.cvd"))
                before = sorted({*self.listing(), "out.cvd"})
                started = [self.start(harness.PROGRAM, f"Bell{i}",
                                      f"song{i}.mmf", "out")
                           for i in range(runs)]
                self.assertEqual([run.wait(timeout=120) for run in started],
                                 [0] * runs)
                self.assertIn(self.read("out.cvd"), expected)
                self.assertEqual(self.listing(), before)
                if into == "another hard link":
                    self.assertEqual(self.read("link.cvd"),
                                     self.read("out.cvd"))

    def test_folder_renamed_during_the_run(self):
        # The file written beside the output is found in its folder by the
        # folder itself, not by its name.
        self.skip_unless_native("folders are renamed under a running program")
        big = large_input(64 << 20)[0]
        self.write("song.mmf", big)
        self.write("sound.cvd", expected_cvd(b"Bell", big))
        cases = [(harness.PROGRAM, ["Bell", "song.mmf", "d/out"], "out.cvd",
                  expected_cvd(b"Bell", big)),
                 (harness.CVDINFO, ["--extract", "d/out.mmf", "sound.cvd"],
                  "out.mmf", big)]
        for program, args, result, expected in cases:
            with self.subTest(result):
                os.mkdir(self.path("d"))
                run = self.start(program, *args)
                self.wait_for_pending_file(run, result, "d")
                os.rename(self.path("d"), self.path("moved"))
                self.assertEqual(run.wait(timeout=60), 0)
                self.assertEqual(os.listdir(self.path("moved")), [result])
                self.assertEqual(self.read(f"moved/{result}"), expected)
                shutil.rmtree(self.path("moved"))

    def test_existing_file_keeps_its_mode_and_owner(self):
        self.skip_unless_native("owners and permission bits are POSIX")
        self.write("song.mmf", SONG)
        cases = [(0o640, None), (0o604, None), (0o2660, None)]
        if os.geteuid() == 0:
            cases += [(0o640, (1234, 5678)), (0o4755, (1234, 5678))]
        for mode, owner in cases:
            with self.subTest(mode=oct(mode), owner=owner):
                self.write("song.cvd", OLD_CVD)
                if owner:
                    os.chown(self.path("song.cvd"), *owner)
                os.chmod(self.path("song.cvd"), mode)
                self.assertEqual(self.run_tunepak("Bell", "song.mmf")[0], 0)
                self.assertEqual(self.read("song.cvd"),
                                 expected_cvd(b"Bell", SONG))
                status = os.stat(self.path("song.cvd"))
                self.assertEqual(stat.S_IMODE(status.st_mode), mode)
                self.assertEqual((status.st_uid, status.st_gid),
                                 owner or (os.geteuid(), os.getegid()))

    def test_what_cannot_be_replaced_is_written_in_place_once_read(self):
        self.skip_unless_native("the program is run without root's powers")
        new = expected_cvd(b"Bell", SONG)
        done = progress("song.mmf", "song.cvd") + "\nDone\n"

        # A file whose other names must show its new bytes too, and one in
        # a folder where no file may be made.
        def hard_link():
            self.write("song.cvd", OLD_CVD)
            os.link(self.path("song.cvd"), self.path("other.cvd"))

        def closed_folder():
            self.write("song.cvd", OLD_CVD)
            os.chmod(self.dir, 0o555)
            self.addCleanup(os.chmod, self.dir, 0o755)
        for what, make in [("another hard link", hard_link),
                           ("a folder that takes no new file", closed_folder)]:
            with self.subTest(what):
                self.fresh_folder()
                self.write("song.mmf", SONG)
                make()
                inode = os.stat(self.path("song.cvd")).st_ino
                before = self.listing()
                # An input that fails costs nothing, even here: both are read
                # before the file is cut.
                self.assert_run(["Bell", "/proc/version", "song"], 1,
                                "\nFile read error!.", unprivileged=True,
                                errors=reason(
                                    "/proc/version", "the file holds more "
                                    "than its measured length"))
                self.assertEqual(self.read("song.cvd"), OLD_CVD)
                self.assert_run(["Bell", "song.mmf"], 0, done,
                                unprivileged=True)
                self.assertEqual(self.read("song.cvd"), new)
                self.assertEqual(os.stat(self.path("song.cvd")).st_ino, inode)
                self.assertEqual(self.listing(), before)
                if what == "another hard link":
                    self.assertEqual(self.read("other.cvd"), new)

    def test_file_of_another_user_in_a_sticky_folder_is_written_in_place(self):
        # As in /tmp: anyone may make files, but only a file's owner (or
        # the folder's) may rename onto its name. The file may be written.
        self.skip_unless_native("owners are POSIX")
        if os.geteuid() != 0:
            self.skipTest("runs as another user need root")
        os.chmod(self.dir, 0o1777)
        self.write("song.mmf", SONG, mode=0o644)
        self.write("song.cvd", OLD_CVD, mode=0o666)
        os.chown(self.path("song.cvd"), 1235, 1235)
        inode = os.stat(self.path("song.cvd")).st_ino
        self.assert_run(["Bell", "song.mmf"], 0,
                        progress("song.mmf", "song.cvd") + "\nDone\n",
                        user=1234)
        self.assertEqual(self.read("song.cvd"), expected_cvd(b"Bell", SONG))
        status = os.stat(self.path("song.cvd"))
        self.assertEqual((status.st_ino, status.st_uid), (inode, 1235))
        self.assertEqual(self.listing(), ["song.cvd", "song.mmf"])

    def test_a_run_that_replaces_waits_for_one_that_writes_in_place(self):
        # In a sticky folder, another user's file is written in place, while
        # root replaces it: root's run waits until the other has its whole
        # file under the name, and then replaces it. The run in place is
        # held up after its first write to the file.
        self.skip_unless_native("owners are POSIX")
        if os.geteuid() != 0:
            self.skipTest("runs as another user need root")
        if not shutil.which("strace"):
            self.skipTest("strace is not installed")
        os.chmod(self.dir, 0o1777)
        big = large_input(1 << 20)[0]
        self.write("big.mmf", big, mode=0o644)
        self.write("song.mmf", SONG)
        self.write("song.cvd", OLD_CVD, mode=0o666)
        os.chown(self.path("song.cvd"), 1235, 1235)
        # The file written in place, held to see what it holds once it has
        # lost its name.
        written = open(self.path("song.cvd"), "rb")
        self.addCleanup(written.close)
        in_place = self.start(
            "strace", "-qq", "-o", os.devnull, "-e", "trace=write", "-e",
            "inject=write:delay_exit=300ms:when=2",
            self.reachable(harness.PROGRAM), "Big", "big.mmf", "song",
            user=1234)
        while in_place.poll() is None and os.fstat(
                written.fileno()).st_size == len(OLD_CVD):
            time.sleep(0.0002)
        self.assertEqual(self.run_tunepak("Bell", "song.mmf")[0], 0)
        whole = expected_cvd(b"Big", big)
        self.assertEqual(os.fstat(written.fileno()).st_size, len(whole),
                         f"the run in place: {self.told(in_place)}")
        self.assertEqual(in_place.wait(), 0,
                         f"the run in place: {self.told(in_place)}")
        self.assertEqual(written.read(), whole)
        self.assertEqual(self.read("song.cvd"), expected_cvd(b"Bell", SONG))

    def test_files_that_may_not_be_written_are_left(self):
        self.skip_unless_native("the program is run without root's powers")
        # A read-only file in a folder that would let a new file take its
        # name, and a new file in a folder that takes none.
        refused = USAGE + "\nDestination file open error!\n"
        denied = system_reason("EACCES")
        self.write("song.mmf", SONG)
        self.write("song.cvd", OLD_CVD, mode=0o444)
        self.assert_run(["Bell", "song.mmf"], 1, refused, unprivileged=True,
                        errors=reason("song.cvd", denied))
        self.assertEqual(self.read("song.cvd"), OLD_CVD)
        os.chmod(self.dir, 0o555)
        self.addCleanup(os.chmod, self.dir, 0o755)
        before = self.listing()
        self.assert_run(["Bell", "song.mmf", "new"], 1, refused,
                        unprivileged=True, errors=reason("new.cvd", denied))
        self.assertEqual(self.listing(), before)

    def test_append_only_folder(self):
        # A folder that takes new files and lets none be renamed or removed:
        # the output stays as it was, and the file written beside it stays
        # too, as cvdinfo says.
        self.skip_unless_native("attributes of Linux file systems")
        os.mkdir(self.path("log"))
        self.write("log/song.cvd", OLD_CVD)
        self.write("song.mmf", SONG)
        if subprocess.run(["chattr", "+a", self.path("log")],
                          capture_output=True).returncode != 0:
            self.skipTest("no folder can be made append-only here")
        self.addCleanup(subprocess.run, ["chattr", "-a", self.path("log")])
        not_permitted = system_reason("EPERM")
        self.assert_run(["Bell", "song.mmf", "log/song"], 1,
                        progress("song.mmf", "log/song.cvd") +
                        "\nFile write error!",
                        errors=reason("log/song.cvd", not_permitted))
        self.assertEqual(self.read("log/song.cvd"), OLD_CVD)
        self.assertEqual(self.run_cvdinfo(
            "--extract", "log/out.mmf", "log/song.cvd"),
            (1, f"cvdinfo: cannot create log/out.mmf: {not_permitted}, nor "
                "remove the file written beside it\n"))
        self.assertNotIn("out.mmf", os.listdir(self.path("log")))

    def test_full_disk_costs_nothing(self):
        self.skip_unless_native("a small file system is mounted on Linux")
        small = self.path("small")
        os.mkdir(small)
        mounted = subprocess.run(
            ["mount", "-t", "tmpfs", "-o", "size=300k", "tunepak", small],
            capture_output=True).returncode == 0
        if not mounted:
            self.skipTest("no small file system can be mounted here")
        self.addCleanup(subprocess.run, ["umount", small])
        self.write("small/song.cvd", expected_cvd(b"Old", bytes(100 << 10)))
        old = self.read("small/song.cvd")
        self.write("song.mmf", bytes(250 << 10))
        self.assert_run(["Bell", "song.mmf", "small/song"], 1,
                        progress("song.mmf", "small/song.cvd") +
                        "\nFile write error!",
                        errors=reason("small/song.cvd",
                                      system_reason("ENOSPC")))
        self.assertEqual(self.read("small/song.cvd"), old)
        self.assertEqual(os.listdir(small), ["song.cvd"])
        # cvdinfo says so too, and leaves no file.
        self.write("song.cvd", expected_cvd(b"Bell", bytes(250 << 10)))
        self.assertEqual(self.run_cvdinfo("--extract", "small/out.mmf",
                                          "song.cvd"),
                         (1, "cvdinfo: cannot write small/out.mmf: "
                             f"{system_reason('ENOSPC')}; it is removed\n"))
        self.assertEqual(os.listdir(small), ["song.cvd"])

    def test_extraction_brings_out_in_only_where_nothing_is(self):
        self.skip_unless_native("faults are injected into POSIX calls")
        self.write("song.cvd", expected_cvd(b"Bell", SONG))
        renames = ["-e", "trace=renameat2", "-e"]
        cases = [
            # Something took the name meanwhile.
            (renames + ["inject=renameat2:error=EEXIST"], 1,
             "cvdinfo: out.mmf already exists; it is left as it was\n"),
            # A file system without such a rename: a second name instead.
            (renames + ["inject=renameat2:error=EINVAL"], 0,
             "song.cvd: 6 bytes of AlmData written to out.mmf\n"),
        ]
        for fault, status, printed in cases:
            with self.subTest(fault=fault[-1]):
                self.assertEqual(self.run_cvdinfo(
                    "--extract", "out.mmf", "song.cvd", strace=fault),
                    (status, printed))
                self.assertEqual(self.listing(), ["out.mmf", "song.cvd"]
                                 if status == 0 else ["song.cvd"])
                if status == 0:
                    self.assertEqual(self.read("out.mmf"), SONG)
                    os.remove(self.path("out.mmf"))
