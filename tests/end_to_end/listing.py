"""cvdinfo's look at one file: its listing, --check and --json, of converted,
damaged and huge files, in little memory, and where its output cannot go.
"""

import json
import os
import subprocess
import sys
import threading

from . import harness
from .harness import (CVDINFO_USAGE, Case, DATA_FOLDER, HEADER, SONG,
                      as_printed, converter_inputs, cvd_front, data_note,
                      escaped, expected_cvd, iconv, large_input, lost_output,
                      project_version, readme_example, reads_of,
                      smaf_of_many_heads, system_reason, with_records)


class Listing(Case):
    """cvdinfo on the files that tunepak writes, and on damaged ones."""

    def convert(self, name, mmf, memo):
        self.fresh_folder()
        self.write("song.mmf", mmf)
        if memo is not None:
            self.write("memo.txt", memo)
        self.assertEqual(self.run_tunepak(
            name, "song.mmf", errors=data_note("song.mmf", mmf))[0], 0)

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
                listed = self.read("listing")
                found = json.loads(listed)
                # The validator would take minutes over the hundreds of
                # megabytes of the others, whose objects have the shape of
                # the small files' checked everywhere else.
                if len(listed) < 1 << 20:
                    self.assert_of_schema(listed.decode())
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
        if harness.SANITIZED:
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
        # The limits go a little past the 4 MiB that the converter needs
        # about: a hardened static program takes some of them itself.
        failures = set()
        for limit in range(1 << 20, 5 << 20, 16 << 10):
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
                    self.assertEqual(self.errors, as_printed(
                        "cvdinfo: no FILE given\n" + CVDINFO_USAGE))
        if harness.LAUNCHER:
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
        cannot = b"cvdinfo: cannot read song.cvd: "
        before = self.listing()
        for args in [["song.cvd"], ["--check", "song.cvd"],
                     ["--extract", "out.mmf", "song.cvd"],
                     ["--extract", "-", "song.cvd"]]:
            # Every read of the file in turn fails, or finds the file ended
            # before its measured length, or grown after it.
            reads = reads_of("song.cvd", lambda **strace: self.run_cvdinfo(
                *args, stdout=subprocess.DEVNULL, **strace))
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
                        # Why: the error injected, or the file's length.
                        why = {"error=EIO": system_reason("EIO"),
                               "retval=0": "the file ended before its "
                               "measured length",
                               "retval=1": "the file holds more than its "
                               "measured length"}[fault]
                        line = cannot + why.encode() + b"\n"
                        self.assertTrue(out.endswith(line), out[-100:])
                        if args == ["song.cvd"]:
                            # A listing stops at the failure, at the end of
                            # a line: no field is left without its value.
                            self.assertTrue(out == line or
                                            out.endswith(b"\n" + line))
                            self.assertNotRegex(out, rb"\n  \w+ +\n")
                        os.remove(self.path("out"))
                        self.assertEqual(self.listing(), before)
        # A file whose length tells nothing, as those in /proc.
        self.assertEqual(self.run_cvdinfo("/proc/self/status"), (
            1, "cvdinfo: cannot read /proc/self/status: the file holds more "
               "than its measured length\n"))

    def test_file_that_cannot_be_opened(self):
        os.mkdir(self.path("folder.cvd"))
        device = "is a device, not a regular file"
        for name, why in [("missing.cvd", system_reason("ENOENT")),
                          ("folder.cvd", "is a directory"),
                          ("NUL" if harness.WINDOWS else "/dev/null", device)]:
            with self.subTest(name):
                self.assertEqual(self.run_cvdinfo(name), (1, as_printed(
                    f"cvdinfo: cannot open {name}: {why}\n")))

    def test_names_after_double_dash_are_files(self):
        # Files named as options are, or beginning with "-": after "--",
        # each is listed as its "./" path is, the name as given.
        names = ["-x.cvd", "--json", "--", "-", "-h", "--check"]
        for number, name in enumerate(names):
            self.write(name, expected_cvd(b"Bell %d" % number, SONG, b"memo"))
        cases = [
            ["--", "-x.cvd"],
            ["--", "--json", "-", "-x.cvd"],
            ["--check", "--", "--", "-h"],
            ["--json", "--", "--check", "--"],
            ["--encoding", "CP949", "--json", "--", "-", "-missing.cvd"],
            ["--", "-missing.cvd", "--json"],
        ]
        for args in cases:
            with self.subTest(args=args):
                end = args.index("--")
                files = args[end + 1:]
                dotted = args[:end] + ["./" + name for name in files]
                status, printed = self.run_cvdinfo(*args, stderr_expected=True,
                                                   output_encoding="utf-8")
                errors = self.errors
                expected = self.run_cvdinfo(*dotted, stderr_expected=True,
                                            output_encoding="utf-8")
                self.assertEqual(self.errors.replace("./", ""), errors)
                if "--json" not in args[:end]:
                    self.assertEqual((status, printed),
                                     (expected[0],
                                      expected[1].replace("./", "")))
                    continue
                objects = [json.loads(line) for line in printed.splitlines()]
                self.assertEqual([o.pop("file") for o in objects],
                                 [{"hex": name.encode().hex(), "text": name}
                                  for name in files])
                self.assertEqual(objects, [
                    {key: value for key, value in json.loads(line).items()
                     if key != "file"}
                    for line in expected[1].splitlines()])
        if harness.WINDOWS:
            # A name that a wildcard finds is a file's, without "--".
            status, printed = self.run_cvdinfo("--json", "*.cvd")
            self.assertEqual(
                (status, [json.loads(line)["file"]["text"]
                          for line in printed.splitlines()]), (0, ["-x.cvd"]))
        # And the one FILE of --extract and --extract-memo.
        self.assertEqual(self.run_cvdinfo("--extract", "out.mmf", "--",
                                          "-x.cvd"),
                         (0, as_printed("-x.cvd: 6 bytes of AlmData written "
                                        "to out.mmf\n")))
        self.assertEqual(self.read("out.mmf"), SONG)
        self.assertEqual(self.run_cvdinfo("--extract-memo", "-", "--", "--"),
                         (0, "memo"))

    def test_bad_usage(self):
        # What is wrong goes to standard error, before the usage text on
        # standard output; the command lines taken are as they were.
        cases = [
            ([], "no FILE given"),
            (["--check"], "no FILE given"),
            (["--encoding", "CP932"], "no FILE given"),
            (["--extract", "out"], "--extract needs OUT and FILE"),
            (["--extract-memo", "out"], "--extract-memo needs OUT and FILE"),
            (["--extract", "out", "a.cvd", "b.cvd"],
             "--extract takes one FILE"),
            (["-v", "a.cvd"], "unknown option -v"),
            (["--list", "o", "a"], "unknown option --list"),
            (["--extarct", "o", "a"], "unknown option --extarct"),
            (["--\x1b[2J", "a"], "unknown option --\\x1b[2J"),
            (["--extract", "-out", "a.cvd"],
             "OUT -out is taken for an option; a file of that name is ./-out"),
            (["--extract-memo", "--", "a.cvd"],
             "OUT -- is taken for an option; a file of that name is ./--"),
            (["--extract", "", "a.cvd"], "an empty name is no OUT"),
            ([""], "an empty name is no FILE"),
            (["-"], "- is no FILE: standard input is not read"),
            (["--check", "a.cvd", "-"],
             "- is no FILE: standard input is not read"),
            (["--extract", "-", "-"],
             "- is no FILE: standard input is not read"),
            (["--check", "--extract", "out", "a.cvd"],
             "--extract comes first, before OUT and FILE"),
            (["--json", "--help"], "--help goes alone"),
            (["--version", "a.cvd"], "--version goes alone"),
            (["a.cvd", "--check"],
             "--check comes after a FILE; the options come first"),
            (["--extract", "out", "a.cvd", "--json"],
             "--json does not go with --extract"),
            (["--check", "--check", "a.cvd"], "--check given twice"),
            (["--json", "--check", "--json", "a.cvd"], "--json given twice"),
            (["--encoding", "CP932", "--encoding", "CP949", "a.cvd"],
             "--encoding given twice"),
            (["--check", "--encoding"], "--encoding needs NAME"),
            (["--json"], "no FILE given"),
            (["--json", "--bogus", "a.cvd"], "unknown option --bogus"),
            # "--" ends the options, and only before the files.
            (["--"], "no FILE given"),
            (["--json", "--"], "no FILE given"),
            (["--extract", "out", "--"], "no FILE given"),
            (["--", ""], "an empty name is no FILE"),
            (["a.cvd", "--"],
             "-- comes after a FILE; the options come first"),
            (["-h", "a.cvd"], "-h goes alone"),
            (["--json", "-?"], "-? goes alone"),
            (["--json", "--version", "a.cvd"], "--version goes alone"),
            # A FILE called --json asks for no JSON.
            (["--", "--json", ""], "an empty name is no FILE"),
        ]
        if harness.WINDOWS:
            # Windows' own way to ask for the usage, never a wildcard.
            cases += [(["a.cvd", "/?"], "/? goes alone"),
                      (["--json", "/?", "a.cvd"], "/? goes alone")]
        for args, problem in cases:
            with self.subTest(args=args):
                if args and "\x1b" in args[0] and harness.WINDOWS:
                    self.skipTest("Windows names hold no controls")
                # Asked for JSON, standard output gets no text at all.
                usage = CVDINFO_USAGE
                errors = f"cvdinfo: {problem}\n"
                if harness.asks_for_json(args):
                    usage, errors = "", errors + CVDINFO_USAGE
                self.assertEqual(self.run_cvdinfo(*args, errors=errors),
                                 (2, as_printed(usage)))

    def test_help_and_version_alone(self):
        # Each alone, with nothing on standard error; a standard output that
        # takes nothing fails the run.
        version = f"cvdinfo {project_version()}\n"
        # For a script, the version as JSON: UTF-8 and a bare line end on
        # every system, as any JSON of cvdinfo's.
        json_version = json.dumps(
            {"program": "cvdinfo", "version": project_version()},
            separators=(",", ":")) + "\n"
        cases = [(["--help"], as_printed(CVDINFO_USAGE)),
                 (["-h"], as_printed(CVDINFO_USAGE)),
                 (["-?"], as_printed(CVDINFO_USAGE)),
                 (["--version"], as_printed(version)),
                 (["--json", "--version"], json_version),
                 (["--version", "--json"], json_version)]
        if harness.WINDOWS:
            cases.append((["/?"], as_printed(CVDINFO_USAGE)))
        for args, printed in cases:
            with self.subTest(args=args):
                self.assertEqual(self.run_cvdinfo(*args, errors=""),
                                 (0, printed))
                with lost_output("a pipe that nobody reads") as out:
                    self.assertEqual(self.run_cvdinfo(
                        *args, stdout=out,
                        errors="cvdinfo: cannot write to standard output\n"),
                        (1, ""))


class Json(Case):
    """cvdinfo --json: one object a file, valid against the schema in doc/,
    that loses no byte."""

    def json_lines(self, *args, **options):
        """cvdinfo --json's status and objects, each checked against the
        schema; the output is UTF-8 with a bare line end after each object,
        on every system."""
        status, text = self.run_cvdinfo("--json", *args,
                                        output_encoding="utf-8", **options)
        self.assertNotIn("\r", text)
        self.assertTrue(text == "" or text.endswith("\n"))
        self.assert_of_schema(text)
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
        if harness.WINDOWS:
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

    def assert_agrees(self, cut, whole):
        """`cut`, the object of a file that could not be read whole, holds
        what `whole`, its object read whole, does, as far as it goes: each
        field as it is there, but the last, whose text may be cut short and
        whose look may be missing."""
        self.assertEqual((cut["status"], cut["problem"]),
                         ("unreadable", "cannot read"))
        if "database" not in cut:
            return
        database, whole_database = cut["database"], whole["database"]
        for key in ["name", "properties", "record_count"]:
            self.assertEqual(database[key], whole_database[key])
        fields = [field for record in database["records"]
                  for field in record["fields"]]
        whole_fields = [field for record in whole_database["records"]
                        for field in record["fields"]]
        self.assertLessEqual(len(fields), len(whole_fields))
        if not fields:
            return
        self.assertEqual(fields[:-1], whole_fields[:len(fields) - 1])
        last, whole_last = fields[-1], whole_fields[len(fields) - 1]
        for key, value in last.items():
            if key != "text":
                self.assertEqual(value, whole_last[key], key)
                continue
            for part, text in value.items():
                self.assertTrue(whole_last["text"][part].startswith(text),
                                part)

    def test_reads_that_fail_anywhere_leave_an_object_of_the_schema(self):
        self.skip_unless_native("faults are injected into POSIX calls")
        # Data and a memo of several times the reading buffer, the look's
        # reads spread over the data.
        self.write("song.mmf", smaf_of_many_heads(2, 4, 100 << 10))
        self.write("memo.txt", b"a line of the memo\r\n" * 20_000)
        self.assertEqual(self.run_tunepak(b"Bell", "song.mmf")[0], 0)
        status, (whole,) = self.json_lines("song.cvd")
        self.assertEqual(status, 0)
        track = "8000 Hz, mono, 4-bit ADPCM, 102.400 s in 4 waves"
        self.assertEqual(whole["database"]["records"][0]["fields"][-1]["look"],
                         f"SMAF with CNTI, ATR 0 ({track}) and ATR 1 ({track})")
        reads = reads_of("song.cvd", lambda **strace: self.run_cvdinfo(
            "--json", "song.cvd", stdout=subprocess.DEVNULL, **strace))
        self.assertGreater(len(reads), 10)
        # Every read of the file in turn fails, or finds the file ended
        # before its measured length, or grown after it.
        lines = []
        for number, read in reads:
            changed = "retval=1" if read.endswith("= 0") else "retval=0"
            for fault in ["error=EIO", changed]:
                with self.subTest(read=number, fault=fault):
                    status, text = self.run_cvdinfo(
                        "--json", "song.cvd", output_encoding="utf-8",
                        strace=["-e", "trace=pread64", "-e",
                                f"inject=pread64:{fault}:when={number}"])
                    self.assertEqual(status, 1)
                    self.assertTrue(text.endswith("\n"))
                    (line,) = text.splitlines()
                    self.assert_agrees(json.loads(line), whole)
                    lines.append(text)
        self.assert_of_schema("".join(lines))

    def test_file_cut_while_it_is_listed_gives_an_object_of_the_schema(self):
        # A file of 25 MB, cut from its end in steps by another thread while
        # it is listed: its memo and the look at its data are read as the
        # cut comes down to them.
        self.write("song.mmf", smaf_of_many_heads(24, 16, 64 << 10))
        self.write("memo.txt", b"a line of the memo\r\n" * 50_000)
        self.assertEqual(self.run_tunepak(b"Bell", "song.mmf")[0], 0)
        cvd = self.read("song.cvd")
        status, (whole,) = self.json_lines("song.cvd")
        self.assertEqual(status, 0)

        def cut(step):
            for size in range(len(cvd) - step, 0, -step):
                os.truncate(self.path("song.cvd"), size)
            os.truncate(self.path("song.cvd"), 0)

        def listed_while_cut(step, when):
            """cvdinfo's status and output, the cut begun as it starts, or
            once its output begins: once the file is checked."""
            cutter = threading.Thread(target=cut, args=[step])
            output = []
            reading_end, writing_end = os.pipe()

            def read():
                with open(reading_end, "rb") as out:
                    while piece := out.read1(1 << 16):
                        if not output and when == "output":
                            cutter.start()
                        output.append(piece)
            reader = threading.Thread(target=read)
            reader.start()
            if when == "start":
                cutter.start()
            try:
                status, _ = self.run_cvdinfo("--json", "song.cvd",
                                             stdout=writing_end)
            finally:
                os.close(writing_end)
                reader.join()
                if cutter.ident is not None:
                    cutter.join()
            return status, b"".join(output).decode()

        lines = []
        for when in ["start", "output"]:
            for step in [4 << 10, 64 << 10, 1 << 20]:
                for trial in range(4):
                    with self.subTest(when=when, step=step, trial=trial):
                        self.write("song.cvd", cvd)
                        status, text = listed_while_cut(step, when)
                        self.assertTrue(text.endswith("\n"))
                        (line,) = text.splitlines()
                        found = json.loads(line)
                        # Read whole before the cut, damaged when cut before
                        # it is checked, or unreadable when cut meanwhile.
                        if found["status"] == "undamaged":
                            self.assertEqual((status, found), (0, whole))
                        elif found["status"] == "damaged":
                            self.assertEqual(status, 1)
                        else:
                            self.assertEqual(status, 1)
                            self.assert_agrees(found, whole)
                        lines.append(text)
        self.assert_of_schema("".join(lines))

    def test_lost_output_is_told(self):
        self.write("a.cvd", expected_cvd(b"A", SONG))
        with lost_output("a pipe that nobody reads") as out:
            self.assertEqual(self.run_cvdinfo(
                "--json", "a.cvd", "missing.cvd", stdout=out,
                stderr_expected=True)[0], 1)
        self.assertEqual(self.errors, as_printed(
            "cvdinfo: cannot write to standard output\n"))
