#!/usr/bin/env python3
"""Adds a field to the control file of a .deb, which CPack has no variable for.

Only the control member is rewritten, with the times, owners and modes that
it had, so that the package stays the same for the same input.
Usage: debian_control_field.py DEB FIELD VALUE
"""

import gzip
import io
import sys
import tarfile

AR_MAGIC = b"!<arch>\n"
HEADER_SIZE = 60


def members(data):
    """Yields (header, body) for each member of an ar archive."""
    offset = len(AR_MAGIC)
    while offset < len(data):
        header = data[offset:offset + HEADER_SIZE]
        size = int(header[48:58])
        body = data[offset + HEADER_SIZE:offset + HEADER_SIZE + size]
        yield header, body
        offset += HEADER_SIZE + size + size % 2


def with_field(control_tar_gz, field, value):
    """The gzipped control tar with `field: value` after the other fields."""
    old_gzip_time = int.from_bytes(control_tar_gz[4:8], "little")
    output = io.BytesIO()
    with tarfile.open(fileobj=io.BytesIO(gzip.decompress(control_tar_gz))) \
            as source, tarfile.open(fileobj=output, mode="w",
                                    format=tarfile.GNU_FORMAT) as target:
        found = False
        for info in source.getmembers():
            content = source.extractfile(info).read() if info.isfile() else None
            if info.name in ("./control", "control"):
                text = content.decode("utf-8")
                if f"\n{field}:" in f"\n{text}":
                    sys.exit(f"the control file has a {field} field already")
                content = f"{text.rstrip(chr(10))}\n{field}: {value}\n".encode()
                info.size = len(content)
                found = True
            target.addfile(info, io.BytesIO(content) if content is not None
                           else None)
        if not found:
            sys.exit("the package has no control file")
    return gzip.compress(output.getvalue(), compresslevel=9,
                         mtime=old_gzip_time)


def main(deb, field, value):
    with open(deb, "rb") as package:
        data = package.read()
    if not data.startswith(AR_MAGIC):
        sys.exit(f"{deb} is not a Debian package")
    result = [AR_MAGIC]
    rewritten = False
    for header, body in members(data):
        if header[:16].rstrip().rstrip(b"/") == b"control.tar.gz":
            body = with_field(body, field, value)
            header = header[:48] + str(len(body)).encode().ljust(10) + \
                header[58:]
            rewritten = True
        result += [header, body, b"\n" if len(body) % 2 else b""]
    if not rewritten:
        sys.exit(f"{deb} has no control.tar.gz")
    with open(deb, "wb") as package:
        package.write(b"".join(result))


if __name__ == "__main__":
    main(*sys.argv[1:])
