"""The examples of the documents, run as they are printed: the shell
commands of the README and the user's guide, the manual pages' EXAMPLES, and
the cmd.exe sessions of the Windows README.txt; and the outputs they show,
held against the programs'.
"""

import contextlib
import os
import re
import shlex
import shutil
import subprocess
import tempfile

from . import harness
from .harness import (Case, DATA_FOLDER, DOCUMENTS, expected_cvd, holding,
                      progress, project_version, readme_example, source)

SOURCES = os.path.dirname(os.path.dirname(DATA_FOLDER))


def source_bytes(name):
    with open(os.path.join(SOURCES, name), "rb") as f:
        return f.read()


EXAMPLE_MMF = source_bytes("examples/song.mmf")
EXAMPLE_MEMO = source_bytes("examples/memo.txt")
TONE = source_bytes("tests/data/tone_880hz.mmf")


def readme_block(after):
    """The first code block after the line `after`, as the README or the
    guide prints it."""
    return holding(re.escape(after) + r"\n\n```\n(.*?)```").group(1)


def readme_line(start):
    """The line of the README or the guide that starts with `start` (shown
    once, or the same each time)."""
    (line,) = {line for name in DOCUMENTS
               for line in source(name).splitlines() if line.startswith(start)}
    return line


def in_prose(text):
    """`text` with its runs of white space made single spaces, as a phrase
    of prose reads whatever its line breaks."""
    return " ".join(text.split())


def documents_prose():
    """The README and the guide, in prose: what either of them says."""
    return in_prose("\n".join(source(name) for name in DOCUMENTS))


def manual_examples(page):
    """The blocks of the EXAMPLES section of doc/`page`.in, as a terminal
    shows them: each a list of lines."""
    text = source(f"doc/{page}.in")
    section = text[text.index(".SH EXAMPLES\n"):text.index(".SH SEE ALSO\n")]
    blocks = re.findall(r"^\.EX\n(.*?)^\.EE\n", section, re.S | re.M)
    unescape = {r"\-": "-", r"\(aq": "'", r"\e": "\\", r"\&": ""}
    return [re.sub(r"\\-|\\\(aq|\\e|\\&", lambda m: unescape[m.group()],
                   block).splitlines() for block in blocks]


def joined(lines):
    """Lines that a manual page breaks to fit, each that begins with two
    spaces starting a line again, put back together."""
    whole = []
    for line in lines:
        if line.startswith("  ") or not whole:
            whole.append(line)
        else:
            whole[-1] += " " + line
    return whole


def ffmpeg_decodes(path):
    """The samples that ffmpeg decodes from the sound in `path`, 16-bit."""
    return subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "s16le",
                           "-"], stdin=subprocess.DEVNULL, capture_output=True,
                          check=True).stdout


def ffprobe_seconds(path):
    """The length of the sound in `path`, as ffprobe reads it."""
    probed = subprocess.run(
        ["ffprobe", "-v", "error", "-show_entries", "stream=duration", "-of",
         "default=noprint_wrappers=1:nokey=1", path],
        capture_output=True, text=True, check=True)
    return float(probed.stdout)


class Documents(Case):

    def setUp(self):
        super().setUp()
        self.skip_unless_native("the examples run in a Linux shell")

    def shell(self, commands, cwd=None, home=None, sdl=False, errexit=True):
        """Runs `commands` with bash, as a user types them, with the programs
        under test on the PATH, stopping at a failure unless `errexit` is
        off: the status, standard output and error."""
        env = dict(os.environ, PATH=os.pathsep.join(
            [os.path.dirname(harness.PROGRAM), os.path.dirname(harness.CVDINFO),
             os.environ["PATH"]]))
        if home is not None:
            env["HOME"] = home
        if sdl:
            # ffplay plays into no file, as fast as it can unless told
            # otherwise, and what it is piped is kept in piped.mmf: it ends
            # once its queue is empty, which may be before the device has
            # taken the last samples, so only what it was given is certain.
            env["PATH"] = self.ffplay_keeping_its_input() + os.pathsep + env[
                "PATH"]
            with contextlib.suppress(FileNotFoundError):
                os.remove(self.path("piped.mmf"))
            env.update(SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=os.devnull)
            env.setdefault("SDL_DISKAUDIODELAY", "0")
        options = ["-e", "-o", "pipefail"] if errexit else []
        result = subprocess.run(["bash", *options, "-c", commands],
                                cwd=cwd or self.dir, env=env,
                                stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=120)
        return (result.returncode, result.stdout.decode(),
                result.stderr.decode(errors="replace"))

    def ffplay_keeping_its_input(self):
        """A folder, the case's while it runs, whose ffplay is the system's,
        given its standard input through tee, which keeps it in piped.mmf
        of the case's folder."""
        folder = tempfile.mkdtemp(prefix="tunepak_tools_")
        self.addCleanup(shutil.rmtree, folder)
        script = os.path.join(folder, "ffplay")
        with open(script, "w", encoding="utf-8") as f:
            f.write(f"#!/bin/sh\ntee {shlex.quote(self.path('piped.mmf'))} | "
                    f'exec {shlex.quote(shutil.which("ffplay"))} "$@"\n')
        os.chmod(script, 0o755)
        return folder

    def need_ffmpeg(self):
        if not shutil.which("ffmpeg") or not shutil.which("ffplay"):
            self.skipTest("ffmpeg and ffplay are not installed")

    def test_quick_start_packs_the_example_outside_the_sources(self):
        sources_before = sorted(os.walk(os.path.join(SOURCES, "examples")))
        status, printed, _ = self.shell(readme_example("first bell"),
                                        cwd=SOURCES, home=self.dir)
        self.assertEqual(status, 0)
        self.assertEqual(sorted(os.walk(os.path.join(SOURCES, "examples"))),
                         sources_before)
        self.assertEqual(sorted(os.listdir(self.path("bells"))),
                         ["memo.txt", "song.cvd", "song.mmf"])
        cvd = expected_cvd(b"Bell", EXAMPLE_MMF, EXAMPLE_MEMO)
        self.assertEqual(self.read("bells/song.cvd"), cvd)
        # The version, tunepak's steps, then the listing that the guide
        # shows of it, whose look the quick start quotes.
        version = f"tunepak {project_version()}"
        self.assertIn(f"`{version}`", source("README.md"))
        steps = progress("song.mmf", "song.cvd", memo=True) + "\nDone\n"
        listing = readme_block("status 0:")
        self.assertEqual(printed, version + "\n" + steps + listing)
        look = re.search(r"; (SMAF .*)$", listing.splitlines()[-1]).group(1)
        self.assertIn(f"`{look}`", in_prose(source("README.md")))

    def test_options_example_packs_once(self):
        # As the guide says: the bell, its memo and the output named, and
        # a second run refused, the file as it was.
        self.write("song.mmf", EXAMPLE_MMF)
        self.write("memo.txt", b"not this one")
        self.write("notes/anna.txt", EXAMPLE_MEMO)
        os.mkdir(self.path("bells"))
        commands = readme_example("options")
        self.assertEqual(self.shell(commands)[:2], (0, progress(
            "song.mmf", "bells/morning.cvd", "notes/anna.txt") + "\nDone\n"))
        cvd = expected_cvd(b"-Morning-", EXAMPLE_MMF, EXAMPLE_MEMO)
        self.assertEqual(self.read("bells/morning.cvd"), cvd)
        self.assertEqual(self.shell(commands, errexit=False)[0], 1)
        self.assertEqual(self.read("bells/morning.cvd"), cvd)
        self.assertEqual(self.tree(), ["bells/morning.cvd", "memo.txt",
                                       "notes/anna.txt", "song.mmf"])

    def test_damaged_example_gives_the_line_shown(self):
        cvd = bytearray(expected_cvd(b"Bell", EXAMPLE_MMF, EXAMPLE_MEMO))
        length_at = len(cvd) - len(EXAMPLE_MMF) - 4  # AlmData's length
        cvd[length_at:length_at + 4] = (10000).to_bytes(4, "little")
        self.write("song.cvd", cvd)
        line = readme_block("changed to 10000:").rstrip("\n")
        self.assertEqual(self.run_cvdinfo("song.cvd"), (1, line + "\n"))
        text = source("doc/cvdinfo.1.in")
        manual = re.search(r"has its length changed to 10000.*?\.EX\n(.*?)\.EE",
                           text, re.S).group(1)
        self.assertEqual(" ".join(manual.splitlines()), line)

    def test_looks_shown_are_those_of_the_sounds(self):
        # The guide's lines of a tone of ffmpeg's, the tone cut short by 100
        # bytes and one that begins "RIFF"; the manual page's, broken to fit.
        sounds = [TONE, TONE[:-100], b"RIFF" + TONE[4:]]
        starts = ["  AlmData       1107 bytes: 4d", "  AlmData       1007 bytes",
                  "  AlmData       1107 bytes: 52"]
        shown = []
        for sound, start in zip(sounds, starts):
            self.write("tone.cvd", expected_cvd(b"Tone", sound))
            status, listing = self.run_cvdinfo("tone.cvd")
            self.assertEqual(status, 0)
            self.assertEqual(listing.splitlines()[-1], readme_line(start))
            shown.append(readme_line(start))
        manual = [line for block in manual_examples("cvdinfo.1")
                  for line in joined(block) if line.startswith("  AlmData")]
        self.assertEqual(manual, shown)

    def test_guide_builds_a_catalogue_and_lists_the_bells_with_jq(self):
        self.skip_unless_native("the examples run in a Linux shell")
        # A file whose name begins with "-" is among them: it is listed, not
        # taken for an option.
        self.write("tone.cvd", expected_cvd(
            harness.iconv("벨소리".encode(), "UTF-8", "CP949"), TONE))
        self.write("song.cvd", expected_cvd(b"\xc7", b"MMMD\x00\x01"))
        self.write("-x.cvd", expected_cvd(b"X", TONE[:-100]))
        self.write("cut.cvd", b"MMMD\x00\x01")
        catalogue = [
            "-x.cvd\tX\t0.231",
            "cut.cvd\tdamaged\tthe database name is cut short: it takes 20 "
            "bytes, and 6 remain",
            "song.cvd\tc7\t?",
            "tone.cvd\t벨소리\t0.256"]
        bells = ["X\t0.231\t8000", "c7\t\t", "벨소리\t0.256\t8000"]
        # The pipelines end with cvdinfo's status: 1 for the damaged file.
        for example, status, lines in [("catalogue", 1, catalogue),
                                       ("jq", 1, bells)]:
            with self.subTest(example):
                found, printed, errors = self.shell(readme_example(example),
                                                    errexit=False)
                self.assertEqual((found, sorted(printed.splitlines())),
                                 (status, sorted(lines)), errors)
        # The JSON that the pipelines read, held against the schema.
        self.assertEqual(self.run_cvdinfo(
            "--json", "--encoding", "CP949", "--", "-x.cvd", "cut.cvd",
            "song.cvd", "tone.cvd")[0], 1)
        # Without "--", "-x.cvd" is an unknown option: bad usage, which
        # pipefail shows.
        without = readme_example("catalogue").replace(" -- ", " ")
        self.assertEqual(self.shell(without, errexit=False)[:2], (2, ""))
        os.remove(self.path("cut.cvd"))
        found, printed, errors = self.shell(readme_example("catalogue"),
                                            errexit=False)
        self.assertEqual((found, sorted(printed.splitlines())),
                         (0, sorted(catalogue[:1] + catalogue[2:])), errors)

    def test_lost_output_ends_with_status_1(self):
        self.write("song.mmf", EXAMPLE_MMF)
        status, printed, errors = self.shell(readme_example("lost output"),
                                             errexit=False)
        self.assertEqual((status, printed), (0, "status 1\nstatus 1\n"))
        self.assertEqual(errors, "tunepak: cannot write the messages to "
                         "standard output; song.cvd is complete\n" * 2)
        self.assertEqual(self.read("song.cvd"),
                         expected_cvd(b"Bell", EXAMPLE_MMF))

    def make_song(self, name, seconds, form):
        """A song of the user's, a tone of `seconds` in the form that ffmpeg's
        options `form` give, in the case's folder."""
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                        f"sine=frequency=440:duration={seconds}", *form,
                        self.path(name)], check=True)

    def test_ringtone_from_a_song(self):
        # An MP3 file longer than a ring and a WAV file of a CD's kind, which
        # the plain command fails on, in the home folder; the README's
        # commands, run as printed, then make a ringtone of each in
        # ~/ringtone and play it (into a file).
        self.need_ffmpeg()
        songs = [("song.mp3", 40, ["-ar", "48000", "-ac", "1"],
                  "Unsupported sample rate 48000, supported are 4000, 8000, "
                  "11025, 22050 and 44100"),
                 ("song.wav", 2, ["-ar", "44100", "-ac", "2"],
                  "Yamaha SMAF stereo is experimental")]
        for song, length, form, refusal in songs:
            with self.subTest(song):
                self.fresh_folder()
                self.make_song(song, length, form)
                commands = readme_example("ringtone")
                if song != "song.mp3":
                    commands = commands.replace("song.mp3", song)
                ringtone = self.path("ringtone")
                os.mkdir(ringtone)
                # The plain command: status 1, and an empty file left.
                status, _, errors = self.shell(f"ffmpeg -i ~/{song} song.mmf",
                                               cwd=ringtone, home=self.dir)
                self.assertEqual(status, 1)
                self.assertIn(refusal, errors)
                self.assertIn("Conversion failed!", errors)
                self.assertEqual(self.read("ringtone/song.mmf"), b"")
                # Which tunepak packs, with a note, and cvdinfo tells.
                status, _, errors = self.shell("tunepak Bell song.mmf",
                                               cwd=ringtone)
                note = "tunepak: note: song.mmf is empty; packed as it is"
                self.assertEqual((status, errors), (0, note + "\n"))
                self.assertIn(f"`{note}`", documents_prose())
                self.assertTrue(self.run_cvdinfo("ringtone/song.cvd")[
                    1].endswith("; not SMAF: too short (0 bytes)\n"))
                os.remove(self.path("ringtone/song.cvd"))
                # Tried again, ffmpeg does not replace it unasked, and the
                # "&&" packs nothing.
                status, _, errors = self.shell(commands, home=self.dir)
                self.assertNotEqual(status, 0)
                self.assertIn("Overwrite? [y/N]", errors)
                self.assertEqual(os.listdir(ringtone), ["song.mmf"])
                os.remove(self.path("ringtone/song.mmf"))

                status, printed, errors = self.shell(commands, home=self.dir,
                                                     sdl=True)
                self.assertEqual(status, 0, errors)
                mmf = self.read("ringtone/song.mmf")
                self.assertEqual(mmf[:4], b"MMMD")
                self.assertEqual(self.read("ringtone/song.cvd"),
                                 expected_cvd(b"Bell", mmf))
                steps = progress("song.mmf", "song.cvd") + "\nDone\n"
                self.assertTrue(printed.startswith(steps), printed)
                look = [line for line in printed.splitlines()
                        if line.startswith("  AlmData ")][-1]
                seconds = float(re.fullmatch(
                    rf"  AlmData       {len(mmf)} bytes: 4d 4d 4d 44 .*; SMAF "
                    r"with CNTI, OPDA and ATR 0 \(8000 Hz, mono, 4-bit "
                    r"ADPCM, (\d+\.\d{3}) s\)", look).group(1))
                self.assertAlmostEqual(
                    seconds, ffprobe_seconds(self.path("ringtone/song.mmf")),
                    delta=0.01)
                # Its first 30 seconds, and the few blocks of 1024 samples
                # that ffmpeg's decoding and resampling round it up to.
                self.assertGreaterEqual(seconds, min(length, 30))
                self.assertLess(seconds, min(length, 30) + 0.25)
                # ffplay read the sound from the pipe as SMAF, all of it.
                self.assertIn("Audio: adpcm_yamaha, 8000 Hz, mono", errors)
                self.assert_played("ringtone/song.mmf")
                if song == "song.wav":  # the guide's WAV file of 2 seconds
                    self.assertEqual(look, readme_line(
                        f"    AlmData       {len(mmf)} bytes")[2:])
                # The sound taken out through a pipe, as the cvdinfo section
                # shows it, is what ffprobe is said to find.
                status, _, errors = self.shell(readme_example("piped sound"),
                                               cwd=ringtone, sdl=True)
                self.assertEqual(status, 0, errors)
                self.assert_played("ringtone/song.mmf")
                stream = ("Stream #0:0: Audio: adpcm_yamaha, 8000 Hz, mono, "
                          "s16, 32 kb/s")
                self.assertIn(stream, errors)
                self.assertIn(f"`{stream}`", documents_prose())

    def test_examples_in_one_home_leave_one_another_alone(self):
        # The README's first bell, then its ringtone, then the guide's names
        # in the phones' code pages, as a user types them in turn in one home
        # folder, with a memo.txt of their own there: no example asks a
        # question, and none takes or replaces another's files.
        self.need_ffmpeg()
        self.make_song("song.mp3", 3, ["-ar", "48000", "-ac", "1"])
        self.write("memo.txt", b"the user's own")
        status, _, errors = self.shell(readme_example("first bell"),
                                       cwd=SOURCES, home=self.dir)
        self.assertEqual(status, 0, errors)
        bells = {name: self.read(f"bells/{name}")
                 for name in os.listdir(self.path("bells"))}
        self.assertEqual(bells, {
            "song.mmf": EXAMPLE_MMF, "memo.txt": EXAMPLE_MEMO,
            "song.cvd": expected_cvd(b"Bell", EXAMPLE_MMF, EXAMPLE_MEMO)})
        status, _, errors = self.shell(readme_example("ringtone"),
                                       home=self.dir, sdl=True)
        self.assertEqual(status, 0, errors)
        self.assertNotIn("Overwrite", errors)
        mmf = self.read("ringtone/song.mmf")
        self.assertEqual(mmf[:4], b"MMMD")
        self.assertEqual(self.read("ringtone/song.cvd"),
                         expected_cvd(b"Bell", mmf))
        self.assertEqual(sorted(os.listdir(self.path("ringtone"))),
                         ["song.cvd", "song.mmf"])
        status, _, errors = self.shell(readme_example("code page"),
                                       home=self.dir)
        self.assertEqual(status, 0, errors)
        self.assertEqual(sorted(os.listdir(self.path("names"))),
                         ["song.cvd", "song.mmf", "tone.cvd"])
        self.assertEqual({name: self.read(f"bells/{name}")
                          for name in os.listdir(self.path("bells"))}, bells)
        self.assertEqual(self.read("memo.txt"), b"the user's own")

    def test_tunepak_manual_examples(self):
        self.need_ffmpeg()
        blocks = manual_examples("tunepak.1")
        self.assertEqual(len(blocks), 4)
        # Each block in a folder of its own: its inputs, and what it makes.
        self.write("song.mmf", EXAMPLE_MMF)
        self.assertEqual(self.shell("\n".join(blocks[0]))[0], 0)
        self.assertEqual(self.read("song.cvd"),
                         expected_cvd(b"Bell", EXAMPLE_MMF))
        self.fresh_folder()
        self.write("sounds/morning.mmf", EXAMPLE_MMF)
        self.assertEqual(self.shell("\n".join(blocks[1]))[0], 0)
        self.assertEqual(self.read("ringtone.cvd"), expected_cvd(
            b"Morning bell", EXAMPLE_MMF, b"From Anna"))
        self.fresh_folder()
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                        "sine=frequency=440:duration=1", "-ar", "48000",
                        self.path("song.mp3")], check=True)
        self.assertEqual(self.shell("\n".join(blocks[2]))[0], 0)
        self.assertEqual(self.read("song.cvd"),
                         expected_cvd(b"Bell", self.read("song.mmf")))
        # The script's: no memo, whatever memo.txt holds, and a ring.cvd
        # that is there left as it is.
        self.fresh_folder()
        self.write("song.mmf", EXAMPLE_MMF)
        self.write("memo.txt", EXAMPLE_MEMO)
        self.assertEqual(self.shell("\n".join(blocks[3]))[0], 0)
        ring = expected_cvd(b"-Ring-", EXAMPLE_MMF)
        self.assertEqual(self.read("ring.cvd"), ring)
        self.assertEqual(self.shell("\n".join(blocks[3]), errexit=False)[0],
                         1)
        self.assertEqual(self.read("ring.cvd"), ring)

    def test_cvdinfo_manual_examples(self):
        self.need_ffmpeg()
        commands = [block for block in manual_examples("cvdinfo.1")
                    if not block[0].startswith("  ")]
        bell = harness.iconv("벨소리".encode(), "UTF-8", "CP949")
        self.write("song.mmf", EXAMPLE_MMF)
        self.write("song.cvd", expected_cvd(bell, EXAMPLE_MMF, EXAMPLE_MEMO))
        self.write("tone.cvd", expected_cvd(
            harness.iconv("着信音".encode(), "UTF-8", "CP932"), TONE))
        status, printed, errors = self.shell(
            "\n".join(line for block in commands for line in block), sdl=True)
        self.assertEqual(status, 0, errors)
        self.assertIn('  AlmName       "着信音"\n', printed)
        self.assertIn('  AlmName       "벨소리"\n', printed)
        self.assertEqual(len(self.read("bells.jsonl").splitlines()), 2)
        self.assert_of_schema(self.read("bells.jsonl").decode())
        self.assertEqual(self.read("saved-memo.txt"), EXAMPLE_MEMO)
        self.assertEqual(self.read("copy.mmf"), EXAMPLE_MMF)
        self.assertIn("Audio: adpcm_yamaha, 8000 Hz, mono", errors)
        self.assert_played("song.mmf")

    def test_ci_runs_the_commands_that_contributing_shows(self):
        # .ci/run types the blocks of CONTRIBUTING.md marked for it, each
        # line as printed (a list of "&&" ends with "|| exit 1" there).
        ran = {line.removesuffix(" || exit 1")
               for line in source(".ci/run").splitlines()}
        blocks = re.findall(r"<!-- run by \.ci/run -->\n```sh\n(.*?)```",
                            source("CONTRIBUTING.md"), re.S)
        self.assertEqual(len(blocks), 5)
        self.assertEqual([line for block in blocks
                          for line in block.splitlines() if line not in ran],
                         [])

    def assert_played(self, mmf_name):
        """ffplay was piped the sound of the file `mmf_name` whole: ffmpeg
        decodes from what it was piped the samples that it decodes from the
        file, and they are not all silence."""
        samples = ffmpeg_decodes(self.path(mmf_name))
        self.assertTrue(samples.strip(b"\0"))
        self.assertEqual(ffmpeg_decodes(self.path("piped.mmf")), samples)


class WindowsReadme(Case):
    """doc/README-windows.txt, the README.txt of the Windows .zip: plain
    text, and sessions of cmd.exe that are true."""

    PROMPT = "C:\\tunepak\\example> "
    FOLDER = "C:\\tunepak"  # where the text unpacks the .zip

    def unpacking_steps(self):
        """The commands that the text types before its sessions, as a new
        console's first: those shown under UNPACKING."""
        # Two empty lines come before each heading.
        section = next(part for part in
                       source("doc/README-windows.txt").split("\n\n\n")
                       if part.startswith("UNPACKING\n"))
        return [line[4:] for line in section.splitlines()
                if line.startswith("    ")]

    def sessions(self):
        """The commands typed at the prompt in the text's examples, each
        with the lines shown after it."""
        lines = source("doc/README-windows.txt").splitlines()
        found, i = [], 0
        while i < len(lines):
            if not lines[i].startswith("    " + self.PROMPT):
                i += 1
                continue
            block = []
            while i < len(lines) and (not lines[i] or
                                      lines[i].startswith("    ")):
                block.append(lines[i][4:])
                i += 1
            while not block[-1]:
                block.pop()
            for line in block:
                if line.startswith(self.PROMPT):
                    found.append((line[len(self.PROMPT):], []))
                else:
                    found[-1][1].append(line)
        return found

    def test_plain_text_within_78_columns(self):
        # ASCII, which Notepad of every Windows shows as it is.
        text = source("doc/README-windows.txt")
        self.assertTrue(text.isascii())
        for number, line in enumerate(text.splitlines(), 1):
            with self.subTest(line=number):
                self.assertLessEqual(len(line), 78)
                self.assertNotIn("\t", line)
                # No Markdown: headings, code, lists, emphasis.
                self.assertIsNone(re.match(
                    r"#|[-=]+$|\s*```|\s*[-*+] |.*\*\*|.*`[^`\s][^`]*`",
                    line))
        self.assertTrue(text.endswith("\n"))

    def test_sessions_in_cmd(self):
        if not harness.WINDOWS:
            self.skipTest("the sessions are of cmd.exe")
        sessions = self.sessions()
        self.assertTrue(sessions)
        # The folder as the .zip unpacks, under a folder of this case's in
        # place of C:\tunepak (Wine's Z: is the root): the programs, and
        # the example in a folder of its own. One batch file types the
        # steps and then the commands in turn, without echoing them.
        steps = self.unpacking_steps()
        self.assertEqual([step for step in steps if self.FOLDER in step],
                         steps)
        folder = self.path("tunepak")
        os.makedirs(os.path.join(folder, "example"))
        for program in [harness.PROGRAM, harness.CVDINFO]:
            shutil.copy(program, folder)
        for name in ["song.mmf", "memo.txt"]:
            shutil.copy(os.path.join(SOURCES, "examples", name),
                        os.path.join(folder, "example"))
        unpacked = "Z:" + folder.replace("/", "\\")
        with open(self.path("session.cmd"), "w", newline="\r\n") as batch:
            batch.write("@echo off\n")
            batch.writelines(step.replace(self.FOLDER, unpacked) + "\n"
                             for step in steps)
            batch.writelines(command + "\n" for command, _ in sessions)
        result = subprocess.run([*harness.LAUNCHER, "cmd", "/c", "session.cmd"],
                                cwd=self.dir, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, timeout=120)
        shown = result.stdout.decode(harness.CODE_PAGE)
        self.assertNotIn("\n", shown.replace("\r\n", ""))
        # "..." stands for lines left out.
        expected = "".join("(?:.*\n)*?" if line == "..." else
                           re.escape(line) + "\n"
                           for _, lines in sessions for line in lines)
        self.assertRegex(shown.replace("\r\n", "\n"), f"^{expected}$")
        # Every output beside the example, none beside the programs, and
        # the example as it came.
        self.assertEqual(sorted(os.listdir(folder)), sorted(
            ["example", *map(os.path.basename, [harness.PROGRAM,
                                                harness.CVDINFO])]))
        example = os.path.join("tunepak", "example")
        read = lambda name: self.read(os.path.join(example, name))
        self.assertEqual(read("song.mmf"), EXAMPLE_MMF)
        self.assertEqual(read("memo.txt"), EXAMPLE_MEMO)
        self.assertEqual(read("copy.mmf"), EXAMPLE_MMF)
        self.assertEqual(read("song.cvd"),
                         expected_cvd(b"Bell", EXAMPLE_MMF, EXAMPLE_MEMO))
        self.assertEqual(read("morning.cvd"), expected_cvd(
            b"Morning bell", EXAMPLE_MMF, EXAMPLE_MEMO))
        self.assertEqual(read("ring.cvd"), expected_cvd(b"-Ring", EXAMPLE_MMF))

    def test_programs_need_nothing_installed(self):
        # Only DLLs that every Windows has. (.ci/check-packages checks that
        # they ask for Windows 6.0, Vista.)
        if not harness.WINDOWS:
            self.skipTest("Windows programs only")
        for program in [harness.PROGRAM, harness.CVDINFO]:
            with self.subTest(program):
                dump = subprocess.run(["objdump", "-p", program],
                                      capture_output=True, text=True,
                                      check=True).stdout
                self.assertEqual(re.findall(r"DLL Name: (\S+)", dump),
                                 ["KERNEL32.dll", "msvcrt.dll", "ntdll.dll"])
