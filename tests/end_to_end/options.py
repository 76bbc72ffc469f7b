"""tunepak's options for scripts, before the positional arguments: -o, --memo,
--no-memo, -n, --help, and "--" after which a name may begin with "-"; each
alone and combined, what they refuse, and -n among concurrent runs.
"""

import os
import random
import subprocess
import tempfile

from . import harness
from .harness import (Case, OLD_CVD, SONG, USAGE, as_printed, expected_cvd,
                      help_text, progress, reason, system_reason)

# The memo that the folder holds in each case, which the options may leave.
FOLDER_MEMO = b"memo of the folder"

# What -n says of an output that is there.
EXISTS = "\nDestination file already exists!\n"


class Options(Case):
    """Each option alone and with others; the positional form as it was."""

    def setUp(self):
        super().setUp()
        self.write("song.mmf", SONG)
        self.write("memo.txt", FOLDER_MEMO)
        self.write("notes/m.txt", b"memo of notes")

    def test_each_option_alone_and_combined(self):
        # (arguments, the file written and its bell, MMF and memo, the memo
        # file named in the progress lines).
        notes = b"memo of notes"
        cases = [
            (["-o", "out.bin", "Bell", "song.mmf"], "out.bin", b"Bell",
             FOLDER_MEMO, "memo.txt"),
            (["--output", "out.bin", "Bell", "song.mmf"], "out.bin", b"Bell",
             FOLDER_MEMO, "memo.txt"),
            (["--output=out.bin", "Bell", "song.mmf"], "out.bin", b"Bell",
             FOLDER_MEMO, "memo.txt"),
            (["-oout.bin", "Bell", "song.mmf"], "out.bin", b"Bell",
             FOLDER_MEMO, "memo.txt"),
            # No dot rule: the name as it is, in a folder of its own.
            (["-o", "notes/a.b.c", "Bell", "song.mmf"], "notes/a.b.c",
             b"Bell", FOLDER_MEMO, "memo.txt"),
            (["--memo", "notes/m.txt", "Bell", "song.mmf"], "song.cvd",
             b"Bell", notes, "notes/m.txt"),
            (["--memo=notes/m.txt", "Bell", "song.mmf"], "song.cvd", b"Bell",
             notes, "notes/m.txt"),
            (["--memo", "song.mmf", "Bell", "song.mmf"], "song.cvd", b"Bell",
             SONG, "song.mmf"),
            (["--no-memo", "Bell", "song.mmf"], "song.cvd", b"Bell", None,
             None),
            (["-n", "Bell", "song.mmf"], "song.cvd", b"Bell", FOLDER_MEMO,
             "memo.txt"),
            (["--no-clobber", "Bell", "song.mmf", "tone"], "tone.cvd",
             b"Bell", FOLDER_MEMO, "memo.txt"),
            (["-n", "--no-memo", "-o", "out.bin", "Bell", "song.mmf"],
             "out.bin", b"Bell", None, None),
            (["-no", "out.bin", "--memo", "notes/m.txt", "Bell", "song.mmf"],
             "out.bin", b"Bell", notes, "notes/m.txt"),
            (["--memo", "notes/m.txt", "-n", "--", "Bell", "song.mmf"],
             "song.cvd", b"Bell", notes, "notes/m.txt"),
            # The options come first: later ones are arguments, and the
            # fourth on is ignored as ever.
            (["Bell", "song.mmf", "tone", "-n"], "tone.cvd", b"Bell",
             FOLDER_MEMO, "memo.txt"),
            (["--", "Bell", "song.mmf"], "song.cvd", b"Bell", FOLDER_MEMO,
             "memo.txt"),
            (["-", "song.mmf"], "song.cvd", b"-", FOLDER_MEMO, "memo.txt"),
        ]
        for args, written, name, memo, memo_name in cases:
            with self.subTest(args=args):
                before = self.contents()
                self.assert_run(args, 0, progress("song.mmf", written,
                                                  memo_name) + "\nDone\n",
                                errors="")
                self.assertEqual(self.read(written),
                                 expected_cvd(name, SONG, memo))
                os.remove(self.path(written))
                self.assertEqual(self.contents(), before)

    def test_names_that_begin_with_a_dash_come_after_two_dashes(self):
        # Each a name, whatever it begins with, the output formed as ever.
        self.write("-song.mmf", SONG)
        self.write("--help.mmf", SONG)
        cases = [
            (["--", "-Bell", "-song.mmf"], b"-Bell", "-song.mmf", "-song.cvd"),
            (["--", "--help", "song.mmf"], b"--help", "song.mmf", "song.cvd"),
            (["--", "--", "--help.mmf", "-o"], b"--", "--help.mmf", "-o.cvd"),
            (["-n", "--", "-n", "-song.mmf", "--x"], b"-n", "-song.mmf",
             "--x.cvd"),
            (["-o", "-out", "--", "-", "-song.mmf"], b"-", "-song.mmf",
             "-out"),
        ]
        for args, name, mmf_name, written in cases:
            with self.subTest(args=args):
                self.assert_run(args, 0, progress(mmf_name, written, True) +
                                "\nDone\n", errors="")
                self.assertEqual(self.read(written),
                                 expected_cvd(name, SONG, FOLDER_MEMO))
                os.remove(self.path(written))

    def test_options_given_wrong(self):
        # Why on standard error, as cvdinfo says it, then the usage text,
        # with status 2; no file is touched. An unknown option may be a
        # name meant, which "--" lets through.
        hint = ("tunepak: hint: a NAME or MMF-FILE that begins with - goes "
                "after -- (tunepak -- NAME MMF-FILE)\n")
        cases = [
            (["--frob", "Bell", "song.mmf"], "unknown option --frob", hint),
            (["--frob=x", "Bell", "song.mmf"], "unknown option --frob", hint),
            (["--out", "x", "Bell", "song.mmf"], "unknown option --out", hint),
            (["-Bell", "song.mmf"], "unknown option -B", hint),
            (["-nx", "Bell", "song.mmf"], "unknown option -x", hint),
            (["-\x1b[2J", "song.mmf"], "unknown option -\\x1b", hint),
            (["-o"], "-o needs FILE", ""),
            (["--output"], "--output needs FILE", ""),
            (["--memo"], "--memo needs FILE", ""),
            (["--no-memo=yes", "Bell", "song.mmf"],
             "--no-memo takes no value", ""),
            (["-o", "a", "--output=b", "Bell", "song.mmf"],
             "--output given twice", ""),
            (["--memo", "memo.txt", "--no-memo", "Bell", "song.mmf"],
             "--no-memo does not go with --memo", ""),
            (["-o", "out.bin", "Bell", "song.mmf", "tone"],
             "OUTPUT-NAME does not go with --output", ""),
            (["-o", "", "Bell", "song.mmf"],
             "an empty name is no FILE of --output", ""),
            (["--memo=", "Bell", "song.mmf"],
             "an empty name is no FILE of --memo", ""),
            (["-\xe9t\xe9", "song.mmf"], "unknown option -\xe9t\xe9", hint),
            (["-o", "-", "Bell", "song.mmf"], "- is no FILE of --output: "
             "standard output is not written to (a file of that name is ./-)",
             ""),
            (["--memo=-", "Bell", "song.mmf"], "- is no FILE of --memo: "
             "standard input is not read (a file of that name is ./-)", ""),
        ]
        for args, problem, more in cases:
            with self.subTest(args=args):
                before = self.contents()
                self.assert_run(args, 2, USAGE,
                                errors=f"tunepak: {problem}\n" + more)
                self.assertEqual(self.contents(), before)

    def test_help_and_too_few_arguments(self):
        # --help wherever the options are, with status 0 and no file; too
        # few arguments still give the usage text of old, byte for byte.
        helps = [["--help"], ["-h"], ["-n", "--help", "Bell", "song.mmf"],
                 ["-nh"], ["--version", "--help"]]
        if harness.WINDOWS:
            helps.append(["/?", "Bell", "song.mmf"])
        before = self.contents()
        for args in helps:
            with self.subTest(args=args):
                self.assert_run(args, 0, help_text(), errors="")
                self.assertEqual(self.contents(), before)
        for args in [["-n"], ["-n", "Bell"], ["--"], ["-o", "x", "--", "Bell"],
                     ["--no-memo", "--"]]:
            with self.subTest(args=args):
                self.assert_run(args, 1, USAGE, errors="")
                self.assertEqual(self.contents(), before)
        if not harness.WINDOWS:
            # Elsewhere "/?" is a name as any other.
            self.assert_run(["/?", "song.mmf"], 0, progress(
                "song.mmf", "song.cvd", True) + "\nDone\n", errors="")
            self.assertEqual(self.read("song.cvd"),
                             expected_cvd(b"/?", SONG, FOLDER_MEMO))

    def test_version_among_options(self):
        version = f"tunepak {harness.project_version()}\n"
        before = self.contents()
        for args in [["--version"], ["-n", "--version", "Bell", "song.mmf"]]:
            with self.subTest(args=args):
                self.assert_run(args, 0, version, errors="")
                self.assertEqual(self.contents(), before)

    def test_refusals_that_guard_the_inputs_hold_for_each_option(self):
        # An output named by -o is refused as a formed one is; a memo named
        # by --memo is an input as memo.txt is, and one that is not there is
        # a file that does not open. With --no-memo, memo.txt is no input.
        os.mkdir(self.path("folder"))
        refused = USAGE + "\nDestination file open error!\n"
        is_input = USAGE + "\nDestination file is an input file!\n"
        no_name = USAGE + "\nCannot form a destination file name!\n"
        too_long = USAGE + "\nFile name too long! (at most 256 bytes)\n"
        open_error = USAGE + "\nFile open error!\n"
        cases = [
            (["-o", "song.mmf"], is_input,
             reason("song.mmf", "is the MMF file, song.mmf")),
            (["-o", "./song.mmf"], is_input,
             reason("./song.mmf", "is the MMF file, song.mmf")),
            (["-o", "memo.txt"], is_input,
             reason("memo.txt", "is the memo, memo.txt")),
            (["--memo", "notes/m.txt", "-o", "notes/m.txt"], is_input,
             reason("notes/m.txt", "is the memo, notes/m.txt")),
            (["-o", "folder"], refused, reason("folder", "is a directory")),
            (["-o", "folder/"], no_name, ""),
            (["-o", "d/" + "c" * 255], too_long, ""),
            (["--memo", "missing.txt"], open_error,
             reason("missing.txt", system_reason("ENOENT"))),
            (["--memo", "folder"], open_error,
             reason("folder", "is a directory")),
        ]
        for options, printed, errors in cases:
            with self.subTest(options=options):
                before = self.contents()
                self.assert_run([*options, "Bell", "song.mmf"], 1, printed,
                                errors=errors)
                self.assertEqual(self.contents(), before)
        # The output as where standard output goes, by -o.
        with open(self.path("out.bin"), "ab") as out:
            self.assertEqual(self.run_tunepak(
                "-o", "out.bin", "Bell", "song.mmf", stdout=out,
                errors=USAGE + "\nDestination file is standard output or "
                "standard error!\n"), (1, ""))
        self.assertEqual(self.read("out.bin"), b"")
        # memo.txt, no memo of this run, may be the output.
        self.assert_run(["--no-memo", "-o", "memo.txt", "Bell", "song.mmf"],
                        0, progress("song.mmf", "memo.txt") + "\nDone\n",
                        errors="")
        self.assertEqual(self.read("memo.txt"), expected_cvd(b"Bell", SONG))

    def test_a_hint_keeps_the_options(self):
        # The command suggested for a name of words not quoted runs with the
        # options given, each quoted as the shell needs it.
        if harness.WINDOWS:
            suggested = '"-n" "--memo" notes/m.txt "My Bell" song.mmf'
        else:
            suggested = "-n --memo notes/m.txt 'My Bell' song.mmf"
        self.assert_run(["-n", "--memo", "notes/m.txt", "My", "Bell",
                         "song.mmf"], 1, USAGE + "\nFile open error!\n",
                        errors=reason("Bell", system_reason("ENOENT")) +
                        "tunepak: hint: song.mmf is a file; a name of several "
                        f"words must be quoted (tunepak {suggested})\n")

    def test_no_clobber_leaves_what_is_there(self):
        # Anything under the name stays, with the usage text and a message
        # of its own, before any file is written.
        os.symlink("nowhere", self.path("dangling.cvd"))
        os.mkdir(self.path("folder.cvd"))
        self.write("song.cvd", OLD_CVD)
        names = ["song.cvd", "folder.cvd"]
        if not harness.WINDOWS:
            names.append("dangling.cvd")
        for name in names:
            for options in [["-n"], ["-n", "-o", name]]:
                with self.subTest(name=name, options=options):
                    before = self.contents()
                    args = [*options, "Bell", "song.mmf"]
                    if len(options) == 1:
                        args.append(name)
                    self.assert_run(args, 1, USAGE + EXISTS, errors="")
                    self.assertEqual(self.contents(), before)
                    self.assertEqual(os.path.islink(self.path(name)),
                                     name == "dangling.cvd")

    def test_no_clobber_among_concurrent_runs(self):
        # Fifty runs into one name: one takes it, with status 0; each other
        # is refused, before it writes or as its file would take the name,
        # and leaves nothing behind. Over a file that is there, every run is
        # refused and the file stays.
        runs = 50
        expected = []
        for i in range(runs):
            # Of sizes far apart, so that a mix would show, and of a MiB or
            # more, so that many runs are still writing when the first takes
            # the name.
            mmf = random.Random(i).randbytes((i % 10) * (200 << 10) +
                                             (1 << 20) + i)
            self.write(f"song{i}.mmf", mmf)
            expected.append(expected_cvd(f"Bell{i}".encode(), mmf,
                                         FOLDER_MEMO))
        refusals = {as_printed(USAGE + EXISTS)} | {
            as_printed(progress(f"song{i}.mmf", "out.cvd", True) + EXISTS)
            for i in range(runs)}
        before = self.listing()
        for over in [None, OLD_CVD]:
            with self.subTest(over=over is not None):
                if over is not None:
                    self.write("out.cvd", over)
                started = [self.start("-n", f"Bell{i}", f"song{i}.mmf", "out")
                           for i in range(runs)]
                ended = [self.ended(*run) for run in started]
                winners = [i for i, (status, _) in enumerate(ended)
                           if status == 0]
                self.assertEqual(len(winners), 1 if over is None else 0,
                                 ended)
                for i, (status, printed) in enumerate(ended):
                    if i not in winners:
                        self.assertEqual(status, 1, printed)
                        self.assertIn(printed, refusals)
                self.assertEqual(self.read("out.cvd"), over or
                                 expected[winners[0]])
                self.assertEqual(self.listing(), sorted([*before, "out.cvd"]))
                os.remove(self.path("out.cvd"))

    def start(self, *args):
        """Starts tunepak in the case's folder, through the launcher: the
        run, and the file that takes its standard output."""
        out = tempfile.TemporaryFile()
        self.addCleanup(out.close)
        return subprocess.Popen([*harness.LAUNCHER, harness.PROGRAM, *args],
                                cwd=self.dir, stdin=subprocess.DEVNULL,
                                stdout=out, stderr=subprocess.DEVNULL), out

    @staticmethod
    def ended(run, out):
        """The status of a run started, once it has ended, and what it
        printed."""
        status = run.wait(timeout=300)
        out.seek(0)
        return status, out.read().decode(
            harness.CODE_PAGE if harness.WINDOWS else "utf-8")
