#!/usr/bin/env python3
"""Writes the Debian changelog of a package from its CHANGELOG.md.

Each release of CHANGELOG.md ("## [0.1] - 2026-12-22", then "### Added" and
its list) becomes one entry, newest first. A package built from another
commit than a release's gets an entry of its own version on top, dated by the
commit's time, with the Unreleased section's changes.
Usage: debian_changelog.py CHANGELOG.md PACKAGE MAINTAINER
                           [VERSION COMMIT-TIME] > changelog
"""

import datetime
import email.utils
import re
import sys
import textwrap

RELEASE = re.compile(r"^## \[(?P<version>[^\]]+)\] - (?P<date>\d{4}-\d\d-\d\d)$")
UNRELEASED = "## [Unreleased]"
SNAPSHOT = re.compile(r"\+git\d{8}\.(?P<commit>[0-9a-f]+)(?P<dirty>\.dirty)?$")


def releases(lines):
    """Yields (version, date, [(section, [item, ...]), ...]) per release, and
    (None, None, sections) for the Unreleased section."""
    release = None
    for line in lines:
        line = line.rstrip()
        if line.startswith("## "):
            if release:
                yield release
            match = RELEASE.match(line)
            if match:
                release = (match["version"], match["date"], [])
            else:
                release = (None, None, []) if line == UNRELEASED else None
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


def entry(package, maintainer, version, day, sections, note=None):
    distribution = "UNRELEASED" if note else "unstable"
    lines = [f"{package} ({version}) {distribution}; urgency=medium", ""]
    if note:
        lines.append(f"  * {note}")
    for section, items in sections:
        if not items:
            continue
        lines.append(f"  * {section}:")
        for item in items:
            lines += textwrap.wrap(item.replace("`", ""), 78,
                                   initial_indent="    - ",
                                   subsequent_indent="      ")
    lines += ["", f" -- {maintainer}  {email.utils.format_datetime(day)}", ""]
    return "\n".join(lines)


def main(changelog, package, maintainer, snapshot=None, commit_time=None):
    with open(changelog, encoding="utf-8") as markdown:
        found = list(releases(markdown))
    entries = []
    for version, date, sections in found:
        if version:
            day = datetime.datetime.strptime(date, "%Y-%m-%d")
            day = day.replace(tzinfo=datetime.timezone.utc)
            entries.append(entry(package, maintainer, version, day, sections))
    if not entries:
        sys.exit(f"{changelog} holds no release")
    if snapshot:
        match = SNAPSHOT.search(snapshot)
        if not match or not commit_time:
            sys.exit(f"{snapshot}: not a version such as 0.2.0+git20261224.abc1234"
                     " with the commit's time")
        built = (f"Built from commit {match['commit']}"
                 f"{' with changes not committed' if match['dirty'] else ''}"
                 ", not from a release.")
        unreleased = [s for v, _, s in found if v is None]
        day = datetime.datetime.fromtimestamp(int(commit_time),
                                              datetime.timezone.utc)
        entries.insert(0, entry(package, maintainer, snapshot, day,
                                unreleased[0] if unreleased else [], built))
    sys.stdout.write("\n".join(entries))


if __name__ == "__main__":
    main(*sys.argv[1:])
