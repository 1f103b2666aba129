#!/usr/bin/env python3
"""Writes a large project for benchmarks: N pages, one story flowing through a
chain of one text box per page, and a caption box with a story of its own on
every page. Paragraphs mix several character formats, tabs and soft returns.

usage: make_large_project.py PAGES OUTPUT.qxp

The output is in the host's canonical project form, so the host reads it and
writes it back unchanged.
"""
import json
import sys

WORDS = ("translation memory layout story paragraph export import container "
         "box chain master page style run format font colour text").split()
PARAGRAPHS_PER_PAGE = 8


def paragraph(index):
    """A paragraph's pieces as (text, character format)."""
    words = [WORDS[(index * 7 + k) % len(WORDS)] for k in range(12 + index % 9)]
    pieces = [(" ".join(words[:4]) + " ", 0), (words[4] + " ", 1 + index % 3)]
    pieces.append((" ".join(words[5:]), 0))
    if index % 5 == 0:
        pieces.append(("\tcolumn\u0007soft return", 0))
    return pieces


def build_story(story_id, pieces_by_paragraph, para_format):
    text, runs = "", []
    for number, pieces in enumerate(pieces_by_paragraph):
        if number:
            pieces = [("\r", pieces[0][1])] + pieces
        for piece, fmt in pieces:
            text += piece
            if runs and runs[-1][0] == fmt:
                runs[-1][1] += len(piece)
            else:
                runs.append([fmt, len(piece)])
    return {"id": story_id, "text": text, "styleRuns": runs,
            "paragraphs": [para_format] * len(pieces_by_paragraph)}


def project(pages):
    main_box = lambda page: 2 * page + 1
    caption_box = lambda page: 2 * page + 2
    stories = [build_story(1, [paragraph(i) for i in range(pages * PARAGRAPHS_PER_PAGE)], 0)]
    items, spreads = [], []
    for page in range(pages):
        item = {"id": main_box(page), "kind": "text", "bounds": [72, 72, 700, 540], "story": 1}
        if page + 1 < pages:
            item["next"] = main_box(page + 1)
        items.append(item)
        stories.append(build_story(page + 2, [[("Caption of page %d" % (page + 1), 4)]], 1))
        items.append({"id": caption_box(page), "kind": "text", "bounds": [710, 72, 740, 540],
                      "story": page + 2})
        spreads.append({"pages": [1], "items": [main_box(page), caption_box(page)]})
    return {
        "format": "xthost project", "version": 1,
        "fonts": [{"id": 1, "name": "Arial", "codePage": 1252},
                  {"id": 2, "name": "Times New Roman", "codePage": 1252}],
        "colours": [{"id": 1, "name": "Black", "model": "rgb", "values": [0, 0, 0]},
                    {"id": 2, "name": "Red", "model": "rgb", "values": [200, 16, 46]}],
        "characterFormats": [
            {"font": 1, "size": 11, "colour": 1},
            {"font": 1, "size": 11, "style": ["bold"], "colour": 1},
            {"font": 2, "size": 11, "style": ["italic"], "colour": 2},
            {"font": 1, "size": 11, "style": ["underline"], "colour": 1},
            {"font": 2, "size": 9, "colour": 1},
        ],
        "paragraphFormats": [{"styleSheet": 1, "tabs": [{"position": 144}]}, {"styleSheet": 1, "alignment": "centre"}],
        "styleSheets": [{"id": 1, "name": "Normal", "kind": "paragraph", "characterFormat": 0, "paragraphFormat": 0}],
        "stories": stories,
        "items": sorted(items, key=lambda item: item["id"]),
        "layouts": [{"name": "Layout 1", "kind": "print", "number": 1, "pageSize": [612, 792],
                     "layers": [{"name": "Default"}],
                     "masterSpreads": [{"name": "A-Master A", "pages": [0]}],
                     "spreads": spreads}],
    }


def main():
    if len(sys.argv) != 3 or not sys.argv[1].isdigit() or int(sys.argv[1]) < 1:
        sys.exit(__doc__)
    with open(sys.argv[2], "w", encoding="utf-8") as out:
        out.write(json.dumps(project(int(sys.argv[1])), indent=2, ensure_ascii=False) + "\n")


if __name__ == "__main__":
    main()
