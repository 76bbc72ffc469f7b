"""The MMF files that the library writes of samples (the page's "Make a
ringtone"), read by ffmpeg, which is the oracle of SMAF and of its ADPCM:
it must find the rate and the length given and decode the samples that our
decoder does, and our encoder's samples must be as near to the input as
ffmpeg's own encoder at its best. The library is driven through the small
tool smaf_encode, built beside the programs where the build is native.
"""

import array
import binascii
import math
import os
import random
import shutil
import subprocess
import tempfile

from . import harness
from .harness import Case

RATES = [4000, 8000, 11025, 22050, 44100]
# The file's bytes beyond the wave's: the heads, the sequence and the CRC.
FIXED_SIZE = 69
SPEECH = "Ring ring your phone is ringing so pick it up"


def tool():
    return os.path.join(os.path.dirname(harness.PROGRAM), "smaf_encode")


def pcm(samples):
    return array.array("h", samples).tobytes()


def tones(rate, seconds):
    """Music-like: a chord of three notes with harmonics, swelling."""
    n = int(rate * seconds)
    notes = [(440.0, 0.3), (554.37, 0.2), (659.26, 0.15), (1318.5, 0.05)]
    return [round(32767 * (0.6 + 0.4 * math.sin(math.pi * i / n)) *
                  sum(a * math.sin(2 * math.pi * f * i / rate)
                      for f, a in notes)) for i in range(n)]


def noise(rate, seconds, seed=7, scale=0.3):
    randoms = random.Random(seed)
    return [round(32767 * scale * randoms.uniform(-1, 1))
            for _ in range(int(rate * seconds))]


def square(rate, seconds):
    """Full scale, both ends, at 440 Hz."""
    return [32767 if (440 * i // rate) % 2 == 0 else -32768
            for i in range(int(rate * seconds))]


def sweep(rate, seconds):
    """A sine from 50 Hz to the rate's top."""
    n = int(rate * seconds)
    top = rate / 2
    return [round(26000 * math.sin(2 * math.pi * (
        50 * i / rate + (top - 50) * (i / rate) ** 2 / (2 * seconds))))
            for i in range(n)]


def speech(rate, seconds):
    """Words spoken by espeak-ng or, lacking it, ffmpeg's flite; None when
    neither speaks."""
    with tempfile.TemporaryDirectory() as folder:
        wav = os.path.join(folder, "speech.wav")
        if shutil.which("espeak-ng"):
            subprocess.run(["espeak-ng", "-w", wav, SPEECH], check=True,
                           stdout=subprocess.DEVNULL)
            source = ["-i", wav]
        else:
            filters = subprocess.run(["ffmpeg", "-v", "error", "-filters"],
                                     capture_output=True, text=True).stdout
            if " flite " not in filters:
                return None
            source = ["-f", "lavfi", "-i", f"flite=text='{SPEECH}'"]
        raw = subprocess.run(
            ["ffmpeg", "-v", "error", *source, "-ac", "1", "-ar", str(rate),
             "-t", str(seconds), "-f", "s16le", "-"],
            capture_output=True, check=True).stdout
    return list(array.array("h", raw))


def encode(samples, rate, *search):
    """Our MMF file of `samples`; `search` the encoder's widths, if not its
    own."""
    return subprocess.run([tool(), str(rate), *map(str, search)],
                          input=pcm(samples), capture_output=True,
                          check=True).stdout


def decode(mmf):
    """Our decoder's samples of `mmf`, decoded a piece at a time, and the
    rate it found."""
    run = subprocess.run([tool(), "--decode"], input=mmf, capture_output=True,
                         check=True)
    return list(array.array("h", run.stdout)), int(run.stderr)


def ffmpeg_encode(samples, rate, trellis):
    """ffmpeg's MMF file of `samples` at its encoder's `trellis`."""
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "ffmpeg.mmf")
        subprocess.run(
            ["ffmpeg", "-v", "error", "-f", "s16le", "-ar", str(rate), "-ac",
             "1", "-i", "-", "-c:a", "adpcm_yamaha", "-trellis",
             str(trellis), out], input=pcm(samples), check=True)
        with open(out, "rb") as f:
            return f.read()


def ffmpeg_decode(mmf):
    """ffmpeg's samples of `mmf`, and the rate that ffprobe reads."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "sound.mmf")
        with open(path, "wb") as f:
            f.write(mmf)
        raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f",
                              "s16le", "-"], capture_output=True,
                             check=True).stdout
        rate = subprocess.run(
            ["ffprobe", "-v", "error", "-show_entries", "stream=sample_rate",
             "-of", "csv=p=0", path], capture_output=True, text=True,
            check=True).stdout
    return list(array.array("h", raw)), int(rate)


def snr(reference, decoded):
    """The signal-to-noise ratio in dB of `decoded` against `reference`,
    over the reference's length."""
    noise_power = sum((a - b) ** 2 for a, b in zip(reference, decoded))
    power = sum(a * a for a in reference)
    return math.inf if noise_power == 0 else 10 * math.log10(
        power / noise_power)


def quality_signals(rate, seconds):
    """The signals that the encoder is measured on, by name."""
    signals = {"tones": tones(rate, seconds), "noise": noise(rate, seconds)}
    spoken = speech(rate, seconds)
    if spoken:
        signals["speech"] = spoken
    return signals


class Encoding(Case):
    """MMF files written by the library, read by ffmpeg and cvdinfo."""

    def setUp(self):
        super().setUp()
        if harness.WINDOWS or not os.path.exists(tool()):
            self.skipTest("smaf_encode is built only natively")
        if not shutil.which("ffmpeg"):
            self.skipTest("ffmpeg is not installed: it is the oracle")

    def test_ffmpeg_reads_the_rate_length_and_samples_we_decode(self):
        cases = [(name, signal(rate, 0.2), rate) for rate in RATES
                 for name, signal in [("silence", lambda r, s: [0] * int(
                     r * s)), ("square", square), ("sweep", sweep),
                                      ("noise", noise)]]
        # Every length around a byte and around the encoder's frame.
        cases += [(f"{n} samples", noise(8000, 1)[:n], 8000)
                  for n in [1, 2, 3, 4, 4094, 4095, 4096, 4097, 4098, 8193]]
        looks = []
        for name, samples, rate in cases:
            with self.subTest(name, rate=rate):
                mmf = encode(samples, rate)
                self.assertEqual(len(mmf),
                                 FIXED_SIZE + (len(samples) + 1) // 2)
                # SMAF's CRC, CCITT's begun at all ones and inverted.
                crc = binascii.crc_hqx(mmf[:-2], 0xffff) ^ 0xffff
                self.assertEqual(mmf[-2:], crc.to_bytes(2, "big"))
                ours, our_rate = decode(mmf)
                theirs, their_rate = ffmpeg_decode(mmf)
                self.assertEqual((our_rate, their_rate), (rate, rate))
                # An odd count gains one sample, the last byte's second.
                self.assertEqual(len(ours), len(samples) + len(samples) % 2)
                self.assertEqual(ours, theirs)
                looks.append((mmf, rate, len(ours)))
        # cvdinfo's look: SMAF with no fault, of the form and length.
        seen, _ = self.sound_looks([mmf for mmf, _, _ in looks], b"Ring")
        for look, (_, rate, count) in zip(seen, looks):
            seconds = f"{(count * 1000 + rate // 2) // rate / 1000:.3f} s"
            self.assertEqual(
                look, f"SMAF with CNTI, ATR 0 ({rate} Hz, mono, 4-bit "
                f"ADPCM, {seconds}) and a CRC")

    def test_our_encoder_is_as_near_as_ffmpegs_best(self):
        if harness.SANITIZED:
            self.skipTest("the same search as the plain build's, too slow "
                          "under the sanitizers to measure")
        # ffmpeg takes -trellis up to 16 for this codec: its widest search.
        for rate in RATES:
            for name, samples in quality_signals(rate, 0.5).items():
                with self.subTest(name, rate=rate):
                    ours = snr(samples, ffmpeg_decode(encode(samples,
                                                             rate))[0])
                    best = snr(samples, ffmpeg_decode(
                        ffmpeg_encode(samples, rate, 16))[0])
                    self.assertGreaterEqual(ours, best)
