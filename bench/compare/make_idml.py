#!/usr/bin/env python3
"""Builds an IDML package of the generated prose: one story and one text frame
on a page of its own for every PER_STORY paragraphs (100 by default), each
paragraph its prose followed by " bold" in the character style "Bold", as the
generated project has it.

    make_idml.py PROSE.txt OUT.idml [PER_STORY]

PROSE.txt: one paragraph a line (UTF-8), as bench_compare_project writes it.
Only the Python standard library is used."""

import sys
import zipfile
from xml.sax.saxutils import escape, quoteattr

PACKAGING = "http://ns.adobe.com/AdobeInDesign/idml/1.0/packaging"
DOM = 'DOMVersion="8.0"'
XML_HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
PLAIN = "CharacterStyle/$ID/[No character style]"
BOLD = "CharacterStyle/Bold"

CONTAINER = (XML_HEAD +
             '<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">\n'
             '  <rootfiles><rootfile full-path="designmap.xml" media-type="text/xml"/></rootfiles>\n'
             '</container>\n')

STYLES = (XML_HEAD +
          f'<idPkg:Styles xmlns:idPkg="{PACKAGING}" {DOM}>\n'
          '  <RootCharacterStyleGroup Self="csg">\n'
          f'    <CharacterStyle Self="{PLAIN}" Name="$ID/[No character style]"/>\n'
          f'    <CharacterStyle Self="{BOLD}" Name="Bold" FontStyle="Bold"/>\n'
          '  </RootCharacterStyleGroup>\n'
          '  <RootParagraphStyleGroup Self="psg">\n'
          '    <ParagraphStyle Self="ParagraphStyle/$ID/[No paragraph style]" Name="$ID/[No paragraph style]"/>\n'
          '    <ParagraphStyle Self="ParagraphStyle/Normal" Name="Normal" PointSize="6"/>\n'
          '  </RootParagraphStyleGroup>\n'
          '</idPkg:Styles>\n')


def story_xml(uid, paragraphs):
    out = [XML_HEAD, f'<idPkg:Story xmlns:idPkg="{PACKAGING}" {DOM}>\n',
           f'  <Story Self="{uid}" TrackChanges="false" StoryTitle="$ID/">\n']
    for index, prose in enumerate(paragraphs):
        # Every paragraph but the story's last ends with a paragraph break.
        end = "<Br/>" if index + 1 < len(paragraphs) else ""
        out.append('    <ParagraphStyleRange AppliedParagraphStyle="ParagraphStyle/Normal">'
                   f'<CharacterStyleRange AppliedCharacterStyle={quoteattr(PLAIN)}>'
                   f'<Content>{escape(prose)}</Content></CharacterStyleRange>'
                   f'<CharacterStyleRange AppliedCharacterStyle={quoteattr(BOLD)}>'
                   f'<Content> bold</Content>{end}</CharacterStyleRange>'
                   '</ParagraphStyleRange>\n')
    out.append('  </Story>\n</idPkg:Story>\n')
    return "".join(out)


def spread_xml(number, uid):
    # A letter page with a text frame inside its half-inch margins.
    corners = ["36 36", "36 756", "576 756", "576 36"]
    points = "".join(f'<PathPointType Anchor="{c}" LeftDirection="{c}" RightDirection="{c}"/>'
                     for c in corners)
    return (XML_HEAD +
            f'<idPkg:Spread xmlns:idPkg="{PACKAGING}" {DOM}>\n'
            f'  <Spread Self="sp{number}" PageCount="1" ItemTransform="1 0 0 1 0 0">\n'
            f'    <Page Self="pg{number}" Name="{number}" GeometricBounds="0 0 792 612" ItemTransform="1 0 0 1 0 0"/>\n'
            f'    <TextFrame Self="tf{number}" ParentStory="{uid}" ContentType="TextType" ItemTransform="1 0 0 1 0 0">'
            '<Properties><PathGeometry><GeometryPathType PathOpen="false"><PathPointArray>'
            f'{points}</PathPointArray></GeometryPathType></PathGeometry></Properties></TextFrame>\n'
            '  </Spread>\n'
            '</idPkg:Spread>\n')


def main(argv):
    if len(argv) not in (3, 4):
        sys.exit("usage: make_idml.py PROSE.txt OUT.idml [PER_STORY]")
    per_story = int(argv[3]) if len(argv) == 4 else 100
    with open(argv[1], encoding="utf-8") as prose_file:
        prose = prose_file.read().splitlines()
    if not prose or per_story < 1:
        sys.exit("make_idml.py: no paragraphs")
    stories = [prose[first:first + per_story] for first in range(0, len(prose), per_story)]
    uids = [f"u{number + 1:x}" for number in range(len(stories))]
    design = [XML_HEAD,
              f'<Document xmlns:idPkg="{PACKAGING}" {DOM} Self="d" StoryList="{" ".join(uids)}">\n',
              '  <idPkg:Styles src="Resources/Styles.xml"/>\n']
    design += [f'  <idPkg:Spread src="Spreads/Spread_sp{n + 1}.xml"/>\n' for n in range(len(stories))]
    design += [f'  <idPkg:Story src="Stories/Story_{uid}.xml"/>\n' for uid in uids]
    design.append("</Document>\n")
    with zipfile.ZipFile(argv[2], "w", zipfile.ZIP_DEFLATED) as package:
        # The media type comes first and uncompressed, as in every such package.
        package.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.adobe.indesign-idml-package",
                         compress_type=zipfile.ZIP_STORED)
        package.writestr("META-INF/container.xml", CONTAINER)
        package.writestr("designmap.xml", "".join(design))
        package.writestr("Resources/Styles.xml", STYLES)
        for number, (uid, paragraphs) in enumerate(zip(uids, stories), start=1):
            package.writestr(f"Spreads/Spread_sp{number}.xml", spread_xml(number, uid))
            package.writestr(f"Stories/Story_{uid}.xml", story_xml(uid, paragraphs))


if __name__ == "__main__":
    main(sys.argv)
