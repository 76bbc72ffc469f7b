#!/usr/bin/env python3
"""Finds the largest files that the 32-bit Windows programs take, under Wine.

tunepak.exe reads the MMF file, and cvdinfo.exe the CVD file, whole into one
buffer, which must fit into one free stretch of a 32-bit program's address
space. This script finds, to the MiB, the largest MMF file that tunepak.exe
packs and the largest CVD file that cvdinfo.exe lists, both made of sparse
zeros, and prints them. It needs the windows-x86 build, Wine, and free disk
for one CVD file of the size found.

Usage: bench/windows_ceilings.py [--build DIR] [--folder DIR]
"""

import argparse
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests"))
from end_to_end_test import cvd_front  # noqa: E402

MIB = 1 << 20
HERE = os.path.dirname(os.path.abspath(__file__))
LAUNCHER = os.path.join(HERE, "..", "cmake", "wine-launcher.sh")


def sparse(path, size, front=b""):
    """`front`, then zero bytes up to `size`, taking no room on disk."""
    with open(path, "wb") as f:
        f.write(front)
    os.truncate(path, size)


def runs(build, program, *args):
    """Whether the Windows program ends with status 0."""
    env = dict(os.environ, WINEPREFIX=os.path.join(build, "wine"))
    command = [LAUNCHER, os.path.join(build, program), *args]
    return subprocess.run(command, env=env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


def packs(build, size):
    sparse("big.mmf", size)
    try:
        return runs(build, "tunepak.exe", "Bell", "big.mmf")
    finally:
        if os.path.exists("big.cvd"):
            os.remove("big.cvd")


def lists(build, size):
    # A sound file whose AlmData field holds all but the front's bytes.
    front_size = len(cvd_front(b"Bell", 0))
    sparse("big.cvd", size, cvd_front(b"Bell", size - front_size))
    return runs(build, "cvdinfo.exe", "big.cvd")


def largest(takes, build):
    """The largest size, in whole MiB below 4 GiB, that `takes`."""
    low, high = 1, 4096  # taken, not taken
    if not takes(build, low * MIB):
        sys.exit(f"{takes.__name__}: even 1 MiB fails")
    while high - low > 1:
        middle = (low + high) // 2
        low, high = (middle, high) if takes(build, middle * MIB) else (low,
                                                                      middle)
    return low


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build",
                                                        "windows-x86"))
    parser.add_argument("--folder", help="where to write (default: a new "
                        "temporary folder)")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    folder = args.folder or tempfile.mkdtemp(prefix="tunepak_ceilings_")
    os.makedirs(folder, exist_ok=True)
    os.chdir(folder)
    try:
        print(f"tunepak.exe packs an MMF file of up to "
              f"{largest(packs, build)} MiB", flush=True)
        print(f"cvdinfo.exe lists a CVD file of up to "
              f"{largest(lists, build)} MiB", flush=True)
    finally:
        for name in ("big.mmf", "big.cvd"):
            if os.path.exists(name):
                os.remove(name)
        if not args.folder:
            os.rmdir(folder)


if __name__ == "__main__":
    main()
