#!/usr/bin/env python3
"""Writes the Debian changelog of a package from its CHANGELOG.md.

Each release of CHANGELOG.md ("## [0.1] - 2026-12-22", then "### Added" and
its list) becomes one entry, newest first; an Unreleased section is left out.
Usage: debian_changelog.py CHANGELOG.md PACKAGE MAINTAINER > changelog
"""

import datetime
import email.utils
import re
import sys
import textwrap

RELEASE = re.compile(r"^## \[(?P<version>[^\]]+)\] - (?P<date>\d{4}-\d\d-\d\d)$")


def releases(lines):
    """Yields (version, date, [(section, [item, ...]), ...]) per release."""
    release = None
    for line in lines:
        line = line.rstrip()
        if line.startswith("## "):
            if release:
                yield release
            match = RELEASE.match(line)
            release = (match["version"], match["date"], []) if match else None
        elif release is None:
            continue
        elif line.startswith("### "):
            release[2].append((line[4:], []))
        elif line.startswith("- "):
            if not release[2]:
                sys.exit(f"{line}: a change outside a section such as ### Added")
            release[2][-1][1].append(line[2:])
        elif line.startswith("  ") and release[2] and release[2][-1][1]:
            release[2][-1][1][-1] += " " + line.strip()
    if release:
        yield release


def entry(package, maintainer, version, date, sections):
    day = datetime.datetime.strptime(date, "%Y-%m-%d")
    day = day.replace(tzinfo=datetime.timezone.utc)
    lines = [f"{package} ({version}) unstable; urgency=medium", ""]
    for section, items in sections:
        lines.append(f"  * {section}:")
        for item in items:
            lines += textwrap.wrap(item.replace("`", ""), 78,
                                   initial_indent="    - ",
                                   subsequent_indent="      ")
    lines += ["", f" -- {maintainer}  {email.utils.format_datetime(day)}", ""]
    return "\n".join(lines)


def main(changelog, package, maintainer):
    with open(changelog, encoding="utf-8") as markdown:
        entries = [entry(package, maintainer, *release)
                   for release in releases(markdown)]
    if not entries:
        sys.exit(f"{changelog} holds no release")
    sys.stdout.write("\n".join(entries))


if __name__ == "__main__":
    main(*sys.argv[1:])
