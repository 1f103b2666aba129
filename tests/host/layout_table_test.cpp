// The line layout over a table of stories and box widths, held to the lines
// it makes: where every line breaks (and whether it ends a paragraph, ends at
// a shown soft hyphen or is not placed) and a digest of every measure: each
// line's top, left, indent, right, height, baseline, space gain and size,
// and where the PDF output places each of its characters, with its advance
// and what it shows. The stories mix faces, sizes, caps, tracking, scale and
// no-break spaces, styles that change inside words, soft hyphens, tabs to
// stops of each alignment, "indent here", breaks, CJK text without spaces,
// surrogate pairs, control characters, page numbers, anchored items, hidden
// content, host opcode runs and marked text; each flows through a chain of
// two boxes of its own width that it overflows at the narrower widths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "model/LineLayout.h"

namespace {

using namespace xthost::model;

// A story made piece by piece; paragraph k takes paragraphFormats[k % n].
class StoryText {
 public:
  // Appends text and merges it into the last style run when the format repeats, so pieces of one
  // format next to each other make a single run.
  StoryText& Add(std::u16string_view text, std::uint16_t format) {
    text_ += text;
    if (!styles_.empty() && styles_.back().format == format) {
      styles_.back().length += static_cast<std::int32_t>(text.size());
    } else {
      styles_.push_back({format, static_cast<std::int32_t>(text.size())});
    }
    return *this;
  }
  // Records a special run at the current end of the text, with its length set to the piece's
  // length, then appends the piece like any other text.
  StoryText& Special(std::u16string_view text, std::uint16_t format, TextRun run) {
    run.length = static_cast<std::int32_t>(text.size());
    specials_.push_back({static_cast<std::int32_t>(text_.size()), run});
    return Add(text, format);
  }
  // One paragraph format per paragraph: the count is the number of carriage returns plus one,
  // cycling through the list, so three returns with {0, 4} give 0, 4, 0, 4; a story Story::Make
  // refuses throws its error so the case fails loudly.
  Story Make(const std::vector<std::uint16_t>& paragraphFormats) const {
    std::vector<std::uint16_t> paragraphs;
    for (std::size_t k = 0; k <= static_cast<std::size_t>(std::count(text_.begin(), text_.end(), u'\r')); ++k) {
      paragraphs.push_back(paragraphFormats[k % paragraphFormats.size()]);
    }
    std::string error;
    auto story = Story::Make(text_, styles_, specials_, paragraphs, error);
    if (!story) throw std::runtime_error(error);
    return std::move(*story);
  }

 private:
  std::u16string text_;
  std::vector<StyleRun> styles_;
  std::vector<SpecialRun> specials_;
};

// The id of the item anchored in the Specials story; it stays clear of the box ids, which run from
// 2 to 27 for thirteen cases.
constexpr std::int32_t kAnchored = 1000;

// Character formats, in this order: sans 10, sans bold 10, serif italic 12
// tracked and narrowed, all caps, small caps, no-break, a 7-point
// superscript raised 2 points, mono 20, a font without a face of its own.
Project Formats() {
  Project project;
  project.fonts[1] = {1, u"Arial", 0, 1252};
  project.fonts[2] = {2, u"Times New Roman", 0, 1252};
  project.fonts[3] = {3, u"Courier New", 0, 1252};
  project.fonts[4] = {4, u"Gothic Kana", 0, 932};
  // Sizes are given in points and turned into Fixed through kFixedOne, so 9.5 keeps its fraction.
  const auto format = [](std::int16_t font, std::uint16_t style, double size) {
    CharFormat made{font, style};
    made.size = static_cast<Fixed>(size * kFixedOne);
    return made;
  };
  CharFormat serif = format(2, kItalic, 12);
  serif.tracking = FixedFromInt(10);
  serif.horizontalScale = FixedFromInt(90);
  CharFormat superscript = format(1, kSuperscript, 7);
  superscript.baselineShift = FixedFromInt(2);
  for (const CharFormat& made : {format(1, 0, 10), format(1, kBold, 10), serif, format(1, kAllCaps, 10),
                                 format(1, kSmallCaps, 10), format(1, kNoBreak, 10), superscript,
                                 format(3, 0, 20), format(4, 0, 9.5)}) {
    project.charFormats.Add(made);
  }
  // Paragraph formats: justified with indents and spacing, centred with a
  // stop of each alignment, right-aligned with leading, forced, plain.
  ParaFormat justified;
  justified.alignment = Alignment::Justified;
  justified.leftIndent = FixedFromInt(4);
  justified.firstIndent = FixedFromInt(10);
  justified.rightIndent = FixedFromInt(3);
  justified.spaceBefore = FixedFromInt(2);
  justified.spaceAfter = FixedFromInt(3);
  ParaFormat tabbed;
  tabbed.alignment = Alignment::Centre;
  tabbed.tabs = {{FixedFromInt(30)}, {FixedFromInt(80), Alignment::Right}, {FixedFromInt(120), Alignment::Centre, u'.'}};
  ParaFormat right;
  right.alignment = Alignment::Right;
  right.leading = FixedFromInt(14);
  ParaFormat forced;
  forced.alignment = Alignment::Forced;
  forced.rightIndent = FixedFromInt(5);
  // Paragraph formats take numbers 0 to 4 in this order, which is what each case's paragraph list
  // refers to.
  for (const ParaFormat& made : {justified, tabbed, right, forced, ParaFormat{}}) project.paraFormats.Add(made);
  return project;
}

StoryText Latin() {
  // One long paragraph with a bold piece inside a word and a serif stretch, then a tab paragraph,
  // a paragraph of mixed caps and spacing formats, an "indent here" paragraph, unbroken CJK text
  // in format 8 and a tail of surrogate pairs and control characters.
  StoryText s;
  s.Add(u"Lorem ipsum dolor sit amet, con", 0)
      .Add(u"sec", 1)
      .Add(u"tetur adipiscing elit; sed do eiusmod tempor incididunt ut labore et dolore magna aliqua. ", 0)
      .Add(u"Ut enim", 2)
      .Add(u" ad minim veniam,\u000Bquis nostrud exer\u00ADcitation ullamco labo\u001Fris nisi ut aliquip ex ea "
           u"commodo consequat.\r",
           0)
      .Add(u"Name\tPrice\tTotal\tend\ra\tb\tcc\tdd\te then more text after the tabs to wrap here and there\r", 0)
      .Add(u"Stra\u00DFe caps ", 3)
      .Add(u"Small caps \u00E9t\u00E9 words ", 4)
      .Add(u"no break spaces here", 5)
      .Add(u" x", 0)
      .Add(u"2", 6)
      .Add(u" and Mono", 7)
      .Add(u" back\r", 0)
      .Add(u"indent\u001Ehere: the following lines of this paragraph begin where it stands, even when wrapped "
           u"twice or more\r",
           1)
      .Add(u"\u6F22\u5B57\u304B\u306A\u4EA4\u3058\u308A\u6587\u306F\u8A9E\u306E\u533A\u5207\u308A\u306A\u3057"
           u"\u306B\u6298\u308A\u8FD4\u3059\u3002",
           8)
      .Add(u"\U0001F600 smile\u007F x\u000Cnext\u2028then \u0007bell and sep\u2029tail", 0);
  return s;
}

StoryText Specials() {
  // Two equal paragraphs of special runs, each starting with an object run and anchoring
  // kAnchored, with a hidden stretch set off by start and end runs; "last" forms a third paragraph
  // after them.
  StoryText s;
  for (int p = 0; p < 2; ++p) {
    s.Special(p ? u"\uFEFF00000002" : u"\uFEFF00000001", 0, {0, kRunObject, 136})
        .Add(u"Page ", 0)
        .Special(u"\u0002", 1, {0, kRunPageCurrent})
        .Add(u" of the chain, before ", 0)
        .Special(u"\u0001", 0, {0, kRunPageLast})
        .Add(u" and after ", 0)
        .Special(u"\u0003", 0, {0, kRunPageNext})
        .Add(u", an anchored box ", 0)
        .Special(u"\u0005", 0, {0, kRunObject, 0, kAnchored})
        .Add(u" in line", 0)
        .Special(u"\u0004", 0, {0, kRunHiddenStart})
        .Add(u"a hidden note\u000Bwith a break", 1)
        .Special(u"\u0004", 0, {0, kRunHiddenEnd})
        .Add(u" then visible ", 0)
        .Special(u"marked words", 1, {0, kRunObject, 0x41424300})
        .Add(u" and a plain end of the paragraph.\r", 0);
  }
  s.Add(u"last", 0);
  return s;
}

StoryText Long() {
  StoryText s;
  // Four equal paragraphs; the first sentence alternates between format 0 and the 20-point mono
  // format 7, so line heights change between paragraphs.
  for (int p = 0; p < 4; ++p) {
    s.Add(u"The quick brown fox jumps over the lazy dog; ", p % 2 ? 7 : 0)
        .Add(u"pack my box with five dozen liquor jugs, ", 1)
        .Add(u"sphinx of black quartz, judge my vow.\r", 0);
  }
  return s;
}

// Breaking spaces in stretches of their own: lines and paragraphs that end
// in spaces of several styles, which alignment leaves out.
StoryText Spaces() {
  StoryText s;
  for (int p = 0; p < 2; ++p) {
    s.Add(u"Right ends  ", 0)
        .Add(u"   ", 1)
        .Add(u" \r", 0)
        .Add(u"wrap  ", 0)
        .Add(u"  ", 1)
        .Add(u"here", 0)
        .Add(u"  ", 1)
        .Add(u" and", 0)
        .Add(u"  ", 5)
        .Add(u" on  ", 0)
        .Add(u" ", 2)
        .Add(u"\r", 0);
  }
  return s;
}

// One story laid out at one width, with the breaks and digest its lines must give.
struct Case {
  const char* name;
  StoryText (*text)();
  std::vector<std::uint16_t> paragraphs;
  int width;          // the first box's; the second is three quarters as wide
  const char* lines;  // start+length, then | paragraph end, - shown hyphen, ~ not placed; / between boxes
  std::uint64_t digest;
};

class Digest {
 public:
  // Folds each value's eight bytes, low byte first, with the 64-bit FNV-1a step of xor then
  // multiply, so a change to any measure changes the final value; negative values enter
  // sign-extended.
  void Add(std::int64_t value) {
    for (int k = 0; k < 8; ++k) {
      hash_ = (hash_ ^ static_cast<std::uint8_t>(value >> (8 * k))) * 0x100000001B3ull;
    }
  }
  std::uint64_t Value() const { return hash_; }

 private:
  std::uint64_t hash_ = 0xCBF29CE484222325ull;
};

TEST(LayoutTable, BreaksAndPlacesHoldForEachStoryAndWidth) {
  const Case cases[] = {
      {"latin", Latin, {0, 1, 2, 3, 4}, 100,
       " 0+12 12+16 28+12 40+17 57+15 72+18 90+13 103+13/ 116+11 127+8 135+6 141+8 149+13"
       " 162+14 176+8 184+14~ 198+14~ 212+3~ 215+8~ 223+11|~ 234+13~ 247+8|~ 255+3~ 258+3~"
       " 261+3~ 264+8~ 272+10~ 282+15~ 297+13~ 310+10|~ 320+7~ 327+11~ 338+9~ 347+6~ 353+12~"
       " 365+12~ 377+4~ 381+5~ 386+5|~ 391+13~ 404+4~ 408+6~ 414+4~ 418+6~ 424+3~ 427+5~"
       " 432+5~ 437+5~ 442+6~ 448+4~ 452+5~ 457+5~ 462+3~ 465+5~ 470+5~ 475+4~ 479+4~ 483+6~"
       " 489+3~ 492+5|~ 497+9~ 506+11~ 517+14~ 531+5~ 536+6~ 542+13~ 555+4~",
       0xeb38dd07cc7322db},
      {"latin", Latin, {0, 1, 2, 3, 4}, 140,
       " 0+22 22+18 40+24 64+15 79+24 103+24 127+22/ 149+18- 167+17 184+17 201+14 215+8"
       " 223+11| 234+16 250+5|~ 255+6~ 261+6~ 267+15~ 282+18~ 300+14~ 314+6|~ 320+12~ 332+15~"
       " 347+6~ 353+17~ 370+11~ 381+10|~ 391+17~ 408+10~ 418+9~ 427+5~ 432+10~ 442+6~ 448+9~"
       " 457+8~ 465+10~ 475+8~ 483+9~ 492+5|~ 497+14~ 511+18~ 529+2~ 531+5~ 536+6~ 542+13~"
       " 555+4~",
       0x256cf07b3bbb18a2},
      {"latin", Latin, {0, 1, 2, 3, 4}, 320,
       " 0+57 57+59 116+33 149+66 215+19| 234+21| 255+45/ 300+20| 320+33 353+33 386+5| 391+41"
       " 432+33 465+32|~ 497+34~ 531+5~ 536+6~ 542+13~ 555+4~",
       0x1752bb2b72d4096a},
      {"latin other formats", Latin, {3, 2, 1, 0}, 200,
       " 0+28 28+36 64+36 100+35 135+14 149+35 184+39/ 223+11| 234+21| 255+10 265+27 292+28|"
       " 320+23 343+10 353+24~ 377+14|~ 391+17~ 408+19~ 427+15~ 442+15~ 457+13~ 470+13~"
       " 483+14|~ 497+25~ 522+9~ 531+5~ 536+6~ 542+13~ 555+4~",
       0x73e6b0343fb79ef6},
      {"specials", Specials, {0, 4}, 60,
       " 0+16 16+7 23+7 30+9 39+10 49+6 55+9 64+4/ 68+2 70+36 106+5 111+8 119+4 123+3 126+4"
       " 130+6~ 136+8~ 144+7~ 151+4~ 155+6~ 161+5|~ 166+14~ 180+5~ 185+4~ 189+7~ 196+7~ 203+6~"
       " 209+9~ 218+3~ 221+7~ 228+6~ 234+2~ 236+36~ 272+5~ 277+8~ 285+5~ 290+2~ 292+6~ 298+6~"
       " 304+6~ 310+7~ 317+4~ 321+7~ 328+4|~ 332+4~",
       0x738fdabe2c9a1634},
      {"specials", Specials, {0, 4}, 140,
       " 0+30 30+25 55+18 73+53 126+25 151+15| 166+30/ 196+19 215+19 234+43 277+15 292+18"
       " 310+11 321+11| 332+4~",
       0xd7ee634dee44f27d},
      {"specials", Specials, {1, 3}, 320, " 0+68 68+83 151+15| 166+68 234+83 317+15|/ 332+4", 0x78a1413fa8563dac},
      {"long", Long, {4, 0}, 90,
       " 0+16 16+15 31+14 45+12 57+16 73+13 86+16 102+17/ 119+5| 124+4 128+4 132+2 134+4~"
       " 138+2~ 140+4~ 144+4~ 148+2~ 150+5~ 155+4~ 159+5~ 164+5~ 169+8~ 177+9~ 186+5~ 191+6~"
       " 197+7~ 204+6~ 210+10~ 220+6~ 226+8~ 234+9~ 243+5|~ 248+10~ 258+10~ 268+11~ 279+9~"
       " 288+10~ 298+7~ 305+10~ 315+6~ 321+7~ 328+6~ 334+10~ 344+6~ 350+8~ 358+9~ 367+5|~"
       " 372+4~ 376+4~ 380+2~ 382+4~ 386+2~ 388+4~ 392+4~ 396+2~ 398+5~ 403+4~ 407+5~ 412+5~"
       " 417+8~ 425+9~ 434+5~ 439+6~ 445+7~ 452+6~ 458+10~ 468+6~ 474+8~ 482+9~ 491+5|~",
       0x20b16691008962f1},
      {"long", Long, {3, 2}, 200,
       " 0+35 35+32 67+35 102+22| 124+16 140+15/ 155+9 164+17 181+23 204+30 234+14| 248+26~"
       " 274+27~ 301+20~ 321+23~ 344+23~ 367+5|~ 372+10~ 382+10~ 392+11~ 403+9~ 412+17~"
       " 429+23~ 452+30~ 482+14|~",
       0xc15d55ed03499c85},
      {"long", Long, {4}, 520,
       " 0+96 96+28| 124+40 164+84| 248+96 344+28|/ 372+31 403+49 452+44|",
       0xfa8415e40461d63b},
      {"spaces", Spaces, {2, 0, 3}, 30,
       " 0+6 6+6 12+5| 17+1 18+5 23+2 25+3/ 28+3 31+1 32+1 33+1 34+2 36+2 38+1 39+3 42+2|~ 44+2~"
       " 46+2~ 48+2~ 50+2~ 52+3~ 55+4~ 59+2|~ 61+2~ 63+4~ 67+2~ 69+3~ 72+4~ 76+2~ 78+4~ 82+4~ 86+2|~",
       0x8240059780c5265b},
      {"spaces", Spaces, {2, 0, 3}, 60, " 0+12 12+5| 17+8 25+7 32+11 43+1| 44+6/ 50+8 58+3| 61+8 69+7 76+9 85+3|",
       0x2b10cc2ec116e902},
      {"spaces", Spaces, {0, 2}, 200, " 0+17| 17+27| 44+17| 61+27|/", 0xe45710c99e56975b},
  };
  Project project = Formats();
  // Bounds run top, left, bottom, right, so the anchored item is 20 points high and 30 wide.
  Item anchored;
  anchored.id = kAnchored;
  anchored.bounds = {0, 0, FixedFromInt(20), FixedFromInt(30)};
  project.items.emplace(anchored.id, anchored);
  Layout layout;
  layout.name = "L";
  layout.pageWidth = FixedFromInt(600);
  layout.pageHeight = FixedFromInt(800);
  // Case k gets story k+1 and boxes 2(k+1) and 2(k+1)+1, each 100 points high; the second is three
  // quarters as wide by integer division (30 gives 22, 140 gives 105), has a 2-point inset against
  // the first's 1 and ends the chain.
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const auto id = static_cast<std::int32_t>(k + 1);
    project.stories.emplace(id, cases[k].text().Make(cases[k].paragraphs));
    for (int part = 0; part < 2; ++part) {
      Item box;
      box.id = 2 * id + part;
      box.story = id;
      box.inset = FixedFromInt(part + 1);
      const Fixed width = FixedFromInt(part ? cases[k].width * 3 / 4 : cases[k].width);
      box.bounds = {FixedFromInt(10), FixedFromInt(10), FixedFromInt(110), FixedFromInt(10) + width};
      box.next = part ? 0 : box.id + 1;
      project.items.emplace(box.id, box);
      // The chain's boxes stand on consecutive pages.
      layout.spreads.push_back({"", {{0}}, {box.id}});
    }
  }
  project.layouts.push_back(layout);

  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    const auto id = static_cast<std::int32_t>(k + 1);
    // Lays out the chain from its first box, which must yield exactly two boxes.
    const std::vector<BoxLines> chain = LayOutChain(project, 2 * id);
    ASSERT_EQ(chain.size(), 2u) << c.name;
    LinePlacer placer(project, *project.FindStory(id));
    std::string lines;
    Digest digest;
    for (std::size_t b = 0; b < chain.size(); ++b) {
      const BoxLines& box = chain[b];
      // The placer learns each box with its neighbours in the chain, 0 at either end.
      placer.SetBox(*project.FindItem(box.box), b ? chain[0].box : 0, b ? 0 : chain[1].box);
      if (b) lines += "/";
      // Each box's text offset enters the digest before its lines.
      digest.Add(box.textOffset);
      for (const LaidLine& line : box.lines) {
        // A line's entry is " start+length" followed by "|" for a paragraph end, "-" for a shown
        // hyphen and "~" when the line is not placed.
        lines += " " + std::to_string(line.start) + "+" + std::to_string(line.length) +
                 (line.paragraphEnd ? "|" : "") + (line.hyphen ? "-" : "") + (line.placed ? "" : "~");
        for (const std::int64_t value : {line.top, line.left, line.indent, line.right, line.height, line.baseline,
                                         line.spaceExtra, line.size, line.paragraph}) {
          digest.Add(value);
        }
        digest.Add(line.paragraphStart);
        // Each placed character must point at the very style object the setter gives for its
        // position, not at an equal copy.
        for (const PlacedChar& placed : placer.Place(line)) {
          ASSERT_EQ(placed.style, &placer.Setter().StyleAt(placed.position)) << c.name << " at " << placed.position;
          digest.Add(placed.position);
          digest.Add(placed.x);
          digest.Add(static_cast<std::int64_t>(placed.set.setting));
          digest.Add(placed.set.advance);
          digest.Add(placed.set.shown);
          digest.Add(placed.set.small);
          digest.Add(placed.set.item);
          for (const char16_t shown : placed.set.text) digest.Add(shown);
        }
      }
    }
    // Both the break string and the digest must match, and a wrong digest is printed in hex beside
    // the case name and width.
    EXPECT_EQ(lines, c.lines) << c.name << " at " << c.width;
    EXPECT_EQ(digest.Value(), c.digest) << c.name << " at " << c.width << ": 0x" << std::hex << digest.Value();
  }
}

}  // namespace
