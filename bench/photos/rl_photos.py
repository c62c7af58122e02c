#!/usr/bin/python3
"""The photo-card job with ReportLab (Debian python3-reportlab), to time Corvane against.

  rl_photos.py FOLDER OUT.pdf

FOLDER is one make_photos.py wrote. The card of bench/photos/photos-*.corv.json: 85 x 55 mm,
2 x 5 on A4 as the business cards; the person's photo filling a 25 x 35 mm box, the name in
DejaVu Sans Bold 12 pt shrunk to fit, the member number, a Code 128 of the number with its text,
and on the back of each sheet (long-edge duplex: the columns swap) the name and a line. The
template's two pages are drawn as the same shapes, since ReportLab does not place PDF pages.
"""
import csv
import os
import sys

from reportlab.graphics.barcode import code128
from reportlab.lib.pagesizes import A4
from reportlab.lib.units import mm
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

FONT_DIR = "/usr/share/fonts/truetype/dejavu/"
CARD_W, CARD_H = 240.9449, 155.9055
LEFT, TOP, PITCH_X, PITCH_Y, COLS, ROWS = 14 * mm, 10.5 * mm, 95 * mm, 55 * mm, 2, 5
PAGE_W, PAGE_H = A4
PHOTO_BOX = (8.5, 8.5, 70.9, 99.2)  # x, y from the card's top, width, height
NAME_BOX = (85, 14, 148, 20)
NUMBER_BOX = (85, 40, 148, 14)
BARCODE_BOX = (85, 62, 148, 60)


def front_template(c, x, bottom):
    c.setFillColorRGB(0.1, 0.3, 0.6)
    c.rect(x, bottom + CARD_H - 30, CARD_W, 30, stroke=0, fill=1)
    c.setFillGray(0.9)
    c.rect(x, bottom, CARD_W, 8, stroke=0, fill=1)


def back_template(c, x, bottom):
    c.setFillColorRGB(0.1, 0.3, 0.6)
    c.rect(x, bottom, CARD_W, CARD_H, stroke=0, fill=1)
    c.setFillGray(1)
    c.rect(x + 20, bottom + 20, CARD_W - 40, CARD_H - 40, stroke=0, fill=1)


def photo(c, x, top, path, size):
    bx, by, width, height = PHOTO_BOX
    pixels_w, pixels_h = size
    scale = max(width / pixels_w, height / pixels_h)  # filled: the box covered, the rest cut off
    w, h = pixels_w * scale, pixels_h * scale
    left, bottom = x + bx, top - by - height
    c.saveState()
    p = c.beginPath()
    p.rect(left, bottom, width, height)
    c.clipPath(p, stroke=0, fill=0)
    c.drawImage(path, left + (width - w) / 2, bottom + (height - h) / 2, w, h, mask="auto")
    c.restoreState()


def text(c, x, top, box, value, font, size):
    bx, by, width, height = box
    measured = pdfmetrics.stringWidth(value, font, size)
    if measured > width:
        size *= width / measured
    c.setFillGray(0)
    c.setFont(font, size)
    c.drawString(x + bx, top - by - height - pdfmetrics.getDescent(font, size), value)


def barcode(c, x, top, number):
    bx, by, width, height = BARCODE_BOX
    symbol = code128.Code128(number, barHeight=height - 12, quiet=0, humanReadable=True)
    symbol.barWidth *= width / symbol.width
    symbol = code128.Code128(number, barHeight=height - 12, barWidth=symbol.barWidth, quiet=0,
                             humanReadable=True, fontName="DejaVu", fontSize=8)
    symbol.drawOn(c, x + bx, top - by - height + 12)


def cell_origin(cell, back):
    column = cell % COLS
    if back:
        column = COLS - 1 - column
    return LEFT + column * PITCH_X, PAGE_H - TOP - cell // COLS * PITCH_Y


def sheet(c, people, folder, sizes):
    for cell, person in enumerate(people):
        x, top = cell_origin(cell, False)
        front_template(c, x, top - CARD_H)
        path = os.path.join(folder, "photos", person["photo"] + sizes["extension"])
        photo(c, x, top, path, sizes["pixels"])
        text(c, x, top, NAME_BOX, person["name"], "DejaVu-Bold", 12)
        text(c, x, top, NUMBER_BOX, "Member " + person["number"], "DejaVu", 8)
        barcode(c, x, top, person["number"])
    c.showPage()
    for cell, person in enumerate(people):
        x, top = cell_origin(cell, True)
        back_template(c, x, top - CARD_H)
        text(c, x, top, (20, 30, 200, 20), person["name"] + " \u2014 if found, please return", "DejaVu", 8)
    c.showPage()


def main(argv):
    if len(argv) != 3:
        sys.exit("usage: rl_photos.py FOLDER OUT.pdf")
    folder, out = argv[1], argv[2]
    pdfmetrics.registerFont(TTFont("DejaVu", FONT_DIR + "DejaVuSans.ttf"))
    pdfmetrics.registerFont(TTFont("DejaVu-Bold", FONT_DIR + "DejaVuSans-Bold.ttf"))
    with open(os.path.join(folder, "cards.csv"), newline="", encoding="utf-8") as data:
        people = list(csv.DictReader(data))
    png = os.path.exists(os.path.join(folder, "photos", people[0]["photo"] + ".png"))
    sizes = {"extension": ".png", "pixels": (1000, 1000)} if png else {"extension": ".jpg", "pixels": (640, 900)}
    c = canvas.Canvas(out, pagesize=A4, pageCompression=1)
    per_sheet = COLS * ROWS
    for start in range(0, len(people), per_sheet):
        sheet(c, people[start:start + per_sheet], folder, sizes)
    c.save()
    print(len(people), "records")


if __name__ == "__main__":
    main(sys.argv)
