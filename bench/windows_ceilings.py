#!/usr/bin/env python3
"""Finds the largest files that the 32-bit Windows programs take, under Wine.

tunepak.exe reads the MMF file whole into one buffer, which must fit into one
free stretch of a 32-bit program's address space; cvdinfo.exe reads only what
it looks at, and should take a CVD file of any size. This script finds, to the
MiB and below 4 GiB, the largest MMF file that tunepak.exe packs and the
largest CVD file that cvdinfo.exe lists, both made of sparse zeros, and prints
them; with --unmarked, also for copies of the programs without their
large-address-aware mark. It needs the windows-x86 build, Wine,
and free disk for one CVD file of the size found.

Usage: bench/windows_ceilings.py [--build DIR] [--folder DIR] [--unmarked]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests"))
from end_to_end.harness import cvd_front  # noqa: E402

MIB = 1 << 20
HERE = os.path.dirname(os.path.abspath(__file__))
LAUNCHER = os.path.join(HERE, "..", "cmake", "wine-launcher.sh")
LARGE_ADDRESS_AWARE = 0x0020  # a flag of the PE file header


def sparse(path, size, front=b""):
    """`front`, then zero bytes up to `size`, taking no room on disk."""
    with open(path, "wb") as f:
        f.write(front)
    os.truncate(path, size)


class Programs:
    """The two Windows programs in `folder`, run in the Wine folder of
    `build`."""

    def __init__(self, folder, build):
        self.folder = folder
        self.env = dict(os.environ, WINEPREFIX=os.path.join(build, "wine"))

    def runs(self, program, *args):
        """Whether the program ends with status 0."""
        command = [LAUNCHER, os.path.join(self.folder, program), *args]
        return subprocess.run(command, env=self.env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0

    def packs(self, size):
        sparse("big.mmf", size)
        try:
            return self.runs("tunepak.exe", "Bell", "big.mmf")
        finally:
            if os.path.exists("big.cvd"):
                os.remove("big.cvd")

    def lists(self, size):
        # A sound file whose AlmData field holds all but the front's bytes.
        front_size = len(cvd_front(b"Bell", 0))
        sparse("big.cvd", size, cvd_front(b"Bell", size - front_size))
        return self.runs("cvdinfo.exe", "big.cvd")


def largest(takes):
    """The largest size, in whole MiB below 4 GiB, that `takes`."""
    low, high = 1, 4096  # taken, not taken
    if not takes(low * MIB):
        sys.exit(f"{takes.__name__}: even 1 MiB fails")
    while high - low > 1:
        middle = (low + high) // 2
        low, high = (middle, high) if takes(middle * MIB) else (low, middle)
    return low


def unmarked_copies(build, folder):
    """Copies of both programs in `folder`, their large-address-aware mark
    cleared: the PE header's flags are 22 bytes into it, and where it starts
    is at byte 0x3C."""
    os.makedirs(folder, exist_ok=True)
    for program in ("tunepak.exe", "cvdinfo.exe"):
        copy = os.path.join(folder, program)
        shutil.copyfile(os.path.join(build, program), copy)
        with open(copy, "r+b") as f:
            f.seek(0x3C)
            flags_at = int.from_bytes(f.read(4), "little") + 22
            f.seek(flags_at)
            flags = int.from_bytes(f.read(2), "little")
            f.seek(flags_at)
            f.write((flags & ~LARGE_ADDRESS_AWARE).to_bytes(2, "little"))
    return folder


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build",
                                                        "windows-x86"))
    parser.add_argument("--folder", help="where to write (default: a new "
                        "temporary folder)")
    parser.add_argument("--unmarked", action="store_true",
                        help="also measure the programs without the mark")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    folder = args.folder or tempfile.mkdtemp(prefix="tunepak_ceilings_")
    os.makedirs(folder, exist_ok=True)
    os.chdir(folder)
    kinds = [("", build)]
    if args.unmarked:
        kinds.append((" without the large-address-aware mark",
                      unmarked_copies(build, os.path.join(folder, "unmarked"))))
    try:
        for kind, programs_folder in kinds:
            programs = Programs(programs_folder, build)
            print(f"tunepak.exe{kind} packs an MMF file of up to "
                  f"{largest(programs.packs)} MiB", flush=True)
            listed = largest(programs.lists)
            print(f"cvdinfo.exe{kind} lists a CVD file of up to {listed} MiB"
                  f"{', every size tried' if listed == 4095 else ''}",
                  flush=True)
    finally:
        for name in ("big.mmf", "big.cvd"):
            if os.path.exists(name):
                os.remove(name)
        shutil.rmtree("unmarked", ignore_errors=True)
        if not args.folder:
            os.rmdir(folder)


if __name__ == "__main__":
    main()
