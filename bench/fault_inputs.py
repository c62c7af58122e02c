#!/usr/bin/env python3
"""Makes the large inputs of bench/faults: a data file, a many-page template,
a large PNG, large PNGs of one colour, of noise and of a grainy gradient, a
font collection with many faces, and projects that use them, among them one
of many blocks in many faces.

  fault_inputs.py csv ROWS PATH
  fault_inputs.py template PAGES PATH
  fault_inputs.py png WIDTH HEIGHT PATH
  fault_inputs.py solid-png WIDTH HEIGHT SEED PATH [interlaced]
  fault_inputs.py noise-png WIDTH HEIGHT SEED PATH
  fault_inputs.py gradient-png WIDTH HEIGHT SEED PATH
  fault_inputs.py collection FACES PATH FONT...
  fault_inputs.py project KIND PATH [KEY=JSON...]
  fault_inputs.py styled-blocks COUNT PATH

Only the standard library: the bench must run from a fresh clone.
"""
import json
import random
import struct
import sys
import zlib

CARD_W, CARD_H = 240.9449, 155.9055


def write_csv(rows, path):
    first = ["Ada", "Grace", "Alan", "Edsger", "Barbara", "Donald", "Frances", "Ken"]
    last = ["Lovelace", "Hopper", "Turing", "Dijkstra", "Liskov", "Knuth", "Allen", "Thompson"]
    titles = ["Engineer", "Chief Executive Officer", "Customer Success Lead", "Printer"]
    rnd = random.Random(9)
    with open(path, "w") as out:
        out.write("name,title,number,page\n")
        for i in range(rows):
            out.write("%s %s,%s,%012d,%d\n" % (first[i % 8], last[(i // 8) % 8], titles[i % 4],
                                                rnd.randrange(10**12), i % 7 + 1))


def pdf_file(objects):
    """objects: list of bytes bodies, numbered from 1; object 1 is the catalog."""
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def stream(data, extra=b""):
    packed = zlib.compress(data, 6)
    return b"<< /Length %d /Filter /FlateDecode %s>>\nstream\n" % (len(packed), extra) + packed + b"\nendstream"


def page_content(index, rnd):
    """A tinted background, a scribble of lines that compresses poorly, and the
    page number: about 10 KB per page, so that the page count shows in memory."""
    ops = [b"%.3f %.3f %.3f rg 0 0 %.2f %.2f re f" % (rnd.random(), rnd.random(), rnd.random(), CARD_W, CARD_H)]
    ops.append(b"0.2 w 0 0 0 RG %.2f %.2f m" % (rnd.uniform(0, CARD_W), rnd.uniform(0, CARD_H)))
    for _ in range(600):
        ops.append(b"%.2f %.2f l" % (rnd.uniform(0, CARD_W), rnd.uniform(0, CARD_H)))
    ops.append(b"S BT /F1 18 Tf 20 20 Td (page %d) Tj ET" % (index + 1))
    return b"\n".join(ops)


def write_template(pages, path):
    rnd = random.Random(3)
    # 1 catalog, 2 page tree, 3 font, then a page and its content for each page.
    kids = b" ".join(b"%d 0 R" % (4 + 2 * i) for i in range(pages))
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, pages),
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    for i in range(pages):
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %.4f %.4f] /Contents %d 0 R "
                       b"/Resources << /Font << /F1 3 0 R >> >> >>" % (CARD_W, CARD_H, 5 + 2 * i))
        objects.append(stream(page_content(i, rnd)))
    with open(path, "wb") as out:
        out.write(pdf_file(objects))


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def write_png(width, height, path):
    """An RGB photograph stand-in: smooth gradients with noise, which neither
    vanishes under compression nor costs more than real pictures do."""
    rnd = random.Random(5)
    base = bytearray(width * 3)
    for x in range(width):
        base[3 * x] = x * 255 // max(width - 1, 1)
        base[3 * x + 2] = 255 - base[3 * x]
    grains = [bytes((a + rnd.randrange(16)) & 255 for a in base) for _ in range(16)]
    compressor = zlib.compressobj(1)
    packed = []
    for y in range(height):
        row = bytearray(grains[y % 16])
        row[1::3] = bytes([y * 255 // max(height - 1, 1)]) * width
        packed.append(compressor.compress(b"\x00" + row))
    packed.append(compressor.flush())
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        data = b"".join(packed)
        for at in range(0, len(data), 1 << 20):
            out.write(png_chunk(b"IDAT", data[at:at + (1 << 20)]))
        out.write(png_chunk(b"IEND", b""))


# The passes of an interlaced PNG: the first column and row of each, and the
# steps between its columns and rows.
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def write_solid_png(width, height, seed, path, interlaced):
    """An RGBA picture of one colour (SEED picks it): as large as a picture
    gets in memory once decoded, yet a file of a few megabytes made in
    seconds. Each row is compressed once, flushed so that it stands alone, and
    its bytes repeated for every row."""
    rnd = random.Random(seed)
    pixel = bytes(rnd.randrange(256) for _ in range(3)) + b"\xff"
    passes = [(0, 0, 1, 1)] if not interlaced else ADAM7
    packed = [b"\x78\x01"]
    adler = 1
    for x0, y0, dx, dy in passes:
        columns = (width - x0 + dx - 1) // dx if width > x0 else 0
        rows = (height - y0 + dy - 1) // dy if height > y0 else 0
        if columns == 0 or rows == 0:
            continue
        row = b"\x00" + pixel * columns
        compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
        segment = compressor.compress(row) + compressor.flush(zlib.Z_FULL_FLUSH)
        packed.append(segment * rows)
        for _ in range(rows):
            adler = zlib.adler32(row, adler)
    packed.append(b"\x03\x00" + struct.pack(">I", adler))
    data = b"".join(packed)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 1 if interlaced else 0)))
        for at in range(0, len(data), 1 << 20):
            out.write(png_chunk(b"IDAT", data[at:at + (1 << 20)]))
        out.write(png_chunk(b"IEND", b""))


def write_cycled_png(width, height, rows, path):
    """An RGBA picture whose rows are ROWS in turn, each compressed once,
    flushed so that it stands alone, and its bytes repeated: a file of a
    large picture made in seconds, whatever its pixels."""
    segments = []
    for row in rows:
        compressor = zlib.compressobj(1, zlib.DEFLATED, -15)
        segments.append(compressor.compress(b"\x00" + row) + compressor.flush(zlib.Z_FULL_FLUSH))
    adler = 1
    for y in range(height):
        adler = zlib.adler32(b"\x00" + rows[y % len(rows)], adler)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        data = bytearray(b"\x78\x01")
        for y in range(height):
            data += segments[y % len(rows)]
            while len(data) >= 1 << 20:
                out.write(png_chunk(b"IDAT", bytes(data[:1 << 20])))
                del data[:1 << 20]
        data += b"\x03\x00" + struct.pack(">I", adler)
        out.write(png_chunk(b"IDAT", bytes(data)))
        out.write(png_chunk(b"IEND", b""))


def write_noise_png(width, height, seed, path):
    """RGBA noise, which no compression makes smaller. Its 17 rows repeat
    further apart than Flate looks back, in the file and in the output."""
    rnd = random.Random(seed)
    write_cycled_png(width, height, [rnd.randbytes(width * 4) for _ in range(17)], path)


def write_gradient_png(width, height, seed, path):
    """An RGBA gradient with grain in its colour, which Flate shrinks by less
    than a tenth: a large scan's worth of detail at any size."""
    rnd = random.Random(seed)
    ramp = bytes(x * 255 // max(width - 1, 1) for x in range(width))
    rows = []
    for k in range(17):
        grain = rnd.randbytes(width * 4)
        row = bytearray(width * 4)
        row[0::4] = ramp
        row[1::4] = bytes([k * 15]) * width
        row[2::4] = ramp[::-1]
        row[3::4] = bytes([255 - k]) * width
        rows.append(bytes((a + (g & 7)) & 255 for a, g in zip(row, grain)))
    write_cycled_png(width, height, rows, path)


def tables_of(font):
    count = struct.unpack(">H", font[4:6])[0]
    tables = []
    for i in range(count):
        tag, checksum, offset, length = struct.unpack(">4sIII", font[12 + 16 * i:28 + 16 * i])
        tables.append((tag, checksum, font[offset:offset + length]))
    return font[:4], tables


def write_collection(faces, path, fonts):
    """A collection whose every face has tables of its own (the sources taken
    in turn), as a superfamily's collection has: the file grows with the
    faces."""
    sources = [tables_of(open(f, "rb").read()) for f in fonts]
    header_size = 12 + 4 * faces
    directories = []
    bodies = bytearray()
    directory_size = sum(12 + 16 * len(sources[i % len(sources)][1]) for i in range(faces))
    data_start = header_size + directory_size
    for i in range(faces):
        version, tables = sources[i % len(sources)]
        entries = b""
        for tag, checksum, data in tables:
            entries += struct.pack(">4sIII", tag, checksum, data_start + len(bodies), len(data))
            bodies += data + b"\0" * (-len(data) % 4)
        n = len(tables)
        power = 1 << (n.bit_length() - 1)
        directories.append(version + struct.pack(">HHHH", n, power * 16, power.bit_length() - 1, n * 16 - power * 16)
                           + entries)
    offsets, at = [], header_size
    for d in directories:
        offsets.append(at)
        at += len(d)
    with open(path, "wb") as out:
        out.write(b"ttcf" + struct.pack(">HHI", 1, 0, faces) + b"".join(struct.pack(">I", o) for o in offsets))
        out.write(b"".join(directories))
        out.write(bodies)


def card(kind):
    """The card of bench/cards as a project, to which KEY=JSON pairs add."""
    text = lambda id, y, text, size: {
        "id": id, "rect": {"x": 14.17, "y": y, "width": 212.6, "height": 22.68}, "text": text,
        "font": {"kind": "family", "name": "DejaVu Sans"}, "size_pt": size,
        "overflow": {"policy": "shrink", "min_pt": 2}}
    blocks = [text("name", 14.17, "[b]{{name}}[/b]", 14), text("title", 39.69, "{{title}}", 9)]
    if kind == "barcode":
        blocks.append({"id": "barcode", "rect": {"x": 14.17, "y": 79.37, "width": 113.39, "height": 62.36},
                       "text": "{{number}}", "font": {"kind": "family", "name": "DejaVu Sans"}, "size_pt": 8,
                       "barcode": {"symbology": "ean13", "quiet_zone": 0, "human_readable": True}})
    return {
        "schema_version": 1, "instance": {"width": CARD_W, "height": CARD_H}, "bleed": 0, "blocks": blocks,
        "data": {"csv_path": "data.csv"},
        "layout": {"sheet": {"width": 595.28, "height": 841.89},
                   "margins": {"top": 29.76, "right": 45.35, "bottom": 32.6, "left": 39.69},
                   "gap": {"x": 28.35, "y": 0}, "grid": {"mode": "pinned", "cols": 2, "rows": 5}},
        "output": {"path": "out/cards.pdf", "deterministic": True}}


def set_key(project, dotted, value):
    *parents, last = dotted.split(".")
    node = project
    for key in parents:
        node = node[int(key)] if isinstance(node, list) else node.setdefault(key, {})
    if isinstance(node, list) and int(last) == len(node):
        node.append(value)
    elif isinstance(node, list):
        node[int(last)] = value
    else:
        node[last] = value


# The families of the fonts scripts/deps installs.
FAMILIES = ["DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono", "Liberation Sans", "Liberation Serif",
            "Liberation Mono", "Nimbus Sans", "Nimbus Sans Narrow", "Nimbus Roman", "Nimbus Mono PS", "URW Bookman",
            "URW Gothic", "C059", "P052", "Z003", "D050000L"]


def write_styled_blocks(count, path):
    """The card of bench/cards with COUNT blocks (a project holds at most
    10,000), each a name set in every family above in its four styles: a
    job that finds, fits and embeds many faces many times over."""
    styled = " ".join("[font=%s]a [b]b[/b] [i]c [b]d[/b][/i][/font]" % family for family in FAMILIES)
    project = card("text")
    project["blocks"] = [
        {"id": "b%d" % i, "rect": {"x": 5 + i % 20 * 11, "y": 5 + i // 20 % 14 * 11, "width": 60, "height": 10},
         "text": styled + " {{name}}", "font": {"kind": "family", "name": FAMILIES[i % len(FAMILIES)]},
         "size_pt": 4, "overflow": {"policy": "clip"}}
        for i in range(count)]
    with open(path, "w") as out:
        json.dump(project, out)


def write_project(kind, path, pairs):
    project = card(kind)
    for pair in pairs:
        key, value = pair.split("=", 1)
        set_key(project, key, json.loads(value))
    with open(path, "w") as out:
        json.dump(project, out, indent=1)


def main(args):
    command = args[0]
    if command == "csv":
        write_csv(int(args[1]), args[2])
    elif command == "template":
        write_template(int(args[1]), args[2])
    elif command == "png":
        write_png(int(args[1]), int(args[2]), args[3])
    elif command == "solid-png":
        write_solid_png(int(args[1]), int(args[2]), int(args[3]), args[4], args[5:] == ["interlaced"])
    elif command == "noise-png":
        write_noise_png(int(args[1]), int(args[2]), int(args[3]), args[4])
    elif command == "gradient-png":
        write_gradient_png(int(args[1]), int(args[2]), int(args[3]), args[4])
    elif command == "collection":
        write_collection(int(args[1]), args[2], args[3:])
    elif command == "project":
        write_project(args[1], args[2], args[3:])
    elif command == "styled-blocks":
        write_styled_blocks(int(args[1]), args[2])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
