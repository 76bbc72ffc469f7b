"""cvdinfo over many files in one run: each listed or checked in its turn,
a bad one stopping none, wildcards, and limits that the number of files
does not reach.
"""

import os

from . import harness
from .harness import (BAD_LINE, CVDINFO_USAGE, Case, SONG, as_printed,
                      expected_cvd, lost_output, system_reason)


class ManyFiles(Case):
    """cvdinfo over many files in one run, and --check."""

    def setUp(self):
        super().setUp()
        self.write("a.cvd", expected_cvd(b"A", SONG))
        self.write("b.cvd", expected_cvd(b"B", b"MMMD" + bytes(4), b"memo"))
        self.write("bad.cvd", SONG)
        os.mkdir(self.path("folder.cvd"))
        self.bad_line = BAD_LINE
        self.missing_line = ("cvdinfo: cannot open missing.cvd: "
                             f"{system_reason('ENOENT')}\n")

    def listing_of(self, name):
        status, listing = self.run_cvdinfo(name)
        self.assertEqual(status, 0)
        return listing

    def test_each_file_is_listed_under_its_name_and_a_bad_one_stops_none(self):
        a, b = self.listing_of("a.cvd"), self.listing_of("b.cvd")
        self.assertEqual(self.run_cvdinfo("a.cvd", "b.cvd", "a.cvd"), (
            0, as_printed("a.cvd:\n") + a + as_printed("\nb.cvd:\n") + b +
            as_printed("\na.cvd:\n") + a))
        self.assertEqual(self.run_cvdinfo(
            "a.cvd", "bad.cvd", "missing.cvd", "folder.cvd", "b.cvd"), (
            1, as_printed("a.cvd:\n") + a + as_printed(
                "\n" + self.bad_line + "\n" + self.missing_line +
                "\ncvdinfo: cannot open folder.cvd: is a directory\n"
                "\nb.cvd:\n") + b))

    def test_check_names_only_the_damaged_and_unreadable(self):
        cases = [
            (["a.cvd"], 0, ""),
            (["a.cvd", "b.cvd"], 0, ""),
            (["bad.cvd"], 1, self.bad_line),
            (["a.cvd", "missing.cvd", "bad.cvd", "b.cvd"], 1,
             self.missing_line + self.bad_line),
        ]
        for args, status, printed in cases:
            with self.subTest(args=args):
                self.assertEqual(self.run_cvdinfo("--check", *args),
                                 (status, as_printed(printed)))

    def test_file_where_a_stream_goes_is_left_and_the_others_listed(self):
        # As after ">> b.cvd": every line goes to standard error instead.
        a, b = self.listing_of("a.cvd"), self.read("b.cvd")
        with open(self.path("b.cvd"), "ab") as stream:
            self.assertEqual(self.run_cvdinfo(
                "a.cvd", "b.cvd", "bad.cvd", stdout=stream,
                stderr_expected=True), (1, ""))
        self.assertEqual(self.errors, as_printed("a.cvd:\n") + a + as_printed(
            "\ncvdinfo: b.cvd is standard output or standard error; it is "
            "left as it was\n\n" + self.bad_line))
        self.assertEqual(self.read("b.cvd"), b)
        # With both streams going to files of the run, only the status tells.
        a = self.read("a.cvd")
        with open(self.path("a.cvd"), "ab") as out, \
                open(self.path("b.cvd"), "ab") as errors:
            self.assertEqual(self.run_cvdinfo(
                "a.cvd", "b.cvd", stdout=out, stderr=errors), (1, ""))
        self.assertEqual((self.read("a.cvd"), self.read("b.cvd")), (a, b))

    def test_lost_output_is_told_on_standard_error(self):
        cannot = "cvdinfo: cannot write to standard output\n"
        cases = [
            (["a.cvd", "b.cvd"], cannot),
            (["--check", "a.cvd", "b.cvd"], ""),  # nothing was to be printed
            # The failures' lines in their place, and the lost listing told.
            (["a.cvd", "bad.cvd", "missing.cvd"],
             self.bad_line + self.missing_line + cannot),
            (["--check", "bad.cvd", "a.cvd"], self.bad_line),
        ]
        with lost_output("a pipe that nobody reads") as out:
            for args, errors in cases:
                with self.subTest(args=args):
                    self.assertEqual(self.run_cvdinfo(
                        *args, stdout=out, stderr_expected=True)[0],
                        1 if errors else 0)
                    self.assertEqual(self.errors, as_printed(errors))

    def test_names_are_shown_with_their_control_characters_escaped(self):
        # Names taken from a folder are nobody's typing: none may break its
        # line, as into a forged one, or act on a terminal.
        forged = "x\nevil.cvd: byte 5: forged"
        missing = system_reason("ENOENT")
        # Windows takes no control in a name.
        invalid = (system_reason("ERROR_INVALID_NAME") if harness.WINDOWS
                   else missing)
        cases = [(["--check", "\x1b]0;title\x07.cvd", "벨소리.cvd"],
                  f"cvdinfo: cannot open \\x1b]0;title\\x07.cvd: {invalid}\n"
                  f"cvdinfo: cannot open 벨소리.cvd: {missing}\n")]
        if not harness.WINDOWS:  # where no file name holds a control character
            self.write(forged, SONG)
            self.write("tab\t.cvd", self.read("a.cvd"))
            cases += [
                (["--check", forged], self.bad_line.replace(
                    "bad.cvd", "x\\nevil.cvd: byte 5: forged")),
                (["tab\t.cvd", "a.cvd"], "tab\\t.cvd:\n"),
            ]
        for args, printed in cases:
            with self.subTest(args=args):
                status, shown = self.run_cvdinfo(*args)
                self.assertEqual(status, 1 if args[0] == "--check" else 0)
                self.assertTrue(shown.startswith(as_printed(printed)), shown)

    def test_a_thousand_files_in_a_run_of_few_open_files(self):
        self.skip_unless_native("the limit on open files is POSIX")
        # Each file is closed once read, also a damaged one.
        names = [f"{i:04}.cvd" for i in range(1000)]
        for i, name in enumerate(names):
            self.write(name, self.read("bad.cvd" if i % 2 else "a.cvd"))
        status, printed = self.run_cvdinfo("--check", *names,
                                           open_files_limit=16)
        self.assertEqual(status, 1)
        self.assertEqual(printed, "".join(
            self.bad_line.replace("bad.cvd", name) for name in names[1::2]))
        if harness.SANITIZED:
            return  # linked dynamically, it needs a file open to start
        # No file can be opened at all beside the standard streams.
        self.assertEqual(self.run_cvdinfo("--check", "a.cvd",
                                          open_files_limit=3),
                         (1, "cvdinfo: cannot open a.cvd: "
                             f"{system_reason('EMFILE')}\n"))

    def test_memory_grows_with_no_file_nor_with_their_number(self):
        self.skip_unless_native("the memory limit is POSIX")
        size = 24 << 20
        for name in ["a.cvd", "b.cvd"]:
            self.write(name, expected_cvd(b"Bell", bytes(size)))
        self.assertEqual(self.run_cvdinfo(
            "--check", "a.cvd", "b.cvd", "a.cvd", memory_limit=16 << 20),
            (0, ""))

    def test_windows_programs_expand_wildcards_themselves(self):
        os.mkdir(self.path("sub"))
        self.write("sub/c.cvd", self.read("a.cvd"))
        self.write("B.cvd", self.read("b.cvd"))
        self.write("notes.txt", b"")
        os.remove(self.path("b.cvd"))
        if not harness.WINDOWS:
            # The shell expands wildcards on POSIX, and the program not.
            self.assertEqual(self.run_cvdinfo("--check", "*.cvd"), (
                1, f"cvdinfo: cannot open *.cvd: {system_reason('ENOENT')}\n"))
            return
        # In the order of the names, case aside; folders are no files.
        cases = [
            (["*.cvd"], ["a.cvd", "B.cvd", "bad.cvd"]),
            (["?.cvd", "sub\\*"], ["a.cvd", "B.cvd", "sub\\c.cvd"]),
        ]
        for args, names in cases:
            with self.subTest(args=args):
                status, printed = self.run_cvdinfo(*args)
                headings = [line[:-1] for line in printed.splitlines()
                            if line.endswith(".cvd:")]
                self.assertEqual(headings, [n for n in names
                                            if n != "bad.cvd"])
                self.assertEqual(status, 1 if "bad.cvd" in names else 0)
        # A pattern that matches nothing is taken as it is, a name that
        # Windows refuses: "*" is in none.
        self.assertEqual(self.run_cvdinfo("--check", "*.none"), (
            1, as_printed("cvdinfo: cannot open *.none: "
                          f"{system_reason('ERROR_INVALID_NAME')}\n")))
        self.assertEqual(self.run_cvdinfo("--extract", "out.mmf", "sub/*"), (
            0, as_printed("sub/c.cvd: 6 bytes of AlmData written to "
                          "out.mmf\n")))
        self.assertEqual(self.run_cvdinfo("--extract", "out.mmf", "*.cvd"),
                         (2, as_printed(CVDINFO_USAGE)))

    def test_a_name_found_by_a_wildcard_opens_that_very_file(self):
        # Windows drops the trailing dots and spaces of a name as typed:
        # "x.cvd." and "x.cvd " would open x.cvd, and "trail." nothing. Such
        # names come from other systems, as from this one here.
        self.fresh_folder()
        files = [("song.cvd", expected_cvd(b"Song", SONG)),
                 ("song.cvd.", SONG),
                 ("trail.", expected_cvd(b"Trail", b"MMMD trail")),
                 ("x.cvd", expected_cvd(b"X", SONG)),
                 ("x.cvd ", expected_cvd(b"Space", SONG)),
                 ("x.cvd.", expected_cvd(b"Dot", SONG)),
                 ("sub/x.cvd.", expected_cvd(b"Sub", SONG))]
        shown = {}
        for i, (name, data) in enumerate(files):
            self.write(name, data)
            # The same bytes under a plain name in a folder, which no
            # wildcard below takes.
            self.write(f"plain/{i}", data)
            shown[name] = self.run_cvdinfo(f"plain/{i}")[1]
        damaged = ("song.cvd.: byte 0: the database name is cut short: it "
                   "takes 20 bytes, and 6 remain\n")

        def listed(*names, folder=""):
            return as_printed("\n").join(
                as_printed(f"{folder}{name}:\n") + shown[name]
                for name in names)
        xs = ["x.cvd", "x.cvd ", "x.cvd."]
        # Each pattern, the names that a POSIX shell would give for it, and
        # what is printed.
        cases = [
            (["*"], ["song.cvd", "song.cvd.", "trail.", *xs], 1,
             listed("song.cvd") + as_printed("\n" + damaged + "\n") +
             listed("trail.", *xs)),
            (["--check", "song*"], ["--check", "song.cvd", "song.cvd."], 1,
             as_printed(damaged)),
            # The folder part as given, and read as Windows reads it.
            (["sub/../x*"], [f"sub/../{x}" for x in xs], 0,
             listed(*xs, folder="sub/../")),
            (["sub/*"], ["sub/x.cvd."], 0, shown["sub/x.cvd."]),
        ]
        for args, posix_args, status, printed in cases:
            with self.subTest(args=args):
                self.assertEqual(self.run_cvdinfo(
                    *(args if harness.WINDOWS else posix_args)),
                    (status, printed))
        # A stream that goes into one keeps that one unread and unspoiled.
        before = self.read("x.cvd.")
        with open(self.path("x.cvd."), "ab") as stream:
            self.assertEqual(self.run_cvdinfo(
                *(["x*"] if harness.WINDOWS else xs),
                stdout=stream, stderr_expected=True), (1, ""))
        self.assertEqual(self.errors, listed("x.cvd", "x.cvd ") + as_printed(
            "\ncvdinfo: x.cvd. is standard output or standard error; it is "
            "left as it was\n"))
        self.assertEqual(self.read("x.cvd."), before)
        self.assertEqual(self.run_cvdinfo(
            "--extract", "out.mmf",
            "trail*" if harness.WINDOWS else "trail."), (
            0, as_printed("trail.: 10 bytes of AlmData written to out.mmf\n")))
        self.assertEqual(self.read("out.mmf"), b"MMMD trail")
        if harness.WINDOWS:
            # A name as typed is read as Windows reads it.
            self.assertEqual(self.run_cvdinfo("--check", "song.cvd."), (0, ""))
