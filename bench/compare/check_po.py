#!/usr/bin/python3
"""Checks that a PO file extracted from the IDML package of make_idml.py holds
every paragraph of PROSE.txt, in order, each as one unit whose text (the
placeable tags taken out) is the prose followed by " bold"; with
--translated, that every unit has a translation that differs from it.

    check_po.py PROSE.txt FILE.po [--translated]

Needs translate-toolkit's Python modules (Debian's translate-toolkit)."""

import re
import sys

from translate.storage import factory

TAG = re.compile(r"<[^>]*>")


def main(argv):
    if len(argv) not in (3, 4) or (len(argv) == 4 and argv[3] != "--translated"):
        sys.exit("usage: check_po.py PROSE.txt FILE.po [--translated]")
    with open(argv[1], encoding="utf-8") as prose_file:
        prose = prose_file.read().splitlines()
    units = [unit for unit in factory.getobject(argv[2]).units if not unit.isheader()]
    if len(units) != len(prose):
        sys.exit(f"check_po.py: {argv[2]} has {len(units)} units for {len(prose)} paragraphs")
    for number, (unit, paragraph) in enumerate(zip(units, prose), start=1):
        if TAG.sub("", unit.source) != paragraph + " bold":
            sys.exit(f"check_po.py: unit {number} of {argv[2]} is not paragraph {number}")
        if len(argv) == 4 and (not unit.target or unit.target == unit.source):
            sys.exit(f"check_po.py: unit {number} of {argv[2]} is not translated")


if __name__ == "__main__":
    main(sys.argv)
