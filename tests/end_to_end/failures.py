"""Runs refused before anything is written, and failures during a run,
faults injected included: status 1, and the destination as it was.
"""

import os
import subprocess

from . import harness
from .harness import (Case, OLD_CVD, SONG, USAGE, as_printed, data_note,
                      expected_cvd, fault_at, help_text, large_input,
                      lost_output, missing_folder_reason, progress,
                      project_version, reason, stored, system_reason)


class Refusals(Case):
    """Runs refused before the destination is created or cut."""

    def assert_refused(self, args, printed, errors=None, **options):
        self.write("song.cvd", b"precious")
        before = self.listing()
        self.assert_run(args, 1, printed, errors=errors, **options)
        self.assertEqual(self.read("song.cvd"), b"precious")
        self.assertEqual(self.listing(), before)

    def test_too_few_arguments(self):
        for args in [[], ["Bell"]]:
            with self.subTest(args=args):
                self.assert_refused(args, USAGE)

    def test_version_and_help(self):
        # Status 0, nothing on standard error, no file; a standard output
        # that takes nothing fails the run. With more arguments each is
        # still an option; after "--", a bell's name as any other.
        version = f"tunepak {project_version()}\n"
        for option, printed in [("--version", version),
                                ("--help", help_text())]:
            with self.subTest(option):
                self.fresh_folder()
                self.assert_run([option], 0, printed, errors="")
                self.assertEqual(self.listing(), [])
                with lost_output("a pipe that nobody reads") as out:
                    self.assertEqual(self.run_tunepak(
                        option, stdout=out, errors="tunepak: cannot write to "
                        "standard output\n"), (1, ""))
                self.write("song.mmf", SONG)
                self.assert_run([option, "song.mmf"], 0, printed, errors="")
                self.assertEqual(self.listing(), ["song.mmf"])
                self.assert_run(["--", option, "song.mmf"], 0,
                                progress("song.mmf", "song.cvd") + "\nDone\n",
                                errors="")
                self.assertEqual(self.read("song.cvd"),
                                 expected_cvd(option.encode(), SONG))

    def test_arguments_beyond_their_limits(self):
        name_too_long = "\nName too long! (at most 39 bytes)\n"
        file_name_too_long = "\nFile name too long! (at most 256 bytes)\n"
        no_base = "\nCannot form a destination file name!\n"
        folder = "d/"
        cases = [
            (["N" * 40, "song.mmf"], name_too_long),
            (["Bell", folder + "m" * 251 + ".mmf"], file_name_too_long),
            (["Bell", "song.mmf", folder + "c" * 251], file_name_too_long),
            (["Bell", folder + "m" * 251], file_name_too_long),
            (["Bell", ""], no_base),
            (["Bell", "..."], no_base),
            (["Bell", "dir/"], no_base),
            (["Bell", "song.mmf", "."], no_base),
        ]
        self.write("song.mmf", SONG)
        for args, message in cases:
            with self.subTest(args=[a[:12] for a in args]):
                self.assert_refused(args, USAGE + message)

    def test_names_just_within_the_limits_are_taken(self):
        # 256 characters each: "d/", 250 more, and the extension.
        mmf_name = "d/" + "m" * 250 + ".mmf"
        self.write(mmf_name, SONG)
        self.assertEqual(self.run_tunepak("N" * 39, mmf_name)[0], 0)
        self.assertEqual(self.read("d/" + "m" * 250 + ".cvd"),
                         expected_cvd(b"N" * 39, SONG))

    def test_mmf_file_that_cannot_be_opened(self):
        # Each with why: the system's words, or ours for what we refuse
        # without waiting on it. A name holds no control that could break
        # the line.
        os.mkfifo(self.path("fifo.mmf"))
        os.mkdir(self.path("folder.mmf"))
        device = "is a device, not a regular file"
        cases = [
            ("missing.mmf", system_reason("ENOENT"), None),
            ("no/song.mmf", missing_folder_reason(), None),
            ("folder.mmf", "is a directory", None),
            ("NUL" if harness.WINDOWS else "/dev/null", device, None),
            ("/dev/zero", device, "devices are POSIX"),
            ("fifo.mmf", "is a FIFO, not a regular file", "FIFOs are POSIX"),
            ("a\nb\x1b[2J.mmf", system_reason("ENOENT"),
             "Windows names hold no controls"),
        ]
        for mmf_name, why, posix_only in cases:
            with self.subTest(mmf_name):
                if posix_only:
                    self.skip_unless_native(posix_only)
                shown = mmf_name.replace("\n", "\\n").replace("\x1b", "\\x1b")
                self.assert_refused(["Bell", mmf_name, "song"],
                                    USAGE + "\nFile open error!\n",
                                    errors=reason(shown, why), timeout=10)

    def test_a_reason_that_goes_nowhere_changes_nothing(self):
        # Standard error full or closed: the message and the status are as
        # they were.
        self.skip_unless_native("closing the streams is POSIX")
        for where, options in [("/dev/full", {}),
                               ("closed", {"close_fds": (2,)})]:
            with self.subTest(where):
                with open(where if where.startswith("/") else os.devnull,
                          "wb") as errors:
                    self.assertEqual(self.run_tunepak(
                        "Bell", "missing.mmf", stderr=errors, **options),
                        (1, USAGE + "\nFile open error!\n"))

    def test_mmf_file_that_may_not_be_read(self):
        self.skip_unless_native("permission bits are POSIX")
        self.write("song.mmf", SONG, mode=0o200)
        self.assert_refused(["Bell", "song.mmf"],
                            USAGE + "\nFile open error!\n",
                            errors=reason("song.mmf", system_reason("EACCES")),
                            unprivileged=True)

    def test_a_likely_slip_gets_a_hint(self):
        # The MMF file is missing: the arguments are in the wrong order, or
        # a name of words was not quoted and the MMF file came later.
        # The name is quoted as the system's shell takes it back.
        quote = '"' if harness.WINDOWS else "'"
        order = ("tunepak: hint: song.mmf is a file; the bell's name comes "
                 "first, then the MMF file (tunepak NAME MMF-FILE)\n")
        cases = [
            (["song.mmf", "Bell"], "Bell", order),
            (["song.mmf", "Bell", "other.mmf"], "Bell", order),
            (["My", "Bell", "song.mmf"], "Bell",
             "tunepak: hint: song.mmf is a file; a name of several words "
             f"must be quoted (tunepak {quote}My Bell{quote} song.mmf)\n"),
            (["My", "Lovely", "Bell", "song.mmf"], "Lovely",
             "tunepak: hint: song.mmf is a file; a name of several words "
             f"must be quoted (tunepak {quote}My Lovely Bell{quote} "
             "song.mmf)\n"),
            (["My", "Bell", "song.mmf", "out"], "Bell",
             "tunepak: hint: song.mmf is a file; a name of several words "
             f"must be quoted (tunepak {quote}My Bell{quote} song.mmf out)\n"),
            # No slip that a hint could tell: a missing name with a dot or
            # a folder in it is a file's, mistyped.
            (["Bell", "missing.mmf"], "missing.mmf", ""),
            (["Bell", "missing.mmf", "out"], "missing.mmf", ""),
            (["Bell", "sogn.mmf", "song.mmf"], "sogn.mmf", ""),
            (["song.mmf", "sub/x"], "sub/x", ""),
            (["song.mmf", "sub"], "sub", ""),
        ]
        self.write("song.mmf", SONG)
        self.write("other.mmf", SONG)
        os.mkdir(self.path("sub"))
        for args, missing, hint in cases:
            with self.subTest(args=args):
                why = ("is a directory" if missing == "sub" else
                       system_reason("ENOENT"))
                self.assert_refused(args, USAGE + "\nFile open error!\n",
                                    errors=reason(missing, why) + hint)
        # The file named stands for the MMF file: a standard stream that
        # goes to it takes no message.
        with open(self.path("song.mmf"), "ab") as errors:
            self.assertEqual(self.run_tunepak("song.mmf", "Bell",
                                              stderr=errors),
                             (1, as_printed(USAGE + "\nFile open error!\n")))
        self.assertEqual(self.read("song.mmf"), SONG)

    def test_a_suggested_command_pastes_back_as_meant(self):
        # Pasted into the shell, the hint's command gives tunepak the name's
        # words as one argument and the others as they were, and runs
        # nothing else. One that cannot, as a name shown with escapes, says
        # so, and runs nothing either. Bash gets a stub for tunepak that
        # prints its arguments; cmd, under Wine, the program itself, which
        # then packs the bell under the name that it got.
        cases = [
            # The words, the file and the arguments after it; whether the
            # command is exact for a POSIX shell, and for cmd and PowerShell.
            (['My"', "$(touch PWNED)"], "song.mmf", [], True, False),
            (["`touch PWNED`", "Bell"], "song.mmf", [], True, False),
            (['a"&echo>PWNED&"b', "x"], "song.mmf", [], True, False),
            (["a;touch PWNED;", "*"], "song.mmf", [], True, True),
            (["%PATH%", "!x!"], "song.mmf", [], True, False),
            (["it's", "a", "bell"], "it's mine.mmf", ["out put"], True, True),
            (["two  spaces", "x"], "song.mmf", [], True, True),
            (["", "Bell"], "song.mmf", [], True, True),
            (["My", ""], "song.mmf", ["out"], True, True),
            # cmd's programs read a backslash before the closing quote as
            # escaping it; PowerShell does not. (The third argument, which
            # names the destination, must have a base.)
            (["My", "Bell", "X", "C:\\"], "song.mmf", [], True, False),
            (["Bell", "\u201csmart\u201d\u201e"], "song.mmf", [], True,
             False),
            (["My", "Bell"], "$(touch PWNED) `touch PWNED`;.mmf",
             ["a;touch PWNED"], True, False),
            # Beyond ASCII: exact on Windows where the code page holds it.
            (["Bell", "\ubca8\uc18c\ub9ac"], "\ub178\ub798.mmf", [], True,
             True),
            (["Bell", "caf\u00e9"], "\u00e9t\u00e9.mmf", [], True, True),
            (["Bell", "\u65e5\u672c"], "\u66f2.mmf", [], True, True),
            # Shown with escapes, or with bytes that are no UTF-8.
            (["line\nbreak", "x"], "song.mmf", [], False, False),
            (["\x1b[2J", "x"], "song.mmf", [], False, False),
            (["My", "Bell"], "new\nline.mmf", [], False, None),
            (["\udcff", "x"], "song.mmf", [], False, None),
        ]
        for words, mmf, after, posix_exact, windows_exact in cases:
            if harness.WINDOWS and windows_exact is None:
                continue  # no such name on Windows
            with self.subTest(words=words, mmf=mmf, after=after):
                self.fresh_folder()
                self.write(mmf, SONG)
                meant = [" ".join(words), mmf, *after]
                status, _ = self.run_tunepak(*words, mmf, *after,
                                             stderr_expected=True)
                self.assertEqual(status, 1)
                hint = self.errors.splitlines()[-1]
                prefix, _, command = hint.partition(
                    "; a name of several words must be quoted (")
                self.assertTrue(prefix.startswith("tunepak: hint: "), hint)
                self.assertTrue(command.startswith("tunepak "), hint)
                self.assertTrue(command.endswith(")"), hint)
                command = command[:-1]
                marked = command.endswith("; not fit for pasting")
                command = command.removesuffix("; not fit for pasting")
                if harness.WINDOWS:
                    exact = windows_exact and all(
                        stored(word) is not None for word in meant)
                    self.assertEqual(marked, not exact, hint)
                    self.assert_pasted_into_cmd(command, meant, exact)
                else:
                    self.assertEqual(marked, not posix_exact, hint)
                    self.assert_pasted_into_bash(command, meant, posix_exact)
                self.assertFalse(os.path.exists(self.path("PWNED")))

    def assert_pasted_into_bash(self, command, meant, exact):
        """Runs `command` in bash, with a stub for tunepak: it runs, and it
        gives the stub the arguments `meant` when `exact`."""
        stub = "tunepak() { printf '%s\\0' \"$@\"; }\n"
        before = self.listing()
        pasted = subprocess.run(
            ["bash", "-c", os.fsencode(stub + command)], cwd=self.dir,
            stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        self.assertEqual((pasted.returncode, pasted.stderr), (0, b""))
        if exact:
            self.assertEqual(pasted.stdout.split(b"\0")[:-1],
                             [os.fsencode(arg) for arg in meant])
        self.assertEqual(self.listing(), before)

    def assert_pasted_into_cmd(self, command, meant, exact):
        """Types `command` into cmd, with the program under test for
        tunepak, and then a line that marks the end: when `exact`, the bell
        is packed as the arguments `meant` say."""
        if not harness.LAUNCHER:
            self.skipTest("cmd is Windows's shell, run under Wine")
        # Typed lines reach cmd in the console's code page, which is the
        # OEM one: 437 beside the ANSI 1252, and else the same.
        console = {"cp1252": "cp437"}.get(harness.CODE_PAGE,
                                          harness.CODE_PAGE)
        program = "Z:" + os.path.abspath(harness.PROGRAM).replace("/", "\\")
        typed = program + command.removeprefix("tunepak")
        with open(self.path("typed"), "wb") as lines:
            lines.write(f"{typed}\r\necho>DONE\r\n".encode(console,
                                                             "replace"))
        with open(self.path("typed"), "rb") as lines:
            self.run_program(["cmd"], False, stdin=lines, stderr_expected=True)
        self.assertTrue(os.path.exists(self.path("DONE")))
        if exact:
            name, mmf, *after = meant
            cvd = (after[-1] if after else mmf).partition(".")[0] + ".cvd"
            self.assertEqual(self.read(cvd), expected_cvd(stored(name), SONG))

    def test_inputs_too_long_for_the_formats_lengths(self):
        cases = [
            (1 << 32, None, "\nFile too large! (at most 4294967295 bytes)\n"),
            (6, (1 << 32) - 1,
             "\nMemo file too large! (at most 4294967294 bytes)\n"),
        ]
        for mmf_size, memo_size, message in cases:
            with self.subTest(message.strip()):
                self.fresh_folder()
                self.sparse("song.mmf", mmf_size)
                if memo_size is not None:
                    self.sparse("memo.txt", memo_size)
                self.assert_refused(["Bell", "song.mmf"], message)


class Failures(Case):
    """Failures during the run: status 1, and the destination as it was."""

    def set_destination(self, old):
        """Puts the old file in as song.cvd, or with None none."""
        if old:
            self.write("song.cvd", old)
        elif os.path.exists(self.path("song.cvd")):
            os.remove(self.path("song.cvd"))

    def assert_fails_and_keeps(self, args, printed, errors, fault=None,
                               **options):
        """Runs tunepak on `args` once without a destination and once over
        the old one: it must fail with `printed`, and `errors` on standard
        error, leave the old one as it was, byte for byte, and leave no other
        file behind. `fault`, given no options, gives more, such as
        strace's; it may run tunepak to learn them."""
        for old in [None, OLD_CVD]:
            with self.subTest(destination=old and "old"):
                self.set_destination(old)
                before = self.listing()
                if fault:
                    learnt = fault()
                    self.set_destination(old)  # as the run learning left it
                    options = {**options, **learnt}
                self.assert_run(args, 1, printed, errors=errors, **options)
                self.assertEqual(self.listing(), before)
                if old:
                    self.assertEqual(self.read("song.cvd"), old)
                self.set_destination(None)

    def test_file_size_limit_at_the_boundaries_of_the_writes(self):
        self.skip_unless_native("the file-size limit is POSIX")
        self.write("song.mmf", SONG)
        self.write("memo.txt", b"hi")
        cvd = expected_cvd(b"Bell", SONG, b"hi")
        memo_head = cvd.index(bytes.fromhex("07 02 03000000"))
        data_head = len(cvd) - len(SONG) - 6
        header = "\nWrite Header..."
        record = header + "\nWrite Data..."
        memo = record + "\nRead Memo...memo.txt\nWrite Data...song.cvd"
        data = memo + "\nRead Data...song.mmf\nWrite Data...song.cvd"
        cases = [
            (0, header), (1, header), (23, header), (24, header),
            (47, header), (258, header), (259, record), (260, record),
            (262, record), (266, record), (memo_head + 6, memo),
            (memo_head + 8, memo), (data_head, memo), (data_head + 6, data),
            (len(cvd) - 1, data),
        ]
        for limit, printed in cases:
            with self.subTest(limit=limit):
                self.assert_fails_and_keeps(
                    ["Bell", "song.mmf"], printed + "\nFile write error!",
                    reason("song.cvd", system_reason("EFBIG")),
                    file_size_limit=limit)
        self.assert_run(["Bell", "song.mmf"], 0,
                        data + "\nDone\n", file_size_limit=len(cvd))
        self.assertEqual(self.read("song.cvd"), cvd)

    def test_lost_standard_output_costs_no_file(self):
        # A pipe whose reader is gone, as in "| true", and a full device.
        big = large_input(3 << 20)[0]
        complete = ("tunepak: cannot write the messages to standard output; "
                    "song.cvd is complete\n")
        for where in ["a pipe that nobody reads", "/dev/full"]:
            for memo in [None, b"hi"]:
                with self.subTest(where, memo=memo):
                    if where == "/dev/full" and not os.path.exists(where):
                        self.skipTest("no /dev/full")
                    self.fresh_folder()
                    self.write("song.mmf", big)
                    self.write("song.cvd", expected_cvd(b"Old", SONG))
                    if memo is not None:
                        self.write("memo.txt", memo)
                    before = self.listing()
                    with lost_output(where) as out:
                        status, _ = self.run_tunepak(
                            "Bell", "song.mmf", stdout=out,
                            stderr_expected=True)
                    self.assertEqual((status, self.errors), (1, as_printed(
                        data_note("song.mmf", big) + complete)))
                    self.assertEqual(self.read("song.cvd"),
                                     expected_cvd(b"Bell", big, memo))
                    self.assertEqual(self.read("song.mmf"), big)
                    self.assertEqual(self.listing(), before)
        # A failure that standard output cannot take goes to standard error,
        # its usage text and all.
        with lost_output("a pipe that nobody reads") as out:
            status, _ = self.run_tunepak("Bell", "missing.mmf", stdout=out,
                                         stderr_expected=True)
        self.assertEqual((status, self.errors), (1, as_printed(
            USAGE + "\nFile open error!\n" +
            reason("missing.mmf", system_reason("ENOENT")))))

    def test_inputs_that_hold_other_than_their_length(self):
        # Files in /proc measure 0 bytes and hold more.
        if not os.path.exists("/proc/version"):
            self.skipTest("no /proc")
        read_memo = "\nWrite Header...\nWrite Data...\nRead Memo...memo.txt"
        read_data = "\nWrite Header...\nWrite Data...\nRead Data.../proc/version"
        holds_more = "the file holds more than its measured length"
        cases = [
            (["Bell", "/proc/version", "song"], None, read_data,
             reason("/proc/version", holds_more)),
            (["Bell", "song.mmf"], "/proc/self/environ", read_memo,
             reason("memo.txt", holds_more)),
            (["Bell", "song.mmf"], "/proc/self/status", read_memo,
             reason("memo.txt", holds_more)),
        ]
        for args, memo_link, printed, errors in cases:
            with self.subTest(args=args, memo=memo_link):
                self.fresh_folder()
                self.write("song.mmf", SONG)
                if memo_link:
                    os.symlink(memo_link, self.path("memo.txt"))
                self.assert_fails_and_keeps(
                    args, printed + "\nFile read error!.", errors)

    def test_reason_takes_a_line_of_its_own_where_the_streams_meet(self):
        # "File read error!." ends no line: where both streams go to one
        # file or terminal, the reason starts on the next line.
        if not os.path.exists("/proc/version"):
            self.skipTest("no /proc")
        with open(self.path("printed"), "wb") as printed:
            self.assertEqual(self.run_tunepak(
                "Bell", "/proc/version", "song", stdout=printed,
                stderr=subprocess.STDOUT)[0], 1)
        self.assertEqual(self.read("printed").decode(), as_printed(
            "\nWrite Header...\nWrite Data...\nRead Data.../proc/version"
            "\nFile read error!.\n" + reason(
                "/proc/version",
                "the file holds more than its measured length")))

    def test_failures_injected_into_each_call_that_can_fail(self):
        self.skip_unless_native("faults are injected into POSIX calls")
        read_memo = "\nWrite Header...\nWrite Data...\nRead Memo...memo.txt"
        read_data = read_memo + "\nWrite Data...song.cvd\nRead Data...song.mmf"
        done = read_data + "\nWrite Data...song.cvd"
        read_error = "\nFile read error!."
        write_error = "\nFile write error!"
        # The system's calls that a run makes on its files: reads of each
        # input, failing or short, the writes, the close that ends them and
        # the rename that brings the file in. Every close is failed, as
        # that of the file written is the one that counts.
        renames = "rename,renameat,renameat2"
        # Each says why: the error injected, or that the file ended early,
        # never the errno of an earlier call.
        io_error = system_reason("EIO")
        ended = "the file ended before its measured length"
        cases = [
            (["-P", "memo.txt", "-e", "inject=read:error=EIO"],
             read_memo + read_error, reason("memo.txt", io_error)),
            (["-P", "memo.txt", "-e", "inject=read:retval=0"],
             read_memo + read_error, reason("memo.txt", ended)),
            (["-P", "song.mmf", "-e", "inject=read:error=EIO"],
             read_data + read_error, reason("song.mmf", io_error)),
            (["-P", "song.mmf", "-e", "inject=read:retval=0"],
             read_data + read_error, reason("song.mmf", ended)),
            (["-e", f"trace={renames}", "-e",
              f"inject={renames}:error=EIO"], done + write_error,
             reason("song.cvd", io_error)),
            (["-e", f"trace={renames}", "-e",
              f"inject={renames}:error=ENOSPC"], done + write_error,
             reason("song.cvd", system_reason("ENOSPC"))),
        ]
        for fault, printed, errors in cases:
            with self.subTest(fault=fault):
                self.write("song.mmf", SONG)
                self.write("memo.txt", b"hi")
                self.assert_fails_and_keeps(["Bell", "song.mmf"], printed,
                                            errors, strace=fault)

    def test_failing_write_and_close_of_the_file_written(self):
        self.skip_unless_native("faults are injected into POSIX calls")
        self.write("song.mmf", SONG)
        header = "\nWrite Header...\nFile write error!"
        closing = progress("song.mmf", "song.cvd") + "\nFile write error!"
        cases = [("write", "ENOSPC", header), ("write", "EIO", header),
                 ("close", "EIO", closing)]
        def run(**options):
            return self.run_tunepak("Bell", "song.mmf", **options)
        for syscall, error, printed in cases:
            with self.subTest(syscall, error=error):
                self.assert_fails_and_keeps(
                    ["Bell", "song.mmf"], printed,
                    reason("song.cvd", system_reason(error)),
                    fault=lambda: {"strace": fault_at(
                        syscall, error, ".song.cvd.", run)})

    def test_buffer_that_cannot_be_had(self):
        self.skip_unless_native("the memory limit is POSIX")
        # The largest inputs the format takes, far beyond the memory limit.
        cases = [
            ((1 << 32) - 1, None,
             "\nWrite Header...\nWrite Data...\nRead Data...song.mmf"),
            (6, (1 << 32) - 2,
             "\nWrite Header...\nWrite Data...\nRead Memo...memo.txt"),
        ]
        for mmf_size, memo_size, printed in cases:
            with self.subTest(mmf_size=mmf_size, memo_size=memo_size):
                self.fresh_folder()
                self.sparse("song.mmf", mmf_size)
                if memo_size is not None:
                    self.sparse("memo.txt", memo_size)
                self.assert_fails_and_keeps(
                    ["Bell", "song.mmf"],
                    printed + "\nNot enough memory to allocate buffer\n", "",
                    memory_limit=256 << 20)

    def test_closed_standard_streams_never_reach_the_file(self):
        self.skip_unless_native("closing the streams is POSIX")
        # A closed stream's number is the next one a file would get. The
        # messages of a closed standard output are lost, as into a pipe
        # that nobody reads.
        lost = ("tunepak: cannot write the messages to standard output; "
                "song.cvd is complete\n")
        for closed in [(0,), (1,), (2,), (0, 1), (0, 1, 2)]:
            for memo in [None, b"hi"]:
                with self.subTest(closed=closed, memo=memo):
                    self.fresh_folder()
                    self.write("song.mmf", SONG)
                    if memo is not None:
                        self.write("memo.txt", memo)
                    status, printed = self.run_tunepak(
                        "Bell", "song.mmf", close_fds=closed,
                        stderr_expected=True)
                    done = progress("song.mmf", "song.cvd",
                                    memo is not None) + "\nDone\n"
                    self.assertEqual((status, printed, self.errors), (
                        (1, "", "" if 2 in closed else lost) if 1 in closed
                        else (0, done, "")))
                    self.assertEqual(self.read("song.cvd"),
                                     expected_cvd(b"Bell", SONG, memo))
