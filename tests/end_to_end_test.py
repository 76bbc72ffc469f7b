#!/usr/bin/env python3
"""End-to-end tests of tunepak and cvdinfo.

Each case runs the built programs in a fresh temporary folder and checks the
files' bytes, what the programs printed and their exit status. Run with
--program PATH --cvdinfo PATH [--launcher COMMAND] [--native-program PATH]
[--sanitized=1|0] [--windows=1|0] [--code-page N]; other arguments go to
unittest. A Windows program runs through its launcher (Wine), in a system
whose ANSI code page is N (1252 when not given). The group BothSystems
compares the files with those of --native-program, a native tunepak, and is
skipped without it; given, the program must exist.
"""

import argparse
import contextlib
import itertools
import json
import os
import pty
import random
import re
import resource
import shlex
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest

PROGRAM = ""
CVDINFO = ""
LAUNCHER = []
NATIVE_PROGRAM = ""
SANITIZED = False
WINDOWS = False
CODE_PAGE = "cp1252"  # the Windows system's ANSI code page

USAGE = ("\nTUNEPAK v0.1 September 26 2003\n"
         "MMF file to CVD file Converting Program\n"
         "\nSyntax : TUNEPAK < name > < MMF file name >\n")

# The 259 bytes that open every CVD file: the database name, the property
# count 10, ten entries of id, name in 21 bytes and type, then 4 and 1.
HEADER = bytes.fromhex(
    "5e5e4d5942454c4c5f4442 000000000000000000 0a000000"
    "00 416c6d4964 00000000000000000000000000000000 01"
    "01 416c6d4f7574507574 000000000000000000000000 01"
    "02 497353797374656d44617461 000000000000000000 00"
    "03 416c6d466f726d6174 000000000000000000000000 01"
    "04 416c6d4e616d65 0000000000000000000000000000 02"
    "05 436f6e744944 000000000000000000000000000000 01"
    "06 4772704f7264 000000000000000000000000000000 00"
    "07 416c6d4d656d6f 0000000000000000000000000000 02"
    "08 416c6d446174614c656e 0000000000000000000000 01"
    "1e 416c6d44617461 0000000000000000000000000000 03"
    "04 01000000")

SONG = b"MMMD\x00\x01"

# Real SMAF sounds, made by tests/data/make_smaf_fixtures.sh with ffmpeg: the
# file's name and sample rate.
SMAF_SOUNDS = [("tone_880hz.mmf", 8000), ("tone_1760hz.mmf", 22050)]
DATA_FOLDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data")

# The inputs that tunepak is tested with: memos, names with MMF files, and
# sizes of large files (either side of where large buffers start, and of a
# large page's end).
MEMOS = [b"", b"line one\r\nline two\r\n", b"a\0b\0\0", b"\0"]
# These bytes are text in every code page tested (other text in each), so
# the Windows program, given that text, stores the same bytes.
NAMES_AND_MMFS = [(b"", SONG), (b"N" * 39, SONG), (b"Bell", b""),
                  (b"\xb1\xb2\xc5\xc6 \x01", bytes(range(256)) * 3)]
LARGE_SIZES = [(256 << 10) - 1, 256 << 10, (2 << 20) - 1, (2 << 20) + 1]


def as_user(user):
    """The command prefix by which root runs a program as `user`."""
    return ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups",
            "--"]


def large_input(size):
    """A bell's MMF file and memo of `size` bytes each."""
    return random.Random(-size).randbytes(size), random.Random(size).randbytes(size)


def converter_inputs():
    """Every (name, MMF bytes, memo bytes or None) that tunepak packs here."""
    yield b"Bell", SONG, None
    yield b"Song", b"MMMD" + bytes(6), b"hello"
    for memo in MEMOS:
        yield b"Bell", SONG, memo
    for name, mmf in NAMES_AND_MMFS:
        yield name, mmf, None
    for size in LARGE_SIZES:
        yield b"Bell", *large_input(size)


def field(prop_id, value_type, data):
    return (bytes([prop_id, value_type]) + len(data).to_bytes(4, "little") +
            data)


def cvd_front(name, mmf_length, memo=None):
    """The file for a bell `name`, an MMF file of `mmf_length` bytes and
    optional memo bytes, up to where the MMF bytes begin."""
    fields = [
        field(0, 1, (0).to_bytes(4, "little")),
        field(1, 1, (16).to_bytes(4, "little")),
        field(2, 0, (2).to_bytes(2, "little")),
        field(3, 1, (5).to_bytes(4, "little")),
        field(4, 2, name + b"\0"),
        field(5, 1, (0).to_bytes(4, "little")),
        field(6, 0, (0).to_bytes(4, "little")),
        field(8, 1, mmf_length.to_bytes(4, "little")),
    ]
    if memo is not None:
        fields.append(field(7, 2, memo + b"\0"))
    data_head = bytes([30, 3]) + mmf_length.to_bytes(4, "little")
    return HEADER + bytes([len(fields) + 1]) + b"".join(fields) + data_head


def expected_cvd(name, mmf, memo=None):
    """The whole file for a bell `name`, MMF bytes and optional memo bytes."""
    return cvd_front(name, len(mmf), memo) + mmf


# A good CVD file of an earlier run, which failed runs must leave as it is.
OLD_CVD = expected_cvd(b"Old", b"MMMD old")


def stored(name):
    """The bytes that the program under test stores the bell's name `name`
    (text, or bytes as given) as, or None when it cannot: a Windows program
    stores it in the system's code page, with no look-alike for a character
    that is not there."""
    if isinstance(name, bytes):
        return name
    if not WINDOWS:
        return name.encode()
    try:
        return name.encode(CODE_PAGE)
    except UnicodeEncodeError:
        return None


def as_printed(text):
    """`text` as the program under test prints it into a pipe: a Windows
    console program ends its lines with CR LF, and writes in the system's
    code page, with a "?" for each UTF-16 unit of a character not there."""
    if not WINDOWS:
        return text

    def shown(char):
        try:
            return char.encode(CODE_PAGE).decode(CODE_PAGE)
        except UnicodeEncodeError:
            return "?" * (len(char.encode("utf-16-le")) // 2)
    return "".join(map(shown, text)).replace("\n", "\r\n")


def progress(mmf_name, cvd_name, memo=False):
    """What a complete run prints before its closing "Done"."""
    text = "\nWrite Header...\nWrite Data..."
    if memo:
        text += "\nRead Memo...memo.txt\nWrite Data..." + cvd_name
    return text + "\nRead Data..." + mmf_name + "\nWrite Data..." + cvd_name


class Case(unittest.TestCase):
    """A fresh folder per case, and the program run inside it."""

    def setUp(self):
        self.fresh_folder()

    def fresh_folder(self):
        self.dir = tempfile.mkdtemp(prefix="tunepak_")
        self.addCleanup(shutil.rmtree, self.dir)

    def path(self, name):
        if isinstance(name, bytes):
            return os.path.join(os.fsencode(self.dir), name)
        return os.path.join(self.dir, name)

    def write(self, name, data, mode=None):
        os.makedirs(os.path.dirname(self.path(name)), exist_ok=True)
        with open(self.path(name), "wb") as f:
            f.write(data)
        if mode is not None:
            os.chmod(self.path(name), mode)

    def sparse(self, name, size):
        """A file of `size` zero bytes that takes no room on disk."""
        self.write(name, b"")
        os.truncate(self.path(name), size)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def listing(self):
        return sorted(os.listdir(self.dir))

    def tree(self):
        """Every file's path in the case's folder and below."""
        return sorted(os.path.relpath(os.path.join(folder, name), self.dir)
                      for folder, _, names in os.walk(self.dir)
                      for name in names)

    def skip_unless_native(self, reason):
        if LAUNCHER:
            self.skipTest(reason)

    def run_tunepak(self, *args, native=False, **options):
        """Runs the program under test, or with `native` the native build
        that a cross-built one is compared with."""
        if native:
            return self.run_program([NATIVE_PROGRAM, *args], True, **options)
        return self.run_program([PROGRAM, *args], False, **options)

    def run_cvdinfo(self, *args, **options):
        return self.run_program([CVDINFO, *args], False, **options)

    def run_program(self, command, native, file_size_limit=None,
                    memory_limit=None, open_files_limit=None, close_fds=(),
                    strace=(), strace_log=os.devnull, timeout=60,
                    stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                    stderr_expected=False, unprivileged=False, user=None,
                    output_encoding=None):
        """Runs `command` in the case's folder, through the launcher unless
        it is `native`: its exit status and what it printed. `stdout` and
        `stderr` may send the streams elsewhere than to this test. What went
        to standard error is kept in self.errors; unless it is expected,
        there must be none. An `unprivileged` program run by root is bound
        by files' permissions as anyone else's; given a `user` id, root runs
        it as that user. Standard output is read in `output_encoding`, when
        given, else as the program under test writes a pipe."""
        native = native or not LAUNCHER
        if not native:
            command = [*LAUNCHER, *command]
        if user is not None:
            command = [*as_user(user), *command]
        if unprivileged and os.geteuid() == 0:
            command = ["setpriv",
                       "--bounding-set=-dac_override,-dac_read_search", "--",
                       *command]
        sanitizer_options = []
        if strace:
            if not shutil.which("strace"):
                self.skipTest("strace is not installed")
            command = ["strace", "-qq", "-o", strace_log, *strace, "--",
                       *command]
            sanitizer_options.append("detect_leaks=0")  # it cannot run traced
        if memory_limit is not None and SANITIZED:
            # The sanitizers reserve far more address space than any limit
            # would allow; their allocator is bounded instead.
            sanitizer_options += ["allocator_may_return_null=1",
                                  f"max_allocation_size_mb={memory_limit >> 20}"]
        env = dict(os.environ)
        if WINDOWS and not native:
            # Wine gives a Windows program its arguments in UTF-16, made from
            # UTF-8 ones under a UTF-8 locale (the launcher may name another).
            # Bytes stand for the text that they are in the code page.
            env["LC_ALL"] = "C.UTF-8"
            command = [arg.decode(CODE_PAGE)
                       if isinstance(arg, bytes) else arg for arg in command]
        if sanitizer_options:
            env["ASAN_OPTIONS"] = ":".join(sanitizer_options)

        def in_child():
            os.umask(0o022)
            if file_size_limit is not None:
                resource.setrlimit(resource.RLIMIT_FSIZE,
                                   (file_size_limit, file_size_limit))
            if memory_limit is not None and not SANITIZED:
                resource.setrlimit(resource.RLIMIT_AS,
                                   (memory_limit, memory_limit))
            if open_files_limit is not None:
                resource.setrlimit(resource.RLIMIT_NOFILE,
                                   (open_files_limit, open_files_limit))
            for fd in close_fds:
                os.close(fd)

        result = subprocess.run(command, cwd=self.dir, env=env,
                                stdin=subprocess.DEVNULL, stdout=stdout,
                                stderr=stderr, preexec_fn=in_child,
                                timeout=timeout)
        encoding = "utf-8" if native or not WINDOWS else CODE_PAGE
        # A sanitizer's report would land on standard error too. A refused
        # allocation is only noted, and strace notes how it took a name.
        self.errors = "".join(
            line for line in (result.stderr or b"").decode(
                encoding, "surrogateescape").splitlines(keepends=True)
            if "AddressSanitizer failed to allocate" not in line and
            not line.startswith("strace: Requested path"))
        if native and not stderr_expected:
            self.assertEqual(self.errors, "")
        return result.returncode, (result.stdout or b"").decode(
            output_encoding or encoding, "surrogateescape")

    def assert_run(self, args, status, printed, **options):
        self.assertEqual(self.run_tunepak(*args, **options),
                         (status, as_printed(printed)))


def fault_at(syscall, error, file_prefix, run):
    """strace options that fail, with `error`, the first `syscall` call on
    the file whose name starts with `file_prefix`: which call that is, is
    learnt from `run`, a call that runs the program under strace with the
    options it is given."""
    with tempfile.NamedTemporaryFile() as log:
        run(strace=["-y", "-e", f"trace={syscall}"], strace_log=log.name)
        calls = log.read().decode(errors="replace").splitlines()
    number = next(i for i, line in enumerate(calls, 1)
                  if f"/{file_prefix}" in line)
    return ["-e", f"trace={syscall}", "-e",
            f"inject={syscall}:error={error}:when={number}"]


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
        if WINDOWS:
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
        hidden = WINDOWS and set_attribute(self.path("song.cvd"),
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
        cases = [
            ("the MMF file itself", ["Bell", "song.cvd"],
             lambda: self.write("song.cvd", SONG, mode=0o444)),
            ("a hard link to the MMF file", ["Bell", "song.mmf"],
             lambda: os.link(self.path("song.mmf"), self.path("song.cvd"))),
            ("a symbolic link to the MMF file", ["Bell", "song.mmf"],
             lambda: os.symlink("song.mmf", self.path("song.cvd"))),
            ("a hard link to the memo", ["Bell", "song.mmf", "memo"],
             lambda: os.link(self.path("memo.txt"), self.path("memo.cvd"))),
            ("a symbolic link to the memo", ["Bell", "song.mmf", "memo"],
             lambda: os.symlink("memo.txt", self.path("memo.cvd"))),
        ]
        for what, args, make_destination in cases:
            with self.subTest(what):
                self.fresh_folder()
                self.write("song.mmf", SONG)
                self.write("memo.txt", b"memo")
                make_destination()
                before = self.listing()
                self.assert_run(
                    args, 1, USAGE + "\nDestination file is an input file!\n")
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
                if not LAUNCHER:  # permission bits are POSIX
                    self.assertEqual(stat.S_IMODE(
                        os.stat(self.path(target_path)).st_mode), 0o640)

    def test_what_is_no_regular_file_is_never_written(self):
        # Opening a FIFO for writing would wait for a reader, and writing
        # to it would wait once its buffer is full: the MMF file is larger.
        def fifo_behind_link():
            os.mkfifo(self.path("fifo"))
            os.symlink("fifo", self.path("song.cvd"))
        cases = [
            ("a FIFO", lambda: os.mkfifo(self.path("song.cvd"))),
            ("a symbolic link to a FIFO", fifo_behind_link),
            ("a folder", lambda: os.mkdir(self.path("song.cvd"))),
        ]
        # A file in /sys measures 4096 bytes however it is cut.
        sys_file = "/sys/kernel/mm/transparent_hugepage/enabled"
        links = ["/dev/null", "/dev/full", "/dev/zero"]
        if os.access(sys_file, os.W_OK):
            links.append(sys_file)
        for target in links:
            cases.append((f"a symbolic link to {target}",
                          lambda target=target: os.symlink(
                              target, self.path("song.cvd"))))
        for what, make in cases:
            with self.subTest(what):
                self.fresh_folder()
                self.write("song.mmf", large_input(1 << 20)[0])
                make()
                before = self.listing()
                self.assert_run(["Bell", "song.mmf"], 1,
                                USAGE + "\nDestination file open error!\n",
                                timeout=20)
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
                            USAGE + "\nDestination file open error!\n")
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
                        USAGE + "\nDestination file open error!\n")

    def test_standard_output_to_the_null_device(self):
        # The null device is no file that messages could spoil: a link to it
        # is refused for what it is, and the run's output may go there.
        self.write("song.mmf", SONG)
        os.symlink(os.devnull, self.path("null.cvd"))
        with open(os.devnull, "wb") as null:
            # Refused as a device, on standard output as ever.
            self.assertEqual(self.run_tunepak(
                "Bell", "song.mmf", "null", stdout=null, stderr_expected=True),
                (1, ""))
            self.assertEqual(self.errors, "")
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
            for _ in range(25 if LAUNCHER else 200):  # Wine starts slowly
                status, printed = self.run_tunepak("Bell", "song.mmf", "out")
                outcomes.add((status, printed.splitlines()[-1]))
                self.assertEqual(self.read("song.mmf"), SONG)
        finally:
            stop.set()
            swapper.join()
        # A name found to lead elsewhere once the file is open is refused.
        self.assertLessEqual(outcomes, {
            (0, "Done"), (1, "Destination file is an input file!"),
            (1, "Destination file open error!")})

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

    def test_cmd_appending_to_the_destination(self):
        # cmd opens the file of ">>" sharing it for reading only, so it
        # cannot be opened for writing: the refusal still says why.
        if not WINDOWS or not LAUNCHER:
            self.skipTest("cmd is Windows's shell, run under Wine")
        message = as_printed(
            USAGE + "\nDestination file is standard output or standard "
            "error!\n")
        program = "Z:" + os.path.abspath(PROGRAM).replace("/", "\\")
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


class Names(Case):
    """Names beyond ASCII. Every file name opens the very file it names, and
    the bell's name is stored exactly or refused. On Windows, names pass
    through UTF-16, and the bell's name into the system's code page."""

    def fresh_folder(self):
        # The runs happen in work/: a name that escaped to the folder above
        # would show among the case's files.
        super().fresh_folder()
        self.case_folder = self.dir
        self.dir = os.path.join(self.case_folder, "work")
        os.mkdir(self.dir)

    def files(self):
        """Every file of the case, by its path from work/, with its bytes."""
        found = {}
        for folder, _, names in os.walk(self.case_folder):
            for name in names:
                path = os.path.join(folder, name)
                found[os.path.relpath(path, self.dir)] = (
                    self.read(path) if os.path.isfile(path) else None)
        return found

    def test_every_file_name_opens_the_file_it_names(self):
        # Look-alikes: where a code page's best fit would turn a name into
        # one of these, they would be read or cut, or a file written above.
        look_alikes = {"../escaped.mmf": b"other", "../escaped.cvd": b"keep",
                       "cafe.mmf": b"other", "cafe.cvd": b"keep",
                       "sub/fw.cvd": b"keep"}
        cases = [
            # (the arguments after NAME, the MMF file, the CVD file)
            (["..／escaped.mmf"], "..／escaped.mmf", "／escaped.cvd"),
            (["song.mmf", "..／escaped"], "song.mmf", "／escaped.cvd"),
            # "z:sub\fw" would be sub/fw.cvd here, as Wine's drive Z: is "/".
            (["song.mmf", "ｚ：ｓｕｂ＼ｆｗ"], "song.mmf", "ｚ：ｓｕｂ＼ｆｗ.cvd"),
            (["café.mmf"], "café.mmf", "café.cvd"),
            (["song.mmf", "café"], "song.mmf", "café.cvd"),
            # In code page 932 the second byte of each is that of "\".
            (["表.mmf"], "表.mmf", "表.cvd"),
            (["song.mmf", "表"], "song.mmf", "表.cvd"),
            (["予定表/ソ.mmf"], "予定表/ソ.mmf", "予定表/ソ.cvd"),
            (["能.乗"], "能.乗", "能.cvd"),
            # In no code page.
            (["벨소리.mmf"], "벨소리.mmf", "벨소리.cvd"),
            (["🔔.mmf", "Łódź"], "🔔.mmf", "Łódź.cvd"),
        ]
        if WINDOWS:
            cases.append((["予定表\\ソ.mmf"], "予定表/ソ.mmf", "予定表\\ソ.cvd"))
        for args, mmf_file, cvd_name in cases:
            with self.subTest(args=args):
                self.fresh_folder()
                for name, data in look_alikes.items():
                    self.write(name, data)
                mmf = b"MMMD" + mmf_file.encode()
                self.write(mmf_file, mmf)
                before = self.files()
                self.assert_run(["Bell", *args], 0,
                                progress(args[0], cvd_name) + "\nDone\n")
                # And back out, into a name with a look-alike of "/".
                out = "出力／벨.mmf"
                self.assertEqual(
                    self.run_cvdinfo("--extract", out, cvd_name),
                    (0, as_printed(f"{cvd_name}: {len(mmf)} bytes of AlmData "
                                   f"written to {out}\n")))
                cvd_file = cvd_name.replace("\\", "/")
                self.assertEqual(self.files(), {
                    **before, cvd_file: expected_cvd(b"Bell", mmf), out: mmf})

    def test_bell_name_is_stored_exactly_or_refused(self):
        # "表" is 95 5C in code page 932, "乗" 81 5C in 936.
        names = ["café", "表", "乗", "¥", "Łódź", "벨소리", "ｚ", "／", "🔔",
                 "é" * 19, "é" * 20, "表" * 13, "表" * 14, "表" * 19,
                 "表" * 20]
        for name in names:
            with self.subTest(name=name):
                self.fresh_folder()
                self.write("song.mmf", SONG)
                self.write("song.cvd", b"precious")
                before = self.files()
                as_stored = stored(name)
                status, printed = self.run_tunepak(name, "song.mmf")
                if as_stored is not None and len(as_stored) <= 39:
                    self.assertEqual(status, 0)
                    self.assertEqual(self.read("song.cvd"),
                                     expected_cvd(as_stored, SONG))
                    continue
                self.assertEqual((status, printed), (1, as_printed(
                    USAGE + ("\nName too long! (at most 39 bytes)\n"
                             if as_stored else "\nName cannot be stored! (a "
                             "character is not in the system's code "
                             "page)\n"))))
                self.assertEqual(self.files(), before)

    def test_file_name_limit_counts_bytes(self):
        # 256 bytes in UTF-8: "d/e/", 124 two-byte letters, the extension.
        within = "d/e/" + "é" * 124 + ".mmf"
        beyond = "d/e/" + "é" * 125 + ".mmf"
        self.write(within, SONG)
        self.assertEqual(self.run_tunepak("Bell", within)[0], 0)
        self.assertEqual(self.read("d/e/" + "é" * 124 + ".cvd"),
                         expected_cvd(b"Bell", SONG))
        self.write(beyond, SONG)
        before = self.files()
        self.assert_run(["Bell", beyond], 1, USAGE + "\nFile name too long! "
                        "(at most 256 bytes)\n")
        self.assertEqual(self.files(), before)

    def test_devices_are_never_written_to(self):
        if not WINDOWS:
            self.skipTest("device names are Windows'")
        # With an extension and in any folder, these names are devices. The
        # null device always opens; another may not (no printer, say), and
        # then cvdinfo cannot create it either.
        null_devices = ["NUL", "nul.mmf", "sub\\nul"]
        for device in [*null_devices, "AUX", "COM1", "CON", "PRN", "LPT1",
                       "Con.txt"]:
            with self.subTest(device):
                self.fresh_folder()
                self.write("song.mmf", SONG)
                self.write("sub/song.mmf", SONG)
                self.write("song.cvd", expected_cvd(b"Bell", SONG, b"hi"))
                before = self.files()
                self.assert_run(["Bell", "song.mmf", device], 1,
                                USAGE + "\nDestination file open error!\n",
                                timeout=20)
                out = device + ".mmf" if "." not in device else device
                refusals = [as_printed(f"cvdinfo: {out} already exists; it "
                                       "is left as it was\n")]
                if device not in null_devices:
                    refusals.append(
                        as_printed(f"cvdinfo: cannot create {out}\n"))
                status, printed = self.run_cvdinfo("--extract", out,
                                                   "song.cvd", timeout=20)
                self.assertEqual(status, 1)
                self.assertIn(printed, refusals)
                self.assertEqual(self.files(), before)

    def test_console_shows_names_as_typed(self):
        if not WINDOWS:
            self.skipTest("the console's own output is Windows'")
        # On a terminal, Wine gives the program a console, which shows text
        # in the terminal's UTF-8 among its cursor movements.
        self.write("벨소리.mmf", SONG)
        shown = strip_terminal_control(self.run_on_terminal(
            [*LAUNCHER, PROGRAM, "Bell", "벨소리.mmf"]))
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


@contextlib.contextmanager
def lost_output(where):
    """A stream that takes no byte: a pipe whose reader has gone, or the
    full device (where=/dev/full)."""
    if where == "/dev/full":
        with open(where, "wb") as full:
            yield full
        return
    reader, writer = os.pipe()
    os.close(reader)
    try:
        yield writer
    finally:
        os.close(writer)


def set_attribute(path, name, value):
    """Sets an extended attribute where the file system has them."""
    try:
        os.setxattr(path, name, value)
        return True
    except OSError:
        return False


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


class Refusals(Case):
    """Runs refused before the destination is created or cut."""

    def assert_refused(self, args, printed, **options):
        self.write("song.cvd", b"precious")
        before = self.listing()
        self.assert_run(args, 1, printed, **options)
        self.assertEqual(self.read("song.cvd"), b"precious")
        self.assertEqual(self.listing(), before)

    def test_too_few_arguments(self):
        for args in [[], ["Bell"]]:
            with self.subTest(args=args):
                self.assert_refused(args, USAGE)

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
        os.mkfifo(self.path("fifo.mmf"))
        os.mkdir(self.path("folder.mmf"))
        cases = [("missing.mmf", None), ("folder.mmf", None),
                 ("NUL" if WINDOWS else "/dev/null", None),
                 ("fifo.mmf", "FIFOs are POSIX")]
        for mmf_name, posix_only in cases:
            with self.subTest(mmf_name):
                if posix_only:
                    self.skip_unless_native(posix_only)
                self.assert_refused(["Bell", mmf_name, "song"],
                                    USAGE + "\nFile open error!\n", timeout=10)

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

    def assert_fails_and_keeps(self, args, printed, fault=None, **options):
        """Runs tunepak on `args` once without a destination and once over
        the old one: it must fail with `printed`, leave the old one as it
        was, byte for byte, and leave no other file behind. `fault`, given
        no options, gives more, such as strace's; it may run tunepak to
        learn them."""
        for old in [None, OLD_CVD]:
            with self.subTest(destination=old and "old"):
                self.set_destination(old)
                before = self.listing()
                if fault:
                    learnt = fault()
                    self.set_destination(old)  # as the run learning left it
                    options = {**options, **learnt}
                self.assert_run(args, 1, printed, **options)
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
                    self.assertEqual((status, self.errors),
                                     (1, as_printed(complete)))
                    self.assertEqual(self.read("song.cvd"),
                                     expected_cvd(b"Bell", big, memo))
                    self.assertEqual(self.read("song.mmf"), big)
                    self.assertEqual(self.listing(), before)
        # A failure that standard output cannot take goes to standard error,
        # its usage text and all.
        with lost_output("a pipe that nobody reads") as out:
            status, _ = self.run_tunepak("Bell", "missing.mmf", stdout=out,
                                         stderr_expected=True)
        self.assertEqual((status, self.errors),
                         (1, as_printed(USAGE + "\nFile open error!\n")))

    def test_inputs_that_hold_other_than_their_length(self):
        # Files in /proc measure 0 bytes and hold more.
        if not os.path.exists("/proc/version"):
            self.skipTest("no /proc")
        read_memo = "\nWrite Header...\nWrite Data...\nRead Memo...memo.txt"
        read_data = "\nWrite Header...\nWrite Data...\nRead Data.../proc/version"
        cases = [
            (["Bell", "/proc/version", "song"], None, read_data),
            (["Bell", "song.mmf"], "/proc/self/environ", read_memo),
            (["Bell", "song.mmf"], "/proc/self/status", read_memo),
        ]
        for args, memo_link, printed in cases:
            with self.subTest(args=args, memo=memo_link):
                self.fresh_folder()
                self.write("song.mmf", SONG)
                if memo_link:
                    os.symlink(memo_link, self.path("memo.txt"))
                self.assert_fails_and_keeps(args,
                                            printed + "\nFile read error!.")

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
        cases = [
            (["-P", "memo.txt", "-e", "inject=read:error=EIO"],
             read_memo + read_error),
            (["-P", "memo.txt", "-e", "inject=read:retval=0"],
             read_memo + read_error),
            (["-P", "song.mmf", "-e", "inject=read:error=EIO"],
             read_data + read_error),
            (["-P", "song.mmf", "-e", "inject=read:retval=0"],
             read_data + read_error),
            (["-e", f"trace={renames}", "-e",
              f"inject={renames}:error=EIO"], done + write_error),
            (["-e", f"trace={renames}", "-e",
              f"inject={renames}:error=ENOSPC"], done + write_error),
        ]
        for fault, printed in cases:
            with self.subTest(fault=fault):
                self.write("song.mmf", SONG)
                self.write("memo.txt", b"hi")
                self.assert_fails_and_keeps(["Bell", "song.mmf"], printed,
                                            strace=fault)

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
                    printed + "\nNot enough memory to allocate buffer\n",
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
        as `user`, by root), leaving no core file when a signal ends it."""
        prefix = as_user(user) if user is not None else []
        env = dict(os.environ)
        if SANITIZED:
            env["ASAN_OPTIONS"] = "detect_leaks=0"  # it cannot run traced
        return subprocess.Popen(
            [*prefix, *LAUNCHER, program, *args], cwd=self.dir, env=env,
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_CORE,
                                                  (0, 0)))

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
        if not WINDOWS:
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
                if attempt % 2 or WINDOWS:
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
                    self.assertIn(status, [-number, 0x3a] if WINDOWS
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
                self.interrupt(PROGRAM, ["Bell", "song.mmf"], "song.cvd",
                               expected_cvd(b"Bell", big))

    def test_interrupted_extraction_leaves_no_file(self):
        # Wine takes its time to hand Ctrl+C over: a longer write there.
        big = large_input((192 if WINDOWS else 64) << 20)[0]
        self.write("song.cvd", expected_cvd(b"Bell", big))
        self.interrupt(CVDINFO, ["--extract", "out.mmf", "song.cvd"],
                       "out.mmf", big)

    def test_concurrent_runs_leave_one_runs_whole_file(self):
        # Into a new output, over one, and over one with another hard link,
        # which is written in place.
        runs = 10 if LAUNCHER else 50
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
                started = [self.start(PROGRAM, f"Bell{i}", f"song{i}.mmf",
                                      "out") for i in range(runs)]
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
        cases = [(PROGRAM, ["Bell", "song.mmf", "d/out"], "out.cvd",
                  expected_cvd(b"Bell", big)),
                 (CVDINFO, ["--extract", "d/out.mmf", "sound.cvd"], "out.mmf",
                  big)]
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
                                "\nFile read error!.", unprivileged=True)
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
            "inject=write:delay_exit=300ms:when=2", PROGRAM, "Big", "big.mmf",
            "song", user=1234)
        while in_place.poll() is None and os.fstat(
                written.fileno()).st_size == len(OLD_CVD):
            time.sleep(0.0002)
        self.assertEqual(self.run_tunepak("Bell", "song.mmf")[0], 0)
        whole = expected_cvd(b"Big", big)
        self.assertEqual(os.fstat(written.fileno()).st_size, len(whole))
        self.assertEqual(in_place.wait(), 0)
        self.assertEqual(written.read(), whole)
        self.assertEqual(self.read("song.cvd"), expected_cvd(b"Bell", SONG))

    def test_files_that_may_not_be_written_are_left(self):
        self.skip_unless_native("the program is run without root's powers")
        # A read-only file in a folder that would let a new file take its
        # name, and a new file in a folder that takes none.
        refused = USAGE + "\nDestination file open error!\n"
        self.write("song.mmf", SONG)
        self.write("song.cvd", OLD_CVD, mode=0o444)
        self.assert_run(["Bell", "song.mmf"], 1, refused, unprivileged=True)
        self.assertEqual(self.read("song.cvd"), OLD_CVD)
        os.chmod(self.dir, 0o555)
        self.addCleanup(os.chmod, self.dir, 0o755)
        before = self.listing()
        self.assert_run(["Bell", "song.mmf", "new"], 1, refused,
                        unprivileged=True)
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
        self.assert_run(["Bell", "song.mmf", "log/song"], 1,
                        progress("song.mmf", "log/song.cvd") +
                        "\nFile write error!")
        self.assertEqual(self.read("log/song.cvd"), OLD_CVD)
        self.assertEqual(self.run_cvdinfo(
            "--extract", "log/out.mmf", "log/song.cvd"),
            (1, "cvdinfo: cannot create log/out.mmf, nor remove the file "
                "written beside it\n"))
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
                        "\nFile write error!")
        self.assertEqual(self.read("small/song.cvd"), old)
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


CVDINFO_USAGE = (
    "Usage: cvdinfo [--check] [--json] [--encoding NAME] FILE...\n"
    "       cvdinfo --extract OUT FILE\n"
    "       cvdinfo --extract-memo OUT FILE\n")


def escaped(text):
    """`text` as cvdinfo shows it: printable ASCII as it is, C escapes for
    the quote, the backslash, tabs and line ends, and \\xHH for the rest."""
    special = {ord('"'): '\\"', ord("\\"): "\\\\", ord("\t"): "\\t",
               ord("\n"): "\\n", ord("\r"): "\\r"}
    return "".join(special.get(byte, chr(byte) if 32 <= byte <= 126
                               else f"\\x{byte:02x}") for byte in text)


def with_records(cvd, count, records):
    """A converted file's front with another record count and records."""
    return cvd[:255] + count.to_bytes(4, "little") + records


class Inspection(Case):
    """cvdinfo on the files that tunepak writes, and on damaged ones."""

    def convert(self, name, mmf, memo):
        self.fresh_folder()
        self.write("song.mmf", mmf)
        if memo is not None:
            self.write("memo.txt", memo)
        self.assertEqual(self.run_tunepak(name, "song.mmf")[0], 0)

    def test_lists_a_converted_file(self):
        self.convert(b"Song", b"MMMD" + bytes(16), b"hello\r\n")
        self.assertEqual(self.run_cvdinfo("song.cvd"), (0, as_printed(
            'Database "^^MYBELL_DB": 10 properties, 1 record\n'
            "\n"
            "  Id  Property      Type\n"
            "   0  AlmId         1 integer\n"
            "   1  AlmOutPut     1 integer\n"
            "   2  IsSystemData  0 short integer\n"
            "   3  AlmFormat     1 integer\n"
            "   4  AlmName       2 text\n"
            "   5  ContID        1 integer\n"
            "   6  GrpOrd        0 short integer\n"
            "   7  AlmMemo       2 text\n"
            "   8  AlmDataLen    1 integer\n"
            "  30  AlmData       3 raw bytes\n"
            "\n"
            "Record 1: 10 fields\n"
            "  AlmId         0\n"
            "  AlmOutPut     16\n"
            "  IsSystemData  2\n"
            "  AlmFormat     5\n"
            '  AlmName       "Song"\n'
            "  ContID        0\n"
            "  GrpOrd        0\n"
            "  AlmDataLen    20\n"
            '  AlmMemo       "hello\\r\\n"\n'
            "  AlmData       20 bytes: 4d 4d 4d 44 00 00 00 00 00 00 00 00 00 "
            "00 00 00 ...; not SMAF: its first chunk's id, "
            '"\\x00\\x00\\x00\\x00", is none of SMAF\'s\n')))

    def test_round_trip_gives_back_the_name_memo_and_mmf_file(self):
        for name, mmf, memo in converter_inputs():
            with self.subTest(name=name[:12], mmf_length=len(mmf),
                              memo=None if memo is None else memo[:12]):
                self.convert(name, mmf, memo)
                status, printed = self.run_cvdinfo("song.cvd")
                self.assertEqual(status, 0)
                lines = printed.splitlines()
                self.assertIn(f'  AlmName       "{escaped(name)}"', lines)
                memo_lines = [line for line in lines
                              if line.startswith("  AlmMemo ")]
                self.assertEqual(memo_lines, [] if memo is None else
                                 [f'  AlmMemo       "{escaped(memo)}"'])
                self.assertEqual(
                    self.run_cvdinfo("--extract", "out.mmf", "song.cvd"),
                    (0, as_printed(f"song.cvd: {len(mmf)} byte"
                                   f"{'' if len(mmf) == 1 else 's'} of "
                                   "AlmData written to out.mmf\n")))
                self.assertEqual(self.read("out.mmf"), mmf)

    def test_damaged_file_gets_one_line_and_status_1(self):
        cvd = expected_cvd(b"Bell", SONG)
        cases = [
            (cvd[:300], "byte 298: the head of field 5 of record 1 is cut "
             "short: it takes 6 bytes, and 2 remain"),
            (cvd + b"\0", "byte 351: the file goes on for 1 byte after its "
             "last record"),
            (SONG, "byte 0: the database name is cut short: it takes 20 "
             "bytes, and 6 remain"),
            (with_records(cvd, 2, cvd[259:]), "byte 351: the field count of "
             "record 2 is missing: the file ends here"),
            (cvd[:19] + b"!" + cvd[20:], "byte 19: the database name is "
             "followed by the byte 33 in its zero-filled area"),
            (cvd[:45] + b"!" + cvd[46:], "byte 45: the name of property "
             "entry 1 (AlmId) is followed by the byte 33 in its zero-filled "
             "area"),
            (cvd[:259] + b"\x08" + cvd[260:-len(SONG) - 6], "byte 329: record "
             "1 has an AlmDataLen field but no AlmData"),
        ]
        for damaged, line in cases:
            with self.subTest(line):
                self.write("bad.cvd", damaged)
                self.assertEqual(self.run_cvdinfo("bad.cvd"),
                                 (1, as_printed(f"bad.cvd: {line}\n")))

    def test_memory_does_not_grow_with_the_file(self):
        self.skip_unless_native("the memory limit is POSIX")
        count = 1_000_000
        many = with_records(HEADER, count, bytes(count))  # of no fields
        long_memo = expected_cvd(b"Bell", SONG, b"\x01" * (64 << 20))
        cases = [
            ("many records", many, 0,
             f"\nRecord {count}: 0 fields\n"),
            ("a record count far beyond the file",
             with_records(HEADER, (1 << 32) - 1, bytes(count)), 1,
             f"bad.cvd: byte {len(many)}: the field count of record "
             f"{count + 1} is missing: the file ends here\n"),
            ("a long memo", long_memo, 0,
             "\\x01" * 100 + '"\n' + f"  AlmData       {len(SONG)} bytes: "
             "4d 4d 4d 44 00 01; not SMAF: too short (6 bytes)\n"),
        ]
        for what, cvd, status, ending in cases:
            with self.subTest(what):
                self.write("bad.cvd", cvd)
                with open(self.path("listing"), "wb") as listing:
                    self.assertEqual(self.run_cvdinfo(
                        "bad.cvd", stdout=listing,
                        memory_limit=16 << 20)[0], status)
                self.assertTrue(self.read("listing").endswith(
                    ending.encode()))
                # As JSON, a record at a time too.
                with open(self.path("listing"), "wb") as listing:
                    self.assertEqual(self.run_cvdinfo(
                        "--json", "bad.cvd", stdout=listing,
                        memory_limit=16 << 20, timeout=300)[0], status)
                found = json.loads(self.read("listing"))
                self.assertEqual(found["status"],
                                 "damaged" if status else "undamaged")
                if what == "many records":
                    self.assertEqual(len(found["database"]["records"]), count)

    def test_file_far_larger_than_memory_is_listed_checked_and_taken_out(self):
        self.skip_unless_native("the memory limit is POSIX")
        # A sound of 4 GiB less a byte, the longest the format holds, in a
        # sparse file: zeros, which are no SMAF.
        size = (1 << 32) - 1
        front = cvd_front(b"Bell", size)
        with open(self.path("big.cvd"), "wb") as f:
            f.write(front)
            f.truncate(len(front) + size)
        limit = {"memory_limit": 16 << 20}
        status, printed = self.run_cvdinfo("big.cvd", **limit)
        self.assertEqual(status, 0)
        self.assertTrue(printed.endswith(
            f"  AlmData       {size} bytes: 00 00 00 00 00 00 00 00 00 00 00 "
            '00 00 00 00 00 ...; not SMAF: it begins "\\x00\\x00\\x00'
            '\\x00"\n'))
        self.assertEqual(self.run_cvdinfo("--check", "big.cvd", **limit),
                         (0, ""))
        with open(os.devnull, "wb") as nowhere:
            self.assertEqual(self.run_cvdinfo(
                "--extract", "-", "big.cvd", stdout=nowhere, **limit), (0, ""))

    def test_memory_that_runs_out_anywhere_gives_a_message(self):
        self.skip_unless_native("the memory limit is POSIX")
        if SANITIZED:
            self.skipTest("the sanitizers need more address space than this")
        # Limits rising in small steps: some small piece of memory cannot be
        # had, then the listing runs. Below the first run that prints, the C
        # library itself cannot start (glibc says so on standard error).
        records = 100_000
        self.write("many.cvd", with_records(HEADER, records, bytes(records)))
        listing = f"\nRecord {records}: 0 fields\n"
        messages = ["cvdinfo: not enough memory\n"]
        outcomes = []
        for limit in range(1 << 20, 3 << 20, 8 << 10):
            try:
                status, printed = self.run_cvdinfo(
                    "many.cvd", memory_limit=limit, stderr_expected=True)
            except OSError:
                continue  # not even started
            if not outcomes and not printed:
                continue
            self.assertEqual(self.errors, "")
            ending = next((m for m in [listing, *messages]
                           if printed.endswith(m)), printed[-40:])
            self.assertEqual((status, ending), (
                0 if ending == listing else 1, ending), f"limit {limit}")
            if not outcomes or outcomes[-1] != ending:
                outcomes.append(ending)
        self.assertEqual(outcomes, [*messages, listing])
        # As JSON, a failure's line goes to standard error, and standard
        # output holds JSON alone.
        failures = set()
        for limit in range(1 << 20, 4 << 20, 16 << 10):
            try:
                status, printed = self.run_cvdinfo(
                    "--json", "--encoding", "CP932", "many.cvd",
                    memory_limit=limit, stderr_expected=True)
            except OSError:
                continue
            self.assertNotIn("cvdinfo:", printed, f"limit {limit}")
            if status == 0:
                self.assertEqual(json.loads(printed)["status"], "undamaged")
                break
            # The C library, loading the converter, may say so itself.
            if not self.errors.startswith("Fatal glibc error"):
                failures.add(self.errors)
        # Nor can glibc always tell a converter that it lacks the memory to
        # load from one it does not know.
        self.assertLessEqual(failures - {""}, {
            "cvdinfo: not enough memory\n",
            "cvdinfo: cannot open the converter of CP932\n",
            "cvdinfo: unknown encoding CP932\n"})
        self.assertEqual(status, 0)

    def test_output_that_is_not_written_whole_fails(self):
        self.convert(b"Bell", large_input(1 << 20)[0], b"memo")
        cannot = as_printed("cvdinfo: cannot write to standard output\n")
        for where in ["a pipe that nobody reads", "/dev/full"]:
            with self.subTest(where):
                if where == "/dev/full" and not os.path.exists(where):
                    self.skipTest("no /dev/full")
                with lost_output(where) as out:
                    self.assertEqual(self.run_cvdinfo(
                        "song.cvd", stdout=out, stderr_expected=True)[0], 1)
                    self.assertEqual(self.errors, cannot)
                    # The file is written whole all the same.
                    self.assertEqual(self.run_cvdinfo(
                        "--extract", "out.mmf", "song.cvd", stdout=out,
                        stderr_expected=True)[0], 1)
                    self.assertEqual(self.errors, cannot)
                    self.assertEqual(self.read("out.mmf"),
                                     self.read("song.mmf"))
                    os.remove(self.path("out.mmf"))
                    # A failure's own line goes to standard error instead.
                    self.write("bad.cvd", b"")
                    self.assertEqual(self.run_cvdinfo(
                        "bad.cvd", stdout=out, stderr_expected=True)[0], 1)
                    self.assertEqual(self.errors, as_printed(
                        "bad.cvd: byte 0: the database name is missing: the "
                        "file ends here\n"))
                    self.assertEqual(self.run_cvdinfo(
                        stdout=out, stderr_expected=True)[0], 2)
                    self.assertEqual(self.errors, as_printed(CVDINFO_USAGE))
        if LAUNCHER:
            return  # the file-size limit is POSIX
        # A listing saved into a file that the file-size limit stops.
        status, whole = self.run_cvdinfo("song.cvd")
        self.assertEqual(status, 0)
        with open(self.path("listing"), "wb") as listing:
            self.assertEqual(self.run_cvdinfo(
                "song.cvd", stdout=listing, file_size_limit=100,
                stderr_expected=True)[0], 1)
        self.assertEqual(self.errors, cannot)
        self.assertEqual(self.read("listing"), whole[:100].encode())

    def test_nothing_is_printed_into_the_files_it_works_on(self):
        # As after ">> song.cvd" or ">> out.mmf".
        self.convert(b"Bell", SONG, None)
        cvd = self.read("song.cvd")
        self.write("out.mmf", b"precious")
        cases = [
            (["song.cvd"], "song.cvd", "cvdinfo: song.cvd is standard output "
             "or standard error; it is left as it was\n"),
            (["--extract", "out.mmf", "song.cvd"], "out.mmf", "cvdinfo: "
             "out.mmf already exists; it is left as it was\n"),
            (["--extract", "-", "song.cvd"], "song.cvd", "cvdinfo: song.cvd is "
             "standard output or standard error; it is left as it was\n"),
        ]
        for args, name, printed in cases:
            with self.subTest(args=args):
                with open(self.path(name), "ab") as stream:
                    self.assertEqual(self.run_cvdinfo(
                        *args, stdout=stream, stderr_expected=True), (1, ""))
                self.assertEqual(self.errors, as_printed(printed))
                self.assertEqual(self.read("song.cvd"), cvd)
                self.assertEqual(self.read("out.mmf"), b"precious")

    def test_file_that_fails_or_shrinks_while_read_is_unreadable(self):
        self.skip_unless_native("faults are injected into POSIX calls")
        mmf, memo = large_input(1 << 20)
        self.convert(b"Bell", mmf, memo)
        cannot = b"cvdinfo: cannot read song.cvd\n"
        before = self.listing()
        for args in [["song.cvd"], ["--check", "song.cvd"],
                     ["--extract", "out.mmf", "song.cvd"],
                     ["--extract", "-", "song.cvd"]]:
            # Every read of the file in turn fails, or finds the file ended
            # before its measured length, or grown after it.
            with tempfile.NamedTemporaryFile() as log:
                self.run_cvdinfo(*args, stdout=subprocess.DEVNULL,
                                 strace=["-y", "-e", "trace=pread64"],
                                 strace_log=log.name)
                # Numbered among all reads, the loader's too, as strace
                # counts them.
                reads = [(number, line) for number, line in enumerate(
                    log.read().decode(errors="replace").splitlines(), 1)
                    if "/song.cvd>" in line]
            if os.path.exists(self.path("out.mmf")):
                os.remove(self.path("out.mmf"))
            self.assertGreater(len(reads), 1)
            for number, read in reads:
                # A read at the end finds nothing, unless the file grew.
                changed = "retval=1" if read.endswith("= 0") else "retval=0"
                for fault in ["error=EIO", changed]:
                    with self.subTest(args=args, read=number, fault=fault):
                        with open(self.path("out"), "wb") as out:
                            status, _ = self.run_cvdinfo(
                                *args, stdout=out, stderr=subprocess.STDOUT,
                                strace=["-e", "trace=pread64", "-e",
                                        f"inject=pread64:{fault}:when="
                                        f"{number}"])
                        self.assertEqual(status, 1)
                        out = self.read("out")
                        self.assertTrue(out.endswith(cannot), out[-100:])
                        if args == ["song.cvd"]:
                            # A listing stops at the failure, at the end of
                            # a line: no field is left without its value.
                            self.assertTrue(out == cannot or
                                            out.endswith(b"\n" + cannot))
                            self.assertNotRegex(out, rb"\n  \w+ +\n")
                        os.remove(self.path("out"))
                        self.assertEqual(self.listing(), before)
        # A file whose length tells nothing, as those in /proc.
        self.assertEqual(self.run_cvdinfo("/proc/self/status"),
                         (1, "cvdinfo: cannot read /proc/self/status\n"))

    def test_file_that_cannot_be_opened(self):
        os.mkdir(self.path("folder.cvd"))
        for name in ["missing.cvd", "folder.cvd",
                     "NUL" if WINDOWS else "/dev/null"]:
            with self.subTest(name):
                self.assertEqual(self.run_cvdinfo(name), (1, as_printed(
                    f"cvdinfo: cannot open {name}\n")))

    def test_windows_programs_take_files_of_over_1_gib(self):
        if not WINDOWS:
            self.skipTest("the 32-bit address space is the Windows programs'")
        if CODE_PAGE != "cp1252":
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

    def test_bad_usage(self):
        for args in [[], ["--extract", "out"],
                     ["--extract", "out", "a.cvd", "b.cvd"], ["-v", "a.cvd"],
                     ["--extract", "-out", "a.cvd"], ["--list", "o", "a"],
                     [""], ["-"], ["--check"], ["--check", "a.cvd", "-"],
                     ["--check", "--extract", "out", "a.cvd"],
                     ["--extract-memo", "out"], ["--extract", "-", "-"],
                     ["--extract-memo", "--", "a.cvd"],
                     ["a.cvd", "--check"]]:
            with self.subTest(args=args):
                self.assertEqual(self.run_cvdinfo(*args),
                                 (2, as_printed(CVDINFO_USAGE)))
        self.assertEqual(self.run_cvdinfo("--help"),
                         (0, as_printed(CVDINFO_USAGE)))


class Extraction(Case):
    """cvdinfo --extract creates its file or leaves everything as it was."""

    def setUp(self):
        super().setUp()
        self.cvd = expected_cvd(b"Bell", SONG, b"hi")
        self.write("song.cvd", self.cvd)

    def contents(self):
        """Each name in the folder and the bytes it leads to, if any."""
        return {name: self.read(name) if os.path.isfile(self.path(name))
                else None for name in self.listing()}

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
                            "cvdinfo: cannot create nowhere/out.mmf\n")

    def test_failed_write_removes_the_new_file(self):
        self.skip_unless_native("the file-size limit and faults are POSIX")

        def extract(**options):
            return self.run_cvdinfo("--extract", "out.mmf", "song.cvd",
                                    **options)
        failing_close = fault_at("close", "EIO", ".out.mmf.", extract)
        os.remove(self.path("out.mmf"))
        for options in [{"file_size_limit": 3}, {"strace": failing_close}]:
            with self.subTest(options=options):
                self.assert_refused(
                    ["--extract", "out.mmf", "song.cvd"],
                    "cvdinfo: cannot write out.mmf; it is removed\n",
                    **options)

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

    def test_cmd_redirection_to_a_device(self):
        # Under Wine, cmd's "> CON" gives a device on which the console's
        # calls fail, but which shows what it takes on the terminal; NUL
        # takes the bytes and shows none.
        if not WINDOWS or not LAUNCHER:
            self.skipTest("cmd is Windows's shell, run under Wine")
        program = "Z:" + os.path.abspath(CVDINFO).replace("/", "\\")
        refusal = as_printed("cvdinfo: standard output is a terminal; "
                             "AlmData is not written to it\n")
        for device, status, errors in [("NUL", 0, ""), ("CON", 1, refusal)]:
            with self.subTest(device):
                before = self.contents()
                controller, terminal = pty.openpty()
                with subprocess.Popen(
                        [*LAUNCHER, "cmd", "/c",
                         f"{program} --extract - song.cvd > {device}"],
                        cwd=self.dir, env=dict(os.environ, LC_ALL="C.UTF-8"),
                        stdin=terminal, stdout=terminal,
                        stderr=subprocess.PIPE) as run:
                    os.close(terminal)
                    shown = b""
                    while chunk := read_terminal(controller):
                        shown += chunk
                    said = run.stderr.read().decode(CODE_PAGE)
                os.close(controller)
                # Wine's cmd says "Invalid function." of its own as it opens
                # CON, in the system's language, and leaves a line empty.
                said = re.sub(r"\A.*\r\n\r\n", "", said)
                self.assertEqual((run.returncode, said), (status, errors))
                self.assertNotIn(b"MMMD", shown)
                self.assertEqual(self.contents(), before)


class ManyFiles(Case):
    """cvdinfo over many files in one run, and --check."""

    def setUp(self):
        super().setUp()
        self.write("a.cvd", expected_cvd(b"A", SONG))
        self.write("b.cvd", expected_cvd(b"B", b"MMMD" + bytes(4), b"memo"))
        self.write("bad.cvd", SONG)
        os.mkdir(self.path("folder.cvd"))
        self.bad_line = ('bad.cvd: byte 0: the database name is cut short: it '
                         'takes 20 bytes, and 6 remain\n')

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
                "\n" + self.bad_line + "\ncvdinfo: cannot open missing.cvd\n"
                "\ncvdinfo: cannot open folder.cvd\n\nb.cvd:\n") + b))

    def test_check_names_only_the_damaged_and_unreadable(self):
        cases = [
            (["a.cvd"], 0, ""),
            (["a.cvd", "b.cvd"], 0, ""),
            (["bad.cvd"], 1, self.bad_line),
            (["a.cvd", "missing.cvd", "bad.cvd", "b.cvd"], 1,
             "cvdinfo: cannot open missing.cvd\n" + self.bad_line),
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
             self.bad_line + "cvdinfo: cannot open missing.cvd\n" + cannot),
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
        cases = [(["--check", "\x1b]0;title\x07.cvd", "벨소리.cvd"],
                  "cvdinfo: cannot open \\x1b]0;title\\x07.cvd\n"
                  "cvdinfo: cannot open 벨소리.cvd\n")]
        if not WINDOWS:  # where no file name holds a control character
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
        if SANITIZED:
            return  # linked dynamically, it needs a file open to start
        # No file can be opened at all beside the standard streams.
        self.assertEqual(self.run_cvdinfo("--check", "a.cvd",
                                          open_files_limit=3),
                         (1, "cvdinfo: cannot open a.cvd\n"))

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
        if not WINDOWS:
            # The shell expands wildcards on POSIX, and the program not.
            self.assertEqual(self.run_cvdinfo("--check", "*.cvd"), (
                1, "cvdinfo: cannot open *.cvd\n"))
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
        self.assertEqual(self.run_cvdinfo("--check", "*.none"), (
            1, as_printed("cvdinfo: cannot open *.none\n")))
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
                self.assertEqual(
                    self.run_cvdinfo(*(args if WINDOWS else posix_args)),
                    (status, printed))
        # A stream that goes into one keeps that one unread and unspoiled.
        before = self.read("x.cvd.")
        with open(self.path("x.cvd."), "ab") as stream:
            self.assertEqual(self.run_cvdinfo(
                *(["x*"] if WINDOWS else xs),
                stdout=stream, stderr_expected=True), (1, ""))
        self.assertEqual(self.errors, listed("x.cvd", "x.cvd ") + as_printed(
            "\ncvdinfo: x.cvd. is standard output or standard error; it is "
            "left as it was\n"))
        self.assertEqual(self.read("x.cvd."), before)
        self.assertEqual(self.run_cvdinfo(
            "--extract", "out.mmf", "trail*" if WINDOWS else "trail."), (
            0, as_printed("trail.: 10 bytes of AlmData written to out.mmf\n")))
        self.assertEqual(self.read("out.mmf"), b"MMMD trail")
        if WINDOWS:
            # A name as typed is read as Windows reads it.
            self.assertEqual(self.run_cvdinfo("--check", "song.cvd."), (0, ""))

    def test_a_pattern_matches_long_names_only(self):
        # Windows' search matches short names too, such as "SONG~1.CVD" for
        # "song.cvdold" (Wine makes them as well): "*.cvd" would take it.
        if not WINDOWS:
            self.skipTest("the shell expands wildcards on POSIX")
        self.fresh_folder()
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
                        self.bad_line.replace("bad.cvd", name)
                        for name in matched))))


def smaf_tone(rate, seconds, channels=1, pipe=False):
    """A sine tone that ffmpeg writes as SMAF in 4-bit ADPCM, into a file or,
    with `pipe`, into a pipe, where it cannot go back to fill sizes in."""
    stereo = ["-strict", "experimental"] if channels == 2 else []
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "tone.mmf")
        command = ["ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                   f"sine=frequency=440:duration={seconds}", "-ar", str(rate),
                   "-ac", str(channels), "-c:a", "adpcm_yamaha", *stereo,
                   "-fflags", "+bitexact", "-flags:a", "+bitexact", "-f",
                   "mmf", "-" if pipe else out]
        written = subprocess.run(command, stdout=subprocess.PIPE, check=True)
        if pipe:
            return written.stdout
        with open(out, "rb") as f:
            return f.read()


def ffmpeg_decodes(mmf):
    """The PCM that ffmpeg decodes from `mmf`, 16-bit; empty when it finds
    no sound."""
    with tempfile.NamedTemporaryFile(suffix=".mmf") as f:
        f.write(mmf)
        f.flush()
        decoded = subprocess.run(
            ["ffmpeg", "-v", "quiet", "-f", "mmf", "-i", f.name, "-f", "s16le",
             "-"], stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
    return decoded.stdout if decoded.returncode == 0 else b""


def smaf_chunks(mmf):
    """The offsets of the chunk heads in ffmpeg's SMAF file `mmf`, by id:
    the file chunk, the chunks in it and those inside its audio track."""
    heads = {b"MMMD": 0}
    at = 8
    while at + 8 <= len(mmf):
        chunk_id = mmf[at:at + 4]
        heads[chunk_id] = at
        size = int.from_bytes(mmf[at + 4:at + 8], "big")
        if chunk_id.startswith(b"ATR"):
            inner = at + 8 + 6
            while inner + 8 <= len(mmf):
                heads[mmf[inner:inner + 4]] = inner
                inner += 8 + int.from_bytes(mmf[inner + 4:inner + 8], "big")
        at += 8 + size
    return heads


class Sounds(Case):
    """SMAF sounds made by ffmpeg, packed, listed and taken out again; and
    the look at sound data, held against what ffmpeg decodes of them. The
    look never makes the file damaged."""

    def setUp(self):
        super().setUp()
        if not shutil.which("ffmpeg"):
            self.skipTest("ffmpeg is not installed: it makes the sounds and "
                          "decodes them")

    def looks(self, sounds):
        """The look that cvdinfo takes at each of `sounds`, listed in one
        run, each packed as a CVD file of its own."""
        names = [f"{i:03}.cvd" for i in range(len(sounds))]
        for name, sound in zip(names, sounds):
            self.write(name, expected_cvd(b"Tone", sound))
        status, printed = self.run_cvdinfo(*names)
        self.assertEqual(status, 0)
        looks = [line.split("; ", 1)[1] for line in printed.splitlines()
                 if line.startswith("  AlmData ")]
        self.assertEqual(len(looks), len(sounds))
        self.assertEqual(self.run_cvdinfo("--check", *names), (0, ""))
        for name in names:
            os.remove(self.path(name))
        return looks

    def test_smaf_sounds_are_seen_as_smaf_and_come_back_whole(self):
        for name, rate in SMAF_SOUNDS:
            with self.subTest(name):
                with open(os.path.join(DATA_FOLDER, name), "rb") as f:
                    mmf = f.read()
                self.write("song.mmf", mmf)
                self.assertEqual(self.run_tunepak("Tone", "song.mmf")[0], 0)
                status, printed = self.run_cvdinfo("song.cvd")
                self.assertIn(as_printed(
                    f"  AlmData       {len(mmf)} bytes: 4d 4d 4d 44 00 00 04 "
                    "4b 43 4e 54 49 00 00 00 05 ...; SMAF with CNTI, OPDA and "
                    f"ATR 0 ({rate} Hz, mono, 4-bit ADPCM, "), printed)
                with open(self.path("out.mmf"), "wb") as out:
                    self.assertEqual(self.run_cvdinfo(
                        "--extract", "-", "song.cvd", stdout=out), (0, ""))
                self.assertEqual(self.read("out.mmf"), mmf)

    def test_the_rate_and_length_are_those_ffmpeg_finds(self):
        tones = [(rate, seconds, 1) for rate in [4000, 8000, 11025, 22050,
                                                 44100]
                 for seconds in [0.01, 2.5]]
        tones += [(8000, 600, 1), (44100, 1.3, 2), (8000, 0.5, 2)]
        sounds = [smaf_tone(*tone) for tone in tones]
        for (rate, _, channels), sound, look in zip(tones, sounds,
                                                     self.looks(sounds)):
            with self.subTest(look):
                found = re.fullmatch(
                    r"SMAF with CNTI, OPDA and ATR 0 \((\d+) Hz, (mono|stereo)"
                    r", 4-bit ADPCM, (\d+\.\d\d\d) s\)", look)
                self.assertTrue(found)
                self.assertEqual(int(found[1]), rate)
                self.assertEqual(found[2], "stereo" if channels == 2 else
                                 "mono")
                samples = len(ffmpeg_decodes(sound)) // (2 * channels)
                self.assertAlmostEqual(float(found[3]), samples / rate,
                                       delta=0.01)
                if channels == 1:
                    # ffprobe takes a stereo sound's length for twice what
                    # it is; the decoded samples above tell it right.
                    self.write("tone.mmf", sound)
                    probed = subprocess.run(
                        ["ffprobe", "-v", "error", "-show_entries",
                         "stream=sample_rate,duration", "-of", "csv=p=0",
                         self.path("tone.mmf")], check=True,
                        stdout=subprocess.PIPE, text=True).stdout
                    probed_rate, probed_length = probed.strip().split(",")
                    self.assertEqual(int(probed_rate), rate)
                    self.assertAlmostEqual(float(found[3]),
                                           float(probed_length), delta=0.01)

    def test_what_ffmpeg_plays_is_smaf_and_what_it_cannot_is_faulted(self):
        tone = smaf_tone(8000, 2.5)
        piped = smaf_tone(8000, 2.5, pipe=True)
        heads = smaf_chunks(tone)
        in_full = ffmpeg_decodes(tone)
        self.assertEqual(ffmpeg_decodes(piped), in_full)

        def resized(data, chunk_id, change):
            at = heads[chunk_id] + 4
            size = (int.from_bytes(data[at:at + 4], "big") + change) % (1 << 32)
            return data[:at] + size.to_bytes(4, "big") + data[at + 4:]

        def holding(data, at, chunk):
            """`data` with `chunk` put in at `at`, and the sizes of what
            holds it grown to hold it."""
            data = resized(data[:at] + chunk + data[at:], b"MMMD", len(chunk))
            if at > heads[b"ATR\x00"]:
                data = resized(data, b"ATR\x00", len(chunk))
            return data

        def renamed(chunk_id, new_id):
            at = heads[chunk_id]
            return tone[:at] + new_id + tone[at + 4:]

        def inserted(before, chunk, data=tone):
            at = heads[before]
            return data[:at] + chunk + data[at:]

        def whole_size(data):
            return data[:4] + (len(data) - 8).to_bytes(4, "big") + data[8:]

        unknown = b"XXXX" + (4).to_bytes(4, "big") + b"data"
        awa = heads[b"Awa\x01"]
        mutations = [tone[:length] for length in
                     [*range(0, 100, 3), 200, len(tone) // 2, len(tone) - 4,
                      len(tone) - 1]]
        mutations += [piped[:length] for length in [50, 100, len(piped) // 2]]
        mutations += [resized(tone, chunk_id, change)
                      for chunk_id in heads
                      for change in [1, -1, 100, -100, 1 << 31]]
        mutations += [resized(tone[:awa + 8], b"Awa\x01", -(len(tone) - awa - 8))]
        mutations += [renamed(chunk_id, b"Xx" + chunk_id[2:])
                      for chunk_id in heads]
        mutations += [whole_size(inserted(chunk_id, unknown))
                      for chunk_id in [b"CNTI", b"ATR\x00"]]
        mutations += [whole_size(tone + unknown), tone + b"\0",
                      whole_size(tone + b"\x12\x34"), piped]
        # Chunks of SMAF put in, in the order a player takes and not; a
        # second wave; ADPCM said to be of other widths.
        empty = lambda chunk_id: chunk_id + bytes(4)
        mutations += [holding(tone, heads[before], empty(chunk_id))
                      for before, chunk_id in [
                          (b"ATR\x00", b"MSTR"), (b"ATR\x00", b"GTR\x00"),
                          (b"ATR\x00", b"OPDA"), (b"ATR\x00", b"CNTI"),
                          (b"Atsq", b"Atsu"), (b"Atsq", b"AspI"),
                          (b"Awa\x01", b"Atsq")]]
        wave = tone[awa + 8:]
        mutations += [
            holding(tone, len(tone), tone[awa:awa + 4] + (100).to_bytes(4, "big")
                    + wave[:100]),
            holding(tone, len(tone), b"Awa\x02" + tone[awa + 4:])]
        width = heads[b"ATR\x00"] + 8 + 3
        mutations += [tone[:width] + bytes([code]) + tone[width + 1:]
                      for code in [1, 3, 7]]
        for sound, look in zip(mutations, self.looks(mutations)):
            decoded = ffmpeg_decodes(sound)
            with self.subTest(look=look, decoded=len(decoded)):
                if decoded == in_full:
                    self.assertTrue(look.startswith("SMAF "))
                elif decoded:
                    self.assertTrue(look.startswith("SMAF "))
                    self.assertIn(", but ", look)
                else:
                    self.assertTrue(look.startswith("not SMAF") or
                                    ", but " in look)

    def test_the_words_of_the_look(self):
        with open(os.path.join(DATA_FOLDER, SMAF_SOUNDS[0][0]), "rb") as f:
            mmf = f.read()
        resized = lambda body: b"MMMD" + len(body).to_bytes(4, "big") + body
        form = "CNTI, OPDA and ATR 0 (8000 Hz, mono, 4-bit ADPCM, "
        cases = [
            (mmf, f"SMAF with {form}0.256 s)"),
            (mmf[:-100], f"SMAF with {form}0.231 s), but it is cut short: "
             "ATR 0 has 962 of its 1062 bytes"),
            (resized(mmf[8:] + b"\x12\x34"), "SMAF with CNTI, OPDA, ATR 0 "
             "(8000 Hz, mono, 4-bit ADPCM, 0.256 s) and a CRC"),
            (mmf + b"\0", f"SMAF with {form}0.256 s), but it declares 1099 "
             "bytes and 1100 follow"),
            (b"RIFF" + mmf[4:], 'not SMAF: it begins "RIFF"'),
            (b"", "not SMAF: too short (0 bytes)"),
        ]
        for (data, expected), look in zip(cases, self.looks(
                [data for data, _ in cases])):
            self.assertEqual(look, expected)

    def test_ffprobe_reads_the_sound_taken_out_through_a_pipe(self):
        for name, sample_rate in SMAF_SOUNDS:
            with self.subTest(name):
                with open(os.path.join(DATA_FOLDER, name), "rb") as f:
                    self.write("song.cvd", expected_cvd(b"Tone", f.read()))
                # As "cvdinfo --extract - song.cvd | ffprobe -".
                with subprocess.Popen(
                        ["ffprobe", "-v", "error", "-show_entries",
                         "format=format_name:stream=codec_name,sample_rate",
                         "-of", "default=noprint_wrappers=1", "-"],
                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                        text=True) as probe:
                    self.assertEqual(self.run_cvdinfo(
                        "--extract", "-", "song.cvd", stdout=probe.stdin),
                        (0, ""))
                    probe.stdin.close()
                    probed = probe.stdout.read()
                self.assertEqual(probe.returncode, 0)
                self.assertEqual(probed.split(), [
                    "codec_name=adpcm_yamaha", f"sample_rate={sample_rate}",
                    "format_name=mmf"])

def iconv(data, from_code, to_code):
    """`data` converted by iconv, the system's converter, the oracle of what
    the bytes of a text are in a code page."""
    result = subprocess.run(["iconv", "-f", from_code, "-t", to_code],
                            input=data, capture_output=True, check=True)
    return result.stdout


def control_characters(text):
    """The controls that printed `text` holds besides its line ends: C0,
    DEL, C1 as characters, and C1 as raw bytes (which come back as
    surrogate escapes)."""
    return [c for c in text if (ord(c) < 0x20 and c not in "\r\n") or
            0x7f <= ord(c) <= 0x9f or 0xdc80 <= ord(c) <= 0xdc9f]


def with_extension(name, extension):
    """A file name, text or bytes, with `extension`."""
    return name + (extension if isinstance(name, str) else extension.encode())


def printed_in_utf8(text):
    """`text` as cvdinfo prints decoded texts into a pipe: in UTF-8, with a
    Windows console program's CR LF line ends there."""
    return text.replace("\n", "\r\n") if WINDOWS else text


def readme_example(marker):
    """The commands of the README's block after `<!-- example: marker -->`:
    the README shows them as they are tested."""
    with open(os.path.join(os.path.dirname(DATA_FOLDER), os.pardir,
                           "README.md"), encoding="utf-8") as readme:
        text = readme.read()
    found = re.search(r"<!-- example: " + re.escape(marker) +
                      r" -->\s*```[a-z]*\n(.*?)```", text, re.S)
    return found.group(1)


# Bells as phones in Japanese, Korean and Western languages name them, in
# their code pages, and one in UTF-8: the encoding, the name and the memo.
PHONE_TEXTS = [("CP932", "着信音", "朝のベル：７時"),
               ("CP949", "벨소리", "아침 알람"),
               ("CP1252", "Café Noël", "«mémo» 5€"),
               ("UTF-8", "Łódź 🔔", "zażółć")]

def control_names():
    """Names that would act on a terminal, or forge a line, if printed as
    they are; and how both programs show them. Windows holds no C0 control
    in a file's name, nor a byte that is no character."""
    names = [("del\x7f", "del\\x7f"), ("csi\u009b", "csi\\u009b")]
    if not WINDOWS:
        names += [
            (b"esc\x1b]0;pwned\x07\x1b[2J", "esc\\x1b]0;pwned\\x07\\x1b[2J"),
            (b"new\nline", "new\\nline"),
            (b"raw\x9b", "raw\\x9b"),
        ]
    return names


class Texts(Case):
    """Stored texts read in the encoding the user names, and names and
    texts that both programs print safely on any terminal."""

    def test_texts_decode_in_the_encoding_named(self):
        for encoding, name, memo in PHONE_TEXTS:
            with self.subTest(encoding=encoding):
                name_bytes = iconv(name.encode(), "UTF-8", encoding)
                memo_bytes = iconv(memo.encode(), "UTF-8", encoding)
                self.write("bell.cvd", expected_cvd(name_bytes, SONG,
                                                    memo_bytes))
                status, listing = self.run_cvdinfo(
                    "--encoding", encoding, "bell.cvd", output_encoding="utf-8")
                self.assertEqual(status, 0)
                self.assertIn(printed_in_utf8(
                    f'  AlmName       "{name}"\n'), listing)
                self.assertIn(printed_in_utf8(
                    f'  AlmMemo       "{memo}"\n'), listing)
                # Without it, the bytes beyond ASCII are shown as they were.
                status, plain = self.run_cvdinfo("bell.cvd")
                self.assertIn(as_printed(
                    f'  AlmName       "{escaped(name_bytes)}"\n'), plain)

    def test_bytes_that_decode_to_nothing_are_escaped(self):
        cases = [
            ("CP932", b"\x82\xa0\x82", "あ\\x82"),  # a lead byte at the end
            ("CP932", b"\x82 x", "\\x82 x"),       # one with a wrong second
            ("CP949", b"\xc7\xd1\xff\xc7", "한\\xff\\xc7"),
            ("UTF-8", b"ok\xff\xc3", "ok\\xff\\xc3"),
            ("UTF-8", b"\xed\xa0\x80", "\\xed\\xa0\\x80"),  # a surrogate
            ("UTF-8", b'\x1b[2J\xc2\x9b"\\', '\\x1b[2J\\u009b\\"\\\\'),
        ]
        for encoding, stored_name, shown in cases:
            with self.subTest(encoding=encoding, name=stored_name):
                self.write("bell.cvd", expected_cvd(stored_name, SONG))
                status, listing = self.run_cvdinfo(
                    "--encoding", encoding, "bell.cvd", output_encoding="utf-8")
                self.assertEqual(status, 0)
                self.assertIn(printed_in_utf8(
                    f'  AlmName       "{shown}"\n'), listing)

    def test_unknown_encoding_is_bad_usage(self):
        self.write("bell.cvd", expected_cvd(b"Bell", SONG))
        for name in ["NO-SUCH-CODE", "CP949//IGNORE", "UTF-8//TRANSLIT", ""]:
            with self.subTest(name=name):
                self.assertEqual(
                    self.run_cvdinfo("--encoding", name, "bell.cvd"),
                    (2, as_printed(f"cvdinfo: unknown encoding {name}\n")))
        self.assertEqual(self.run_cvdinfo("bell.cvd", "--encoding"),
                         (2, as_printed(CVDINFO_USAGE)))
        self.assertEqual(self.run_cvdinfo("--encoding", "CP949", "--encoding",
                                          "CP932", "bell.cvd"),
                         (2, as_printed(CVDINFO_USAGE)))

    def test_tunepak_prints_names_with_their_controls_escaped(self):
        for name, shown in control_names():
            with self.subTest(name=name):
                self.fresh_folder()
                mmf, cvd = (with_extension(name, ext) for ext in (".mmf",
                                                                  ".cvd"))
                self.write(mmf, SONG)
                self.write("memo.txt", b"memo")
                status, printed = self.run_tunepak("Bell", mmf)
                self.assertEqual((status, printed), (0, as_printed(
                    progress(shown + ".mmf", shown + ".cvd", memo=True) +
                    "\nDone\n")))
                self.assertEqual(control_characters(printed), [])
                self.assertEqual(self.read(cvd),
                                 expected_cvd(b"Bell", SONG, b"memo"))
                # A bell's name is stored as given, controls and all, and
                # never printed by tunepak.
                bell = b"\x1b]0;x\x07\n\x7f" + (b"" if WINDOWS else b"\x9b")
                status, printed = self.run_tunepak(bell, mmf)
                self.assertEqual(status, 0)
                self.assertEqual(control_characters(printed), [])
                self.assertEqual(self.read(cvd),
                                 expected_cvd(bell, SONG, b"memo"))
                # And where standard output takes no message.
                with lost_output("a pipe that nobody reads") as out:
                    self.assertEqual(self.run_tunepak(
                        "Bell", mmf, stdout=out, stderr_expected=True)[0], 1)
                self.assertEqual(self.errors, as_printed(
                    "tunepak: cannot write the messages to standard output; "
                    f"{shown}.cvd is complete\n"))

    def test_cvdinfo_prints_names_and_texts_with_their_controls_escaped(self):
        hostile = b"\x1b]0;pwned\x07\x1b[2J\n\x7f\x9b\xc2\x9b"
        for name, shown in control_names():
            with self.subTest(name=name):
                self.fresh_folder()
                cvd = with_extension(name, ".cvd")
                self.write(cvd, expected_cvd(hostile, SONG, hostile))
                self.write("bad.cvd", SONG)
                gone = with_extension(name, ".gone")
                runs = [
                    # The arguments, the status, whether the name is printed.
                    ([cvd], 0, False),
                    (["--encoding", "UTF-8", cvd, "bad.cvd"], 1, True),
                    (["--encoding", "CP1252", cvd], 0, False),
                    (["--json", cvd, gone], 1, False),
                    (["--check", gone], 1, True),
                    (["--extract", "out.mmf", cvd], 0, True),
                ]
                for args, status, names in runs:
                    printed = self.run_cvdinfo(*args, output_encoding="utf-8")
                    self.assertEqual(printed[0], status, args)
                    self.assertEqual(control_characters(printed[1]), [], args)
                    if names:
                        self.assertIn(shown, printed[1])

    def test_readme_stores_names_in_the_phones_code_page(self):
        self.skip_unless_native("the example runs in a Linux shell")
        self.write("song.mmf", SONG)
        path = os.pathsep.join([os.path.dirname(PROGRAM),
                                os.path.dirname(CVDINFO), os.environ["PATH"]])
        result = subprocess.run(
            ["bash", "-e", "-c", readme_example("code page")], cwd=self.dir,
            env=dict(os.environ, PATH=path), capture_output=True, check=True)
        printed = result.stdout.decode()
        for encoding, name, file in [("CP949", "벨소리", "song.cvd"),
                                     ("CP932", "着信音", "tone.cvd")]:
            self.assertEqual(self.read(file), expected_cvd(
                iconv(name.encode(), "UTF-8", encoding), SONG))
            self.assertIn(f'  AlmName       "{name}"\n', printed)


class Json(Case):
    """cvdinfo --json: one object a file, valid against the schema in doc/,
    that loses no byte."""

    SCHEMA = os.path.join(os.path.dirname(DATA_FOLDER), os.pardir, "doc",
                          "cvdinfo.schema.json")
    # Checks the JSON objects on its standard input against the schema.
    VALIDATOR = """
import json, sys, jsonschema
with open(sys.argv[1]) as schema:
    validator = jsonschema.Draft202012Validator(json.load(schema))
validator.check_schema(validator.schema)
for line in sys.stdin:
    validator.validate(json.loads(line))
"""

    def validate(self, text):
        """Checks each line of `text` against the schema, with the Python
        that has the validator: this one, or the system's (Debian's
        python3-jsonschema)."""
        python = sys.executable
        try:
            import jsonschema  # noqa: F401
        except ImportError:
            python = "/usr/bin/python3"
        result = subprocess.run([python, "-c", self.VALIDATOR, self.SCHEMA],
                                input=text.encode(), capture_output=True)
        self.assertEqual(result.returncode, 0, result.stderr.decode())

    def json_lines(self, *args, **options):
        """cvdinfo --json's status and objects, each checked against the
        schema; the output is UTF-8 with a bare line end after each object,
        on every system."""
        status, text = self.run_cvdinfo("--json", *args,
                                        output_encoding="utf-8", **options)
        self.assertNotIn("\r", text)
        self.assertTrue(text == "" or text.endswith("\n"))
        self.validate(text)
        return status, [json.loads(line) for line in text.splitlines()]

    def test_undamaged_file_loses_no_byte(self):
        with open(os.path.join(DATA_FOLDER, "tone_880hz.mmf"), "rb") as tone:
            mmf = tone.read()
        name = "벨소리 ±.cvd"
        bell = iconv("벨소리".encode(), "UTF-8", "CP949")
        memo = b"a\0b\r\n\x93"  # its last byte begins a character in CP949
        cvd = expected_cvd(bell, mmf, memo)
        self.write(name, cvd)
        status, (found,) = self.json_lines("--encoding", "CP949", name)
        self.assertEqual(status, 0)
        self.assertEqual(found["file"], {"hex": name.encode().hex(),
                                         "text": name})
        self.assertEqual(found["status"], "undamaged")
        database = found["database"]
        self.assertEqual(database["name"], {"hex": b"^^MYBELL_DB".hex(),
                                            "text": "^^MYBELL_DB"})
        # The table as the header holds it: id, name in 21 bytes, type.
        table = [(entry[0], entry[1:22].rstrip(b"\0"), entry[22])
                 for entry in (HEADER[24 + 23 * i:24 + 23 * (i + 1)]
                               for i in range(10))]
        self.assertEqual([(p["id"], bytes.fromhex(p["name"]["hex"]), p["type"])
                          for p in database["properties"]], table)
        self.assertEqual(database["record_count"], 1)
        (record,) = database["records"]
        self.assertEqual(record["number"], 1)
        fields = {f["name"]["text"]: f for f in record["fields"]}
        self.assertEqual(fields["AlmName"]["text"],
                         {"hex": bell.hex(), "text": "벨소리"})
        self.assertEqual(fields["AlmMemo"]["text"], {"hex": memo.hex()})
        self.assertEqual(fields["AlmMemo"]["length"], len(memo) + 1)
        self.assertEqual(fields["AlmDataLen"]["value"], len(mmf))
        data = fields["AlmData"]
        self.assertEqual(cvd[data["offset"]:data["offset"] + data["length"]],
                         mmf)
        # The look in the listing's words, with the rate and length in it.
        listing = self.run_cvdinfo(name, output_encoding="utf-8")[1]
        self.assertIn(f"; {data['look']}", listing)
        self.assertEqual(data["rate"], 8000)
        self.assertIn(f"8000 Hz, mono, 4-bit ADPCM, {data['seconds']:.3f} s",
                      data["look"])

    def test_each_file_in_its_order_damaged_and_unreadable_too(self):
        self.write("a.cvd", expected_cvd(b"A", SONG))
        self.write("sub/a.cvd", expected_cvd(b"A", SONG))
        self.write("bad.cvd", SONG)
        os.mkdir(self.path("folder.cvd"))
        names = ["a.cvd", "bad.cvd", "missing.cvd", "folder.cvd", "a.cvd"]
        status, objects = self.json_lines(*names)
        self.assertEqual(status, 1)
        self.assertEqual([(o["file"]["text"], o["status"]) for o in objects], [
            ("a.cvd", "undamaged"), ("bad.cvd", "damaged"),
            ("missing.cvd", "unreadable"), ("folder.cvd", "unreadable"),
            ("a.cvd", "undamaged")])
        # The damage in the listing's words and at its byte.
        damaged = objects[1]
        self.assertEqual(self.run_cvdinfo("bad.cvd"), (1, as_printed(
            f"bad.cvd: byte {damaged['offset']}: {damaged['problem']}\n")))
        self.assertEqual(objects[2]["problem"], "cannot open")
        # A check gives only the damaged and the unreadable.
        status, objects = self.json_lines("--check", *names)
        self.assertEqual(status, 1)
        self.assertEqual([o["file"]["text"] for o in objects],
                         ["bad.cvd", "missing.cvd", "folder.cvd"])
        self.assertEqual(self.json_lines("--check", "a.cvd"), (0, []))
        if WINDOWS:
            # A file that a wildcard finds goes by the name found, not by
            # the path that opens it.
            status, objects = self.json_lines("sub/a*")
            self.assertEqual([o["file"]["text"] for o in objects],
                             ["sub/a.cvd"])

    def test_names_that_are_no_utf8_keep_their_bytes(self):
        self.skip_unless_native("a Windows name is always text")
        name = b"n\xff\x9b.cvd"
        self.write(name, expected_cvd(b"B\xe9ll", SONG))
        status, (found,) = self.json_lines(name)
        self.assertEqual(status, 0)
        self.assertEqual(found["file"], {"hex": name.hex()})
        fields = found["database"]["records"][0]["fields"]
        self.assertEqual([f["text"] for f in fields if "text" in f],
                         [{"hex": b"B\xe9ll".hex()}])

    def test_readme_builds_a_catalogue(self):
        self.skip_unless_native("the example runs in a Linux shell")
        with open(os.path.join(DATA_FOLDER, "tone_880hz.mmf"), "rb") as tone:
            self.write("tone.cvd", expected_cvd(
                iconv("벨소리".encode(), "UTF-8", "CP949"), tone.read()))
        self.write("song.cvd", expected_cvd(b"\xc7", SONG))
        self.write("cut.cvd", SONG)
        path = os.pathsep.join([os.path.dirname(CVDINFO), os.environ["PATH"]])
        result = subprocess.run(
            ["bash", "-c", readme_example("catalogue")], cwd=self.dir,
            env=dict(os.environ, PATH=path), capture_output=True)
        self.assertEqual(result.stdout.decode(), (
            "cut.cvd\tdamaged\tthe database name is cut short: it takes 20 "
            "bytes, and 6 remain\n"
            "song.cvd\tc7\t?\n"
            "tone.cvd\t벨소리\t0.256\n"))

    def test_lost_output_is_told(self):
        self.write("a.cvd", expected_cvd(b"A", SONG))
        with lost_output("a pipe that nobody reads") as out:
            self.assertEqual(self.run_cvdinfo(
                "--json", "a.cvd", "missing.cvd", stdout=out,
                stderr_expected=True)[0], 1)
        self.assertEqual(self.errors, as_printed(
            "cvdinfo: cannot write to standard output\n"))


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
                                           *args[1:], native=native)
        (cvd_name,) = set(self.listing()) - set(before)
        return status, printed, cvd_name, self.read(cvd_name)

    def test_same_inputs_give_the_same_files(self):
        if not NATIVE_PROGRAM:
            self.skipTest("needs --native-program, a native tunepak")
        if not os.path.isfile(NATIVE_PROGRAM):
            self.fail(f"no native program at {NATIVE_PROGRAM}: build it first")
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


def main():
    global PROGRAM, CVDINFO, LAUNCHER, NATIVE_PROGRAM, SANITIZED, WINDOWS
    global CODE_PAGE
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--cvdinfo", required=True)
    parser.add_argument("--launcher", default="")
    parser.add_argument("--native-program", default="")
    parser.add_argument("--sanitized", default="0")
    parser.add_argument("--windows", default="0")
    parser.add_argument("--code-page", default="1252")
    options, rest = parser.parse_known_args()
    flag = lambda value: value.lower() in ("1", "on", "true", "yes")
    PROGRAM = os.path.abspath(options.program)
    CVDINFO = os.path.abspath(options.cvdinfo)
    LAUNCHER = shlex.split(options.launcher)
    NATIVE_PROGRAM = options.native_program
    SANITIZED = flag(options.sanitized)
    WINDOWS = flag(options.windows)
    CODE_PAGE = "cp" + options.code_page
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
