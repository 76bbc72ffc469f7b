"""SMAF sounds made by ffmpeg, packed, listed and taken out again: ffmpeg,
which writes and reads SMAF, is the oracle of the look at sound data.
"""

import json
import os
import re
import shutil
import subprocess
import tempfile

from .harness import Case, DATA_FOLDER, as_printed, expected_cvd


# Real SMAF sounds, made by tests/data/make_smaf_fixtures.sh with ffmpeg: the
# file's name and sample rate.
SMAF_SOUNDS = [("tone_880hz.mmf", 8000), ("tone_1760hz.mmf", 22050)]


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
        run, each packed as a CVD file of its own. The same look as JSON,
        the bells' "sound", goes into self.facts, each checked against the
        words: SMAF or not, and the same faults, the first in the same
        words, as many counted."""
        looks, names = self.sound_looks(sounds)
        status, printed = self.run_cvdinfo("--json", *names)
        self.assertEqual(status, 0)
        self.facts = [json.loads(line)["bell"]["sound"]
                      for line in printed.splitlines()]
        for look, facts in zip(looks, self.facts):
            with self.subTest(look=look):
                self.assertEqual(facts["smaf"], look.startswith("SMAF "))
                but = re.search(r", but (.*?)(?:, and (\d+) more faults?)?$",
                                look)
                self.assertEqual(facts["fault_count"],
                                 0 if not but else 1 + int(but[2] or 0))
                self.assertEqual(len(facts["faults"]),
                                 min(facts["fault_count"], 16))
                if but:
                    self.assertEqual(facts["faults"][0]["words"], but[1])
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
        for (rate, _, channels), sound, look, facts in zip(
                tones, sounds, self.looks(sounds), self.facts):
            with self.subTest(look):
                # As JSON, the same form, for a script to take as it is.
                samples = len(ffmpeg_decodes(sound)) // (2 * channels)
                self.assertEqual(
                    {key: value for key, value in facts.items()
                     if key != "seconds"},
                    {"smaf": True, "rate": rate, "channels": channels,
                     "coding": "ADPCM", "bits": 4, "tracks": 1, "faults": [],
                     "fault_count": 0})
                self.assertAlmostEqual(facts["seconds"], samples / rate,
                                       delta=0.01)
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
        cut = [tone[:length] for length in range(8, len(tone))]
        codes = set()
        for sound, look, facts in zip(mutations, self.looks(mutations),
                                      self.facts):
            decoded = ffmpeg_decodes(sound)
            found = [fault["code"] for fault in facts["faults"]]
            codes.update(found)
            with self.subTest(look=look, decoded=len(decoded)):
                if decoded == in_full:
                    self.assertTrue(look.startswith("SMAF "))
                elif decoded:
                    self.assertTrue(look.startswith("SMAF "))
                    self.assertIn(", but ", look)
                else:
                    self.assertTrue(look.startswith("not SMAF") or
                                    ", but " in look)
                # A sound cut anywhere is told so by its first fault's
                # class, whatever the words.
                if sound in cut:
                    self.assertEqual(found[:1], ["cut_short"])
        # Each class of fault that these sounds pose has its code.
        self.assertEqual(codes, {
            "cut_short", "size_mismatch", "sizes_unwritten", "chunk_overruns",
            "trailing_bytes", "unknown_chunk", "cnti_not_first",
            "repeated_chunk", "chunk_out_of_order", "empty_chunk",
            "no_sequence", "no_wave", "no_track", "adpcm_width", "short_head",
            "undefined_width"})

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
