#!/usr/bin/env python3
"""Runs the end-to-end suite in tests/end_to_end/, or part of it.

Usage: end_to_end_test.py --program PATH --cvdinfo PATH [--launcher COMMAND]
           [--native-program PATH] [--sanitized=1|0] [--windows=1|0]
           [--code-page N] [NAME...] [unittest's options]
A NAME is a module (destinations), a group, which is a class of one
(Destination), or a case (Destination.test_fifo_gets_no_byte); without one,
every case runs. A Windows program runs through its launcher (Wine), in a
system whose ANSI code page is N (1252 when not given). The group BothSystems
compares the files with those of --native-program, a native tunepak, and is
skipped without it; given, the program must exist.
"""

import importlib
import sys
import types
import unittest

from end_to_end import harness

MODULES = ["conversion", "destinations", "races", "names", "failures",
           "listing", "extraction", "collections", "sounds", "windows",
           "documents"]


def suite():
    """A module-like object that holds each module of the suite and each of
    its groups, by name, for unittest to find them in."""
    found = types.ModuleType("end_to_end")
    for name in MODULES:
        module = importlib.import_module(f"end_to_end.{name}")
        setattr(found, name, module)
        for group in vars(module).values():
            if (isinstance(group, type) and
                    issubclass(group, unittest.TestCase) and
                    group.__module__ == module.__name__):
                assert not hasattr(found, group.__name__), group.__name__
                setattr(found, group.__name__, group)
    return found


def main():
    rest = harness.configure(sys.argv[1:])
    unittest.main(module=suite(), argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
