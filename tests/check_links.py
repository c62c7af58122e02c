#!/usr/bin/env python3
"""Every link of the README and of the guide in docs/ leads somewhere.

  check_links.py SOURCE_DIR

A link to a file must name a file or folder of the repository, taken from the
folder of the page that links it; a link with a #fragment must also name a
heading of the Markdown page it leads to (as GitHub makes its anchors). Links
to other sites are left alone. Prints each broken link with its page and line,
and exits 1 when there is one.
"""
import re
import sys
from pathlib import Path

LINK = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
FENCE = re.compile(r"^\s*(```|~~~)")
HEADING = re.compile(r"^#{1,6}\s+(.*?)\s*#*\s*$")


def lines_outside_code(path):
    """(number, line) of the page's lines outside fenced code, inline code blanked."""
    fenced = False
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if FENCE.match(line):
            fenced = not fenced
            continue
        if not fenced:
            yield number, re.sub(r"`[^`]*`", "``", line)


def slug(heading):
    """GitHub's anchor for a heading's text."""
    text = re.sub(r"`|\*|_(?=\W|$)|(?<=\W)_|\[|\]\([^)]*\)", "", heading).strip().lower()
    return re.sub(r"[^\w\- ]", "", text).replace(" ", "-")


def anchors(path):
    seen = {}
    found = set()
    for _, line in lines_outside_code(path):
        match = HEADING.match(line)
        if not match:
            continue
        base = slug(match.group(1))
        count = seen.get(base, 0)
        seen[base] = count + 1
        found.add(base if count == 0 else f"{base}-{count}")
    return found


def broken_links(page, root):
    for number, line in lines_outside_code(page):
        for target in LINK.findall(line):
            if re.match(r"^[a-z][a-z0-9+.-]*:", target, re.IGNORECASE):
                continue  # another site, or mail
            file_part, _, fragment = target.partition("#")
            linked = (page.parent / file_part).resolve() if file_part else page.resolve()
            if root not in linked.parents and linked != root:
                yield number, target, "leads outside the repository"
            elif not linked.exists():
                yield number, target, "no such file"
            elif fragment and linked.suffix == ".md" and fragment not in anchors(linked):
                yield number, target, f"no heading #{fragment} in {linked.relative_to(root)}"


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = Path(sys.argv[1]).resolve()
    pages = [root / "README.md", *sorted((root / "docs").glob("*.md"))]
    broken = 0
    for page in pages:
        if not page.exists():
            print(f"{page.relative_to(root)}: missing")
            broken += 1
            continue
        for number, target, why in broken_links(page, root):
            print(f"{page.relative_to(root)}:{number}: ({target}) {why}")
            broken += 1
    if broken:
        sys.exit(1)
    print(f"links: ok ({len(pages)} pages)")


if __name__ == "__main__":
    main()
