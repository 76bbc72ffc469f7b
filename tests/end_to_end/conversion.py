"""The conversion itself: the worked examples, and every byte of the CVD
file that tunepak writes from a name, an MMF file and a memo.
"""

import os
import shutil
import subprocess

from . import harness
from .harness import (Case, HEADER, LARGE_SIZES, MEMOS, NAMES_AND_MMFS, SONG,
                      data_note, expected_cvd, large_input, progress)


class WorkedExamples(Case):

    def test_bell_without_memo(self):
        self.write("song.mmf", SONG)
        self.assert_run(["Bell", "song.mmf"], 0,
                        progress("song.mmf", "song.cvd") + "\nDone\n")
        cvd = self.read("song.cvd")
        self.assertEqual(len(cvd), 351)
        self.assertEqual(cvd[:259], HEADER)
        self.assertEqual(cvd[259:], bytes.fromhex(
            "09"
            "00 01 04000000 00000000"
            "01 01 04000000 10000000"
            "02 00 02000000 0200"
            "03 01 04000000 05000000"
            "04 02 05000000 42656c6c00"
            "05 01 04000000 00000000"
            "06 00 04000000 00000000"
            "08 01 04000000 06000000"
            "1e 03 06000000 4d4d4d440001"))

    def test_song_with_memo(self):
        self.write("tune.mmf", b"MMMD" + bytes(6))
        self.write("memo.txt", b"hello")
        self.assert_run(["Song", "tune.mmf"], 0,
                        progress("tune.mmf", "tune.cvd", memo=True) +
                        "\nDone\n")
        cvd = self.read("tune.cvd")
        self.assertEqual(len(cvd), 367)
        self.assertEqual(cvd[259], 10)
        memo_field = bytes.fromhex("07 02 06000000 68656c6c6f00")
        data_field = bytes.fromhex("1e 03 0a000000 4d4d4d44 000000000000")
        length_field = bytes.fromhex("08 01 04000000 0a000000")
        self.assertTrue(cvd.endswith(length_field + memo_field + data_field))
        self.assertEqual(cvd, expected_cvd(b"Song", b"MMMD" + bytes(6),
                                           b"hello"))


class Contents(Case):

    def assert_packs(self, name, mmf, memo=None):
        """Packs `mmf` (and `memo` into memo.txt, when given) as bell `name`
        into song.cvd, and checks the whole run and every byte written."""
        self.write("song.mmf", mmf)
        if memo is not None:
            self.write("memo.txt", memo)
        self.assert_run([name, "song.mmf"], 0,
                        progress("song.mmf", "song.cvd", memo is not None) +
                        "\nDone\n", errors=data_note("song.mmf", mmf))
        self.assertEqual(self.read("song.cvd"), expected_cvd(name, mmf, memo))

    def test_memo_bytes_pass_unchanged_with_one_zero_added(self):
        for memo in MEMOS:
            with self.subTest(memo=memo):
                self.assert_packs(b"Bell", SONG, memo)

    def test_memo_that_is_no_regular_file_counts_as_absent(self):
        for make in [os.mkdir, os.mkfifo]:
            with self.subTest(memo=make.__name__):
                if make is os.mkfifo:
                    self.skip_unless_native("FIFOs are POSIX")
                self.fresh_folder()
                make(self.path("memo.txt"))
                self.write("song.mmf", SONG)
                self.assert_run(["Bell", "song.mmf"], 0,
                                progress("song.mmf", "song.cvd") + "\nDone\n",
                                timeout=10)
                self.assertEqual(self.read("song.cvd"),
                                 expected_cvd(b"Bell", SONG))

    def test_memo_that_cannot_be_opened_counts_as_absent(self):
        # As when its permissions forbid reading, also to root.
        self.skip_unless_native("faults are injected into POSIX calls")
        self.write("memo.txt", b"secret")
        self.write("song.mmf", SONG)
        self.assert_run(["Bell", "song.mmf"], 0,
                        progress("song.mmf", "song.cvd") + "\nDone\n",
                        # An open is matched by the name as it is passed.
                        strace=["-P", "memo.txt", "-e", "trace=openat", "-e",
                                "inject=openat:error=EACCES"])
        self.assertEqual(self.read("song.cvd"), expected_cvd(b"Bell", SONG))

    def test_names_and_mmf_files_at_their_limits(self):
        # An empty MMF file: the file ends with the data field's bare head.
        for name, mmf in NAMES_AND_MMFS:
            with self.subTest(name=name, mmf_length=len(mmf)):
                self.assert_packs(name, mmf)

    def test_large_memo_and_mmf_pass_unchanged(self):
        # Large files are read into whole large pages.
        for size in LARGE_SIZES:
            with self.subTest(size=size):
                self.assert_packs(b"Bell", *large_input(size))

    def ffmpeg_sound(self, name):
        """The bytes of a second of a tone that ffmpeg writes into `name`, in
        the form that its extension names."""
        if not shutil.which("ffmpeg"):
            self.skipTest("ffmpeg is not installed: it makes the sounds")
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                        "sine=frequency=880:sample_rate=8000:duration=1",
                        "-ac", "1", "-ar", "8000", "-fflags", "+bitexact",
                        self.path(name)], check=True)
        return self.read(name)

    def test_data_that_are_no_sound_are_packed_and_noted(self):
        # After "Done", on standard error alone: standard output and the file
        # are what they are without the note, and so is the status. A real
        # SMAF file gets none.
        packed = "; packed as it is\n"
        cases = [
            ("empty.mmf", lambda: b"",
             "tunepak: note: empty.mmf is empty" + packed),
            ("old.cvd", lambda: expected_cvd(b"Old", SONG),
             "tunepak: note: old.cvd is a CVD file, not a sound" + packed),
            ("song.wav", lambda: self.ffmpeg_sound("song.wav"),
             'tunepak: note: song.wav does not look like SMAF (it begins '
             '"RIFF")' + packed),
            ("\x1b[1mz", lambda: b"\0\x01\x9bMMMD",
             'tunepak: note: \\x1b[1mz does not look like SMAF (it begins '
             '"\\x00\\x01\\x9bM")' + packed),
            ("song.mmf", lambda: self.ffmpeg_sound("song.mmf"), ""),
        ]
        for name, make, note in cases:
            with self.subTest(name):
                if name.startswith("\x1b") and harness.WINDOWS:
                    self.skipTest("Windows names hold no controls")
                self.fresh_folder()
                data = make()
                self.write(name, data)
                shown = name.replace("\x1b", "\\x1b")
                self.assert_run(["Bell", name, "out"], 0,
                                progress(shown, "out.cvd") + "\nDone\n",
                                errors=note)
                self.assertEqual(self.read("out.cvd"),
                                 expected_cvd(b"Bell", data))
                self.assertEqual(self.read(name), data)

    def test_a_note_that_goes_nowhere_changes_nothing(self):
        # Standard error full, closed, or going to the MMF file itself (which
        # it is never written into): the run is as without the note.
        self.skip_unless_native("closing the streams is POSIX")
        data = b"RIFF" + bytes(8)
        done = progress("song.wav", "song.cvd") + "\nDone\n"
        cases = [("/dev/full", {}), ("closed", {"close_fds": (2,)}),
                 ("the MMF file", {})]
        for where, options in cases:
            with self.subTest(where):
                self.fresh_folder()
                self.write("song.wav", data)
                with open(where if where.startswith("/") else
                          self.path("song.wav"), "ab") as errors:
                    status, printed = self.run_tunepak(
                        "Bell", "song.wav",
                        stderr=subprocess.PIPE if options else errors,
                        stderr_expected=True, **options)
                self.assertEqual((status, printed, self.errors), (0, done, ""))
                self.assertEqual(self.read("song.cvd"),
                                 expected_cvd(b"Bell", data))
                self.assertEqual(self.read("song.wav"), data)
