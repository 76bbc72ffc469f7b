"""The conversion itself: the worked examples, and every byte of the CVD
file that tunepak writes from a name, an MMF file and a memo.
"""

import os

from .harness import (Case, HEADER, LARGE_SIZES, MEMOS, NAMES_AND_MMFS, SONG,
                      expected_cvd, large_input, progress)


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
                        "\nDone\n")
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
