#!/usr/bin/python3
"""Writes the photo-card job's data: N people, each with a photo file of their own.

  make_photos.py N jpeg|png FOLDER

FOLDER gets cards.csv (name,number,photo), photos/ with one distinct file per person, and
template.pdf (the card's front and back). JPEGs are 640 x 900 at about 250 KB; PNGs are one
megapixel RGBA (a soft edge in the alpha channel) at about 1 MB. A few pictures are drawn with
ImageMagick and every person's file is one of them with a comment of its own (a COM segment, a
tEXt chunk), so that no two files are alike while drawing stays quick. The same N gives the same
files. Only the standard library and ImageMagick (in scripts/deps).
"""
import csv
import os
import struct
import subprocess
import sys
import zlib

POOL = 8
FIRST = ["Anna", "Björn", "Chloé", "Dmitri", "Eva", "François", "Günther", "Hana", "Ivan", "Józef"]
LAST = ["Andersson", "Bauer", "Čapek", "Dubois", "Eriksen", "Fernández", "García", "Hoffmann"]
CARD_W, CARD_H = 240.9449, 155.9055


def draw_pool(kind, folder):
    os.makedirs(folder, exist_ok=True)
    paths = []
    for i in range(POOL):
        path = os.path.join(folder, f"base{i}.{kind}")
        paths.append(path)
        if os.path.exists(path):
            continue
        if kind == "jpeg":
            command = ["convert", "-seed", str(i + 1), "-size", "640x900", "plasma:fractal",
                       "-quality", "92", path]
        else:
            command = ["convert", "-seed", str(i + 1), "-size", "1000x1000", "plasma:fractal",
                       "-blur", "0x2", "-depth", "8", "(", "-size", "1000x1000",
                       "radial-gradient:white-gray20", ")", "-alpha", "off", "-compose",
                       "copy_opacity", "-composite", "PNG32:" + path]
        subprocess.run(command, check=True)
    return [open(p, "rb").read() for p in paths]


def with_comment(kind, data, text):
    if kind == "jpeg":
        comment = text.encode()
        segment = b"\xff\xfe" + struct.pack(">H", len(comment) + 2) + comment
        return data[:2] + segment + data[2:]
    body = b"tEXt" + b"Comment\0" + text.encode()
    chunk = struct.pack(">I", len(body) - 4) + body + struct.pack(">I", zlib.crc32(body))
    ihdr_end = 8 + 25  # the signature, then IHDR's length, type, 13 bytes and CRC
    return data[:ihdr_end] + chunk + data[ihdr_end:]


def pdf(pages):
    """A PDF of pages of the card's size, each drawn by its content stream."""
    count = len(pages)
    kids = " ".join(f"{3 + 2 * i} 0 R" for i in range(count))
    objects = ["<< /Type /Catalog /Pages 2 0 R >>",
               f"<< /Type /Pages /Kids [{kids}] /Count {count} >>"]
    for i, content in enumerate(pages):
        objects.append(f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {CARD_W} {CARD_H}] "
                       f"/Contents {4 + 2 * i} 0 R >>")
        objects.append(f"<< /Length {len(content)} >>\nstream\n{content}\nendstream")
    out = b"%PDF-1.7\n"
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += f"{number} 0 obj\n{body}\nendobj\n".encode()
    xref = len(out)
    out += f"xref\n0 {len(objects) + 1}\n0000000000 65535 f \n".encode()
    out += "".join(f"{o:010d} 00000 n \n" for o in offsets).encode()
    out += f"trailer\n<< /Size {len(objects) + 1} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
    return out


def main(argv):
    if len(argv) != 4 or not argv[1].isdigit() or argv[2] not in ("jpeg", "png"):
        sys.exit("usage: make_photos.py N jpeg|png FOLDER")
    count, kind, folder = int(argv[1]), argv[2], argv[3]
    extension = "jpg" if kind == "jpeg" else "png"
    pool = draw_pool(kind, os.path.join(folder, "pool"))
    photos = os.path.join(folder, "photos")
    os.makedirs(photos, exist_ok=True)
    with open(os.path.join(folder, "cards.csv"), "w", newline="", encoding="utf-8") as out:
        writer = csv.writer(out)
        writer.writerow(["name", "number", "photo"])
        for i in range(count):
            name = f"p{i:06d}"
            path = os.path.join(photos, f"{name}.{extension}")
            if not os.path.exists(path):
                with open(path, "wb") as photo:
                    photo.write(with_comment(kind, pool[i % POOL], f"person {i}"))
            person = f"{FIRST[i % len(FIRST)]} {LAST[i // len(FIRST) % len(LAST)]}"
            writer.writerow([person, f"{i * 7919 % 10**8:08d}", name])
    front = f"0.1 0.3 0.6 rg 0 {CARD_H - 30} {CARD_W} 30 re f 0.9 0.9 0.9 rg 0 0 {CARD_W} 8 re f"
    back = f"0.1 0.3 0.6 rg 0 0 {CARD_W} {CARD_H} re f 1 1 1 rg 20 20 {CARD_W - 40} {CARD_H - 40} re f"
    with open(os.path.join(folder, "template.pdf"), "wb") as out:
        out.write(pdf([front, back]))


if __name__ == "__main__":
    main(sys.argv)
