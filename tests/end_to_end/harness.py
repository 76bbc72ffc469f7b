"""What every end-to-end case shares: the run's settings, taken from the
command line, the running of the programs, the fixtures and the bytes
expected.

Each case runs the built programs in a fresh temporary folder and checks the
files' bytes, what the programs printed and their exit status. A Windows
program runs through its launcher (Wine), in a system whose ANSI code page
is the one given (1252 when not given). A case reads the settings from this
module as it runs (harness.WINDOWS, say), as they are set once the command
line is read.
"""

import argparse
import contextlib
import errno
import os
import random
import re
import resource
import shlex
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

# The run's settings, set by configure().
PROGRAM = ""
CVDINFO = ""
LAUNCHER = []
NATIVE_PROGRAM = ""
VERSION = ""  # the project's, which --version prints
SANITIZED = False
WINDOWS = False
CODE_PAGE = "cp1252"  # the Windows system's ANSI code page

USAGE = ("\nTUNEPAK v0.1 September 26 2003\n"
         "MMF file to CVD file Converting Program\n"
         "\nSyntax : TUNEPAK < name > < MMF file name >\n")


def help_text():
    """What tunepak --help prints, on the system under test."""
    if WINDOWS:
        help_line = "  -h, --help, /?     print this help\n"
        more = ("The full documentation: README.txt and guide.md beside "
                "tunepak.exe.\n")
    else:
        help_line = "  -h, --help         print this help\n"
        more = "The full documentation: man tunepak\n"
    return (
        "Usage: tunepak [OPTION]... NAME MMF-FILE [OUTPUT-NAME]\n"
        "Packs MMF-FILE, a sound, into a CVD file: the bell NAME, with a "
        "memo.\n"
        "The output is named after OUTPUT-NAME, else after MMF-FILE: the file "
        "name\n"
        "with its leading dots skipped, cut at the next dot, then \".cvd\" "
        "(song.mmf\n"
        "gives song.cvd).\n"
        "The memo is memo.txt of the working folder, where that is a readable "
        "file.\n"
        "\n"
        "  -o, --output FILE  write the output to FILE, named exactly so\n"
        "      --memo FILE    take the memo from FILE\n"
        "      --no-memo      write no memo, whatever memo.txt holds\n"
        "  -n, --no-clobber   never replace an existing output\n" +
        help_line +
        "      --version      print the version\n"
        "  --                 end the options: a NAME or file after it may "
        "begin with -\n"
        "\n"
        "Exit status: 0 when the output is written whole; 1 when the run "
        "failed, which\n"
        "leaves the output as it was; 2 for an option given wrong.\n" + more)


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

# tests/data, beside this package.
DATA_FOLDER = os.path.join(
    os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "data")

# The inputs that tunepak is tested with: memos, names with MMF files, and
# sizes of large files (either side of where large buffers start, and of a
# large page's end).
MEMOS = [b"", b"line one\r\nline two\r\n", b"a\0b\0\0", b"\0"]
# These bytes are text in every code page tested (other text in each), so
# the Windows program, given that text, stores the same bytes.
NAMES_AND_MMFS = [(b"", SONG), (b"N" * 39, SONG), (b"Bell", b""),
                  (b"\xb1\xb2\xc5\xc6 \x01", bytes(range(256)) * 3)]
LARGE_SIZES = [(256 << 10) - 1, 256 << 10, (2 << 20) - 1, (2 << 20) + 1]


def add_sanitizer_options(env, options):
    """Puts `options` into the environment `env`, after the sanitizers'
    options that the run was given (such as the sanitize preset's), which
    they override where they name the same."""
    given = [env["ASAN_OPTIONS"]] if env.get("ASAN_OPTIONS") else []
    if options:
        env["ASAN_OPTIONS"] = ":".join([*given, *options])


def as_user(user):
    """The command prefix by which root runs a program as `user`."""
    return ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups",
            "--"]


def reachable_by_all(path):
    """Whether every user may reach `path`: each folder above it lets others
    pass."""
    folder = os.path.dirname(os.path.realpath(path))
    while True:
        if not os.stat(folder).st_mode & stat.S_IXOTH:
            return False
        if folder == os.path.dirname(folder):
            return True
        folder = os.path.dirname(folder)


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


def reason(file_name, why):
    """tunepak's line on standard error after a failure's message: the file
    that failed and why."""
    return f"tunepak: {file_name}: {why}\n"


# Wine's message table, in the language of each system that the tests pose:
# the words for the errors that the cases meet there, without the full stop.
WINE_MESSAGES = {
    "cp1252": {"ERROR_FILE_NOT_FOUND": "File not found",
               "ERROR_PATH_NOT_FOUND": "Path not found",
               "ERROR_INVALID_NAME": "Invalid name",
               "ERROR_ACCESS_DENIED": "Access denied"},
    "cp932": {"ERROR_FILE_NOT_FOUND": "ファイルが見つかりません",
              "ERROR_PATH_NOT_FOUND": "パスが見つかりません",
              "ERROR_INVALID_NAME": "名前は正しくありません",
              "ERROR_ACCESS_DENIED": "アクセスが拒否されました"},
    "cp936": {"ERROR_FILE_NOT_FOUND": "找不到文件",
              "ERROR_PATH_NOT_FOUND": "找不到路径",
              "ERROR_INVALID_NAME": "无效名字",
              "ERROR_ACCESS_DENIED": "访问被拒绝"},
    "cp949": {"ERROR_FILE_NOT_FOUND": "파일을 찾을 수 없습니다",
              "ERROR_PATH_NOT_FOUND": "경로를 찾을 수 없습니다",
              "ERROR_INVALID_NAME": "잘못된 이름",
              "ERROR_ACCESS_DENIED": "접근이 거부되었습니다"},
}
# The Windows errors that the POSIX ones stand for in the cases.
WINDOWS_ERRORS = {"ENOENT": "ERROR_FILE_NOT_FOUND"}


def system_reason(name):
    """The words of the program under test for the system's error `name`, a
    POSIX one ("ENOENT") or one of Windows alone: the C library's on POSIX,
    which Python's os.strerror gives, and those of Wine's message table, in
    the system's language, under Wine."""
    if WINDOWS:
        return WINE_MESSAGES[CODE_PAGE][WINDOWS_ERRORS.get(name, name)]
    return os.strerror(getattr(errno, name))


def missing_folder_reason():
    """The system's words for a file in a folder that is not there, which
    Windows tells from a file that is not."""
    return system_reason("ERROR_PATH_NOT_FOUND" if WINDOWS else "ENOENT")


def data_note(mmf_name, data):
    """The line that tunepak adds after "Done" for MMF data that are no
    sound: empty, a CVD file, or not beginning as SMAF does; "" for data
    that do."""
    note = f"tunepak: note: {mmf_name} "
    packed = "; packed as it is\n"
    if not data:
        return note + "is empty" + packed
    if data[:20] == b"^^MYBELL_DB" + bytes(9):
        return note + "is a CVD file, not a sound" + packed
    if data.startswith(b"MMMD"):
        return ""
    if len(data) < 4:
        what = f"its {len(data)} byte is" if len(data) == 1 else (
            f"its {len(data)} bytes are")
    else:
        what, data = "it begins", data[:4]
    return (note + f'does not look like SMAF ({what} "{escaped(data)}")' +
            packed)


def progress(mmf_name, cvd_name, memo=False):
    """What a complete run prints before its closing "Done": with a memo,
    of memo.txt or of the file that `memo` names."""
    text = "\nWrite Header...\nWrite Data..."
    if memo:
        memo_name = memo if isinstance(memo, str) else "memo.txt"
        text += f"\nRead Memo...{memo_name}\nWrite Data..." + cvd_name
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

    def contents(self):
        """Each name in the folder and the bytes it leads to, if any."""
        return {name: self.read(name) if os.path.isfile(self.path(name))
                else None for name in self.listing()}

    def tree(self):
        """Every file's path in the case's folder and below."""
        return sorted(os.path.relpath(os.path.join(folder, name), self.dir)
                      for folder, _, names in os.walk(self.dir)
                      for name in names)

    def reachable(self, program):
        """A copy of `program` that another user may run: the build's folder
        may lie in one that only its owner can enter. The copies are kept
        beside the case's folder, in one that anyone may enter."""
        if not hasattr(self, "programs_folder"):
            self.skip_unless_others_reach_the_folder()
            self.programs_folder = tempfile.mkdtemp(prefix="tunepak_programs_")
            self.addCleanup(shutil.rmtree, self.programs_folder)
            os.chmod(self.programs_folder, 0o755)
        copy = os.path.join(self.programs_folder, os.path.basename(program))
        if not os.path.exists(copy):
            shutil.copy(program, copy)
        return copy

    def skip_unless_others_reach_the_folder(self):
        """Skips a case that runs programs as other users where they cannot
        reach the case's folder: the temporary folder lies in one of its
        owner's alone."""
        if not reachable_by_all(self.dir):
            self.skipTest(f"other users cannot reach {tempfile.gettempdir()}")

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
        """Runs cvdinfo; what it prints as JSON to this test is checked
        against the schema, whatever the case looks for in it."""
        result = self.run_program([CVDINFO, *args], False, **options)
        if asks_for_json(args) and result[0] != 2 and self.stdout is not None:
            self.assert_of_schema(self.stdout.decode("utf-8"))
        return result

    def sound_looks(self, sounds, bell=b"Tone"):
        """The look that cvdinfo takes at each of `sounds`, each packed as
        a CVD file of its own and all listed in one run; and the files'
        names, for more runs over them."""
        names = [f"{i:03}.cvd" for i in range(len(sounds))]
        for name, sound in zip(names, sounds):
            self.write(name, expected_cvd(bell, sound))
        status, printed = self.run_cvdinfo(*names)
        self.assertEqual(status, 0)
        looks = [line.split("; ", 1)[1] for line in printed.splitlines()
                 if line.startswith("  AlmData ")]
        self.assertEqual(len(looks), len(sounds))
        return looks, names

    def assert_of_schema(self, text):
        """Checks that each line of `text` is an object of cvdinfo's JSON
        schema, doc/cvdinfo.schema.json."""
        problem = schema_problem(text)
        self.assertEqual(problem, "", problem)

    def run_program(self, command, native, file_size_limit=None,
                    memory_limit=None, open_files_limit=None, close_fds=(),
                    strace=(), strace_log=os.devnull, timeout=60,
                    stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                    stderr_expected=False, errors=None, unprivileged=False,
                    user=None, output_encoding=None,
                    stdin=subprocess.DEVNULL):
        """Runs `command` in the case's folder, through the launcher unless
        it is `native`: its exit status and what it printed. `stdout` and
        `stderr` may send the streams elsewhere than to this test, and
        `stdin` give it something to read. What went to standard error is
        kept in self.errors; it must be `errors` when
        that is given (as the program prints it, on every system), and else
        none unless it is expected. An `unprivileged` program run by root is
        bound by files' permissions as anyone else's; given a `user` id, root
        runs it as that user, from a copy that the user may reach. Standard
        output is read in `output_encoding`, when given, else as the program
        under test writes a pipe."""
        printed_errors = errors if native or errors is None else (
            as_printed(errors))
        native = native or not LAUNCHER
        if user is not None:
            command = [self.reachable(command[0]), *command[1:]]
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
        add_sanitizer_options(env, sanitizer_options)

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
                                stdin=stdin, stdout=stdout,
                                stderr=stderr, preexec_fn=in_child,
                                timeout=timeout)
        self.stdout = result.stdout
        encoding = "utf-8" if native or not WINDOWS else CODE_PAGE
        # A sanitizer's report would land on standard error too. A refused
        # allocation is only noted, and strace notes how it took a name.
        self.errors = "".join(
            line for line in (result.stderr or b"").decode(
                encoding, "surrogateescape").splitlines(keepends=True)
            if "AddressSanitizer failed to allocate" not in line and
            not line.startswith("strace: Requested path"))
        if errors is not None:
            self.assertEqual(self.errors, printed_errors)
        elif native and not stderr_expected:
            self.assertEqual(self.errors, "")
        return result.returncode, (result.stdout or b"").decode(
            output_encoding or encoding, "surrogateescape")

    def assert_run(self, args, status, printed, **options):
        self.assertEqual(self.run_tunepak(*args, **options),
                         (status, as_printed(printed)))


class InWorkFolder(Case):
    """A case whose runs happen in work/ of its folder: a name that escaped
    to the folder above would show among the case's files."""

    def fresh_folder(self):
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


def reads_of(file_name, run):
    """The reads (pread64) of the file `file_name` that `run` makes, a call
    that runs the program under strace with the options it is given: each
    one's number among all its reads, the loader's too, as strace's `when=`
    counts them, and its line in strace's log."""
    with tempfile.NamedTemporaryFile() as log:
        run(strace=["-y", "-e", "trace=pread64"], strace_log=log.name)
        calls = log.read().decode(errors="replace").splitlines()
    return [(number, line) for number, line in enumerate(calls, 1)
            if f"/{file_name}>" in line]


def smaf_of_many_heads(tracks, waves, wave_bytes):
    """SMAF data whose chunks' heads lie all through them, so that the look
    at them reads from the front to the end: CNTI and `tracks` audio tracks
    of 8000 Hz mono ADPCM, of `waves` waves of `wave_bytes` each."""
    def chunk(name, body):
        return name + len(body).to_bytes(4, "big") + body
    audio = b"".join(
        chunk(b"ATR" + bytes([track]),
              bytes.fromhex("000011000202") + chunk(b"Atsq", bytes(16)) +
              b"".join(chunk(b"Awa" + bytes([wave]), b"\x08" * wave_bytes)
                       for wave in range(1, waves + 1)))
        for track in range(tracks))
    return chunk(b"MMMD", chunk(b"CNTI", bytes.fromhex("0001010000")) + audio)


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


CVDINFO_USAGE = (
    "Usage: cvdinfo [--check] [--json] [--encoding NAME] FILE...\n"
    "       cvdinfo --extract OUT FILE\n"
    "       cvdinfo --extract-memo OUT FILE\n")


# What cvdinfo says of bad.cvd, a file of SONG's bytes alone.
BAD_LINE = ('bad.cvd: byte 0: the database name is cut short: it takes 20 '
            'bytes, and 6 remain\n')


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


def iconv(data, from_code, to_code):
    """`data` converted by iconv, the system's converter, the oracle of what
    the bytes of a text are in a code page."""
    result = subprocess.run(["iconv", "-f", from_code, "-t", to_code],
                            input=data, capture_output=True, check=True)
    return result.stdout


# The documents whose examples are run as they are printed: the README, and
# the user's guide, which holds what the README has no room for.
DOCUMENTS = ("README.md", os.path.join("doc", "guide.md"))


def source(name):
    """The text of a file of the sources, by its path from their top."""
    with open(os.path.join(os.path.dirname(DATA_FOLDER), os.pardir, name),
              encoding="utf-8") as text:
        return text.read()


def holding(pattern):
    """The match of the regular expression `pattern` in the one document
    that has it: an example shown twice could go stale in one place."""
    found = [match for name in DOCUMENTS
             for match in [re.search(pattern, source(name), re.S)] if match]
    if len(found) != 1:
        raise LookupError(f"{len(found)} documents hold {pattern!r}")
    return found[0]


def readme_example(marker):
    """The commands of the block after `<!-- example: marker -->`, in the
    README or the guide: they show them as they are tested."""
    return holding(r"<!-- example: " + re.escape(marker) +
                   r" -->\s*```[a-z]*\n(.*?)```").group(1)


def asks_for_json(args):
    """Whether cvdinfo's command line `args` asks for JSON: --json among
    its options, before any "--"."""
    for arg in args:
        if arg in ("--", b"--"):
            return False
        if arg in ("--json", b"--json"):
            return True
    return False


SCHEMA = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                      os.pardir, "doc", "cvdinfo.schema.json")
# problem(text) tells the first fault of the first line of `text` that is no
# object of the schema, or "": within "oneOf", the deepest of the choice
# whose "const" or "enum" matches, and without the whole of an object that
# may be megabytes long. It runs here, or in the system's Python (Debian's
# python3-jsonschema) where this one lacks the validator.
SCHEMA_CHECK = """
import json, jsonschema
with open(SCHEMA) as schema:
    validator = jsonschema.Draft202012Validator(json.load(schema))
validator.check_schema(validator.schema)

# The keys of a file's object in the order that the schema's words give.
import re
ORDER = re.search(r"Its keys come in one order, of those that it has: "
                  r"([a-z_, ]+)\\.", validator.schema["$defs"]["file"][
                      "description"]).group(1).split(", ")

def problem(text):
    for number, line in enumerate(text.splitlines(), 1):
        value = json.loads(line)
        keys = [key for key in value if "file" in value]
        if keys != sorted(keys, key=lambda key: ORDER.index(key)
                          if key in ORDER else len(ORDER)):
            return f"line {number}: its keys come in the order {keys}"
        for error in validator.iter_errors(value):
            while error.context:
                choices = {}
                for fault in error.context:
                    choices.setdefault(fault.relative_schema_path[0],
                                       []).append(fault)
                chosen = next((faults for faults in choices.values() if all(
                    fault.validator not in ["const", "enum"]
                    for fault in faults)), error.context)
                error = max(chosen, key=lambda fault: len(fault.absolute_path))
            return f"line {number}, {error.json_path}: {error.message[:300]}"
    return ""
"""
_schema_check = None


def schema_problem(text):
    """Why `text`, cvdinfo's JSON, is not an object of the schema a line, or
    "" when it is."""
    global _schema_check
    try:
        import jsonschema  # noqa: F401
    except ImportError:
        result = subprocess.run(
            ["/usr/bin/python3", "-c",
             f"import sys\nSCHEMA = {SCHEMA!r}\n{SCHEMA_CHECK}\n"
             "sys.stdout.write(problem(sys.stdin.read()))"],
            input=text.encode(), capture_output=True)
        return result.stdout.decode() + result.stderr.decode()
    if _schema_check is None:
        _schema_check = {"SCHEMA": SCHEMA}
        exec(SCHEMA_CHECK, _schema_check)
    return _schema_check["problem"](text)


def project_version():
    """The version that the build gives (--version), which the programs'
    --version prints; a case that needs it is skipped without it."""
    if not VERSION:
        raise unittest.SkipTest("the project's version is not given "
                                "(--version)")
    return VERSION


def configure(argv):
    """Takes the run's settings from the command line `argv`: --program PATH
    --cvdinfo PATH [--launcher COMMAND] [--native-program PATH]
    [--version VERSION] [--sanitized=1|0] [--windows=1|0] [--code-page N].
    Returns the other arguments, which are unittest's."""
    global PROGRAM, CVDINFO, LAUNCHER, NATIVE_PROGRAM, VERSION, SANITIZED
    global WINDOWS, CODE_PAGE
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--cvdinfo", required=True)
    parser.add_argument("--launcher", default="")
    parser.add_argument("--native-program", default="")
    parser.add_argument("--version", default="")
    parser.add_argument("--sanitized", default="0")
    parser.add_argument("--windows", default="0")
    parser.add_argument("--code-page", default="1252")
    options, rest = parser.parse_known_args(argv)
    flag = lambda value: value.lower() in ("1", "on", "true", "yes")
    PROGRAM = os.path.abspath(options.program)
    CVDINFO = os.path.abspath(options.cvdinfo)
    LAUNCHER = shlex.split(options.launcher)
    NATIVE_PROGRAM = options.native_program
    VERSION = options.version
    SANITIZED = flag(options.sanitized)
    WINDOWS = flag(options.windows)
    CODE_PAGE = "cp" + options.code_page
    return rest
