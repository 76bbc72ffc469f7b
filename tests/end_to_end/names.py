"""Names and texts beyond ASCII: file names that open the very files they
name, bell names stored exactly or refused, stored texts decoded in the
encoding named, and controls escaped wherever a name or text is printed.
"""

import json
import os
import re
import subprocess

from . import harness
from .harness import (CVDINFO_USAGE, Case, InWorkFolder, SONG, USAGE,
                      as_printed, escaped, expected_cvd, iconv, lost_output,
                      progress, readme_example, stored)


class Names(InWorkFolder):
    """Names beyond ASCII. Every file name opens the very file it names, and
    the bell's name is stored exactly or refused. On Windows, names pass
    through UTF-16, and the bell's name into the system's code page."""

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
        if harness.WINDOWS:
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
        # "表" is 95 5C in code page 932, "乗" 81 5C in 936. Windows would
        # store U+0081 as 0x81 in 1252, U+E000 as AAA1 in 936 and U+E05D as
        # C9A1 in 949, which iconv reads as no character (and Python's
        # codecs hold no bytes for); 932 has U+E000 as F040 for both.
        names = ["café", "表", "乗", "¥", "Łódź", "벨소리", "ｚ", "／", "🔔",
                 "é" * 19, "é" * 20, "表" * 13, "表" * 14, "表" * 19,
                 "表" * 20, "\u0081", "\ue000", "\ue05d"]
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
    return text.replace("\n", "\r\n") if harness.WINDOWS else text


# Texts in encodings that shift between sets of characters, with escape
# sequences, SO and SI, or "+" and "-": the encoding, the name and the memo.
SHIFTED_TEXTS = [("ISO-2022-JP", "着信音 6:30", "朝のベル：７時 ok"),
                 ("ISO-2022-KR", "벨소리 a", "아침 알람 7:00"),
                 ("ISO-2022-CN", "铃声 b", "早上 7 点的闹钟"),
                 ("UTF-7", "Café 🔔", "a+b-c, 5€")]


# Bells as phones in Japanese, Korean and Western languages name them, in
# their code pages, and one in UTF-8: the encoding, the name and the memo.
PHONE_TEXTS = [("CP932", "着信音", "朝のベル：７時"),
               ("CP949", "벨소리", "아침 알람"),
               ("CP1252", "Café Noël", "«mémo» 5€"),
               ("UTF-8", "Łódź 🔔", "zażółć")]


# Bytes that iconv reads as no character, where Windows' code pages read
# one (a high byte of US-ASCII as its low seven bits, an undefined byte as a
# C1 control, a user-defined pair as a private-use character), and the
# characters beside them: the encoding, the bytes and the text that both
# systems show. Lead and trail bytes of the double-byte code pages, and
# single bytes at the end.
UNDEFINED_BYTES = [
    ("ASCII", b"Caf\xe9", "Caf\\xe9"),
    ("US-ASCII", b"\x80\xa0\xff ok", "\\x80\\xa0\\xff ok"),
    ("CP1252", b"\x81\x8d\x8f\x90\x9d", "\\x81\\x8d\\x8f\\x90\\x9d"),
    ("CP1252", b"\x80\xa0\xff\x81", "€\u00a0ÿ\\x81"),
    ("CP1250", b"\x81\x83\x88\x90\x98 \x8a", "\\x81\\x83\\x88\\x90\\x98 Š"),
    ("CP1255", b"\xe0\xca\xfa", "א\\xcaת"),
    ("CP874", b"\x80\x81\xdb\xa1", "€\\x81\\xdbก"),
    ("CP932", b"\x80\x82\xa0\xa0\xfd\xfe\xff", "\\x80あ\\xa0\\xfd\\xfe\\xff"),
    # CP932's user-defined area is private use to iconv too; SHIFT_JIS has
    # none.
    ("CP932", b"\xf0\x40\xf9\xfc\x81", "\ue000\ue757\\x81"),
    ("SHIFT_JIS", b"\xf0\x40", "\\xf0@"),
    # Nor NEC's and IBM's rows, which CP932 has.
    ("SHIFT_JIS", b"\x87\x40\xed\x40\xfa\x40\xfc\x4b",
     "\\x87@\\xed@\\xfa@\\xfcK"),
    ("CP932", b"\x87\x40\xfa\x40\xfc\x4b", "①ⅰ黑"),
    ("CP949", b"\xc9\xa1", "\\xc9\\xa1"),
    ("CP949", b"\xfe\xa1 \xc9\xfe", "\\xfe\\xa1 \\xc9\\xfe"),
    ("CP949", b"\x80\xc7\xd1\xff", "\\x80한\\xff"),
    ("CP949", b"\xb0\xa1\xb0", "가\\xb0"),
    ("UHC", b"\x81\x41\xc9", "갂\\xc9"),
    ("CP936", b"\xaa\xa1\xa1\x40\x80\xff", "\\xaa\u3000@€\\xff"),
    ("CP936", b"\xf8\xa1\xd7\xfa!", "\\xf8∽\\xfa!"),
    ("GBK", b"\xa2\xa0", "\\xa2\\xa0"),
    ("CP950", b"\xfa\x40\xc6\xa1\x80\xff", "\\xfa@\uf6b1\\u0080\\xff"),
    ("BIG5", b"\x81\x40\xa4\x40\xa4", "\\x81@一\\xa4"),
]

# The numbers that Windows alone knows some of those code pages by.
CODE_PAGE_NUMBERS = {"ASCII": "20127", "CP1252": "1252", "CP932": "932",
                     "CP949": "949", "CP936": "936", "CP950": "950"}


def control_names():
    """Names that would act on a terminal, or forge a line, if printed as
    they are; and how both programs show them. Windows holds no C0 control
    in a file's name, nor a byte that is no character."""
    names = [("del\x7f", "del\\x7f"), ("csi\u009b", "csi\\u009b")]
    if not harness.WINDOWS:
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

    def assert_iconv_reads(self, encoding, stored_text, shown):
        """Checks `shown` against iconv's reading of `stored_text`: each run
        of characters is what iconv reads of its bytes, and iconv reads no
        character from each escaped byte on."""
        at = 0
        for part in re.split(r"(\\x[0-9a-f]{2})", shown):
            if re.fullmatch(r"\\x[0-9a-f]{2}", part):
                self.assertEqual(stored_text[at:at + 1].hex(), part[2:])
                result = subprocess.run(["iconv", "-f", encoding, "-t",
                                         "UTF-8"], input=stored_text[at:],
                                        capture_output=True)
                self.assertNotEqual(result.returncode, 0, part)
                self.assertEqual(result.stdout, b"", part)
                at += 1
            elif part:
                text = re.sub(r"\\u([0-9a-f]{4})",
                              lambda m: chr(int(m.group(1), 16)), part)
                part_bytes = iconv(text.encode(), "UTF-8", encoding)
                self.assertEqual(stored_text[at:at + len(part_bytes)],
                                 part_bytes, part)
                self.assertEqual(iconv(part_bytes, encoding, "UTF-8"),
                                 text.encode())
                at += len(part_bytes)
        self.assertEqual(at, len(stored_text))

    def test_bytes_that_iconv_reads_as_none_are_escaped_on_every_system(self):
        for encoding, stored_text, shown in UNDEFINED_BYTES:
            names = [encoding]
            if harness.WINDOWS and encoding in CODE_PAGE_NUMBERS:
                names.append(CODE_PAGE_NUMBERS[encoding])
            for name in names:
                with self.subTest(encoding=name, text=stored_text):
                    if not harness.WINDOWS:
                        self.assert_iconv_reads(encoding, stored_text, shown)
                    self.write("bell.cvd", expected_cvd(stored_text, SONG,
                                                        stored_text))
                    listing, texts = self.listed_in(name)
                    self.assertIn(printed_in_utf8(
                        f'  AlmName       "{shown}"\n'), listing)
                    self.assertIn(printed_in_utf8(
                        f'  AlmMemo       "{shown}"\n'), listing)
                    # As JSON, a text has its bytes, and its characters where
                    # every byte is one.
                    both = {"hex": stored_text.hex()}
                    if "\\x" not in shown:
                        both["text"] = shown
                    self.assertEqual(texts, {4: both, 7: both})

    def test_machines_own_code_pages_are_unknown(self):
        # Windows takes 0 to 3 for the machine's ANSI, OEM, Macintosh and
        # thread's code pages, which would read a text otherwise on another
        # machine; iconv knows no such names either.
        self.write("bell.cvd", expected_cvd(b"Bell", SONG))
        for name in ["0", "1", "2", "3", "CP0", "CP3", "WINDOWS-1", "IBM2"]:
            with self.subTest(name=name):
                self.assertEqual(self.run_cvdinfo(
                    "--encoding", name, "bell.cvd",
                    errors=f"cvdinfo: unknown encoding {name}\n"), (2, ""))

    def listed_in(self, encoding):
        """bell.cvd listed with `encoding`: the listing, and the JSON's
        texts by field id."""
        status, listing = self.run_cvdinfo(
            "--encoding", encoding, "bell.cvd", output_encoding="utf-8")
        self.assertEqual(status, 0)
        status, printed = self.run_cvdinfo(
            "--json", "--encoding", encoding, "bell.cvd",
            output_encoding="utf-8")
        self.assertEqual(status, 0)
        return listing, {f["id"]: f["text"] for f in json.loads(printed)[
            "database"]["records"][0]["fields"] if "text" in f}

    def test_shifted_texts_show_as_iconv_reads_them(self):
        if harness.WINDOWS:
            # ISO-2022-JP's code pages shift, and are not offered.
            self.write("bell.cvd", expected_cvd(b"Bell", SONG))
            for code_page in ["50220", "50221", "50222", "65000"]:
                self.assertEqual(self.run_cvdinfo(
                    "--encoding", code_page, "bell.cvd",
                    errors=f"cvdinfo: unknown encoding {code_page}\n"),
                    (2, ""))
            self.skipTest("Windows offers no encoding that shifts")
        for encoding, name, memo in SHIFTED_TEXTS:
            with self.subTest(encoding=encoding):
                name_bytes = iconv(name.encode(), "UTF-8", encoding)
                memo_bytes = iconv(memo.encode(), "UTF-8", encoding)
                self.write("bell.cvd", expected_cvd(name_bytes, SONG,
                                                    memo_bytes))
                listing, texts = self.listed_in(encoding)
                self.assertIn(f'  AlmName       "{name}"\n', listing)
                self.assertIn(f'  AlmMemo       "{memo}"\n', listing)
                self.assertEqual(texts, {
                    4: {"hex": name_bytes.hex(), "text": name},
                    7: {"hex": memo_bytes.hex(), "text": memo}})

    def test_shifts_that_no_character_needs_are_escaped(self):
        self.skip_unless_native("Windows offers no encoding that shifts")
        bell = iconv("着信音".encode(), "UTF-8", "ISO-2022-JP")
        cases = [
            # A shift that no character follows, alone or at the end.
            ("ISO-2022-JP", b"\x1b$B", "\\x1b\\x24\\x42"),
            ("ISO-2022-JP", bell + b"\x1b$B",
             "着信音\\x1b\\x28\\x42\\x1b\\x24\\x42"),
            ("ISO-2022-KR", b"\x1b$)C\x0e", "\\x1b\\x24\\x29\\x43\\x0e"),
            ("ISO-2022-CN", b"a\x1b$)A", "a\\x1b\\x24\\x29\\x41"),
            # Shifts that the characters after them do not need: into a set
            # and out of it with nothing in it, or into ASCII from ASCII.
            ("ISO-2022-JP", b"a\x1b$B\x1b(Bb",
             "a\\x1b\\x24\\x42\\x1b\\x28\\x42b"),
            ("ISO-2022-JP", b"a\x1b(Bb" + bell,
             "a\\x1b\\x28\\x42b着信音"),
            # One into the set that the text is in, before the shift back
            # that ends it.
            ("ISO-2022-JP", bell[:-3] + b"\x1b$B" + bell[-3:],
             "着信音\\x1b\\x24\\x42"),
            ("ISO-2022-KR", b"\x1b$)Ca\x0e\x0fb", "a\\x0e\\x0fb"),
        ]
        for encoding, stored_name, shown in cases:
            with self.subTest(encoding=encoding, name=stored_name):
                # The characters shown are those that iconv reads.
                self.assertEqual(re.sub(r"\\x[0-9a-f]{2}", "", shown),
                                 iconv(stored_name, encoding, "UTF-8").decode())
                self.write("bell.cvd", expected_cvd(stored_name, SONG,
                                                    stored_name))
                listing, texts = self.listed_in(encoding)
                self.assertIn(f'  AlmName       "{shown}"\n', listing)
                self.assertIn(f'  AlmMemo       "{shown}"\n', listing)
                # As JSON, such a text has its bytes alone.
                self.assertEqual(texts, {4: {"hex": stored_name.hex()},
                                         7: {"hex": stored_name.hex()}})

    def test_unknown_encoding_is_bad_usage(self):
        self.write("bell.cvd", expected_cvd(b"Bell", SONG))
        for name in ["NO-SUCH-CODE", "CP949//IGNORE", "UTF-8//TRANSLIT", ""]:
            for options in [[], ["--json"], ["--check"]]:
                with self.subTest(name=name, options=options):
                    self.assertEqual(self.run_cvdinfo(
                        *options, "--encoding", name, "bell.cvd",
                        errors=f"cvdinfo: unknown encoding {name}\n"),
                        (2, ""))
        self.assertEqual(self.run_cvdinfo(
            "bell.cvd", "--encoding", errors="cvdinfo: --encoding comes after "
            "a FILE; the options come first\n"),
            (2, as_printed(CVDINFO_USAGE)))
        self.assertEqual(self.run_cvdinfo(
            "--encoding", "CP949", "--encoding", "CP932", "bell.cvd",
            errors="cvdinfo: --encoding given twice\n"),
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
                bell = b"\x1b]0;x\x07\n\x7f" + (b"" if harness.WINDOWS
                                               else b"\x9b")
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
                    # Decoded texts and JSON are UTF-8 on every system; the
                    # rest, a reason in the system's language among them, in
                    # the code page on Windows.
                    printed = self.run_cvdinfo(
                        *args, output_encoding="utf-8" if args[0] in (
                            "--encoding", "--json") else None)
                    self.assertEqual(printed[0], status, args)
                    self.assertEqual(control_characters(printed[1]), [], args)
                    if names:
                        self.assertIn(shown, printed[1])

    def test_guide_stores_names_in_the_phones_code_page(self):
        self.skip_unless_native("the example runs in a Linux shell")
        # The quick start's song.mmf, in a home of the case's own; no locale
        # set, as in a bare shell, where iconv told no source encoding
        # fails.
        self.write("bells/song.mmf", SONG)
        path = os.pathsep.join([os.path.dirname(harness.PROGRAM),
                                os.path.dirname(harness.CVDINFO),
                                os.environ["PATH"]])
        env = {name: value for name, value in os.environ.items()
               if name != "LANG" and not name.startswith("LC_")}
        result = subprocess.run(
            ["bash", "-e", "-c", readme_example("code page")], cwd=self.dir,
            env=dict(env, PATH=path, HOME=self.dir), capture_output=True,
            check=True)
        printed = result.stdout.decode()
        for encoding, name, file in [("CP949", "벨소리", "names/song.cvd"),
                                     ("CP932", "着信音", "names/tone.cvd")]:
            self.assertEqual(self.read(file), expected_cvd(
                iconv(name.encode(), "UTF-8", encoding), SONG))
            self.assertIn(f'  AlmName       "{name}"\n', printed)
