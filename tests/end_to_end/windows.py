"""What only the Windows programs pose (cmd's redirections, device names,
the console, short names, the 32-bit address space), and a cross-built
tunepak compared with the native one.
"""

import os
import pty
import random
import re
import shutil
import subprocess

from . import harness
from .harness import (BAD_LINE, Case, InWorkFolder, OLD_CVD, SONG, USAGE,
                      as_printed, cvd_front, data_note, expected_cvd, progress,
                      reason, stored)


def read_terminal(controller):
    """The next bytes from a terminal's controlling side; none once the
    program's side is closed."""
    try:
        return os.read(controller, 1 << 16)
    except OSError:  # EIO: every program on the terminal has ended
        return b""


def strip_terminal_control(text):
    """`text` without its terminal control sequences and carriage returns."""
    return re.sub(r"\x1b\[[0-9;?]*[A-Za-z]|\r", "", text)


class Windows(InWorkFolder):
    """Cases that only a Windows system poses, skipped elsewhere."""

    def test_cmd_appending_to_the_destination(self):
        # cmd opens the file of ">>" sharing it for reading only, so it
        # cannot be opened for writing: the refusal still says why.
        if not harness.WINDOWS or not harness.LAUNCHER:
            self.skipTest("cmd is Windows's shell, run under Wine")
        message = as_printed(
            USAGE + "\nDestination file is standard output or standard "
            "error!\n")
        program = "Z:" + os.path.abspath(harness.PROGRAM).replace("/", "\\")
        for stream, printed in [(">>", ("", message)), ("2>>", (message, ""))]:
            with self.subTest(stream=stream):
                self.write("song.mmf", SONG)
                self.write("song.cvd", b"precious")
                status, out = self.run_program(
                    ["cmd", "/c", f"{program} Bell song.mmf {stream} song.cvd"],
                    False, stderr_expected=True)
                self.assertEqual((status, out, self.errors), (1, *printed))
                self.assertEqual(self.read("song.cvd"), b"precious")
                self.assertEqual(self.listing(), ["song.cvd", "song.mmf"])

    def test_devices_are_never_written_to(self):
        if not harness.WINDOWS:
            self.skipTest("device names are Windows'")
        # With an extension and in any folder, these names are devices; the
        # null device always opens, another may not (no printer, say).
        for device in ["NUL", "nul.mmf", "sub\\nul", "AUX", "COM1", "CON", "PRN", "LPT1",
                       "Con.txt"]:
            with self.subTest(device):
                self.fresh_folder()
                self.write("song.mmf", SONG)
                self.write("sub/song.mmf", SONG)
                self.write("song.cvd", expected_cvd(b"Bell", SONG, b"hi"))
                before = self.files()
                self.assert_run(["Bell", "song.mmf", device], 1,
                                USAGE + "\nDestination file open error!\n",
                                errors=reason(device.partition(".")[0] +
                                              ".cvd", "is a device, not a "
                                              "regular file"), timeout=20)
                # Named a device, whether it opens or not, before anything
                # is made.
                for out in [device + ".mmf" if "." not in device else device,
                            device]:
                    self.assertEqual(self.run_cvdinfo(
                        "--extract", out, "song.cvd", timeout=20),
                        (1, as_printed(f"cvdinfo: {out} is a device, not a "
                                       "regular file; nothing is written "
                                       "to it\n")))
                self.assertEqual(self.files(), before)

    def test_console_shows_names_as_typed(self):
        if not harness.WINDOWS:
            self.skipTest("the console's own output is Windows'")
        # On a terminal, Wine gives the program a console, which shows text
        # in the terminal's UTF-8 among its cursor movements.
        self.write("벨소리.mmf", SONG)
        shown = strip_terminal_control(self.run_on_terminal(
            [*harness.LAUNCHER, harness.PROGRAM, "Bell", "벨소리.mmf"]))
        self.assertIn("Read Data...벨소리.mmf", shown)
        self.assertIn("Write Data...벨소리.cvd", shown)
        self.assertEqual(self.read("벨소리.cvd"), expected_cvd(b"Bell", SONG))

    def run_on_terminal(self, command):
        """What `command` writes to a terminal of its own, run in work/."""
        controller, terminal = pty.openpty()
        env = dict(os.environ, LC_ALL="C.UTF-8")
        with subprocess.Popen(command, cwd=self.dir, env=env, stdin=terminal,
                              stdout=terminal, stderr=subprocess.DEVNULL):
            os.close(terminal)
            shown = b""
            while chunk := read_terminal(controller):
                shown += chunk
        os.close(controller)
        return shown.decode("utf-8", "replace")

    def test_cmd_redirection_to_a_device(self):
        # Under Wine, cmd's "> CON" gives a device on which the console's
        # calls fail, but which shows what it takes on the terminal; NUL
        # takes the bytes and shows none.
        if not harness.WINDOWS or not harness.LAUNCHER:
            self.skipTest("cmd is Windows's shell, run under Wine")
        self.write("song.cvd", expected_cvd(b"Bell", SONG, b"hi"))
        program = "Z:" + os.path.abspath(harness.CVDINFO).replace("/", "\\")
        refusal = as_printed("cvdinfo: standard output is a terminal; "
                             "AlmData is not written to it\n")
        for device, status, errors in [("NUL", 0, ""), ("CON", 1, refusal)]:
            with self.subTest(device):
                before = self.contents()
                controller, terminal = pty.openpty()
                with subprocess.Popen(
                        [*harness.LAUNCHER, "cmd", "/c",
                         f"{program} --extract - song.cvd > {device}"],
                        cwd=self.dir, env=dict(os.environ, LC_ALL="C.UTF-8"),
                        stdin=terminal, stdout=terminal,
                        stderr=subprocess.PIPE) as run:
                    os.close(terminal)
                    shown = b""
                    while chunk := read_terminal(controller):
                        shown += chunk
                    said = run.stderr.read().decode(harness.CODE_PAGE)
                os.close(controller)
                # Wine's cmd says "Invalid function." of its own as it opens
                # CON, in the system's language, and leaves a line empty.
                said = re.sub(r"\A.*\r\n\r\n", "", said)
                self.assertEqual((run.returncode, said), (status, errors))
                self.assertNotIn(b"MMMD", shown)
                self.assertEqual(self.contents(), before)

    def test_a_pattern_matches_long_names_only(self):
        # Windows' search matches short names too, such as "SONG~1.CVD" for
        # "song.cvdold" (Wine makes them as well): "*.cvd" would take it.
        if not harness.WINDOWS:
            self.skipTest("the shell expands wildcards on POSIX")
        # In the order of the names, case aside; each is damaged, so that a
        # check names it.
        names = ["a.cvd", "B.CVD", "d.cvdx", "notes", "song.cvd",
                 "song.cvdold", "song.cvd~"]
        for name in names:
            self.write(name, SONG)
        cases = [
            ("*.cvd", ["a.cvd", "B.CVD", "song.cvd"]),
            ("?.cvd", ["a.cvd", "B.CVD"]),
            ("S*.Cvd", ["song.cvd"]),
            ("song*", ["song.cvd", "song.cvdold", "song.cvd~"]),
            ("*.cvd?", ["d.cvdx", "song.cvd~"]),
            ("*", names),
            ("*.*", names),  # as Windows has it, names without a dot too
            ("notes.*", ["notes"]),
        ]
        for pattern, matched in cases:
            with self.subTest(pattern=pattern):
                self.assertEqual(self.run_cvdinfo("--check", pattern), (
                    1, as_printed("".join(
                        BAD_LINE.replace("bad.cvd", name)
                        for name in matched))))

    def test_windows_programs_take_files_of_over_1_gib(self):
        if not harness.WINDOWS:
            self.skipTest("the 32-bit address space is the Windows programs'")
        if harness.CODE_PAGE != "cp1252":
            self.skipTest("the code page does not matter here; 1252 has it")
        # tunepak reads an input whole into one buffer, which must fit into
        # one free stretch of a 32-bit program's address space: about 600 MiB
        # without the large-address-aware mark, about 1880 MiB with it under
        # Wine (bench/windows_ceilings.py measures it). cvdinfo reads only
        # what it looks at, whatever the file's size.
        size = (1 << 30) + 1
        if shutil.disk_usage(self.dir).free < 2 * size:
            self.skipTest("a 1 GiB file needs room on the disk")
        self.sparse("big.mmf", size)
        self.assertEqual(self.run_tunepak("Bell", "big.mmf")[0], 0)
        self.assert_zeros_after("big.cvd", cvd_front(b"Bell", size), size)
        os.remove(self.path("big.mmf"))
        status, printed = self.run_cvdinfo("big.cvd")
        self.assertEqual(status, 0)
        self.assertIn(f"  AlmData       {size} bytes: 00 00 ", printed)
        os.remove(self.path("big.cvd"))
        # Beyond the ceiling: the memory messages.
        self.sparse("big.mmf", 2 << 30)
        self.assertEqual(self.run_tunepak("Bell", "big.mmf"), (1, as_printed(
            "\nWrite Header...\nWrite Data...\nRead Data...big.mmf"
            "\nNot enough memory to allocate buffer\n")))
        os.remove(self.path("big.mmf"))
        # Offsets beyond 32 bits: a sound of 4 GiB less a byte.
        size = (1 << 32) - 1
        front = cvd_front(b"Bell", size)
        with open(self.path("big.cvd"), "wb") as f:
            f.write(front)
            f.truncate(len(front) + size)
        self.assertEqual(self.run_cvdinfo("--check", "big.cvd"), (0, ""))
        with open(self.path("big.cvd"), "ab") as f:
            f.write(b"\0")
        self.assertEqual(self.run_cvdinfo("--check", "big.cvd"), (
            1, as_printed(f"big.cvd: byte {len(front) + size}: the file goes "
                          "on for 1 byte after its last record\n")))

    def assert_zeros_after(self, name, front, size):
        """The file `name` is `front` followed by `size` zero bytes."""
        piece = 16 << 20
        with open(self.path(name), "rb") as f:
            self.assertEqual(f.read(len(front)), front)
            while size > 0:
                self.assertEqual(f.read(piece), bytes(min(piece, size)))
                size -= piece
            self.assertEqual(f.read(1), b"")

    def test_trailing_dots_and_spaces_of_an_output_go(self):
        # As Windows reads a typed name: the output's name is formed from
        # the name without them, and -o's name is taken so.
        if not harness.WINDOWS:
            self.skipTest("Windows drops them from a typed name")
        os.mkdir(self.path("sub"))
        cases = [
            (["Bell", "song.mmf", "out "], "song.mmf", "out.cvd"),
            (["Bell", "song.mmf", "out . "], "song.mmf", "out.cvd"),
            (["Bell", "song.mmf", "sub\\my tune. "], "song.mmf",
             "sub\\my tune.cvd"),
            (["Bell", "song.mmf "], "song.mmf ", "song.cvd"),
            (["-o", "x.cvd. ", "Bell", "song.mmf"], "song.mmf", "x.cvd"),
        ]
        for args, mmf_name, written in cases:
            with self.subTest(args=args):
                self.write("song.mmf", SONG)
                self.assert_run(args, 0, progress(mmf_name, written) +
                                "\nDone\n", errors="")
                path = written.replace("\\", "/")
                self.assertEqual(self.read(path), expected_cvd(b"Bell", SONG))
                os.remove(self.path(path))
                self.assertEqual(self.tree(), ["song.mmf"])

    def test_read_only_output_is_refused_whoever_runs(self):
        # Wine, run by root, would open it for writing: the attribute
        # itself refuses it, as for a user on Windows.
        if not harness.WINDOWS:
            self.skipTest("the read-only attribute is Windows'")
        self.write("song.mmf", SONG)
        self.write("song.cvd", OLD_CVD, mode=0o444)  # read-only, to Wine
        for args in [["Bell", "song.mmf"], ["-o", "song.cvd", "Bell",
                                              "song.mmf"]]:
            with self.subTest(args=args):
                self.assert_run(args, 1, USAGE + "\nDestination file open "
                                "error!\n", errors=reason("song.cvd",
                                                          "is read-only"))
                self.assertEqual(self.read("song.cvd"), OLD_CVD)
                self.assertEqual(self.tree(), ["song.cvd", "song.mmf"])

    def test_output_held_by_another_program(self):
        # Held open with no sharing of writes or of its name, it cannot be
        # replaced: the run writes its file, tries for half a second, fails
        # as "File write error!" with why, and leaves the output as it was.
        # Once let go, it is replaced.
        if not harness.WINDOWS or not harness.LAUNCHER:
            self.skipTest("another Windows program holds the file, under "
                          "Wine")
        self.write("song.mmf", SONG)
        self.write("song.cvd", OLD_CVD)
        holder = subprocess.Popen(
            [*harness.LAUNCHER, os.path.join(os.path.dirname(harness.PROGRAM),
                                             "hold_file.exe"), "song.cvd"],
            cwd=self.dir, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        try:
            self.assertEqual(holder.stdout.readline().strip(), b"held")
            self.assert_run(["Bell", "song.mmf"], 1,
                            progress("song.mmf", "song.cvd") +
                            "\nFile write error!", errors=reason(
                                "song.cvd",
                                harness.system_reason("ERROR_ACCESS_DENIED")))
            self.assertEqual(self.read("song.cvd"), OLD_CVD)
            self.assertEqual(self.tree(), ["song.cvd", "song.mmf"])
        finally:
            holder.stdin.close()
            self.assertEqual(holder.wait(timeout=60), 0)
        self.assert_run(["Bell", "song.mmf"], 0,
                        progress("song.mmf", "song.cvd") + "\nDone\n",
                        errors="")
        self.assertEqual(self.read("song.cvd"), expected_cvd(b"Bell", SONG))


# The encodings whose every byte, and every pair of a double-byte one,
# Windows reads as glibc's iconv does. Left out: EUC-KR, GB2312 and EUC-JP,
# which glibc reads otherwise than the code page that stands for them on
# Windows, SHIFT_JIS, whose 0x5C glibc reads as "¥" and 932 as "\\" (as
# other characters of the first row), and the pairs of CP1255 and CP1258,
# a letter and its mark, which glibc joins into one character.
SINGLE_BYTE_ENCODINGS = ["ASCII", "CP874", "CP1250", "CP1251", "CP1252",
                         "CP1253", "CP1254", "CP1255", "CP1256", "CP1257",
                         "CP1258", "ISO-8859-1", "ISO-8859-2", "ISO-8859-5",
                         "ISO-8859-15", "KOI8-R"]
DOUBLE_BYTE_ENCODINGS = ["CP932", "WINDOWS-31J", "CP936", "GBK", "CP949",
                         "UHC", "CP950", "BIG5"]


def every_character(double_byte):
    """Each byte, and for a `double_byte` encoding each pair that begins
    beyond ASCII, each followed by a space, after which reading begins
    anew."""
    singles = b"".join(bytes([byte]) + b" " for byte in range(256))
    if not double_byte:
        return singles
    return singles + b"".join(bytes([lead, trail]) + b" "
                              for lead in range(0x80, 0x100)
                              for trail in range(256))


class BothSystems(Case):
    """A cross-built program and the native one, run on the same inputs,
    write the same bytes and print the same lines."""

    def convert(self, args, mmf, memo, native):
        """Runs one of the programs in a fresh folder: its status, what it
        printed, and the name and bytes of the one file it wrote."""
        self.fresh_folder()
        self.write(args[1], mmf)
        if memo is not None:
            self.write("memo.txt", memo)
        before = self.listing()
        # The native program takes the bell's name as the bytes that the
        # Windows one stores it as.
        name = stored(args[0])
        status, printed = self.run_tunepak(name if native else args[0],
                                           *args[1:], native=native,
                                           errors=data_note(args[1], mmf))
        (cvd_name,) = set(self.listing()) - set(before)
        return status, printed, cvd_name, self.read(cvd_name)

    def native_programs(self):
        """Skips the case without the native programs, and fails it when
        they are not there."""
        if not harness.NATIVE_PROGRAM:
            self.skipTest("needs --native-program, a native tunepak")
        if not os.path.isfile(harness.NATIVE_PROGRAM):
            self.fail(f"no native program at {harness.NATIVE_PROGRAM}: "
                      "build it first")

    def test_same_inputs_give_the_same_files(self):
        self.native_programs()
        rng = random.Random(2003)
        # Bytes that a text-mode file would change: line ends and Ctrl-Z.
        text_mode_bytes = b"\n\r\n\x1a\r"
        cases = [
            (["Bell", "song.mmf"], SONG, None),
            (["", "song.mmf"], b"", b""),
            (["N" * 39, "my.dir/song.mmf", "out.name"],
             text_mode_bytes + rng.randbytes(256 << 10), text_mode_bytes),
            (["Tune", "song.mmf"], rng.randbytes((2 << 20) + 1),
             b"line one\r\nline two\n\x1a" + rng.randbytes(70000)),
            # A bell's name that the code page holds, and file names that no
            # code page does.
            ([next(name for name in ["Café ±", "表ソ能"] if stored(name)),
              "벨소리.mmf", "🔔予定表"], SONG, "メモ".encode("utf-8")),
        ]
        for args, mmf, memo in cases:
            with self.subTest(args=[a[:12] for a in args], mmf_length=len(mmf)):
                status, printed, cvd_name, cvd = self.convert(args, mmf, memo,
                                                              native=True)
                self.assertEqual(status, 0)
                self.assertEqual(self.convert(args, mmf, memo, native=False),
                                 (status, as_printed(printed), cvd_name, cvd))

    def test_texts_read_as_the_native_program_reads_them(self):
        self.native_programs()
        # The native cvdinfo is built beside the native tunepak.
        native_cvdinfo = os.path.join(
            os.path.dirname(harness.NATIVE_PROGRAM), "cvdinfo")
        if not os.path.isfile(native_cvdinfo):
            self.fail(f"no native cvdinfo at {native_cvdinfo}: build it first")
        memo_line = lambda printed: next(
            line for line in printed.splitlines()
            if line.startswith("  AlmMemo"))
        for encoding in SINGLE_BYTE_ENCODINGS + DOUBLE_BYTE_ENCODINGS:
            with self.subTest(encoding=encoding):
                self.write("bell.cvd", expected_cvd(b"Bell", SONG, (
                    every_character(encoding in DOUBLE_BYTE_ENCODINGS))))
                status, native = self.run_program(
                    [native_cvdinfo, "--encoding", encoding, "bell.cvd"],
                    True, output_encoding="utf-8")
                self.assertEqual(status, 0)
                status, printed = self.run_cvdinfo(
                    "--encoding", encoding, "bell.cvd",
                    output_encoding="utf-8")
                self.assertEqual(status, 0)
                native, printed = memo_line(native), memo_line(printed)
                if printed != native:
                    at = next((i for i, (a, b) in enumerate(zip(printed,
                                                                native))
                               if a != b), min(len(printed), len(native)))
                    start = max(at - 30, 0)
                    self.fail(f"from character {at}: "
                              f"{printed[start:at + 30]!r} on Windows, "
                              f"{native[start:at + 30]!r} natively")
