#!/usr/bin/python3
"""The card job with ReportLab (Debian python3-reportlab), to time Corvane against.

  rl_cards.py CSV OUT.pdf [ean13|qr|none] [cropmarks]

The card of bench/cards/cards-*.corv.json: 85 x 55 mm, 2 x 5 on A4 (first card 14 mm from the left
and 10.5 mm from the top, pitch 95 x 55 mm); the name in DejaVu Sans Bold 14 pt and the title in
DejaVu Sans 9 pt, 20 % grey, each at the bottom of its box and shrunk to fit its 75 mm width; an
EAN-13 (40 x 22 mm) or a QR code (22 x 22 mm, level M) from the number, its top 28 mm down.
"""
import csv
import sys

from reportlab.graphics import renderPDF
from reportlab.graphics.barcode import eanbc, qr
from reportlab.graphics.shapes import Drawing
from reportlab.lib.pagesizes import A4
from reportlab.lib.units import mm
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

FONT_DIR = "/usr/share/fonts/truetype/dejavu/"
CARD_W, CARD_H = 85 * mm, 55 * mm
LEFT, TOP, PITCH_X, PITCH_Y, COLS, ROWS = 14 * mm, 10.5 * mm, 95 * mm, 55 * mm, 2, 5
PAGE_W, PAGE_H = A4
# Boxes on the card as (x, y from the card's top, width, height), as in the Corvane projects.
NAME_BOX = (5 * mm, 5 * mm, 75 * mm, 8 * mm)
TITLE_BOX = (5 * mm, 14 * mm, 75 * mm, 8 * mm)
EAN_BOX = (5 * mm, 28 * mm, 40 * mm, 22 * mm)
QR_BOX = (5 * mm, 28 * mm, 22 * mm, 22 * mm)
EAN_MODULES = 113  # 95 of symbol and 18 of quiet zone, which ReportLab always draws


def text_in_box(c, card_x, card_top, box, text, font, size, grey):
    x, y, width, height = box
    measured = pdfmetrics.stringWidth(text, font, size)
    if measured > width:
        size *= width / measured
    # Bottom-aligned: the descenders rest on the box's lower edge.
    baseline = card_top - y - height - pdfmetrics.getDescent(font, size)
    c.setFillGray(grey)
    c.setFont(font, size)
    c.drawString(card_x + x, baseline, text)


def draw_in_box(c, card_x, card_top, box, widget):
    x, y, width, height = box
    left, bottom, right, top = widget.getBounds()
    scale = [width / (right - left), 0, 0, height / (top - bottom), 0, 0]
    drawing = Drawing(width, height, transform=scale)
    drawing.add(widget)
    renderPDF.draw(drawing, c, card_x + x, card_top - y - height)


def barcode(kind, number):
    if kind == "ean13":
        return EAN_BOX, eanbc.Ean13BarcodeWidget(number, barWidth=EAN_BOX[2] / EAN_MODULES,
                                                 barHeight=EAN_BOX[3])
    if kind == "qr":
        return QR_BOX, qr.QrCodeWidget(number, barLevel="M", barBorder=0)
    return None


def card(c, card_x, card_top, record, kind):
    text_in_box(c, card_x, card_top, NAME_BOX, record["name"], "DejaVu-Bold", 14, 0)
    text_in_box(c, card_x, card_top, TITLE_BOX, record["title"], "DejaVu", 9, 0.2)
    code = barcode(kind, record["number"])
    if code:
        c.setFillGray(0)
        draw_in_box(c, card_x, card_top, *code)


def crop_marks(c):
    c.setLineWidth(0.25)
    c.setStrokeGray(0)
    xs = sorted({LEFT + i * PITCH_X + edge for i in range(COLS) for edge in (0, CARD_W)})
    ys = [PAGE_H - TOP - j * PITCH_Y for j in range(ROWS + 1)]
    for x in xs:
        c.line(x, PAGE_H - 2 * mm, x, PAGE_H - 7 * mm)
        c.line(x, 2 * mm, x, 7 * mm)
    for y in ys:
        c.line(2 * mm, y, 7 * mm, y)
        c.line(PAGE_W - 2 * mm, y, PAGE_W - 7 * mm, y)


def main(argv):
    if not 3 <= len(argv) <= 5 or argv[3:4] not in ([], ["ean13"], ["qr"], ["none"]) \
            or argv[4:5] not in ([], ["cropmarks"]):
        sys.exit("usage: rl_cards.py CSV OUT.pdf [ean13|qr|none] [cropmarks]")
    source, out = argv[1], argv[2]
    kind = argv[3] if len(argv) > 3 else "ean13"
    marks = len(argv) > 4
    pdfmetrics.registerFont(TTFont("DejaVu", FONT_DIR + "DejaVuSans.ttf"))
    pdfmetrics.registerFont(TTFont("DejaVu-Bold", FONT_DIR + "DejaVuSans-Bold.ttf"))
    c = canvas.Canvas(out, pagesize=A4, pageCompression=1)
    per_page = COLS * ROWS
    count = 0
    with open(source, newline="", encoding="utf-8") as data:
        for count, record in enumerate(csv.DictReader(data), 1):
            cell = (count - 1) % per_page
            if cell == 0 and count > 1:
                c.showPage()
            if cell == 0 and marks:
                crop_marks(c)
            card(c, LEFT + cell % COLS * PITCH_X, PAGE_H - TOP - cell // COLS * PITCH_Y, record, kind)
    c.showPage()
    c.save()
    print(count, "records")


if __name__ == "__main__":
    main(sys.argv)
