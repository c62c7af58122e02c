#!/usr/bin/env python3
"""Writes the company logos of the badge example into logos/.

    examples/badges/logos.py

Small flat pictures, one per company the rules of badges.corv.json name, plus
the fallback; PNG written with zlib alone so that nothing needs installing.
The same run always gives the same files.
"""
import pathlib
import struct
import zlib

SIZE = 48


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png(pixel_at):
    """RGBA, 8 bits per component; pixel_at(x, y) gives (r, g, b, a)."""
    rows = b"".join(b"\0" + b"".join(bytes(pixel_at(x, y)) for x in range(SIZE)) for y in range(SIZE))
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def disc(colour):
    """A disc of the colour on a transparent ground."""
    def pixel(x, y):
        d = ((x - SIZE / 2 + 0.5) ** 2 + (y - SIZE / 2 + 0.5) ** 2) ** 0.5
        return (*colour, 255 if d < SIZE / 2 - 2 else 0)
    return pixel


def stripes(first, second):
    """Diagonal stripes, opaque."""
    return lambda x, y: (*(first if (x + y) // 8 % 2 else second), 255)


LOGOS = {
    "corvane": disc((0, 94, 145)),
    "nordlys": stripes((32, 160, 96), (230, 240, 235)),
    "atelier": disc((200, 60, 40)),
    "generic": stripes((120, 120, 120), (225, 225, 225)),
}


def main():
    folder = pathlib.Path(__file__).resolve().parent / "logos"
    folder.mkdir(exist_ok=True)
    for name, pixel in LOGOS.items():
        (folder / f"{name}.png").write_bytes(png(pixel))


if __name__ == "__main__":
    main()
