// XPress Tags text of stories: paragraphs with their style sheets and
// paragraph attributes, character attributes where style runs change them,
// special characters and runs, and the encodings.
#include <gtest/gtest.h>

#include "model/ProjectFile.h"
#include "model/TagText.h"

namespace {

using namespace xthost::model;

// Story 1 has three paragraphs over formats 0, 1 and 2. Story 2 carries special runs, and story 3
// is empty. The quoted font name and the colon in the style sheet name test escaping in the tags.
constexpr const char* kProject = R"({
  "format": "xthost project", "version": 1,
  "fonts": [{"id": 1, "name": "Arial"}, {"id": 2, "name": "Times \"Roman\""}],
  "colours": [{"id": 1, "name": "Black", "model": "rgb", "values": [0, 0, 0]},
              {"id": 2, "name": "Red", "model": "rgb", "values": [255, 0, 0]}],
  "characterFormats": [{"font": 1, "size": 12, "colour": 1},
                       {"font": 1, "size": 12, "style": ["bold", "italic"], "colour": 2},
                       {"font": 2, "size": 10.5, "colour": 1, "shade": 50, "baselineShift": 3}],
  "paragraphFormats": [{"styleSheet": 1}, {"styleSheet": 1, "alignment": "centre", "spaceAfter": 6},
                       {"tabs": [{"position": 72, "alignment": "right", "fill": "."}]}],
  "styleSheets": [{"id": 1, "name": "Body: main", "kind": "paragraph", "characterFormat": 0, "paragraphFormat": 0}],
  "stories": [
    {"id": 1, "text": "Plain <b>\rBold\tred @ \u0007x\u000b\u20ac\u0101\r",
     "styleRuns": [[0, 10], [1, 4], [0, 13]], "paragraphs": [0, 1, 2]},
    {"id": 2, "text": "P\u0002 \u0004hidden\u0004 \u0005 abc", "styleRuns": [[0, 6], [2, 11]], "paragraphs": [0],
     "specials": [{"at": 1, "kind": "pageCurrent"}, {"at": 3, "kind": "hiddenStart"},
                  {"at": 10, "kind": "hiddenEnd"}, {"at": 12, "kind": "object", "item": 3},
                  {"at": 14, "kind": "opcode", "opcode": 7, "length": 2}]},
    {"id": 3, "text": "", "styleRuns": [[0, 0]], "paragraphs": [0]}
  ],
  "items": [{"id": 1, "kind": "text", "bounds": [0, 0, 10, 10], "story": 1},
            {"id": 2, "kind": "text", "bounds": [0, 0, 10, 10], "story": 2},
            {"id": 3, "kind": "text", "bounds": [0, 0, 10, 10], "story": 3}],
  "layouts": [{"name": "L", "kind": "print", "number": 1, "pageSize": [612, 792], "layers": [{"name": "Default"}],
               "masterSpreads": [], "spreads": [{"pages": [0], "items": [1, 2]}]}]
})";

// Parses the project text and throws with the parser's message on failure, so each test starts
// from its own copy.
Project Load() {
  std::string error;
  std::optional<Project> project = ReadProjectText(kProject, error);
  if (!project) throw std::runtime_error(error);
  return *project;
}

// Each paragraph line starts with the style sheet name, its colon escaped. The first paragraph
// writes every character attribute, and later ones write only the attributes that change. A
// literal "<" in the text becomes "<\<>".
TEST(TagText, ParagraphsAttributesAndSpecialCharacters) {
  const Project project = Load();
  // U+20AC is byte 0x80 in Windows-1252, while U+0101 has no byte there and is written as its
  // decimal code, <\#257>.
  EXPECT_EQ(
      StoryTagText(project, *project.FindStory(1), kTagsWindows1252),
      "<v1.00><e1252>\r\n"
      "@Body\\: main:<f\"Arial\"><z12><c\"Black\"><s100><h100><k0><t0><b0><P>Plain <\\<>b>\r\n"
      "@Body\\: main:<*C><*p(0,0,0,0,0,6)><c\"Red\"><BI>Bold<c\"Black\"><P><\\t>red <\\@> <\\n>x<\\c>\x80<\\#257>\r\n");
  // Character tags come in one order: font, size, colour, shade, scale,
  // kerning, tracking, shift, style.
  EXPECT_EQ(StoryTagText(project, *project.FindStory(2), kTagsWindows1252),
            "<v1.00><e1252>\r\n"
            "@Body\\: main:<f\"Arial\"><z12><c\"Black\"><s100><h100><k0><t0><b0><P>P<\\pc> <\\[>hi"
            "<f\"Times \\\"Roman\\\"\"><z10.5><s50><b3>dden<\\]> <\\a> <\\o#7>abc");
  // An empty story gives the header line alone, with no paragraph line.
  EXPECT_EQ(StoryTagText(project, *project.FindStory(3), kTagsWindows1252), "<v1.00><e1252>\r\n");
}

TEST(TagText, Encodings) {
  const Project project = Load();
  // UTF-8 output marks itself with code page 65001. The first 16 bytes are the two header tags, 7
  // and 8 characters, plus the carriage return.
  const std::string utf8 = StoryTagText(project, *project.FindStory(1), kTagsUtf8);
  EXPECT_EQ(utf8.substr(0, 16), "<v1.00><e65001>\r");
  EXPECT_NE(utf8.find("\xE2\x82\xAC\xC4\x81\r\n"), std::string::npos);  // euro sign and a-macron as they are
  // The same story gives the same bytes.
  EXPECT_EQ(StoryTagText(project, *project.FindStory(1), kTagsWindows1252),
            StoryTagText(project, *project.FindStory(1), kTagsWindows1252));
}

}  // namespace
