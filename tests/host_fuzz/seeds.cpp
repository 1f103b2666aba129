/*
 * Builds the well-formed inputs that each fuzz target starts from and that the seed tool writes
 * out. Project seeds mix the two sample files read from DURNO_SAMPLES_DIR with three inline JSON
 * projects: one reaches a chain, an anchored box, master and copy items, a group and item data,
 * one lists its stories first, and one holds special runs in record form. Style seeds are XML
 * texts in and around the plug-in's own form, ini seeds are two texts shaped like a batch order
 * and an options file, and font seeds are subsets of built-in faces. Each function builds its
 * vector anew on every call, and nothing here checks the seeds; the smoke test reads the project
 * and style ones.
 */
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host_fuzz.h"
#include "model/FontFaces.h"
#include "model/FontSubset.h"

namespace host_fuzz {
namespace {

// Reads the whole sample in binary mode, so its bytes, line ends included, reach the reader
// unchanged. A sample that cannot be opened raises no error here and only gives empty text.
std::string ReadSample(const char* name) {
  std::ifstream in(std::filesystem::path(DURNO_SAMPLES_DIR) / name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A chain of two boxes whose story anchors a box, a master item and its
// copy, a group, a complex shape and item data.
constexpr const char* kSmallProject = R"({"format": "xthost project", "version": 1,
  "fonts": [{"id": 1, "name": "Arial", "codePage": 1252}],
  "colours": [{"id": 1, "name": "Black", "model": "rgb", "values": [0, 0, 0]}],
  "characterFormats": [{"font": 1, "size": 12, "colour": 1}, {"font": 1, "size": 9.5, "style": ["bold"], "colour": 1}],
  "paragraphFormats": [{}, {"styleSheet": 1, "alignment": "centre", "tabs": [{"position": 36, "fill": "."}]}],
  "styleSheets": [{"id": 1, "name": "Title", "kind": "paragraph", "characterFormat": 1, "paragraphFormat": 1}],
  "stories": [
    {"id": 1, "text": "Chain \u0005 text\r\u0004hidden\u0004", "styleRuns": [[0, 13], [1, 8]], "paragraphs": [1, 0],
     "specials": [{"at": 6, "kind": "object", "item": 5}, {"at": 13, "kind": "hiddenStart"},
                  {"at": 20, "kind": "hiddenEnd"}]},
    {"id": 2, "text": "Anchored", "styleRuns": [[0, 8]], "paragraphs": [0]},
    {"id": 3, "text": "Master", "styleRuns": [[0, 6]], "paragraphs": [0]},
    {"id": 4, "text": "Copy", "styleRuns": [[0, 4]], "paragraphs": [0]}
  ],
  "items": [
    {"id": 1, "kind": "text", "bounds": [0, 0, 100, 100], "story": 1, "next": 2, "data": {"0x08414B42": "00000001"}},
    {"id": 2, "kind": "text", "bounds": [0, 0, 100, 100.25], "story": 1},
    {"id": 3, "kind": "text", "bounds": [0, 0, 10, 10], "story": 3},
    {"id": 4, "kind": "text", "bounds": [0, 0, 10, 10], "masterItem": 3, "story": 4},
    {"id": 5, "kind": "text", "bounds": [0, 0, 20, 20], "story": 2},
    {"id": 6, "kind": "picture", "shape": "polygon", "points": [[0, 0], [5, 0], [0, 5]], "bounds": [0, 0, 5, 5]},
    {"id": 7, "kind": "line", "bounds": [0, 0, 5, 5], "angle": 45},
    {"id": 8, "kind": "group", "bounds": [0, 0, 5, 5], "members": [6, 7]}
  ],
  "layouts": [{"name": "L", "kind": "print", "number": 1, "pageSize": [612, 792], "layers": [{"name": "Default"}],
               "masterSpreads": [{"name": "A-Master A", "pages": [0], "items": [3]}],
               "spreads": [{"pages": [1], "items": [1, 4, 8]}, {"pages": [1], "items": [2]}]}]
})";

// The stories listed before everything they refer to, one of them empty:
// the reader takes each story as the parser finishes it.
constexpr const char* kStoriesFirst = R"({"stories": [{"id": 2, "text": "Two\rlines", "styleRuns": [[0, 9]],
  "paragraphs": [0, 0]}, {"id": 1, "text": "", "styleRuns": [], "paragraphs": [0]}],
  "format": "xthost project", "version": 1, "fonts": [{"id": 1, "name": "Arial"}],
  "colours": [{"id": 1, "name": "Black", "model": "rgb", "values": [0, 0, 0]}],
  "characterFormats": [{"font": 1, "size": 12, "colour": 1}], "paragraphFormats": [{}], "styleSheets": [],
  "items": [{"id": 1, "kind": "text", "bounds": [0, 0, 9, 9], "story": 2},
            {"id": 2, "kind": "text", "bounds": [0, 0, 9, 9], "story": 1}],
  "layouts": [{"name": "L", "kind": "print", "number": 1, "pageSize": [612, 792], "layers": [{"name": "D"}],
               "masterSpreads": [], "spreads": [{"pages": [0], "items": [1, 2]}]}]})";

// Special runs in the forms the reader keeps as records: an opcode run
// with its length, keys in another order, an opening marker with its length.
constexpr const char* kSpecialRuns = R"({"format": "xthost project", "version": 1,
  "fonts": [{"id": 1, "name": "Arial"}], "colours": [{"id": 1, "name": "Black", "model": "rgb", "values": [0, 0, 0]}],
  "characterFormats": [{"font": 1, "size": 12, "colour": 1}], "paragraphFormats": [{}], "styleSheets": [],
  "stories": [{"id": 1, "text": "Mark\u0004h\u0004\ry", "styleRuns": [[0, 9]], "paragraphs": [0, 0],
    "specials": [{"at": 0, "length": 4, "kind": "opcode", "opcode": 136}, {"kind": "hiddenStart", "length": 2, "at": 4},
                 {"at": 6, "kind": "hiddenEnd"}]}],
  "items": [{"id": 1, "kind": "text", "bounds": [0, 0, 9, 9], "story": 1}],
  "layouts": [{"name": "L", "kind": "print", "number": 1, "pageSize": [612, 792], "layers": [{"name": "D"}],
               "masterSpreads": [], "spreads": [{"pages": [0], "items": [1]}]}]})";

// Two styles in the form the plug-in writes them (shortened), one of them
// with character references.
constexpr const char* kTwoStyles =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\r\n"
    "<OutputStyles><OutputStyle DefaultStyle=\"false\" Deleteable=\"true\" Editable=\"true\" Name=\"Durno Medium\" "
    "OutputMedia=\"XPDF\"><OutputSettings XTid=\"XPDF\"><DocInfo IncludeMetaData=\"true\" Keywords=\"\" "
    "Title=\"Durno Output - normal resolution\"/></OutputSettings><!-- colour --><OutputSettings XTid=\"XCLR\">"
    "<ResourcePool><ColorSpaceConversionParams ID=\"CSCP_2\" ProfileColorSpace=\"RGB \"><FileSpec "
    "URL=\"file:///C:/Profiles/QuarkGenericRGB.icc\"/></ColorSpaceConversionParams></ResourcePool>"
    "</OutputSettings></OutputStyle>"
    "<OutputStyle Name=\"Caf&#233; &amp; Co &#x41;\" OutputMedia=\"XPDF\" DefaultStyle=\"true\"/></OutputStyles>\r\n";

}  // namespace

// Five seeds, with the two sample projects first; the smoke test draws each mutation's starting
// text from any of the five.
std::vector<std::string> ProjectSeeds() {
  return {ReadSample("two-layouts.qxp"), ReadSample("cyrillic.qxp"), kSmallProject, kStoriesFirst, kSpecialRuns};
}

// The plug-in's two-style file, an empty list, and a style with text content and single-quoted
// attributes, so the reader meets elements that close at once as well as elements with content.
std::vector<std::string> OutputStyleSeeds() {
  return {kTwoStyles, "<OutputStyles/>",
          "<OutputStyles><OutputStyle Name='a' OutputMedia='XPDF'>text</OutputStyle></OutputStyles>"};
}

// One text with CRLF line ends and one with bare LF, so reading meets both kinds of line end.
std::vector<std::string> DataFileSeeds() {
  return {
      // A batch order as a controller writes it, with the run's state.
      "; written by the controller\r\n[General]\r\nMode=Export\r\nRecursive=True\r\nWaitOnIdle=False\r\n"
      "[Path]\r\nSource=C:\\src\r\nTarget = C:\\out\r\nPdfDir=\r\n[Status]\r\nCount=3\r\nTotal=7\r\n"
      "Active=1\r\n",
      // Options: keys before any section, comments, ':' splits, a repeated
      // section in another case, a key without value.
      "top=1\n# note\n[Options]\nserverMode: True\nlogPath=C:\\logs\\\n; key\nport=4711\n[options]\nx=\n",
  };
}

// Subsets the default face and a serif face with both flags set to the characters of one proof
// string. A face that FaceFor does not find is skipped, so the vector may hold fewer than two
// seeds; the smoke test asserts that it holds exactly two.
std::vector<std::string> FontSeeds() {
  std::vector<std::string> seeds;
  // ASCII letters, digits and a hyphen, plus the accented e twice and a Cyrillic letter, so the
  // subset keeps glyphs from more than one script.
  const std::u16string text = u"Proof \u00E9t\u00E9 \u043B 1-2";
  for (const xthost::model::FaceKey key :
       {xthost::model::FaceKey{}, xthost::model::FaceKey{xthost::model::FontFamily::Serif, true, true}}) {
    if (const xthost::model::TrueTypeFace* face = xthost::model::FaceFor(key)) {
      // SubsetFace takes the string's code units as a range, so the repeated characters and spaces
      // are passed in more than once.
      seeds.push_back(xthost::model::SubsetFace(*face, {text.begin(), text.end()}));
    }
  }
  return seeds;
}

}  // namespace host_fuzz
