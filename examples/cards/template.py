#!/usr/bin/env python3
"""Writes the designer's PDF of the two-sided business-card example.

    examples/cards/template.py > card-template.pdf

Two pages, front and back, each a card of 85 x 55 mm (its trim box) with
3 mm of artwork beyond it on every side (its bleed and media box). Shapes
only, so that the file needs no font; the cards' text comes from the data.
"""
import sys

MM = 72 / 25.4
BLEED = 3 * MM
WIDTH = 85 * MM
HEIGHT = 55 * MM
MEDIA = (0, 0, WIDTH + 2 * BLEED, HEIGHT + 2 * BLEED)
TRIM = (BLEED, BLEED, BLEED + WIDTH, BLEED + HEIGHT)


def num(value):
    return f"{value:.2f}".rstrip("0").rstrip(".")


def box(values):
    return "[" + " ".join(num(v) for v in values) + "]"


def circle(cx, cy, r):
    # Four Bezier quarters; 0.5523 puts their middle on the circle.
    k = 0.5523 * r
    return (f"{num(cx + r)} {num(cy)} m "
            f"{num(cx + r)} {num(cy + k)} {num(cx + k)} {num(cy + r)} {num(cx)} {num(cy + r)} c "
            f"{num(cx - k)} {num(cy + r)} {num(cx - r)} {num(cy + k)} {num(cx - r)} {num(cy)} c "
            f"{num(cx - r)} {num(cy - k)} {num(cx - k)} {num(cy - r)} {num(cx)} {num(cy - r)} c "
            f"{num(cx + k)} {num(cy - r)} {num(cx + r)} {num(cy - k)} {num(cx + r)} {num(cy)} c f")


def front():
    # A pale ground and a teal band along the left edge, both running into
    # the bleed, and a thin rule between the name and the contact lines.
    left, bottom, right, top = TRIM
    return "\n".join([
        f"0.02 0 0.04 0 k 0 0 {num(MEDIA[2])} {num(MEDIA[3])} re f",
        f"0.85 0.2 0.35 0.1 k 0 0 {num(left + 8)} {num(MEDIA[3])} re f",
        f"0.85 0.2 0.35 0.1 K 0.6 w {num(left + 25)} {num(top - 68)} m {num(right - 17)} {num(top - 68)} l S",
    ])


def back():
    # The teal ground over the whole page, a ring as the studio's mark.
    cx = (TRIM[0] + TRIM[2]) / 2
    cy = (TRIM[1] + TRIM[3]) / 2 + 18
    return "\n".join([
        f"0.85 0.2 0.35 0.1 k 0 0 {num(MEDIA[2])} {num(MEDIA[3])} re f",
        f"0 0 0 0 k {circle(cx, cy, 22)}",
        f"0.85 0.2 0.35 0.1 k {circle(cx, cy, 15)}",
    ])


def document(contents):
    objects = ["<< /Type /Catalog /Pages 2 0 R >>", None]
    kids = []
    for content in contents:
        data = content.encode("ascii")
        objects.append(f"<< /Length {len(data)} >>\nstream\n{content}\nendstream")
        objects.append(f"<< /Type /Page /Parent 2 0 R /Contents {len(objects)} 0 R "
                       f"/TrimBox {box(TRIM)} /BleedBox {box(MEDIA)} >>")
        kids.append(f"{len(objects)} 0 R")
    objects[1] = f"<< /Type /Pages /Kids [{' '.join(kids)}] /Count {len(kids)} /MediaBox {box(MEDIA)} >>"

    out = b"%PDF-1.6\n%\xe2\xe3\xcf\xd3\n"
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += f"{number} 0 obj\n{body}\nendobj\n".encode("ascii")
    xref = len(out)
    out += f"xref\n0 {len(objects) + 1}\n0000000000 65535 f \n".encode("ascii")
    out += "".join(f"{offset:010d} 00000 n \n" for offset in offsets).encode("ascii")
    out += f"trailer\n<< /Size {len(objects) + 1} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode("ascii")
    return out


if __name__ == "__main__":
    sys.stdout.buffer.write(document([front(), back()]))
