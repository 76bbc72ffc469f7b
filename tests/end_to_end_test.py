#!/usr/bin/env python3
"""Runs the end-to-end suite in tests/end_to_end/, or part of it.

Usage: end_to_end_test.py --program PATH --cvdinfo PATH [--launcher COMMAND]
           [--native-program PATH] [--version VERSION] [--sanitized=1|0]
           [--windows=1|0] [--code-page N] [--skipped-status N]
           [NAME...] [unittest's options]
       end_to_end_test.py --list-groups | --check-groups NAME...
A NAME is a module (destinations), a group, which is a class of one
(Destination), or a case (Destination.test_fifo_gets_no_byte); without one,
every case runs. A Windows program runs through its launcher (Wine), in a
system whose ANSI code page is N (1252 when not given). The group BothSystems
compares the files with those of --native-program, a native tunepak, and is
skipped without it; given, the program must exist. VERSION is the project's,
which the programs' --version must print; the cases that check it are
skipped without it. A run whose every case is skipped ends with the status
that --skipped-status gives, if any, so that CTest shows it as skipped.
--list-groups prints the name of every group, a line each, for CTest;
--check-groups fails unless the groups are those NAMEs, the ones that CTest
was given when the build was configured.
"""

import argparse
import importlib
import pkgutil
import sys
import types
import unittest

import end_to_end
from end_to_end import harness


def groups():
    """Each module of the suite, every one of the package but the harness,
    and each of its groups, in the order of their names."""
    for _, name, _ in pkgutil.iter_modules(end_to_end.__path__):
        if name == "harness":
            continue
        module = importlib.import_module(f"end_to_end.{name}")
        for group in vars(module).values():
            if (isinstance(group, type) and
                    issubclass(group, unittest.TestCase) and
                    group.__module__ == module.__name__):
                yield module, group


def suite():
    """A module-like object that holds each module of the suite and each of
    its groups, by name, for unittest to find them in."""
    found = types.ModuleType("end_to_end")
    for module, group in groups():
        setattr(found, module.__name__.rpartition(".")[2], module)
        assert not hasattr(found, group.__name__), group.__name__
        setattr(found, group.__name__, group)
    return found


def main():
    if sys.argv[1:2] in (["--list-groups"], ["--check-groups"]):
        names = [group.__name__ for _, group in groups()]
        if sys.argv[1] == "--list-groups":
            print("\n".join(names))
        elif sorted(names) != sorted(sys.argv[2:]):
            sys.exit(f"The suite's groups are {' '.join(sorted(names))}, "
                     f"CTest's {' '.join(sorted(sys.argv[2:]))}: configure "
                     "the build again")
        return
    parser = argparse.ArgumentParser(add_help=False, allow_abbrev=False)
    parser.add_argument("--skipped-status", type=int)
    options, rest = parser.parse_known_args(sys.argv[1:])
    rest = harness.configure(rest)
    result = unittest.main(module=suite(), argv=[sys.argv[0], *rest],
                           verbosity=2, exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)
    if (options.skipped_status is not None and
            len(result.skipped) == result.testsRun):
        sys.exit(options.skipped_status)


if __name__ == "__main__":
    main()
