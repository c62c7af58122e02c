#!/usr/bin/python3
"""Writes the card data: N records of name,title,number (a 12-digit card number).

  gen_csv.py N OUT.csv

The records depend only on N (the generator's seed is fixed), and the first N of a larger file are
the records of a smaller one, so figures taken on different days or at different sizes compare.
Only the standard library: the bench must run from a fresh clone.
"""
import csv
import random
import sys

SEED = 42
FIRST = ["Anna", "Björn", "Chloé", "Dmitri", "Eva", "François", "Günther", "Hana", "Ivan", "Józef",
         "Kai", "Léa", "Mateo", "Nadia", "Oskar", "Paula", "Quentin", "Rosa", "Søren", "Tomás"]
LAST = ["Andersson", "Bauer", "Čapek", "Dubois", "Eriksen", "Fernández", "García", "Hoffmann",
        "Ivanova", "Jansen", "Kowalski", "López", "Müller", "Nowak", "O'Brien", "Petrović", "Quinn",
        "Rossi", "Schäfer", "Thompson"]
# Long titles on purpose: they must shrink to fit the card's width.
TITLES = ["Sales Manager", "Senior Software Engineer", "Head of Marketing and Communications",
          "Accountant", "Chief Executive Officer", "Warehouse Operator",
          "Regional Director, Northern Europe", "Designer", "Customer Success Lead", "Intern"]


def records(count):
    # The draws are taken in this order for every record; changing it changes every file.
    rng = random.Random(SEED)
    for _ in range(count):
        name = f"{rng.choice(FIRST)} {rng.choice(LAST)}"
        title = rng.choice(TITLES)
        number = f"{rng.randrange(10**12):012d}"
        yield name, title, number


def main(argv):
    if len(argv) != 3 or not argv[1].isdigit():
        sys.exit("usage: gen_csv.py N OUT.csv")
    with open(argv[2], "w", newline="", encoding="utf-8") as out:
        writer = csv.writer(out)
        writer.writerow(["name", "title", "number"])
        writer.writerows(records(int(argv[1])))


if __name__ == "__main__":
    main(sys.argv)
