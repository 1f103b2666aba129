// Project files: the samples read and write back to the same bytes; edits
// survive a save and a reopen; damaged files fail with a message that names
// the place, never a crash.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "model/ProjectFile.h"
#include "sandbox.h"

namespace {

using namespace xthost::model;

// Reads the whole file in binary mode, so no newline translation happens and the byte-for-byte
// comparisons below hold on every platform. A file that cannot be opened yields an empty string,
// which the sample round trip rejects before it parses anything.
std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Every sample and every script below is found by joining its name onto this directory, which is
// fixed when the tests are built.
const std::filesystem::path kSamples = DURNO_SAMPLES_DIR;

// Runs once for each sample name given to the suite, with the name available through GetParam().
class SampleFile : public testing::TestWithParam<const char*> {};

// Each sample must come back from read and write with exactly the bytes it had on disk. That holds
// only if the samples already use the writer's layout: its indentation, its key order and its
// final newline.
TEST_P(SampleFile, ReadsAndWritesBackTheSameBytes) {
  const std::string text = ReadAll(kSamples / GetParam());
  // Guards against a sample that is absent or unreadable, which would otherwise turn into a parse
  // failure with a less direct message.
  ASSERT_FALSE(text.empty());
  std::string error;
  const std::optional<Project> project = ReadProjectText(text, error);
  ASSERT_TRUE(project) << error;
  const std::optional<std::string> written = WriteProject(*project, error);
  ASSERT_TRUE(written) << error;
  EXPECT_EQ(*written, text);
}

// The four samples cover two layouts, Cyrillic text, master pages and a leaflet. Each one gets its
// own round trip.
INSTANTIATE_TEST_SUITE_P(Samples, SampleFile,
                         testing::Values("two-layouts.qxp", "cyrillic.qxp", "master-pages.qxp", "leaflet.qxp"));

// Generates a project with five spreads, then checks its shape and that the writer reproduces the
// generated text unchanged.
TEST(ProjectFile, TheLargeProjectGeneratorWritesCanonicalProjects) {
  // Skips rather than fails where python3 cannot be started. The probe's output is discarded, and
  // a nonzero status from std::system means the interpreter did not run.
  if (std::system("python3 -c pass > /dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  testing_support::Sandbox sandbox;
  const std::filesystem::path file = sandbox.Root() / "large.qxp";
  // The script receives the spread count, then the output path.
  const std::string command = "python3 " + (kSamples / "make_large_project.py").string() + " 5 " + file.string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string text = ReadAll(file);
  std::string error;
  const std::optional<Project> project = ReadProjectText(text, error);
  ASSERT_TRUE(project) << error;
  // The first layout must hold the five spreads that were asked for. The script's output also
  // holds six stories.
  EXPECT_EQ(project->layouts.at(0).spreads.size(), 5u);
  EXPECT_EQ(project->stories.size(), 6u);
  // The generated file must already be in canonical form, so writing it again changes no byte.
  EXPECT_EQ(WriteProject(*project, error), text);
}

// The writer puts the long lists together element by element: the text must
// be what the whole tree would show, empty lists included.
TEST(ProjectFile, WrittenTextIsTheWholeTreesLayout) {
  std::string error;
  // Gives the empty-and-sample part of the check a real project with master pages.
  const std::optional<Project> sample = LoadProjectFile(kSamples / "master-pages.qxp", error);
  ASSERT_TRUE(sample) << error;
  // Every member an item and a layer can have, with points that are not
  // whole among them.
  std::optional<Project> every = LoadProjectFile(kSamples / "two-layouts.qxp", error);
  ASSERT_TRUE(every) << error;
  // Fills in the members an item can carry beyond the sample's. Most of the values, such as
  // -33.75, 1.25 and 0.5 points, are not whole points, so fractional fixed values must survive
  // writing and reading.
  Item& picture = every->items.at(2);
  // FixedFromPoints returns something with value(). Each literal here is expected to convert;
  // value() is called unchecked.
  picture.angle = -FixedFromPoints(33.75).value();
  picture.inset = FixedFromPoints(1.25).value();
  picture.frameWidth = FixedFromPoints(0.5).value();
  picture.runaround = 3;
  picture.suppressOutput = true;
  picture.constraints = kPositionLocked;
  every->items.at(4).verticalAlign = 2;
  // A polygon point with a negative fractional x and a fractional y.
  every->items.at(21).points[1] = {-FixedFromPoints(20.25).value(), FixedFromPoints(440.125).value()};
  every->items.at(100).autotext = true;
  // A layer name with UTF-8 é and embedded quotes, so the writer has to escape the quotes and pass
  // the multibyte bytes through.
  every->layouts.at(0).layers.push_back({"Caf\xC3\xA9 \"notes\"", false, true});
  // Three projects in turn: a default-constructed one, whose lists are all empty, the unchanged
  // sample, and the edited one.
  for (const Project& project : {Project{}, *sample, *every}) {
    const std::optional<std::string> written = WriteProject(project, error);
    ASSERT_TRUE(written) << error;
    // The written text must equal what the JSON library lays out for the same tree with two-space
    // indent, plus a final newline. ordered_json keeps the key order, so any difference in
    // spacing, order or escaping shows up.
    EXPECT_EQ(*written, nlohmann::ordered_json::parse(*written).dump(2) + "\n");
    const std::optional<Project> read = ReadProjectText(*written, error);
    ASSERT_TRUE(read) << error;
    // Reading the text back must rebuild a project equal to the one that was written.
    EXPECT_TRUE(*read == project);
  }
}

// Edits a sample through the project's editing calls, saves it to a sandbox, and checks that the
// reopened project and the bytes on disk both match.
TEST(ProjectFile, AnEditedProjectSavesAndReopensEqual) {
  testing_support::Sandbox sandbox;
  std::string error;
  std::optional<Project> project = LoadProjectFile(kSamples / "two-layouts.qxp", error);
  ASSERT_TRUE(project) << error;
  // Inserts into story 1. The same call in the surrogate test makes the writer name story 1.
  ASSERT_TRUE(project->InsertText(1, 0, u"New first words. "));
  ASSERT_TRUE(project->DeleteText(20, 0, 4));
  // Starts from the first character format, so the new format differs from it only in size.
  CharFormat format = project->charFormats.At(0);
  format.size = FixedFromInt(13) + kFixedOne / 10;  // 13.1 pt, a new format
  ASSERT_TRUE(project->SetCharFormat(1, 0, 9, format));
  ASSERT_TRUE(project->SetItemData(2, 0x08414B42, {0, 0, 0, 3}));
  ASSERT_TRUE(project->RemoveItemData(1, 0x00000001));
  // Bounds are top, left, bottom and right. The left edge is 72 points plus one raw fixed unit,
  // which checks that the smallest fractional step is kept.
  ASSERT_TRUE(project->SetBounds(4, {FixedFromInt(80), FixedFromInt(72) + 1, FixedFromInt(700), FixedFromInt(540)}));
  ASSERT_TRUE(project->RemoveItem(6));  // the anchored box leaves its story's text
  // Check() returns an empty string for a consistent project. The save is tested only after every
  // edit has left the project consistent.
  ASSERT_EQ(project->Check(), "");

  const std::filesystem::path file = sandbox.Root() / "edited.qxp";
  // SaveProjectFile reports failure through its result and fills in error.
  ASSERT_TRUE(SaveProjectFile(file, *project, error)) << error;
  const std::optional<Project> reopened = LoadProjectFile(file, error);
  ASSERT_TRUE(reopened) << error;
  EXPECT_TRUE(*reopened == *project);
  // The file on disk must be exactly what writing the reopened project gives, so save and
  // WriteProject produce the same bytes.
  EXPECT_EQ(WriteProject(*reopened, error), ReadAll(file));
  // Counts the sandbox entries. Exactly one, the saved file, means the save left nothing else
  // behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(sandbox.Root()), {}),
            1);  // no temporary left
}

// The test projects hold every kind of special run (opcodes of one and of
// several characters, anchored items, marked anchors, hidden pairs, page
// numbers): each is written member by member as the whole tree would show
// it, and reads back as the same project.
TEST(ProjectFile, EveryKindOfSpecialRunIsWrittenAndReadBack) {
  // These fixtures come from the fixtures directory rather than the samples. SCOPED_TRACE adds the
  // fixture's name to any failure inside the loop.
  for (const char* name : {"export.qxp", "import.qxp", "coordinates.qxp"}) {
    SCOPED_TRACE(name);
    std::string error;
    const std::optional<Project> project = LoadProjectFile(std::filesystem::path(DURNO_FIXTURES_DIR) / name, error);
    ASSERT_TRUE(project) << error;
    const std::optional<std::string> written = WriteProject(*project, error);
    ASSERT_TRUE(written) << error;
    // Fixtures holding each kind of special run must still be laid out exactly as the library
    // would dump the parsed tree.
    EXPECT_EQ(*written, nlohmann::ordered_json::parse(*written).dump(2) + "\n");
    const std::optional<Project> again = ReadProjectText(*written, error);
    ASSERT_TRUE(again) << error;
    // The special runs must survive the round trip unchanged.
    EXPECT_TRUE(*again == *project);
  }
}

// A pair of markers fences hidden content: the text between belongs to the
// opening marker's run, read from the pair as the file keeps it (a length
// stands in the file only where the closing marker does not give it), and
// written back to the same bytes.
TEST(ProjectFile, HiddenContentIsTheOpeningMarkersRun) {
  const auto story = [](const std::string& text, std::size_t length, const std::string& specials,
                        std::size_t paragraphs) {
    std::string formats;
    // Joins one format index per paragraph, so two paragraphs give "0,0".
    for (std::size_t k = 0; k < paragraphs; ++k) formats += k ? ",0" : "0";
    return R"({"format":"xthost project","version":1,"fonts":[{"id":1,"name":"Arial"}],)"
           R"("colours":[{"id":1,"name":"Black","model":"rgb","values":[0,0,0]}],)"
           R"("characterFormats":[{"font":1,"size":12,"colour":1}],"paragraphFormats":[{}],"styleSheets":[],)"
           R"("stories":[{"id":1,"text":")" +
           text + R"(","styleRuns":[[0,)" + std::to_string(length) +
           R"(]],"paragraphs":[)" + formats + R"(],"specials":[)" + specials + R"(]}],)"
           R"("items":[{"id":1,"kind":"text","bounds":[0,0,100,300],"story":1}],)"
           R"("layouts":[{"name":"L","kind":"print","number":1,"pageSize":[612,792],"layers":[{"name":"D"}],)"
           R"("masterSpreads":[],"spreads":[{"pages":[0],"items":[1]}]}]})";
  };
  // One case per layout of markers. runs holds the runs the story is expected to split into once
  // it is read.
  struct Case {
    const char* what;
    std::string text;
    std::size_t length;
    std::string specials;
    std::size_t paragraphs;
    std::vector<TextRun> runs;
  };
  // Example from the first case: "a", marker, "note", marker, "b" is 8 units. The opening marker
  // at 1 takes the four letters after it, giving a run of 5, and the runs are 1, 5, 1 and 1. In
  // the paragraph-end case the \r keeps the start marker at a run of 1, and a start marker with a
  // length of its own takes that length.
  const Case cases[] = {
      {"a pair", R"(a\u0004note\u0004b)", 8, R"({"at":1,"kind":"hiddenStart"},{"at":6,"kind":"hiddenEnd"})", 1,
       {{1}, {5, kRunHiddenStart}, {1, kRunHiddenEnd}, {1}}},
      {"an empty pair", R"(\u0004\u0004)", 2, R"({"at":0,"kind":"hiddenStart"},{"at":1,"kind":"hiddenEnd"})", 1,
       {{1, kRunHiddenStart}, {1, kRunHiddenEnd}}},
      {"a paragraph end between: no content", R"(\u0004a\rb\u0004)", 5,
       R"({"at":0,"kind":"hiddenStart"},{"at":4,"kind":"hiddenEnd"})", 2,
       {{1, kRunHiddenStart}, {3}, {1, kRunHiddenEnd}}},
      {"no partner", R"(\u0004ab)", 3, R"({"at":0,"kind":"hiddenStart"})", 1, {{1, kRunHiddenStart}, {2}}},
      {"a length of its own", R"(\u0004ab\u0004)", 4, R"({"at":0,"length":2,"kind":"hiddenStart"},{"at":3,"kind":"hiddenEnd"})",
       1, {{2, kRunHiddenStart}, {1}, {1, kRunHiddenEnd}}},
  };
  // SCOPED_TRACE puts each case's description into any failure message.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    const std::optional<Project> project = ReadProjectText(story(c.text, c.length, c.specials, c.paragraphs), error);
    ASSERT_TRUE(project) << error;
    // The stories are looked up with at(), so the story with id 1 must exist or the call throws.
    EXPECT_EQ(project->stories.at(1).TextRuns(), c.runs);
    const std::optional<std::string> written = WriteProject(*project, error);
    ASSERT_TRUE(written) << error;
    const std::optional<Project> again = ReadProjectText(*written, error);
    ASSERT_TRUE(again) << error;
    EXPECT_TRUE(*again == *project);
    // A second write of the reread project must give the same bytes as the first, so the layout is
    // stable after one round trip.
    EXPECT_EQ(WriteProject(*again, error), written);
  }
  std::string error;
  // A start marker of length 4 from position 0 would take in the \r at 2. The read must be refused
  // with a message about hidden content.
  EXPECT_FALSE(ReadProjectText(story(R"(\u0004a\rb\u0004)", 5,
                                     R"({"at":0,"length":4,"kind":"hiddenStart"},{"at":4,"kind":"hiddenEnd"})", 2),
                               error));
  EXPECT_NE(error.find("inside hidden content"), std::string::npos) << error;
}

// A lone high surrogate is put into a story. The save must fail with a message naming it and must
// leave the existing file's contents as they were.
TEST(ProjectFile, TextThatIsNotUtf16IsNotSaved) {
  testing_support::Sandbox sandbox;
  std::string error;
  std::optional<Project> project = LoadProjectFile(kSamples / "cyrillic.qxp", error);
  ASSERT_TRUE(project) << error;
  // u'\xD800' is a high surrogate with no low surrogate after it.
  ASSERT_TRUE(project->InsertText(1, 0, std::u16string(1, u'\xD800')));
  const std::filesystem::path file = sandbox.Root() / "bad.qxp";
  // "old" is the content the failed save must not disturb.
  sandbox.WriteFile("C:\\bad.qxp", "old");
  EXPECT_FALSE(SaveProjectFile(file, *project, error));
  // The error must name the fault: an unpaired surrogate.
  EXPECT_NE(error.find("unpaired surrogate"), std::string::npos) << error;
  // The failed save leaves no partial or new content in place of the existing file.
  EXPECT_EQ(ReadAll(file), "old");
}

// A story's text is converted and escaped as it is written, in pieces:
// every escape, a surrogate pair where a piece might end and a stretch of
// plain text longer than the writer's buffer must come out as the whole
// tree writes them, and a lone surrogate on either side fails the save.
TEST(ProjectFile, LongTextsAreWrittenAsOneString) {
  // 1 << 14 is 16384 units. The around() helper places its seam string so that it starts at unit
  // 16383, so a two-unit seam straddles the 16384 boundary.
  constexpr std::size_t kSeam = std::size_t{1} << 14;
  std::u16string mixed;
  for (char16_t c :
       {u'\0', u'\x06', u'\b', u'\t', u'\n', u'\f', u'\x1F', u'"', u'\\', u'/', u'\x7F', u'\xE9', u'\x20AC'})
    mixed += c;
  // Fills whole copies of mixed up to kSeam - 1 and pads with 'a' to exactly that size. It then
  // appends the seam and repeats mixed until the text reaches 3 * kSeam = 49152 units.
  const auto around = [&](std::u16string seam) {
    std::u16string text;
    while (text.size() + mixed.size() < kSeam - 1) text += mixed;
    text.append(kSeam - 1 - text.size(), u'a');
    text += seam;
    while (text.size() < 3 * kSeam) text += mixed;
    return text;
  };
  // Each text goes with whether a save should succeed. A high surrogate followed by 'z', a low
  // surrogate after 'z', and a bare high surrogate must fail. The 270000-unit text ending in a
  // valid pair must succeed.
  const struct {
    std::u16string text;
    bool saves;
  } cases[] = {
      {around(u"\xD83D\xDE00"), true},  // a pair across the seam
      {around(u"\xD83Dz"), false},
      {around(u"z\xDE00"), false},
      {u"\xD83D", false},
      {std::u16string(200000, u'a') + mixed + std::u16string(70000, u'b') + u"\xD83D\xDE00", true},
  };
  for (const auto& c : cases) {
    std::string error;
    // Each case loads a fresh copy of the sample, so earlier insertions never carry over.
    std::optional<Project> project = LoadProjectFile(kSamples / "cyrillic.qxp", error);
    ASSERT_TRUE(project) << error;
    ASSERT_TRUE(project->InsertText(1, 0, c.text));
    const std::optional<std::string> written = WriteProject(*project, error);
    // The written text must be present exactly when the case expects the save to succeed. The
    // error is printed if that does not hold.
    ASSERT_EQ(written.has_value(), c.saves) << error;
    if (!c.saves) {
      // The whole message is compared, not just a part of it.
      EXPECT_EQ(error, "story 1 holds an unpaired surrogate");
      continue;
    }
    // Long escaped text written in pieces must match the library's own dump of the whole string.
    EXPECT_EQ(*written, nlohmann::ordered_json::parse(*written).dump(2) + "\n");
    const std::optional<Project> reread = ReadProjectText(*written, error);
    ASSERT_TRUE(reread) << error;
    EXPECT_TRUE(*reread == *project);
  }
}

TEST(ProjectFile, DamagedFilesFailWithThePlace) {
  const std::string sample = ReadAll(kSamples / "cyrillic.qxp");
  // Replaces the first occurrence of from in the sample. It throws if from is absent, so a sample
  // that no longer holds the anchor fails the test instead of quietly testing the unchanged text.
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = sample;
    const std::size_t at = text.find(from);
    if (at == std::string::npos) throw std::runtime_error("no " + from);
    return text.replace(at, from.size(), to);
  };
  struct Case {
    std::string text;
    const char* message;
  };
  // Each damaged text must be refused, and the error must contain the message. The style-run and
  // colour anchors match the sample's two-space layout, including its newlines.
  const Case cases[] = {
      {"", "not a project file"},
      {"[1, 2]", "project: must be an object"},
      {sample.substr(0, sample.size() / 2), "not a project file"},
      {replaced("\"format\": \"xthost project\"", "\"format\": \"other\""), "format: must be"},
      {replaced("\"version\": 1", "\"version\": 2"), "version: must be from 1 to 1"},
      {replaced("\"codePage\": 1251", "\"codePage\": 1251, \"colour\": 1"), "fonts[1]: unknown key \"colour\""},
      {replaced("\"size\": 12", "\"size\": \"12\""), "characterFormats[0].size: must be a number of points"},
      {replaced("\"size\": 12", "\"size\": 1e9"), "characterFormats[0].size: is out of range"},
      {replaced("\"bold\"", "\"heavy\""), "characterFormats[2].style[0]: unknown value \"heavy\""},
      {replaced("[\n          0,\n          27\n        ]", "[\n          0,\n          26\n        ]"),
       "stories[0]: style runs cover"},
      {replaced("\"story\": 1", "\"story\": 2"), "text box 1 shows missing story 2"},
      {replaced("\"values\": [\n        0,", "\"values\": [\n        256,"),
       "colours[0].values[0]: must be from 0 to 255"},
      {replaced("\"id\": 5", "\"id\": 40000"), "fonts[1].id: must be from 1 to 32767"},
      // Text the JSON parser would read wrongly: what follows a NUL, a key
      // given twice (the second name would rename the font).
      {sample + std::string("\0{\"more\": 1}", 13), "not a project file: a NUL byte at line 148, column 1"},
      {replaced("\"name\": \"Arial\",", "\"name\": \"Arial\", \"name\": \"Other\","),
       "fonts[0]: the key \"name\" is given twice"},
      {"{\n  \"format\": xthost\n}", "not a project file: a JSON syntax error at line 2, column 13"},
      {"{\"format\": 1e999}", "not a project file: a number out of range at line 1, column 16"},
      {" \n\t", "not a project file: it is empty"},
      {std::string(100, '['), "not a project file: the JSON nests deeper than 64 levels"},
  };
  // Here the message may appear anywhere in the error. The tests after this one require it at the
  // start.
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ReadProjectText(c.text, error)) << c.message;
    EXPECT_NE(error.find(c.message), std::string::npos) << "wanted \"" << c.message << "\" in \"" << error << "\"";
  }
}

// Several faults in one file. The tests check which one the reader reports first.
TEST(ProjectFile, AFileWithSeveralFaultsNamesTheSameOneWhereverTheStoriesStand) {
  // The stories are read as the parser reaches them, but a fault is still
  // named in the reader's order: text that is no JSON first, then the lists
  // from the fonts to the layouts, each story in turn.
  const auto project = [](const std::string& stories, const std::string& fonts, const std::string& tail) {
    // The stories come first in the text, before the fonts, to show that their place in the text
    // does not change which fault is named. tail is placed after the layouts, inside the closing
    // brace.
    return R"({"format": "xthost project", "version": 1, "stories": [)" + stories + R"(],
  "fonts": [)" + fonts + R"(],
  "colours": [{"id": 1, "name": "Black", "model": "rgb", "values": [0, 0, 0]}],
  "characterFormats": [{"font": 1, "size": 12, "colour": 1}], "paragraphFormats": [{}], "styleSheets": [],
  "items": [{"id": 1, "kind": "text", "bounds": [0, 0, 1, 1], "story": 1}],
  "layouts": [{"name": "L", "kind": "print", "number": 1, "pageSize": [612, 792], "layers": [{"name": "D"}],
               "masterSpreads": [], "spreads": [{"pages": [0], "items": [1]}]}])" +
           tail + "}";
  };
  // Fragments to combine: a valid story and font, a story whose run length 2 exceeds its one unit
  // of text, a second story with an unknown key, and a font whose name is a number.
  const std::string story = R"({"id": 1, "text": "x", "styleRuns": [[0, 1]], "paragraphs": [0]})";
  const std::string font = R"({"id": 1, "name": "Arial"})";
  const std::string badRuns = R"({"id": 1, "text": "x", "styleRuns": [[0, 2]], "paragraphs": [0]})";
  const std::string badKey = R"({"id": 2, "text": "y", "styleRuns": [[0, 1]], "paragraphs": [0], "extra": 1})";
  const std::string badFont = R"({"id": 1, "name": 7})";
  struct Case {
    std::string text;
    const char* message;
  };
  // Expected order from these cases: a duplicate top-level key, bad JSON syntax or a NUL byte, or
  // a missing "format" is reported ahead of any story fault. The fonts are checked before the
  // stories. Within the stories, the first faulty story is named. Text that ends early is reported
  // ahead of a story that is not an object.
  const Case cases[] = {
      {project(story, font, ""), nullptr},
      {project(badRuns, font, ""), "stories[0]: style runs cover"},
      {project(story + ", " + badKey, font, ""), "stories[1]: unknown key \"extra\""},
      {project(badRuns + ", " + badKey, font, ""), "stories[0]: style runs cover"},
      {project(badRuns, badFont, ""), "fonts[0].name: must be a text"},
      {project(story + ", " + story, font, ""), "stories[1]: story id used twice"},
      {project(badRuns + ", " + story, font, ""), "stories[0]: style runs cover"},
      {project(badRuns, font, ", \"items\": []"), "project: the key \"items\" is given twice"},
      {project(badRuns, font, ", 1"), "not a project file: a JSON syntax error at line 7"},
      {project(badRuns, font, std::string("\0", 1)), "not a project file: a NUL byte at line 7"},
      {R"({"stories": [)" + badRuns + "]}", "project: needs \"format\""},
      {R"({"stories": [1, )" + badRuns + R"(], "format": "xthost project", "version": 1, "fonts": [])",
       "not a project file: the text ends early"},
  };
  for (const Case& c : cases) {
    std::string error;
    const bool read = ReadProjectText(c.text, error).has_value();
    if (!c.message) {
      EXPECT_TRUE(read) << error;
      continue;
    }
    EXPECT_FALSE(read) << c.message;
    // rfind with position 0 matches only at the start, so the error must begin with the expected
    // message and not just mention it.
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << "wanted \"" << c.message << "\" in \"" << error << "\"";
  }
}

// The story text "x\ry" is three units in two paragraphs. Each case varies only the style-run list
// and the paragraph-format list.
TEST(ProjectFile, StoryListsFailWithThePlaceOfTheEntry) {
  // A story's runs and paragraph formats are read as flat lists of numbers
  // where they are such; anything else in them is named as in any list.
  const auto project = [](const std::string& runs, const std::string& paragraphs) {
    return R"({"format": "xthost project", "version": 1, "fonts": [{"id": 1, "name": "Arial"}],
  "colours": [{"id": 1, "name": "Black", "model": "rgb", "values": [0, 0, 0]}],
  "characterFormats": [{"font": 1, "size": 12, "colour": 1}], "paragraphFormats": [{}], "styleSheets": [],
  "stories": [{"id": 1, "text": "x\ry", "styleRuns": )" +
           runs + R"(, "paragraphs": )" + paragraphs + R"(}],
  "items": [{"id": 1, "kind": "text", "bounds": [0, 0, 1, 1], "story": 1}],
  "layouts": [{"name": "L", "kind": "print", "number": 1, "pageSize": [612, 792], "layers": [{"name": "D"}],
               "masterSpreads": [], "spreads": [{"pages": [0], "items": [1]}]}]})";
  };
  // The first case must read: runs of 2 and 1 cover the three units.
  struct Case {
    const char* runs;
    const char* paragraphs;
    const char* message;  // nullptr: the project reads
  };
  const Case cases[] = {
      {"[[0, 2], [0, 1]]", "[0, 0]", nullptr},
      {"[]", "[0, 0]", "stories[0]: style runs cover"},
      {"[[0, 3]]", "[0, 65535]", "stories[0].paragraphs[1]: must be from 0 to 65534"},
      {"[[0, 3]]", "[0, -1]", "stories[0].paragraphs[1]: must be from 0 to 65534"},
      {"[[0, 3]]", "[0, null]", "stories[0].paragraphs[1]: must be an integer"},
      {"[[0, 3]]", "[[0], 0]", "stories[0].paragraphs[0]: must be an integer"},
      {"[[0, 3]]", "7", "stories[0].paragraphs: must be a list"},
      {"[[0, 1], [0]]", "[0, 0]", "stories[0].styleRuns[1]: a style run is [format, length]"},
      {"[[0, 1, 2]]", "[0, 0]", "stories[0].styleRuns[0]: a style run is [format, length]"},
      {"[[0, 3], 5]", "[0, 0]", "stories[0].styleRuns[1]: a style run is [format, length]"},
      {"[[65535, 3]]", "[0, 65535]", "stories[0].styleRuns[0][0]: must be from 0 to 65534"},
      {"[[0, 1], [0, 1073741824]]", "[0, 0]", "stories[0].styleRuns[1][1]: must be from 0 to 1073741823"},
      {"[[0, -1]]", "[0, 0]", "stories[0].styleRuns[0][1]: must be from 0 to 1073741823"},
      {"[[0, 1.5]]", "[0, 0]", "stories[0].styleRuns[0][1]: must be an integer"},
      {"[[0, 18446744073709551616]]", "[0, 0]", "stories[0].styleRuns[0][1]: must be an integer"},
      {"[[\"0\", 3]]", "[0, 0]", "stories[0].styleRuns[0][0]: must be an integer"},
      {"[[0, 1], [[0], 2]]", "[0, 0]", "stories[0].styleRuns[1][0]: must be an integer"},
      {"{\"a\": 1}", "[0, 0]", "stories[0].styleRuns: must be a list"},
      {"[[0, {\"a\": 1, \"a\": 2}]]", "[0, 0]", "stories[0].styleRuns[0][1]: the key \"a\" is given twice"},
      {"[[0, 3]], \"styleRuns\": [[0, 3]]", "[0, 0]", "stories[0]: the key \"styleRuns\" is given twice"},
      {"[[0, 3]", "[0, 0]", "not a project file: a JSON syntax error at line 4"},
  };
  for (const Case& c : cases) {
    std::string error;
    // Each case builds its own project and needs the reader to accept or refuse it exactly as
    // listed.
    const bool read = ReadProjectText(project(c.runs, c.paragraphs), error).has_value();
    if (!c.message) {
      EXPECT_TRUE(read) << error;
      continue;
    }
    EXPECT_FALSE(read) << c.message;
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << "wanted \"" << c.message << "\" in \"" << error << "\"";
  }
}

// The story text is a marker at 0, "h", a marker at 2, "\r" and "y": five units. A valid specials
// list pairs a hiddenStart at 0 with the hiddenEnd at 2 that the end fragment supplies.
TEST(ProjectFile, SpecialRunsFailWithThePlaceOfTheEntry) {
  // A story's special runs are read as records of numbers and a kind where
  // they are such; anything else in them is named as in any list.
  const auto project = [](const std::string& specials) {
    return R"({"format": "xthost project", "version": 1, "fonts": [{"id": 1, "name": "Arial"}],
  "colours": [{"id": 1, "name": "Black", "model": "rgb", "values": [0, 0, 0]}],
  "characterFormats": [{"font": 1, "size": 12, "colour": 1}], "paragraphFormats": [{}], "styleSheets": [],
  "stories": [{"id": 1, "text": "\u0004h\u0004\ry", "styleRuns": [[0, 5]], "paragraphs": [0, 0], "specials": )" +
           specials + R"(}],
  "items": [{"id": 1, "kind": "text", "bounds": [0, 0, 1, 1], "story": 1}],
  "layouts": [{"name": "L", "kind": "print", "number": 1, "pageSize": [612, 792], "layers": [{"name": "D"}],
               "masterSpreads": [], "spreads": [{"pages": [0], "items": [1]}]}]})";
  };
  // Closes every specials list that leaves out the closing marker. It is appended to the first
  // entry of most cases.
  const std::string end = R"(, {"at": 2, "kind": "hiddenEnd"}])";
  struct Case {
    std::string specials;
    const char* message;  // nullptr: the project reads
  };
  // The cases show the reader's rules: key order does not matter, "at" is checked before "kind",
  // and only opcode runs and opening markers take a length. 4294967296 is 2^32, one past the
  // opcode range. Leaving the specials out while the text holds markers is refused.
  const Case cases[] = {
      {R"([{"at": 0, "kind": "hiddenStart"})" + end, nullptr},
      {R"([{"kind": "hiddenStart", "length": 2, "at": 0})" + end, nullptr},
      {"[]", "stories[0]: character 4 at 0 outside its run"},
      {R"([{"at": 0, "kind": "hiddenStart", "at": 1})" + end, "stories[0].specials[0]: the key \"at\" is given twice"},
      {R"([{"at": 0, "kind": "hiddenStart"}, {"at": 2, "kind": "hiddenEnd", "kind": "hiddenEnd"}])",
       "stories[0].specials[1]: the key \"kind\" is given twice"},
      {R"([{"at": 0, "kind": "hiddenStart"}, {"at": 2, "kind": "hiddenEnd", "extra": 1}])",
       "stories[0].specials[1]: unknown key \"extra\""},
      {R"([{"at": -1, "kind": "hiddenStart"})" + end, "stories[0].specials[0].at: must be from 0 to 1073741823"},
      {R"([{"at": 1073741824, "kind": "hiddenStart"})" + end, "stories[0].specials[0].at: must be from 0 to 1073741823"},
      {R"([{"at": 1.5, "kind": "hiddenStart"})" + end, "stories[0].specials[0].at: must be an integer"},
      {R"([{"at": null, "kind": "hiddenStart"})" + end, "stories[0].specials[0].at: must be an integer"},
      {R"([{"at": "0", "kind": "hiddenStart"})" + end, "stories[0].specials[0].at: must be an integer"},
      {R"([{"at": [0], "kind": "hiddenStart"})" + end, "stories[0].specials[0].at: must be an integer"},
      {R"([{"at": 0, "kind": 7})" + end, "stories[0].specials[0].kind: must be a text"},
      {R"([{"at": 0, "kind": "nothing"})" + end, "stories[0].specials[0].kind: unknown value \"nothing\""},
      {R"([{"at": 0, "kind": {"a": 1, "a": 2}})" + end, "stories[0].specials[0].kind: the key \"a\" is given twice"},
      {R"([{"kind": "hiddenStart"})" + end, "stories[0].specials[0]: needs \"at\""},
      {R"([{"at": 0})" + end, "stories[0].specials[0]: needs \"kind\""},
      {R"([{}])", "stories[0].specials[0]: needs \"at\""},
      {R"([{"at": 0, "kind": "hiddenStart", "length": 0})" + end,
       "stories[0].specials[0].length: must be from 1 to 1073741823"},
      {R"([{"at": 0, "kind": "hiddenStart"}, {"at": 2, "kind": "hiddenEnd", "length": 1}])",
       "stories[0].specials[1]: only opcode runs and opening markers have a length"},
      {R"([{"at": 0, "kind": "hiddenStart"}, {"at": 2, "kind": "hiddenEnd", "opcode": null}])",
       "stories[0].specials[1]: only object runs anchor an item or carry an opcode"},
      {R"([{"at": 0, "kind": "opcode"})" + end, "stories[0].specials[0]: needs \"opcode\""},
      {R"([{"at": 0, "kind": "opcode", "opcode": 4294967296})" + end,
       "stories[0].specials[0].opcode: must be from 1 to 4294967295"},
      {R"([{"at": 0, "kind": "opcode", "opcode": 5, "item": 1})" + end,
       "stories[0].specials[0]: an opcode run anchors no item"},
      {R"([{"at": 0, "kind": "object"})" + end, "stories[0].specials[0]: needs \"item\""},
      {R"([0])", "stories[0].specials[0]: must be an object"},
      {R"([{"at": 0, "kind": "hiddenStart"}, [2]])", "stories[0].specials[1]: must be an object"},
      {R"({"at": 0})", "stories[0].specials: must be a list"},
      {R"([{"at": 0, "kind": "hiddenStart"}])" + std::string(R"(, "specials": [])"),
       "stories[0]: the key \"specials\" is given twice"},
      {R"([{"at": 0, "kind": "hiddenStart",})" + end, "not a project file: a JSON syntax error at line 4"},
  };
  for (const Case& c : cases) {
    std::string error;
    const bool read = ReadProjectText(project(c.specials), error).has_value();
    if (!c.message) {
      EXPECT_TRUE(read) << c.specials << ": " << error;
      continue;
    }
    EXPECT_FALSE(read) << c.message;
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << "wanted \"" << c.message << "\" in \"" << error << "\"";
  }
}

// Items and spreads with one faulty entry. The line item is the second item, so its place is
// items[1].
TEST(ProjectFile, ItemsAndSpreadsFailWithThePlaceOfTheEntry) {
  // Items and spreads name the places of their values only when one fails:
  // each place as the reader names any other.
  const auto project = [](const std::string& item, const std::string& spreads) {
    return R"({"format": "xthost project", "version": 1, "fonts": [{"id": 1, "name": "Arial"}],
  "colours": [{"id": 1, "name": "Black", "model": "rgb", "values": [0, 0, 0]}],
  "characterFormats": [{"font": 1, "size": 12, "colour": 1}], "paragraphFormats": [{}], "styleSheets": [],
  "stories": [{"id": 1, "text": "y", "styleRuns": [[0, 1]], "paragraphs": [0]}],
  "items": [{"id": 1, "kind": "text", "bounds": [0, 0, 1, 1], "story": 1}, )" +
           item + R"(],
  "layouts": [{"name": "L", "kind": "print", "number": 1, "pageSize": [612, 792], "layers": [{"name": "D"}],
               "masterSpreads": [{"name": "A", "pages": [0]}], "spreads": )" +
           spreads + "}]}";
  };
  // Left without its closing brace, so each case can add members before closing it.
  const std::string line = R"({"id": 2, "kind": "line", "bounds": [0, 0, 1, 1])";
  // The spread is on page 1, because page 0 belongs to master spread A.
  const std::string spreads = R"([{"pages": [1], "items": [1, 2]}])";
  struct Case {
    std::string item;
    std::string spreads;
    const char* message;  // nullptr: the project reads
  };
  // The second case must read. It has a polygon with a fractional point, a fractional angle and
  // one data tag in eight upper-case hex digits. The bounds case [0, 2, 1, 1] has its left edge 2
  // past its right edge 1.
  const Case cases[] = {
      {line + "}", spreads, nullptr},
      {line + R"(, "shape": "polygon", "points": [[0, 0], [1, 0.5], [0, 1]], "angle": 1.25, "data": {"0x000000AB": "0A"}})",
       spreads, nullptr},
      {R"({"kind": "line", "bounds": [0, 0, 1, 1]})", spreads, "items[1]: needs \"id\""},
      {R"({"id": 0, "kind": "line", "bounds": [0, 0, 1, 1]})", spreads, "items[1].id: must be from 1 to 2147483647"},
      {R"({"id": "2", "kind": "line", "bounds": [0, 0, 1, 1]})", spreads, "items[1].id: must be an integer"},
      {R"({"id": 2, "kind": "lines", "bounds": [0, 0, 1, 1]})", spreads, "items[1].kind: unknown value \"lines\""},
      {R"({"id": 2, "kind": "line", "bounds": [0, 0, 1, 1], "colour": 1})", spreads, "items[1]: unknown key \"colour\""},
      {line + R"(, "shape": "star"})", spreads, "items[1].shape: unknown value \"star\""},
      {line + R"(, "shape": "polygon", "points": 1})", spreads, "items[1].points: must be a list"},
      {line + R"(, "shape": "polygon", "points": [[0, 0], [1]]})", spreads, "items[1].points[1]: a point is [x, y]"},
      {line + R"(, "shape": "polygon", "points": [[0, 0], [1, "a"]]})", spreads,
       "items[1].points[1][1]: must be a number of points"},
      {R"({"id": 2, "kind": "line"})", spreads, "items[1]: needs \"bounds\""},
      {R"({"id": 2, "kind": "line", "bounds": {}})", spreads, "items[1].bounds: must be a list"},
      {R"({"id": 2, "kind": "line", "bounds": [0, 0, 1]})", spreads, "items[1].bounds: bounds are [top, left, bottom, right]"},
      {R"({"id": 2, "kind": "line", "bounds": [0, 0, 1, 1e9]})", spreads, "items[1].bounds[3]: is out of range"},
      {R"({"id": 2, "kind": "line", "bounds": [0, 2, 1, 1]})", spreads, "items[1].bounds: bottom or right lies before"},
      {line + R"(, "angle": true})", spreads, "items[1].angle: must be a number of points"},
      {line + R"(, "layer": 70000})", spreads, "items[1].layer: must be from 0 to 65535"},
      {line + R"(, "autotext": 1})", spreads, "items[1].autotext: must be true or false"},
      {line + R"(, "inset": -1})", spreads, "items[1].inset: must not be below 0"},
      {line + R"(, "members": [2, 0]})", spreads, "items[1].members[1]: must be from 1 to 2147483647"},
      {line + R"(, "members": {}})", spreads, "items[1].members: must be a list"},
      {line + R"(, "data": []})", spreads, "items[1].data: must be an object of tags"},
      {line + R"(, "data": {"0x0000000G": "0A"}})", spreads, "items[1].data.0x0000000G: a tag is written 0x and eight"},
      {line + R"(, "data": {"0x000000AB": "0a"}})", spreads, "items[1].data.0x000000AB: must use the hex digits"},
      {line + R"(, "data": {"0x000000AB": 10}})", spreads, "items[1].data.0x000000AB: must be a text"},
      {line + "}", "[7]", "layouts[0].spreads[0]: must be an object"},
      {line + "}", R"([{"pages": [1]}, {"page": [1]}])", "layouts[0].spreads[1]: unknown key \"page\""},
      {line + "}", R"([{"pages": [1], "name": "B"}])", "layouts[0].spreads[0]: unknown key \"name\""},
      {line + "}", R"([{"items": [1, 2]}])", "layouts[0].spreads[0]: needs \"pages\""},
      {line + "}", R"([{"pages": 1}])", "layouts[0].spreads[0].pages: must be a list"},
      {line + "}", R"([{"pages": []}])", "layouts[0].spreads[0].pages: a spread has at least one page"},
      {line + "}", R"([{"pages": [1, -1]}])", "layouts[0].spreads[0].pages[1]: must be from 0 to 65535"},
      {line + "}", R"([{"pages": [1], "items": [1, "2"]}])", "layouts[0].spreads[0].items[1]: must be an integer"},
  };
  // Prints the item text on an unexpected refusal, so the failing case can be seen.
  for (const Case& c : cases) {
    std::string error;
    const bool read = ReadProjectText(project(c.item, c.spreads), error).has_value();
    if (!c.message) {
      EXPECT_TRUE(read) << c.item << ": " << error;
      continue;
    }
    EXPECT_FALSE(read) << c.message;
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << "wanted \"" << c.message << "\" in \"" << error << "\"";
  }
}

// Megabyte-long keys, values and tags must still produce short messages that quote only their
// start.
TEST(ProjectFile, MessagesQuoteOnlyTheStartOfLongInput) {
  // A megabyte key, value or tag is named by its first few dozen
  // characters; item data over the limit says so.
  const std::string sample = ReadAll(kSamples / "two-layouts.qxp");
  // 1 << 20 is 1048576 bytes of 'K'.
  const std::string huge(1 << 20, 'K');
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = sample;
    return text.replace(text.find(from), from.size(), to);
  };
  struct Case {
    std::string text;
    const char* message;
  };
  // The data value of 2^21 + 2 hex digits decodes to 1048577 bytes, one over the 1048576 limit. In
  // the last case the opening quote is column 1, the K's fill columns 2 to 1048577, and the raw
  // newline at column 1048578 breaks the string.
  const Case cases[] = {
      {replaced("\"format\":", "\"" + huge + "\": 1, \"format\":"), "project: unknown key \"KKKK"},
      {replaced("\"kind\": \"print\"", "\"kind\": \"" + huge + "\""), "layouts[0].kind: unknown value \"KKKK"},
      {replaced("\"0x00000001\"", "\"" + huge + "\""), "a tag is written 0x and eight hex digits"},
      {replaced("\"CAFE\"", "\"" + std::string((1 << 21) + 2, 'A') + "\""), "more than 1048576 bytes"},
      {replaced("\"CAFE\"", "\"CAF\""), "must be an even count of hex digits"},
      {"\"" + huge + "\n\"", "not a project file: a JSON syntax error at line 1, column 1048578"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ReadProjectText(c.text, error)) << c.message;
    EXPECT_NE(error.find(c.message), std::string::npos) << "wanted \"" << c.message << "\" in \"" << error << "\"";
    // Every message stays under 200 bytes, however long the input it quotes.
    EXPECT_LT(error.size(), 200u) << error.substr(0, 200);
  }
  std::string error;
  const std::string controls = replaced("\"format\":", "\"\\u0001\\n\xC3\xA9" + huge + "\": 1, \"format\":");
  EXPECT_FALSE(ReadProjectText(controls, error));
  // The message writes the control characters as \x01 and \x0A and keeps the é bytes as they are.
  EXPECT_NE(error.find("unknown key \"\\x01\\x0A\xC3\xA9KKK"), std::string::npos) << error.substr(0, 200);
  // The quote is cut short and ends with an ellipsis before its closing quote mark.
  EXPECT_NE(error.find("...\""), std::string::npos) << error.substr(0, 200);
}

// Loading a directory fails with an exact message: the path, then "is a folder".
TEST(ProjectFile, AFolderIsNoProjectFile) {
  testing_support::Sandbox sandbox;
  std::string error;
  EXPECT_FALSE(LoadProjectFile(sandbox.Root(), error));
  EXPECT_EQ(error, sandbox.Root().string() + " is a folder");
}

// A project of `depth` groups, each holding the next, around one text box
// whose story chains through `depth` boxes: text as a user's file could hold
// it, generated here so its size stays out of the repository.
std::string NestedProject(int depth) {
  // Groups 1 to depth each hold the next id, so the last group holds depth + 1, the first text
  // box. Example for depth 3: groups 1, 2 and 3 hold 2, 3 and 4.
  std::string items;
  for (int i = 1; i <= depth; ++i) {
    items += "{\"id\": " + std::to_string(i) + ", \"kind\": \"group\", \"bounds\": [0, 0, 1, 1], \"members\": [" +
             std::to_string(i + 1) + "]},\n";
  }
  // Text boxes depth + 1 to 2 * depth all show story 1, and each one chains by "next" to the box
  // after it. For depth 3 the chain is 4, 5, 6.
  for (int i = 1; i <= depth; ++i) {
    const int id = depth + i;
    items += "{\"id\": " + std::to_string(id) + ", \"kind\": \"text\", \"bounds\": [0, 0, 1, 1], \"story\": 1" +
             (i < depth ? ", \"next\": " + std::to_string(id + 1) : std::string()) + "},\n";
  }
  // Drops the trailing ",\n" after the last item so the list is valid JSON.
  items.resize(items.size() - 2);
  // The spread holds group 1 and the boxes from depth + 2 on. The first box stands in the
  // innermost group and so is not on the spread. For depth 3 this gives "1, 5, 6".
  std::string spreadItems = "1";
  for (int i = 2; i <= depth; ++i) spreadItems += ", " + std::to_string(depth + i);
  return R"({"format": "xthost project", "version": 1,
  "fonts": [{"id": 1, "name": "Arial"}],
  "colours": [{"id": 1, "name": "Black", "model": "rgb", "values": [0, 0, 0]}],
  "characterFormats": [{"font": 1, "size": 12, "colour": 1}], "paragraphFormats": [{}], "styleSheets": [],
  "stories": [{"id": 1, "text": "x", "styleRuns": [[0, 1]], "paragraphs": [0]}],
  "items": [)" +
         items + R"(],
  "layouts": [{"name": "L", "kind": "print", "number": 1, "pageSize": [612, 792], "layers": [{"name": "Default"}],
               "masterSpreads": [], "spreads": [{"pages": [0], "items": [)" +
         spreadItems + "]}]}]}";
}

// With 5000 groups nested inside each other and a 5000-box chain, the project must still read,
// giving 10000 items.
TEST(ProjectFile, DeepGroupsAndLongChainsReadAndLoopsAreRefused) {
  constexpr int kDepth = 5000;
  const std::string text = NestedProject(kDepth);
  std::string error;
  const std::optional<Project> project = ReadProjectText(text, error);
  ASSERT_TRUE(project) << error;
  EXPECT_EQ(project->items.size(), 2u * kDepth);

  // The innermost group holds the outermost: no item stands on a spread.
  const auto damaged = [&](const std::string& from, const std::string& to) {
    std::string copy = text;
    return copy.replace(copy.find(from), from.size(), to);
  };
  // "5001]}" ends only the innermost group's member list.
  const std::string last = std::to_string(kDepth + 1) + "]}";
  // The innermost group, 5000, now holds group 1, which also stands on the spread. The error names
  // both places.
  EXPECT_FALSE(ReadProjectText(damaged("\"members\": [" + last, "\"members\": [1]}"), error));
  EXPECT_EQ(error, "item 1 stands both on spread 1 of layout 1 and in group " + std::to_string(kDepth));
  // The last box of the chain leads back into its middle.
  const std::string lastBox =
      "\"id\": " + std::to_string(2 * kDepth) + ", \"kind\": \"text\", \"bounds\": [0, 0, 1, 1], \"story\": 1";
  EXPECT_FALSE(ReadProjectText(damaged(lastBox, lastBox + ", \"next\": " + std::to_string(kDepth + 2)), error));
  EXPECT_EQ(error, "two boxes chain into item " + std::to_string(kDepth + 2));
}

// Every 37th byte is replaced in turn by each of five bytes, and the sample is also cut at each of
// those offsets. Each result must be read or refused without a crash.
TEST(ProjectFile, DamagedBytesNeverCrashTheReader) {
  // Cuts and byte changes all through a sample: every result is a project or
  // an error, never a crash (the sanitizers watch the reader).
  const std::string sample = ReadAll(kSamples / "two-layouts.qxp");
  // Counts the refused texts. At least one refusal must occur among the damaged texts.
  std::size_t refused = 0;
  for (std::size_t at = 0; at < sample.size(); at += 37) {
    for (const char byte : {'\0', '9', '"', '}', '\xFF'}) {
      std::string text = sample;
      text[at] = byte;
      std::string error;
      if (!ReadProjectText(text, error)) ++refused;
    }
    std::string error;
    if (!ReadProjectText(sample.substr(0, at), error)) ++refused;
  }
  EXPECT_GT(refused, 0u);
}

}  // namespace
