#!/usr/bin/env python3
"""Times tunepak and cvdinfo --extract against the floor of their jobs,
measures the memory that cvdinfo takes to list large files, and times cvdinfo
over a collection of small files in one run against a run for each.

The floor is a process that writes the same bytes and nothing else. For
packing, that is `cat` of the front of the CVD file (everything before the
MMF data, prepared here) and the MMF file, into the destination; for
extracting, `cat` of the MMF file. For each input size each program and its
floor run in turn, many times, each writing a new file; the script then
checks that every output it kept is the expected file and prints the median
wall times, their ratio and the program's peak resident memory; tunepak is
timed both into a new file and over the file of its run before, which it
replaces. It also times what flushing each new CVD file to the disk (fsync)
would add to a run. Then it
lists files of many records, of a record count far beyond what the file
holds, and of a long memo with cvdinfo, and prints its peak memory beside
each file's size. It times cvdinfo listing, checking and extracting (into a
file and into standard output) a CVD file of a SMAF sound of 256 MiB, with
its peak memory, beside `cat` of the same bytes. Last, it writes 1,000 CVD files that each hold a real SMAF
ringtone of 1.1 KiB, as tunepak packs it, checks what cvdinfo prints of them,
and times one run of cvdinfo (and of cvdinfo --check, and of cvdinfo --json)
over all of them against 1,000 runs, one for each file, and prints the
ratios. Where the browser page is built, it times packing a 1 MiB and a
64 MiB MMF file in it, in headless Chromium, against the native program,
and checks that the page's files are the native ones, times listing
1,000 small CVD files chosen at once in it (and again in another
encoding) against one native cvdinfo run over them, and measures the
browser's peak memory as the page lists a CVD file of a 1 GiB sound, saves
its sound and plays it, and as it packs a 256 MiB MMF file, each page figure
beside its goal. With the tool smaf_encode of a native test build,
it prints the ADPCM encoder's signal-to-noise ratio at each of SMAF's
rates beside ffmpeg's (-trellis 0 and 16) on the same samples (music-like
tones, speech, noise), and its speed in samples a second, natively and,
where the page is built, in it (the worker's makeRingtone, whose file must
be the native one); --encoder-only prints that alone. It prints figures;
it sets no pass mark.

Usage: bench/bench.py [--program PATH] [--cvdinfo PATH] [--repetitions N]
                      [--page PATH] [--folder DIR] [--encoder PATH]
                      [--encoder-only]
Peak memory is read by GNU time (/usr/bin/time), which runs the program apart
from the timed runs.
"""

import argparse
import array
import json
import math
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests"))
from end_to_end.harness import HEADER, expected_cvd, with_records  # noqa: E402
from end_to_end import encoding  # noqa: E402

# belldb/ringtone.h's kRingtonePeak: the page brings a ring's peak to it.
RINGTONE_PEAK = 32767 * 0.98
SIZES = [("1 KiB", 1 << 10), ("1 MiB", 1 << 20), ("64 MiB", 64 << 20)]
COLLECTION_SIZE = 1000
COLLECTION_SOUND = os.path.join(os.path.dirname(__file__), "..", "tests",
                                "data", "tone_880hz.mmf")
# Rounds of a run for each file: each round is COLLECTION_SIZE runs.
COLLECTION_ROUNDS = 5
WARM_UP_RUNS = 3
MEMORY_RUNS = 5
LARGE_SOUND_SIZE = 256 << 20
CREATE = os.O_WRONLY | os.O_CREAT | os.O_TRUNC
GNU_TIME = "/usr/bin/time"


def timed_run(argv, stdout_path, stdout_flags):
    """Wall time in seconds of one run of `argv`, standard output redirected
    to `stdout_path` as a shell would do it."""
    start = time.perf_counter()
    pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=[
        (os.POSIX_SPAWN_OPEN, 1, stdout_path, stdout_flags, 0o644)])
    _, status = os.waitpid(pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{argv[0]} failed: {argv}")
    return elapsed


def peak_memory_kib(argv, status=0):
    """A program's peak resident set in KiB, as GNU time reports it; the
    program must end with `status`. A child of this script would count the
    script's own pages from before its exec."""
    result = subprocess.run([GNU_TIME, "-f", "%M", *argv],
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            text=True)
    if result.returncode != status:
        sys.exit(f"{argv[0]} ended with {result.returncode}: {argv}")
    return int(result.stderr.split()[-1])


def read(path):
    with open(path, "rb") as f:
        return f.read()


def compare(ours, floor, expected, repetitions, over_existing=False):
    """(our median, the floor's median, our peak KiB) for two commands, each
    (argv, where its standard output goes, how that is opened, the file it
    writes), that must both write `expected`: each run into a new file, or
    `over_existing` into the file of the run before."""

    def fresh(output):
        if over_existing and not os.path.exists(output):
            with open(output, "wb") as f:
                f.write(expected)
        if not over_existing and os.path.exists(output):
            os.remove(output)  # every run creates its file anew

    def run(command):
        argv, stdout_path, stdout_flags, output = command
        fresh(output)
        return timed_run(argv, stdout_path, stdout_flags)

    def peak():
        fresh(ours[3])
        return peak_memory_kib(ours[0])

    def check_outputs():
        for *_, output in (ours, floor):
            if read(output) != expected:
                sys.exit(f"{output} is not the expected file "
                         f"({len(expected)} bytes)")

    for _ in range(WARM_UP_RUNS):
        run(ours)
        run(floor)
        check_outputs()
    times = {"ours": [], "floor": []}
    pair = [("ours", ours), ("floor", floor)]
    for repetition in range(repetitions):
        # Alternate which goes first, so that neither gains from the other.
        for label, command in pair[::1 if repetition % 2 else -1]:
            times[label].append(run(command))
    check_outputs()
    peak_kib = max(peak() for _ in range(MEMORY_RUNS))
    return (statistics.median(times["ours"]),
            statistics.median(times["floor"]), peak_kib)


def measure(tunepak, cvdinfo, size, repetitions):
    """Packing an MMF file of `size` bytes, then extracting it again: a
    (program, our median, the floor's median, our peak KiB) for each."""
    mmf = b"MMMD" + random.Random(size).randbytes(size - 4)
    with open("song.mmf", "wb") as f:
        f.write(mmf)
    cvd = expected_cvd(b"Bell", mmf)
    with open("front.bin", "wb") as f:
        f.write(cvd[:-len(mmf)])
    packings = [compare(
        ([tunepak, "Bell", "song.mmf"], os.devnull, os.O_WRONLY, "song.cvd"),
        (["cat", "front.bin", "song.mmf"], "floor.cvd", CREATE, "floor.cvd"),
        cvd, repetitions, over_existing) for over_existing in (False, True)]
    extracting = compare(
        ([cvdinfo, "--extract", "out.mmf", "song.cvd"], os.devnull,
         os.O_WRONLY, "out.mmf"),
        (["cat", "song.mmf"], "floor.mmf", CREATE, "floor.mmf"),
        mmf, repetitions)
    return [("tunepak, new file", *packings[0]),
            ("tunepak over a file", *packings[1]),
            ("cvdinfo --extract", *extracting)], flush_time(cvd, repetitions)


def flush_time(data, repetitions):
    """The median time that flushing a new file of `data` to the disk
    (fsync) takes once it is written: what a run would add if it made sure
    of its file before putting it in the destination's place."""
    times = []
    for _ in range(min(repetitions, 21)):
        fd = os.open("flushed.bin", CREATE, 0o600)
        os.write(fd, data)
        start = time.perf_counter()
        os.fsync(fd)
        times.append(time.perf_counter() - start)
        os.close(fd)
        os.remove("flushed.bin")
    return statistics.median(times)


def listing_files():
    """(what, the file's bytes, cvdinfo's status) for the files whose listing
    is measured."""
    records = 10_000_000
    yield (f"{records:,} records of no fields", with_records(
        HEADER, records, bytes(records)), 0)
    yield (f"damaged: a record count of {(1 << 32) - 1:,} and {records:,} "
           "bytes", with_records(HEADER, (1 << 32) - 1, bytes(records)), 1)
    yield ("a memo of 64 MiB, each byte shown as \\x01",
           expected_cvd(b"Bell", b"MMMD", b"\x01" * (64 << 20)), 0)


def large_sound(size):
    """A SMAF sound of `size` bytes as ffmpeg writes one: contents info,
    optional data, and an audio track of 8000 Hz 4-bit ADPCM whose wave
    takes the rest."""
    front = sound_front(size)
    return front + random.Random(size).randbytes(size - len(front))


def sound_front(size):
    """The chunks' heads before the wave's data of large_sound(size)."""
    def chunk(chunk_id, body_size):
        return chunk_id + body_size.to_bytes(4, "big")
    wave = size - 83
    front = (chunk(b"MMMD", size - 8) + chunk(b"CNTI", 5) + b"\0\1\1\0\0" +
             chunk(b"OPDA", 8) + b"VN:Lavf," + chunk(b"ATR\0", wave + 38) +
             b"\0\0\x11\0\2\2" + chunk(b"Atsq", 16) + bytes(16) +
             chunk(b"Awa\1", wave))
    return front


def time_large_file(cvdinfo, repetitions):
    """cvdinfo on a CVD file of a large SMAF sound: (what, our median, the
    median of cat of the sound, our peak KiB, cat's peak KiB) for listing,
    checking and extracting it."""
    mmf = large_sound(LARGE_SOUND_SIZE)
    with open("large.mmf", "wb") as f:
        f.write(mmf)
    with open("large.cvd", "wb") as f:
        f.write(expected_cvd(b"Tone", mmf))
    listed = subprocess.run([cvdinfo, "large.cvd"], stdout=subprocess.PIPE,
                            check=True, text=True).stdout
    if not listed.endswith("; SMAF with CNTI, OPDA and ATR 0 (8000 Hz, mono, "
                           "4-bit ADPCM, 67108.843 s)\n"):
        sys.exit("cvdinfo did not list the large sound as expected")
    cat = (["cat", "large.mmf"], "floor.mmf", CREATE, "floor.mmf")
    cat_peak = max(peak_memory_kib(cat[0]) for _ in range(MEMORY_RUNS))
    rows = []
    for what, argv, output in [
            ("cvdinfo --extract OUT FILE",
             [cvdinfo, "--extract", "out.mmf", "large.cvd"], None),
            ("cvdinfo --extract - FILE > OUT",
             [cvdinfo, "--extract", "-", "large.cvd"], "piped.mmf")]:
        ours = (argv, output or os.devnull, CREATE if output else os.O_WRONLY,
                output or "out.mmf")
        rows.append((what, *compare(ours, cat, mmf, repetitions), cat_peak))
        if os.path.exists(ours[3]):
            os.remove(ours[3])  # the next one writes anew
    floor = rows[0][2]
    for what, argv in [("cvdinfo FILE", [cvdinfo, "large.cvd"]),
                       ("cvdinfo --check FILE",
                        [cvdinfo, "--check", "large.cvd"])]:
        times = [timed_run(argv, os.devnull, os.O_WRONLY)
                 for _ in range(repetitions)]
        peak = max(peak_memory_kib(argv) for _ in range(MEMORY_RUNS))
        rows.append((what, statistics.median(times), floor, peak, cat_peak))
    for name in ("large.mmf", "large.cvd", "floor.mmf"):
        os.remove(name)
    return rows


def time_collection(cvdinfo, repetitions):
    """Wall times over a folder of small CVD files: (what, median seconds)
    for one run over all of them, with and without --check, and for a run
    for each file, all the runs counted together."""
    with open(COLLECTION_SOUND, "rb") as f:
        mmf = f.read()
    os.mkdir("collection")
    names = [os.path.join("collection", f"{i:04}.cvd")
             for i in range(COLLECTION_SIZE)]
    for i, name in enumerate(names):
        with open(name, "wb") as f:
            f.write(expected_cvd(f"Tone {i}".encode(), mmf))

    def printed(argv):
        return subprocess.run(argv, stdout=subprocess.PIPE, check=True,
                              text=True).stdout

    # Every file listed under its name, each with its sound seen as SMAF;
    # as JSON, an object for each, in the files' order.
    listing = printed([cvdinfo, *names])
    objects = [json.loads(line)
               for line in printed([cvdinfo, "--json", *names]).splitlines()]
    if (listing.count(".cvd:\n") != len(names) or
            listing.count("; SMAF with CNTI, OPDA and ATR 0 (8000 Hz, mono, "
                          "4-bit ADPCM, 0.256 s)\n") != len(names) or
            [o["file"]["text"] for o in objects] != names or
            printed([cvdinfo, "--check", *names]) != ""):
        sys.exit("cvdinfo did not list or check the collection as expected")

    def median(argvs, rounds):
        return statistics.median(
            sum(timed_run(argv, os.devnull, os.O_WRONLY) for argv in argvs)
            for _ in range(rounds))

    results = [
        (f"one run: cvdinfo FILE... ({COLLECTION_SIZE:,} files)",
         median([[cvdinfo, *names]], repetitions)),
        (f"one run: cvdinfo --check FILE... ({COLLECTION_SIZE:,} files)",
         median([[cvdinfo, "--check", *names]], repetitions)),
        (f"one run: cvdinfo --json FILE... ({COLLECTION_SIZE:,} files)",
         median([[cvdinfo, "--json", *names]], repetitions)),
        (f"{COLLECTION_SIZE:,} runs: cvdinfo FILE",
         median([[cvdinfo, name] for name in names], COLLECTION_ROUNDS)),
    ]
    for name in names:
        os.remove(name)
    os.rmdir("collection")
    return results


def time_page(page, tunepak, repetitions):
    """Packing a 1 MiB and a 64 MiB MMF file in the browser page, as the
    page times it, against the native program into a new file: a (size,
    page's median, native median) for each. The page's last CVD file of
    each must be the native one."""
    sizes = [size for size in SIZES if size[1] >= 1 << 20]
    for label, size in sizes:
        with open(f"page_{size}.mmf", "wb") as f:
            f.write(b"MMMD" + random.Random(size).randbytes(size - 4))
    runs = min(repetitions, 11)
    harness = os.path.join(os.path.dirname(__file__), "..", "web",
                           "page_bench.js")
    result = subprocess.run(
        ["node", harness, page, ".", str(runs),
         *(f"page_{size}.mmf" for _, size in sizes)],
        stdout=subprocess.PIPE, text=True, check=True)
    in_page = json.loads(result.stdout)
    rows = []
    for label, size in sizes:
        mmf = f"page_{size}.mmf"
        page_cvd = read(f"page_{size}.cvd")
        os.remove(f"page_{size}.cvd")
        native = []
        for _ in range(runs):
            if os.path.exists(f"page_{size}.cvd"):
                os.remove(f"page_{size}.cvd")
            native.append(timed_run([tunepak, "Bell", mmf], os.devnull,
                                    os.O_WRONLY))
        if read(f"page_{size}.cvd") != page_cvd:
            sys.exit(f"the page's CVD file of {label} is not the native one")
        for name in (mmf, f"page_{size}.cvd"):
            os.remove(name)
        rows.append((label, in_page[mmf] / 1e3, statistics.median(native)))
    return rows, runs


PAGE_LISTING_SIZE = 1000
# The page's goals: its times as a multiple of the native programs'.
PAGE_PACK_GOAL = 2
PAGE_LISTING_GOAL = 3
PAGE_MEMORY_SIZE = 1 << 30


def time_page_listing(page, tunepak, cvdinfo, runs):
    """Listing 1,000 small CVD files, each of the example's ringtone as
    tunepak packs it, chosen at once in the browser page: the page's median
    time from the choice to the last card shown, and to list them again in
    another encoding, in milliseconds, and the median of one native cvdinfo
    run over all of them, in seconds."""
    ringtone = os.path.join(os.path.dirname(__file__), "..", "examples",
                            "song.mmf")
    os.mkdir("page_listing")
    names = []
    for i in range(PAGE_LISTING_SIZE):
        name = os.path.join("page_listing", f"bell{i:03}.cvd")
        subprocess.run([tunepak, f"Bell {i}", os.path.abspath(ringtone),
                        name], stdout=subprocess.DEVNULL, check=True)
        names.append(name)
    harness = os.path.join(os.path.dirname(__file__), "..", "web",
                           "page_bench.js")
    result = subprocess.run(["node", harness, page, ".", str(runs), "--list",
                             *names], stdout=subprocess.PIPE, text=True,
                            check=True)
    native = statistics.median(
        timed_run([cvdinfo, *names], os.devnull, os.O_WRONLY)
        for _ in range(runs))
    for name in names:
        os.remove(name)
    os.rmdir("page_listing")
    times = json.loads(result.stdout)
    return times["list"], times["relist"], native


PAGE_PACK_MEMORY_SIZE = 256 << 20
PAGE_SAVE_GOAL_MIB = 64


def page_memory(page, tunepak):
    """The browser's peak memory beyond the page at rest, in MiB, as the
    page lists a CVD file of a SMAF sound of 1 GiB, saves its sound and
    plays it, and as it packs an MMF file of 256 MiB (with the CVD file's
    size, in MiB, as "packed")."""
    def write_sound(name, size):
        front = sound_front(size)
        noise = random.Random(size).randbytes(1 << 20)
        with open(name, "wb") as f:
            f.write(front)
            for written in range(len(front), size, len(noise)):
                f.write(noise[:min(len(noise), size - written)])

    write_sound("page_large.mmf", PAGE_MEMORY_SIZE)
    subprocess.run([tunepak, "Tone", "page_large.mmf"],
                   stdout=subprocess.DEVNULL, check=True)
    write_sound("page_large.mmf", PAGE_PACK_MEMORY_SIZE)
    harness = os.path.join(os.path.dirname(__file__), "..", "web",
                           "page_bench.js")
    try:
        result = subprocess.run(["node", harness, page, ".", "1", "--memory",
                                 "page_large.cvd", "page_large.mmf"],
                                stdout=subprocess.PIPE, text=True, check=True)
    finally:
        os.remove("page_large.cvd")
        os.remove("page_large.mmf")
    return json.loads(result.stdout)


ENCODER_SECONDS = 1.5
ENCODER_SPEED_SECONDS = 10


def measure_encoder(encoder):
    """Prints the SNR table of our encoder and ffmpeg's, decoded by ffmpeg
    against the 16-bit input at each rate, and our encoder's speed."""
    encoding.tool = lambda: encoder
    print(f"ADPCM's SNR in dB, {ENCODER_SECONDS} s of each signal, "
          "decoded by ffmpeg")
    print("| rate | signal | ours | ffmpeg -trellis 0 | ffmpeg -trellis 16 |")
    print("|---|---|---|---|---|")
    for rate in encoding.RATES:
        signals = encoding.quality_signals(rate, ENCODER_SECONDS)
        for name, samples in signals.items():
            def snr(mmf):
                return encoding.snr(samples, encoding.ffmpeg_decode(mmf)[0])
            ours = snr(encoding.encode(samples, rate))
            plain, best = (snr(encoding.ffmpeg_encode(samples, rate, trellis))
                           for trellis in (0, 16))
            print(f"| {rate} | {name} | {ours:.2f} | {plain:.2f} "
                  f"| {best:.2f} |", flush=True)
    samples = encoding.tones(44100, ENCODER_SPEED_SECONDS)
    pcm = encoding.pcm(samples)
    for search in [(), (1, 0)]:
        start = time.perf_counter()
        subprocess.run([encoder, "44100", *map(str, search)], input=pcm,
                       stdout=subprocess.DEVNULL, check=True)
        rate = len(samples) / (time.perf_counter() - start)
        what = "the greedy choice" if search else "the search"
        print(f"Encoding natively, {what}: {rate:,.0f} samples a second",
              flush=True)
    print()


PAGE_RING_RATE = 8000
PAGE_RING_SECONDS = 3
PAGE_RING_RUNS = 3


def time_page_ringtone(page, encoder):
    """Making a ring in the browser page (the worker's makeRingtone, in
    headless Chromium) of music-like tones against smaf_encode natively on
    the samples that the page encodes: the samples a second of each, the
    medians of a few runs. The page's file must be the native one."""
    samples = encoding.tones(PAGE_RING_RATE, PAGE_RING_SECONDS)
    peak = max(abs(sample) for sample in samples)
    # As floats whose peak is 1, which the page brings to its peak and
    # rounds as this does.
    floats = array.array("f", (sample / peak for sample in samples))
    ring = [int(math.copysign(math.floor(abs(value * RINGTONE_PEAK) + 0.5),
                              value)) for value in floats]
    folder = tempfile.mkdtemp(prefix="tunepak_ring_")
    try:
        path = os.path.join(folder, "samples.f32")
        with open(path, "wb") as f:
            f.write(floats.tobytes())
        harness = os.path.join(os.path.dirname(__file__), "..", "web",
                               "page_bench.js")
        result = subprocess.run(
            ["node", harness, page, folder, str(PAGE_RING_RUNS), "--ringtone",
             str(PAGE_RING_RATE), path], stdout=subprocess.PIPE, text=True,
            check=True)
        in_page = json.loads(result.stdout)["milliseconds"] / 1e3
        page_mmf = read(os.path.join(folder, "ringtone.mmf"))
        native = []
        for _ in range(PAGE_RING_RUNS):
            start = time.perf_counter()
            mmf = subprocess.run([encoder, str(PAGE_RING_RATE)],
                                 input=encoding.pcm(ring), capture_output=True,
                                 check=True).stdout
            native.append(time.perf_counter() - start)
        if mmf != page_mmf:
            sys.exit("the page's ring is not the native encoder's file")
    finally:
        shutil.rmtree(folder)
    count = len(samples)
    return count / in_page, count / statistics.median(native)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    build = os.path.join(here, "..", "build", "release")
    parser.add_argument("--program", default=os.path.join(build, "tunepak"))
    parser.add_argument("--cvdinfo", default=os.path.join(build, "cvdinfo"))
    parser.add_argument("--repetitions", type=int, default=201)
    parser.add_argument("--page", default=os.path.join(
        here, "..", "build", "web", "tunepak.html"),
        help="the browser page to time packing in, if it is built")
    parser.add_argument("--folder", help="where to write (default: a new "
                        "temporary folder)")
    parser.add_argument("--encoder", default=os.path.join(
        here, "..", "build", "default", "smaf_encode"),
        help="the tool smaf_encode, which drives the library's encoder")
    parser.add_argument("--encoder-only", action="store_true",
                        help="print the encoder's figures alone")
    args = parser.parse_args()
    if os.path.exists(args.encoder):
        measure_encoder(os.path.abspath(args.encoder))
    else:
        print("The ADPCM encoder: not measured, smaf_encode is not built "
              "(cmake --workflow --preset default)\n")
    puppeteer = os.path.join(here, "..", "web", "node_modules",
                             "puppeteer-core")
    if (os.path.exists(args.encoder) and os.path.exists(args.page)
            and os.path.exists(puppeteer)):
        page, native = time_page_ringtone(os.path.abspath(args.page),
                                          os.path.abspath(args.encoder))
        print(f"Encoding in the browser page (headless Chromium), "
              f"{PAGE_RING_SECONDS} s at {PAGE_RING_RATE} Hz, the search: "
              f"{page:,.0f} samples a second, against {native:,.0f} "
              f"natively ({native / page:.1f} times)\n", flush=True)
    if args.encoder_only:
        return
    tunepak = os.path.abspath(args.program)
    cvdinfo = os.path.abspath(args.cvdinfo)
    folder = args.folder or tempfile.mkdtemp(prefix="tunepak_bench_")
    os.makedirs(folder, exist_ok=True)
    os.chdir(folder)
    if os.path.exists("memo.txt"):
        sys.exit(f"{folder} holds a memo.txt, which cat would not write")
    if not os.access(GNU_TIME, os.X_OK):
        sys.exit(f"{GNU_TIME} (GNU time) is needed to read peak memory")

    print(f"Against cat, median of {args.repetitions} runs each")
    print("| MMF file | program | time | cat | ratio | peak memory |")
    print("|---|---|---|---|---|---|")
    flushes = []
    for label, size in SIZES:
        rows, flush = measure(tunepak, cvdinfo, size, args.repetitions)
        for program, ours, floor, peak in rows:
            # tunepak holds its input; cvdinfo a buffer of a fixed size.
            beyond = (f" (input + {(peak * 1024 - size) / (1 << 20):.1f} MiB)"
                      if program.startswith("tunepak") else "")
            print(f"| {label} | {program} | {ours * 1e3:.2f} ms "
                  f"| {floor * 1e3:.2f} ms | {ours / floor:.3f} "
                  f"| {peak / 1024:.1f} MiB{beyond} |", flush=True)
        flushes.append((label, flush, rows[0][1]))
    print()
    puppeteer = os.path.join(here, "..", "web", "node_modules",
                             "puppeteer-core")
    if os.path.exists(args.page) and os.path.exists(puppeteer):
        rows, runs = time_page(os.path.abspath(args.page), tunepak,
                               args.repetitions)
        print(f"Packing in the browser page (headless Chromium), median of "
              f"{runs} runs, against the native program")
        print("| MMF file | page | native | ratio | goal |")
        print("|---|---|---|---|---|")
        for label, page, native in rows:
            print(f"| {label} | {page * 1e3:.1f} ms | {native * 1e3:.2f} ms "
                  f"| {page / native:.1f} | at most {PAGE_PACK_GOAL} |",
                  flush=True)
        listing, again, native = time_page_listing(
            os.path.abspath(args.page), tunepak, cvdinfo, runs)
        print(f"\nListing {PAGE_LISTING_SIZE:,} small CVD files chosen at "
              f"once in the page, median of {runs} runs: {listing:.1f} ms, "
              f"{listing / (native * 1e3):.1f} times one native cvdinfo run "
              f"over them ({native * 1e3:.1f} ms; goal: at most "
              f"{PAGE_LISTING_GOAL} times); again in another "
              f"encoding: {again:.1f} ms", flush=True)
        memory = page_memory(os.path.abspath(args.page), tunepak)
        print(f"\nThe page's peak memory beyond the page at rest, for a CVD "
              f"file of a {PAGE_MEMORY_SIZE >> 20} MiB sound: listing it "
              f"{memory['list']:.0f} MiB, saving its sound "
              f"{memory['save']:.0f} MiB (goal: at most "
              f"{PAGE_SAVE_GOAL_MIB} MiB), playing it {memory['play']:.0f} "
              f"MiB; packing an MMF file of {PAGE_PACK_MEMORY_SIZE >> 20} "
              f"MiB, {memory['pack']:.0f} MiB (goal: at most the CVD "
              f"file's size, {memory['packed']:.0f} MiB)", flush=True)
    else:
        print("Packing in the browser page: not timed, the page or its "
              "test's packages are not there (cmake --workflow --preset web)")
    print()
    print("Flushing the new CVD file to the disk (fsync), median of 21, "
          "against a run of tunepak into a new file")
    print("| MMF file | fsync | tunepak | run with fsync, times the run |")
    print("|---|---|---|---|")
    for label, flush, run in flushes:
        print(f"| {label} | {flush * 1e3:.2f} ms | {run * 1e3:.2f} ms "
              f"| {(run + flush) / run:.2f} |", flush=True)
    print()
    print("cvdinfo listing a large file, peak of "
          f"{MEMORY_RUNS} runs")
    print("| file | size | peak memory |")
    print("|---|---|---|")
    for what, cvd, status in listing_files():
        with open("list.cvd", "wb") as f:
            f.write(cvd)
        peak = max(peak_memory_kib([cvdinfo, "list.cvd"], status)
                   for _ in range(MEMORY_RUNS))
        print(f"| {what} | {len(cvd) / (1 << 20):.1f} MiB "
              f"| {peak / 1024:.1f} MiB |", flush=True)
    print()
    large_repetitions = min(args.repetitions, 11)
    print(f"cvdinfo on a CVD file of a {LARGE_SOUND_SIZE >> 20} MiB SMAF "
          f"sound, median of {large_repetitions} runs, against cat of the "
          "sound into a file")
    print("| run | time | cat | ratio | peak memory | cat's |")
    print("|---|---|---|---|---|---|")
    for what, ours, floor, peak, cat_peak in time_large_file(
            cvdinfo, large_repetitions):
        print(f"| {what} | {ours * 1e3:.1f} ms | {floor * 1e3:.1f} ms "
              f"| {ours / floor:.3f} | {peak / 1024:.1f} MiB "
              f"| {cat_peak / 1024:.1f} MiB |", flush=True)
    print()
    print(f"cvdinfo over {COLLECTION_SIZE:,} CVD files of a "
          f"{os.path.getsize(COLLECTION_SOUND):,}-byte SMAF sound, median of "
          f"{args.repetitions} one-run rounds and of {COLLECTION_ROUNDS} "
          f"rounds of {COLLECTION_SIZE:,} runs")
    print("| form | time | per file |")
    print("|---|---|---|")
    collection = time_collection(cvdinfo, args.repetitions)
    for what, seconds in collection:
        print(f"| {what} | {seconds * 1e3:.1f} ms "
              f"| {seconds / COLLECTION_SIZE * 1e6:.1f} us |")
    print(f"{COLLECTION_SIZE:,} runs take {collection[3][1] / collection[0][1]:.1f} "
          "times as long as one run over all the files; --json takes "
          f"{collection[2][1] / collection[0][1]:.2f} times the listing's "
          "time.", flush=True)
    for name in ("song.mmf", "front.bin", "song.cvd", "floor.cvd", "out.mmf",
                 "floor.mmf", "list.cvd"):
        if os.path.exists(name):
            os.remove(name)
    if not args.folder:
        os.rmdir(folder)


if __name__ == "__main__":
    main()
