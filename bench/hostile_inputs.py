#!/usr/bin/env python3
"""Makes the hostile projects of bench/hostile: a project of one card whose
blocks, block text or data file is far larger than anyone means it to be.

  hostile_inputs.py KIND COUNT FOLDER

KIND is one of
  blocks        COUNT text blocks
  text          one block of COUNT bytes of text
  nested        one block of COUNT nested bold tags
  placeholders  one block of COUNT placeholders
  field         one data field of COUNT bytes
  line          one data row of COUNT bytes (COUNT / 2 fields)
  header        a file that is one header row of COUNT bytes (COUNT / 2 fields)
  legacy        the same in windows-1252, not UTF-8 (each field an e with an acute accent)
  fields        COUNT fields in rows of two
  crfields      the same, each line ending in a bare CR (a classic-Mac file)
  crquoted      COUNT bytes of quoted fields of a megabyte whose line breaks are bare CRs
  rows          COUNT rows of one short field
  number        one block at x = COUNT points

Writes FOLDER/job.corv.json and FOLDER/data.csv. Only the standard library.
"""
import json
import os
import sys


def block(index, text, x=10):
    return {"id": "b%d" % index, "rect": {"x": x, "y": 10, "width": 100, "height": 20}, "text": text,
            "font": {"kind": "family", "name": "DejaVu Sans"}, "size_pt": 10, "overflow": {"policy": "clip"}}


def project(blocks):
    return {"schema_version": 1, "instance": {"width": 288, "height": 144}, "bleed": 0, "blocks": blocks,
            "data": {"csv_path": "data.csv"},
            "layout": {"sheet": {"width": 612, "height": 792},
                       "margins": {"top": 36, "right": 36, "bottom": 36, "left": 36},
                       "gap": {"x": 18, "y": 18}, "grid": {"mode": "auto"}},
            "output": {"path": "out.pdf", "deterministic": True}}


def repeated(piece, count):
    """`piece` `count` times, as pieces of a few megabytes: a data file of gigabytes is never held whole."""
    step = max(1, (4 << 20) // len(piece))
    for start in range(0, count, step):
        yield piece * min(step, count - start)


def main(kind, count, folder):
    csv = ["name\nAnn\n"]
    if kind == "blocks":
        blocks = [block(i, "Hello World") for i in range(count)]
    elif kind == "text":
        blocks = [block(0, "word " * (count // 5))]
    elif kind == "nested":
        blocks = [block(0, "[b]" * count + "x")]
    elif kind == "placeholders":
        blocks = [block(0, "{{name}}" * count)]
    elif kind == "field":
        csv = ["name\n", repeated("a", count), "\n"]
        blocks = [block(0, "{{name}}")]
    elif kind == "line":
        csv = ["name\n", repeated("a,", count // 2), "\n"]
        blocks = [block(0, "{{name}}")]
    elif kind == "header":
        csv = [repeated("a,", count // 2), "\n"]
        blocks = [block(0, "{{a}}")]
    elif kind == "legacy":
        csv = [repeated("\u00e9,", count // 2), "\n"]
        blocks = [block(0, "x")]
    elif kind == "fields":
        csv = ["a,b\n", repeated("1,2\n", count // 2)]
        blocks = [block(0, "{{a}}")]
    elif kind == "crfields":
        csv = ["a,b\r", repeated("1,2\r", count // 2)]
        blocks = [block(0, "{{a}}")]
    elif kind == "crquoted":
        field = '"' + "x\r" * 500000 + '"\n'
        csv = ["a\n", repeated(field, count // len(field))]
        blocks = [block(0, "{{a}}")]
    elif kind == "rows":
        csv = ["name\n", repeated("Ann\n", count)]
        blocks = [block(0, "{{name}}")]
    elif kind == "number":
        blocks = [block(0, "far", x=float(count)), block(1, "near")]
    else:
        sys.exit(__doc__)
    with open(os.path.join(folder, "data.csv"), "w", encoding="latin-1") as out:
        for part in csv:
            out.writelines([part] if isinstance(part, str) else part)
    with open(os.path.join(folder, "job.corv.json"), "w") as out:
        json.dump(project(blocks), out)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(sys.argv[1], int(sys.argv[2]), sys.argv[3])
