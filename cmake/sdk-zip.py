# SPDX-License-Identifier: MIT
"""Writes a zip of the files listed, the same bytes from every build: the
entries in the given order, each with the same time (UTC) and permissions
and no extra fields (no access or change times, no owners).

    python3 sdk-zip.py ZIP FOLDER LISTING TIME

TIME is seconds since the epoch, or a date as debian/changelog writes it."""
import email.utils
import sys
import time
import zipfile


def stamp(text):
    if text.isdigit():
        seconds = int(text)
    else:
        seconds = int(email.utils.parsedate_to_datetime(text).timestamp())
    return time.gmtime(seconds)[:6]


def main(zip_path, folder, listing, when):
    date_time = stamp(when)
    with open(listing, encoding="utf-8") as f:
        names = [line.rstrip("\n") for line in f if line.strip()]
    with zipfile.ZipFile(zip_path, "w") as z:
        for name in names:
            info = zipfile.ZipInfo(name, date_time)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o100644 << 16
            info.create_system = 3
            with open(f"{folder}/{name}", "rb") as f:
                z.writestr(info, f.read(), compresslevel=9)


if __name__ == "__main__":
    main(*sys.argv[1:])
