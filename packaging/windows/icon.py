#!/usr/bin/env python3
"""Writes an .ico file holding one PNG image, the form Windows reads since Vista.

    icon.py IMAGE.png OUT.ico

The program and the installer's entry in Settings > Apps show the company logo this way, with
no image library needed at build time.
"""
import struct
import sys


def main(source, out):
    png = open(source, "rb").read()
    if png[:8] != b"\x89PNG\r\n\x1a\n" or png[12:16] != b"IHDR":
        sys.exit(f"icon.py: {source} is not a PNG image")
    width, height = struct.unpack(">II", png[16:24])
    if not (0 < width <= 256 and 0 < height <= 256):
        sys.exit(f"icon.py: {source} is {width}x{height}; an icon is at most 256x256")
    # ICONDIR, then one ICONDIRENTRY (256 is written as 0) pointing just past itself.
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(png), 6 + 16)
    with open(out, "wb") as f:
        f.write(header + entry + png)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
