#!/usr/bin/env python3
"""Writes the contact records of the business-card example.

    examples/cards/generate.py [COUNT] > cards.csv

The same count always gives the same file, so that renders can be compared.
"""
import csv
import random
import sys
import unicodedata

FIRST = ["Zoë", "Jürgen", "Ólafur", "Łukasz", "Søren", "François", "Ana", "Mei", "Kwame", "Ingrid", "Mateo",
         "Aoife", "Dmitri", "Leilani", "Noé", "Chloé", "Björn", "Priya", "Tomás", "Hanna", "Émile", "Yusuf"]
LAST = ["Ünal", "Müller", "Sigurðsson", "Wiśniewski", "Kierkegaard", "Lefèvre", "García", "Zhang", "Mensah",
        "Åberg", "Rossi", "Ní Bhriain", "Ivanov", "Kahale", "Dubois", "Fernández-Ortega", "Nyström", "Iyer"]
TITLES = ["Managing Director", "Head of Print Production", "Senior Designer", "Account Manager",
          "Chief Technology Officer", "Prepress Specialist", "Studio Lead", "Customer Success Manager"]
COMPANIES = ["Corvane Print Works", "Nordlys Papier AB", "Atelier Lumière", "Kestrel & Finch Ltd",
             "Grupo Tipográfico Sur", "Hafenstadt Druck GmbH"]
CITIES = ["Reykjavík", "Kraków", "København", "Montréal", "São Paulo", "Zürich", "Köln", "Dublin", "Accra"]


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 1000
    rng = random.Random(6)
    out = csv.writer(sys.stdout, lineterminator="\n")
    out.writerow(["first_name", "last_name", "title", "company", "email", "phone", "city"])
    for n in range(count):
        first, last = rng.choice(FIRST), rng.choice(LAST)
        plain = unicodedata.normalize("NFKD", f"{first}.{last}".lower())
        user = "".join(c for c in plain if c.isascii() and (c.isalnum() or c == "."))
        phone = f"+{rng.randint(1, 99)} {rng.randint(100, 999)} {rng.randint(1000, 9999)} {n % 100:02d}"
        out.writerow([first, last, rng.choice(TITLES), rng.choice(COMPANIES), f"{user}@example.com", phone,
                      rng.choice(CITIES)])


if __name__ == "__main__":
    main()
