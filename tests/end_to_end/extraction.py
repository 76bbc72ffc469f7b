"""cvdinfo --extract and --extract-memo: the file created whole, or
everything left as it was.
"""

import contextlib
import os
import pty
import stat

from .harness import (Case, MEMOS, SONG, as_printed, expected_cvd, fault_at,
                      field, lost_output, missing_folder_reason,
                      system_reason, with_records)


class Extraction(Case):
    """cvdinfo --extract creates its file or leaves everything as it was."""

    def setUp(self):
        super().setUp()
        self.cvd = expected_cvd(b"Bell", SONG, b"hi")
        self.write("song.cvd", self.cvd)

    def assert_refused(self, args, printed, **options):
        before = self.contents()
        self.assertEqual(self.run_cvdinfo(*args, **options),
                         (1, as_printed(printed)))
        self.assertEqual(self.contents(), before)

    def test_new_file_has_the_usual_permissions(self):
        self.assertEqual(
            self.run_cvdinfo("--extract", "out.mmf", "song.cvd")[0], 0)
        self.assertEqual(self.read("out.mmf"), SONG)
        self.skip_unless_native("permission bits are POSIX")
        # The run's umask is 022.
        self.assertEqual(stat.S_IMODE(os.stat(self.path("out.mmf")).st_mode),
                         0o644)

    def test_existing_file_is_never_overwritten(self):
        links = "symbolic links are POSIX here"
        cases = [
            ("a file", "out.mmf",
             lambda: self.write("out.mmf", b"precious"), None),
            ("a symbolic link", "out.mmf",
             lambda: os.symlink("other", self.path("out.mmf")), links),
            ("a dangling symbolic link", "out.mmf",
             lambda: os.symlink("nowhere", self.path("out.mmf")), links),
            ("the CVD file itself", "song.cvd", lambda: None, None),
            # A device on POSIX is a file that is there: nothing goes into it.
            ("a device", "/dev/null", lambda: None, "/dev/null is POSIX's"),
        ]
        for what, out, make, posix_only in cases:
            with self.subTest(what):
                if posix_only:
                    self.skip_unless_native(posix_only)
                self.fresh_folder()
                self.write("song.cvd", self.cvd)
                self.write("other", b"precious")
                make()
                self.assert_refused(
                    ["--extract", out, "song.cvd"],
                    f"cvdinfo: {out} already exists; it is left as it was\n")

    def test_nothing_is_created_for_a_file_without_one_such_field(self):
        record = self.cvd[259:]
        sound, memo = "--extract", "--extract-memo"
        cases = [
            (sound, self.cvd[:-1], "song.cvd: byte 350: the length of field "
             "10 of record 1 (AlmData), 6 bytes, runs past the end of the "
             "file: 5 remain\n"),
            (sound, with_records(self.cvd, 2, record * 2),
             "song.cvd: 2 records; the sound can be taken only from a file of "
             "one\n"),
            (sound, with_records(self.cvd, 0, b""),
             "song.cvd: 0 records; the sound can be taken only from a file of "
             "one\n"),
            (sound, with_records(self.cvd, 1, bytes([1]) +
                                 field(4, 2, b"Bell\0")),
             "song.cvd: its record has no AlmData field\n"),
            (memo, expected_cvd(b"Bell", SONG),
             "song.cvd: its record has no AlmMemo field\n"),
            (memo, with_records(self.cvd, 2, record * 2),
             "song.cvd: 2 records; the memo can be taken only from a file of "
             "one\n"),
        ]
        for option, cvd, printed in cases:
            with self.subTest(printed.strip()):
                self.write("song.cvd", cvd)
                self.assert_refused([option, "out", "song.cvd"], printed)

    def test_file_that_cannot_be_created(self):
        self.assert_refused(["--extract", "nowhere/out.mmf", "song.cvd"],
                            "cvdinfo: cannot create nowhere/out.mmf: "
                            f"{missing_folder_reason()}\n")

    def test_failed_write_removes_the_new_file(self):
        self.skip_unless_native("the file-size limit and faults are POSIX")

        def extract(**options):
            return self.run_cvdinfo("--extract", "out.mmf", "song.cvd",
                                    **options)
        failing_close = fault_at("close", "EIO", ".out.mmf.", extract)
        os.remove(self.path("out.mmf"))
        for options, error in [({"file_size_limit": 3}, "EFBIG"),
                               ({"strace": failing_close}, "EIO")]:
            with self.subTest(options=options):
                self.assert_refused(
                    ["--extract", "out.mmf", "song.cvd"],
                    f"cvdinfo: cannot write out.mmf: {system_reason(error)}; "
                    "it is removed\n", **options)

    def test_memo_is_taken_out_without_its_zero(self):
        for memo in MEMOS:
            with self.subTest(memo=memo):
                self.fresh_folder()
                self.write("song.cvd", expected_cvd(b"Bell", SONG, memo))
                self.assertEqual(self.run_cvdinfo(
                    "--extract-memo", "memo.txt", "song.cvd"),
                    (0, as_printed(f"song.cvd: {len(memo)} byte"
                                   f"{'' if len(memo) == 1 else 's'} of "
                                   "AlmMemo written to memo.txt\n")))
                self.assertEqual(self.read("memo.txt"), memo)

    def test_standard_output_takes_the_bytes_alone(self):
        # Bytes that a text-mode stream would change: line ends and Ctrl-Z.
        data = b"MMMD\n\r\n\x1a\r" + bytes(range(256))
        memo = b"line\r\nend\n\x1a"
        self.write("song.cvd", expected_cvd(b"Bell", data, memo))
        for option, expected in [("--extract", data),
                                 ("--extract-memo", memo)]:
            with self.subTest(option):
                with open(self.path("taken"), "wb") as taken:
                    self.assertEqual(self.run_cvdinfo(
                        option, "-", "song.cvd", stdout=taken), (0, ""))
                self.assertEqual(self.read("taken"), expected)
                self.assertEqual(self.errors, "")

    def test_standard_output_that_cannot_take_the_bytes(self):
        # Every line goes to standard error, and nothing is created.
        cannot = "cvdinfo: cannot write to standard output\n"
        self.write("bad.cvd", self.cvd[:-1])
        cases = [
            ("a pipe that nobody reads", "song.cvd", cannot),
            ("a closed standard output", "song.cvd", cannot),
            ("a terminal", "song.cvd", "cvdinfo: standard output is a "
             "terminal; AlmData is not written to it\n"),
            ("a pipe", "bad.cvd", "bad.cvd: byte 350: the length of field 10 "
             "of record 1 (AlmData), 6 bytes, runs past the end of the file: "
             "5 remain\n"),
        ]
        for where, cvd, errors in cases:
            with self.subTest(where):
                if where == "a closed standard output":
                    self.skip_unless_native("closed streams are POSIX")
                before = self.contents()
                with contextlib.ExitStack() as stack:
                    options = {}
                    if where == "a pipe that nobody reads":
                        options["stdout"] = stack.enter_context(
                            lost_output(where))
                    elif where == "a closed standard output":
                        options["close_fds"] = (1,)
                    elif where == "a terminal":
                        controller, terminal = pty.openpty()
                        stack.callback(os.close, controller)
                        stack.callback(os.close, terminal)
                        options["stdout"] = terminal
                    self.assertEqual(self.run_cvdinfo(
                        "--extract", "-", cvd, stderr_expected=True,
                        **options), (1, ""))
                self.assertEqual(self.errors, as_printed(errors))
                self.assertEqual(self.contents(), before)
