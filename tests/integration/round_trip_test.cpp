// The way a project goes to translation and comes back, through the real
// Durno.xnt, over the projects of tests/fixtures/round-trip (one per
// feature a real document has, all.qxp with all of them together):
// - identity: the container imported unchanged gives back every story, box
//   by box, with the same characters, paragraphs, character formats and
//   hidden content;
// - translation: a translated container (ROT13 as `kvl pseudo` makes it, and
//   a longer translation) puts each story's translation into the boxes its
//   source came from, with the source's formats and hidden content
//   untouched, and grows the boxes the translation overflows.
// Containers are read with the tests' own decoder, projects with the host's
// reader.
#include <gtest/gtest.h>

#include <iostream>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "container_view.h"
#include "export_road.h"
#include "host_fixture.h"
#include "import_road.h"
#include "model/LineLayout.h"
#include "model/PdfWriter.h"
#include "model/ProjectFile.h"
#include "pdf_reader.h"
#include "pseudo.h"

namespace {

using integration::ContainerView;
using integration::Count;
using integration::HostFixture;
using xthost::model::CharFormat;
using xthost::model::Project;
using xthost::model::Story;
namespace fs = std::filesystem;

constexpr char kImportDone[] = "open-dialog code=0x1003";
// The item data a box that holds story number n carries: n, most
// significant byte first.
constexpr std::uint32_t kStoryIndexTag = 0x08414B42;

std::string Fixture(const std::string& name) { return std::string(DURNO_FIXTURES_DIR) + "/round-trip/" + name; }

std::string Utf8(std::u16string_view text) {
  std::string out;
  for (const char16_t c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      char code[8];
      std::snprintf(code, sizeof code, "<%04X>", static_cast<unsigned>(c));
      out += code;
    }
  }
  return out;
}

// ---- what a project shows, box by box ----------------------------------------

// How a change of the container's attributes shows in a run's format (its
// colour by name).
using FormatChange = std::function<void(CharFormat& format, std::string& colour)>;

// A character format with its font and colour by name, as `change` leaves
// it.
std::string FormatText(const Project& project, CharFormat format, const FormatChange& change = {}) {
  std::ostringstream out;
  const auto font = project.fonts.find(format.font);
  const auto found = project.colours.find(format.colour);
  std::string colour = found != project.colours.end() ? found->second.name : "?";
  if (change) change(format, colour);
  out << (font != project.fonts.end() ? Utf8(font->second.name) : "?") << " " << format.size / 65536.0 << "pt style=0x"
      << std::hex << format.style << std::dec << " " << colour << " shade=" << format.shade
      << " scale=" << format.horizontalScale / 65536.0 << " kern=" << format.kerning / 65536.0
      << " track=" << format.tracking / 65536.0 << " shift=" << format.baselineShift / 65536.0;
  return out.str();
}

// A story as runs of one format each, its paragraphs' formats and its
// special runs (hidden content, page numbers, opcodes, anchored items).
struct StoryLook {
  std::vector<std::pair<std::string, std::string>> runs;  // text (as Utf8 gives it), format
  std::vector<std::string> paragraphs;
  std::vector<std::string> specials;
  bool operator==(const StoryLook&) const = default;
};

void PrintTo(const StoryLook& look, std::ostream* out) {
  for (const auto& [text, format] : look.runs) *out << "\n  [" << text << "] " << format;
  for (const std::string& paragraph : look.paragraphs) *out << "\n  paragraph " << paragraph;
  for (const std::string& special : look.specials) *out << "\n  special " << special;
}

std::string ParagraphText(const Project& project, std::uint16_t index) {
  const auto& format = project.paraFormats.At(index);
  std::ostringstream out;
  out << "sheet=" << format.styleSheet << " align=" << static_cast<int>(format.alignment)
      << " indents=" << format.leftIndent << "," << format.firstIndent << "," << format.rightIndent
      << " leading=" << format.leading << " space=" << format.spaceBefore << "," << format.spaceAfter
      << " tabs=" << format.tabs.size();
  return out.str();
}

// How a translation rewrites one character: the characters that stand for it.
using Rewrite = std::function<std::u16string(char16_t)>;

std::u16string Same(char16_t c) { return std::u16string(1, c); }

char16_t Rot13(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(u'a' + (c - u'a' + 13) % 26);
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(u'A' + (c - u'A' + 13) % 26);
  return c;
}

std::u16string Rot13Text(char16_t c) { return std::u16string(1, Rot13(c)); }

// A longer translation: each letter three times, turned by 13 places.
std::u16string Longer(char16_t c) {
  const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
  return std::u16string(letter ? 3 : 1, Rot13(c));
}

// The story as the import should leave it when every character of its
// translatable text went through `rewrite` (and its formats through
// `change`): hidden content, paragraph ids and the other special runs stay
// as they are.
StoryLook LookOf(const Project& project, const Story& story, const Rewrite& rewrite, const FormatChange& change = {}) {
  const std::u16string& text = story.Text();
  std::vector<bool> fixed(text.size(), false);
  for (const auto& special : story.Specials()) {
    for (std::int32_t k = special.position; k < special.position + special.run.length; ++k) fixed[k] = true;
  }
  StoryLook look;
  for (const Story::StyleSpan& span : story.StyleSpans(0, story.Length())) {
    std::u16string piece;
    for (std::int32_t k = span.start; k < span.end; ++k) piece += fixed[k] ? Same(text[k]) : rewrite(text[k]);
    const std::string format = FormatText(project, project.charFormats.At(span.format), change);
    if (!look.runs.empty() && look.runs.back().second == format) {
      look.runs.back().first += Utf8(piece);
    } else {
      look.runs.emplace_back(Utf8(piece), format);
    }
  }
  // Where each character stands after the rewrite.
  std::vector<std::int32_t> newPosition(text.size() + 1, 0);
  std::int32_t position = 0;
  for (std::size_t k = 0; k < text.size(); ++k) {
    newPosition[k] = position;
    position += static_cast<std::int32_t>((fixed[k] ? Same(text[k]) : rewrite(text[k])).size());
  }
  newPosition[text.size()] = position;
  for (const std::uint16_t paragraph : story.Paragraphs()) look.paragraphs.push_back(ParagraphText(project, paragraph));
  for (const auto& special : story.Specials()) {
    const std::int32_t start = newPosition[static_cast<std::size_t>(special.position)];
    const std::int32_t end = newPosition[static_cast<std::size_t>(special.position + special.run.length)];
    look.specials.push_back("at " + std::to_string(start) + " flags=" + std::to_string(special.run.flags) +
                            " opcode=" + std::to_string(special.run.opcode) + " length=" + std::to_string(end - start) +
                            (special.run.item != 0 ? " item" : ""));
  }
  return look;
}

// The items of the master pages that pages use: their text goes to
// translation through the copies on the pages, never itself.
std::set<std::int32_t> UsedMasterItems(const Project& project) {
  std::set<std::int32_t> items;
  for (const auto& layout : project.layouts) {
    for (const auto& spread : layout.spreads) {
      for (const auto& page : spread.pages) {
        if (page.master <= 0 || static_cast<std::size_t>(page.master) > layout.masterSpreads.size()) continue;
        const auto& master = layout.masterSpreads[static_cast<std::size_t>(page.master) - 1].items;
        items.insert(master.begin(), master.end());
      }
    }
  }
  return items;
}

// Every text box that begins a chain, by id: its story as `rewrite` leaves
// it (the used master pages' as they are).
std::map<std::int32_t, StoryLook> Looks(const Project& project, const Rewrite& rewrite,
                                        const FormatChange& change = {}) {
  std::map<std::int32_t, StoryLook> looks;
  const std::set<std::int32_t> masters = UsedMasterItems(project);
  for (const auto& [id, item] : project.items) {
    if (!item.IsTextBox() || project.PreviousInChain(id) != 0) continue;
    looks.emplace(id, LookOf(project, *project.FindStory(item.story), masters.count(id) ? Same : rewrite,
                             masters.count(id) ? FormatChange{} : change));
  }
  return looks;
}

std::optional<Project> Load(const fs::path& file) {
  std::string error;
  std::optional<Project> project = xthost::model::LoadProjectFile(file, error);
  EXPECT_TRUE(project) << file << ": " << error;
  return project;
}

// Whether the text of the chain that `box` begins is laid out whole.
bool Fits(const Project& project, std::int32_t box) {
  for (const auto& laid : xthost::model::LayOutChain(project, box)) {
    for (const auto& line : laid.lines) {
      if (!line.placed) return false;
    }
  }
  return true;
}

// ---- the road -------------------------------------------------------------------

// A fixture exported through the menu into C:\source.kvr.
class RoundTrip {
 public:
  explicit RoundTrip(const std::string& name, const std::string& options = "") : source_(Fixture(name)) {
    integration::StartWithMenu(fixture_, options);
    integration::OpenProjectCopy(fixture_, source_, "source.qxp");
    integration::ExportThroughMenu(fixture_, "C:\\source.kvr");
  }
  ~RoundTrip() { fixture_.host().Shutdown(); }
  RoundTrip(const RoundTrip&) = delete;
  RoundTrip& operator=(const RoundTrip&) = delete;

  HostFixture& fixture() { return fixture_; }
  const std::string& SourceFile() const { return source_; }
  ContainerView Container(const std::string& path = "C:\\source.kvr") { return integration::ReadContainer(path); }

  // A translation of the container through `rewrite` (its attributes
  // through `attrs`, its runs moved or dropped by `runs`), as C:\<name>.kvr.
  std::string Translate(const std::string& name, const Rewrite& rewrite, const kvltool::AttrRewrite& attrs = {},
                        const kvltool::RunPlacement& runs = {}) {
    const std::string target = "C:\\" + name + ".kvr";
    kvltool::RewrittenCopy({"source.kvr", "C:\\source.kvr"}, {name, target},
                           [&rewrite](char16_t unit, std::u16string& out) { out += rewrite(unit); }, attrs, runs);
    return target;
  }

  // The container imported into C:\<name>.qxp, read back.
  std::optional<Project> Import(const std::string& container, const std::string& name) {
    const std::string output = "C:\\" + name + ".qxp";
    const auto lines = integration::ImportThroughMenu(fixture_, container, output);
    std::string joined;
    for (const std::string& line : lines) joined += line + "\n";
    EXPECT_EQ(Count(joined, kImportDone), 1u) << joined;
    return Load(fixture_.sandbox().Native(output));
  }

 private:
  HostFixture fixture_;
  std::string source_;
};

void ExpectSameItems(const Project& source, const Project& result) {
  ASSERT_EQ(result.items.size(), source.items.size());
  for (const auto& [id, item] : source.items) {
    SCOPED_TRACE("item " + std::to_string(id));
    const auto* imported = result.FindItem(id);
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(imported->bounds, item.bounds);
    EXPECT_EQ(imported->itemData.size(), item.itemData.size());
    EXPECT_EQ(imported->suppressOutput, item.suppressOutput);
  }
}

void ExpectStories(const std::map<std::int32_t, StoryLook>& expected,
                   const std::map<std::int32_t, StoryLook>& result) {
  ASSERT_EQ(result.size(), expected.size());
  for (const auto& [box, look] : expected) {
    SCOPED_TRACE("box " + std::to_string(box));
    ASSERT_TRUE(result.count(box));
    EXPECT_EQ(result.at(box), look);
  }
}

const char* const kFixtures[] = {"colours.qxp", "placement.qxp",       "typographic.qxp",     "hidden.qxp",
                                 "breaks.qxp",  "formats.qxp",         "empty-paragraph.qxp", "overflow.qxp",
                                 "all.qxp",     "master-autotext.qxp", "no-break.qxp"};

class RoundTripOf : public testing::TestWithParam<const char*> {};

INSTANTIATE_TEST_SUITE_P(Fixtures, RoundTripOf, testing::ValuesIn(kFixtures), [](const auto& info) {
  std::string name = info.param;
  name = name.substr(0, name.find('.'));
  std::erase(name, '-');
  return name;
});

TEST_P(RoundTripOf, AnUnchangedContainerGivesEveryStoryBack) {
  RoundTrip trip(GetParam());
  const std::optional<Project> source = Load(trip.SourceFile());
  const std::optional<Project> result = trip.Import("C:\\source.kvr", "back");
  ASSERT_TRUE(source && result);
  EXPECT_EQ(result->Check(), "");
  ExpectStories(Looks(*source, Same), Looks(*result, Same));
  ExpectSameItems(*source, *result);
}

TEST_P(RoundTripOf, ATranslationGoesIntoTheBoxesItCameFrom) {
  RoundTrip trip(GetParam());
  const std::optional<Project> source = Load(trip.SourceFile());
  const std::optional<Project> result = trip.Import(trip.Translate("rot13", Rot13Text), "translated");
  ASSERT_TRUE(source && result);
  EXPECT_EQ(result->Check(), "");
  ExpectStories(Looks(*source, Rot13Text), Looks(*result, Same));
  ExpectSameItems(*source, *result);
  if (std::string(GetParam()) == "hidden.qxp") {
    EXPECT_EQ(result->FindStory(1)->Text().substr(0, 43), u"Orsber gur abgr \u0004a note for the editor\u0004 naq");
  }
  if (HasFailure()) std::cout << trip.fixture().ReportLog();
}


// A story as its reader sees it: the text that prints, and the content of
// each hidden note in order.
struct NotesAndText {
  std::string visible;
  std::vector<std::string> notes;
  bool operator==(const NotesAndText&) const = default;
};

void PrintTo(const NotesAndText& story, std::ostream* out) {
  *out << "\n  visible [" << story.visible << "]";
  for (const std::string& note : story.notes) *out << "\n  note [" << note << "]";
}

// `rewrite` turns the text that prints.
NotesAndText ReadNotes(const Story& story, const Rewrite& rewrite = Same) {
  const std::u16string& text = story.Text();
  std::vector<bool> hidden(text.size(), false);
  NotesAndText read;
  for (const auto& special : story.Specials()) {
    if (!special.run.IsHidden()) continue;
    for (std::int32_t k = special.position; k < special.position + special.run.length; ++k) hidden[k] = true;
    if (special.run.flags == xthost::model::kRunHiddenStart) {
      read.notes.push_back(Utf8(text.substr(static_cast<std::size_t>(special.position) + 1,
                                            static_cast<std::size_t>(special.run.length) - 1)));
    }
  }
  std::u16string visible;
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (!hidden[k]) visible += rewrite(text[k]);
  }
  read.visible = Utf8(visible);
  return read;
}

// A translator's tool may move a note's references or drop one of them. The
// first paragraph of hidden.qxp goes to translation as the runs
// 0 "Before the note ", 1 start, 2 end, 3 " and after it; a second ", 4 start,
// 5 end, 6 " and a third ", 7 start, 8 end, 9 " end.". Whatever the tool did,
// every word of the translation prints, each note comes back with the
// content it had, and nothing is reported as left out.
TEST(RoundTrip, TranslatedTextAroundANoteNeverBecomesHidden) {
  struct Case {
    const char* what;
    std::vector<std::int32_t> order;  // the source runs of the first paragraph, as the copy holds them
  };
  const Case cases[] = {
      {"unchanged", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"text between a note's references", {0, 1, 3, 2, 4, 5, 6, 7, 8, 9}},
      {"text between the references of a note that shares its number", {0, 1, 2, 3, 4, 6, 5, 7, 8, 9}},
      {"a dropped closing reference", {0, 1, 3, 4, 5, 6, 7, 8, 9}},
      {"a dropped opening reference", {0, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"the closing reference first", {0, 2, 1, 3, 4, 5, 6, 7, 8, 9}},
      {"the closing reference at the paragraph's end", {0, 1, 3, 4, 5, 6, 7, 8, 9, 2}},
  };
  RoundTrip trip("hidden.qxp");
  const std::optional<Project> source = Load(trip.SourceFile());
  ASSERT_TRUE(source);
  // What the plain translation shows: the source's notes, and every word.
  NotesAndText expected = ReadNotes(*source->FindStory(1), Rot13Text);
  std::sort(expected.notes.begin(), expected.notes.end());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const kvltool::RunPlacement runs = [&c](std::int32_t story, std::int32_t paragraph, std::int32_t run) {
      if (story != 0 || paragraph != 0) return run;
      const auto at = std::find(c.order.begin(), c.order.end(), run);
      return at == c.order.end() ? -1 : static_cast<std::int32_t>(at - c.order.begin());
    };
    const std::string name = "moved" + std::to_string(&c - cases);
    const std::size_t logged = trip.fixture().ReportLog().size();
    const std::optional<Project> result = trip.Import(trip.Translate(name, Rot13Text, {}, runs), name);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Check(), "");
    NotesAndText read = ReadNotes(*result->FindStory(1));
    // Where a reference moved, its note may stand elsewhere among the words.
    std::sort(read.notes.begin(), read.notes.end());
    EXPECT_EQ(read, expected);
    EXPECT_EQ(Count(trip.fixture().ReportLog().substr(logged), "not been imported"), 0u);
  }
}

// Each run starts from the host formatting of its source run (the working
// box's sample under the run's "private" number), and the container's
// attributes go over it: a translator's bold or colour wins, and a run whose
// number names no sample takes the container's attributes alone, with the
// host's defaults for what the container cannot name. (Such a run is
// non-breaking only where the container holds non-breaking characters, so
// there the comparison leaves non-breaking aside.)
TEST(RoundTrip, TheContainersAttributesGoOverTheSourceRunsFormatting) {
  struct Case {
    const char* what;
    kvltool::AttrRewrite attrs;
    FormatChange change;
    bool breakingAside = false;
  };
  const Case cases[] = {
      {"a translator's bold",
       [](std::u16string_view name, std::u16string& value) {
         if (name == u"bold") value = u"on";
       },
       [](CharFormat& format, std::string&) { format.style |= xthost::model::kBold; }},
      {"a translator's colour",
       [](std::u16string_view name, std::u16string& value) {
         if (name == u"color_name") value = u"RGB_C00000";
         if (name == u"color_type") value = u"RGB";
       },
       [](CharFormat&, std::string& colour) { colour = "RGB_C00000"; }},
      {"no sample",
       [](std::u16string_view name, std::u16string& value) {
         if (name == u"private") value = u"999";
       },
       [](CharFormat& format, std::string&) {
         format.shade = CharFormat{}.shade;
         format.horizontalScale = CharFormat{}.horizontalScale;
       },
       true},
  };
  const FormatChange breaking = [](CharFormat& format, std::string&) {
    format.style &= static_cast<std::uint16_t>(~xthost::model::kNoBreak);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RoundTrip trip("formats.qxp");
    const std::optional<Project> source = Load(trip.SourceFile());
    const std::optional<Project> result = trip.Import(trip.Translate("changed", Same, c.attrs), "changed");
    ASSERT_TRUE(source && result);
    EXPECT_EQ(result->Check(), "");
    const FormatChange expected = [&](CharFormat& format, std::string& colour) {
      c.change(format, colour);
      if (c.breakingAside) breaking(format, colour);
    };
    ExpectStories(Looks(*source, Same, expected), Looks(*result, Same, c.breakingAside ? breaking : FormatChange{}));
  }
}

// A translation may write a plain space or hyphen where its source did not
// break, so that the characters of its run differ in non-breaking alone:
// the run still takes every other style bit the container gives it (bold,
// italic, underline, superscript, superior), its letters stay non-breaking
// and the plain characters break.
TEST(RoundTrip, PlainSpacesAndHyphensInANonBreakingRunKeepItsStyle) {
  const Rewrite plain = [](char16_t c) {
    return std::u16string(1, c == u'\u00A0' ? u' ' : c == u'\u2011' ? u'-' : c);
  };
  const FormatChange breaking = [](CharFormat& format, std::string&) {
    format.style &= static_cast<std::uint16_t>(~xthost::model::kNoBreak);
  };
  RoundTrip trip("no-break.qxp");
  const std::optional<Project> source = Load(trip.SourceFile());
  const std::optional<Project> result = trip.Import(trip.Translate("plain", plain), "plain");
  ASSERT_TRUE(source && result);
  EXPECT_EQ(result->Check(), "");
  ExpectStories(Looks(*source, Same, breaking), Looks(*result, Same, breaking));
  const Story& before = *source->FindStory(1);
  const Story& after = *result->FindStory(1);
  ASSERT_EQ(after.Text(), before.Text());
  std::string expected;
  std::string got;
  for (std::int32_t k = 0; k < before.Length(); ++k) {
    const char16_t c = before.Text()[static_cast<std::size_t>(k)];
    const bool sourceNoBreak = (source->charFormats.At(before.StyleValueAt(k)).style & xthost::model::kNoBreak) != 0;
    expected += sourceNoBreak && c != u' ' && c != u'-' ? 'n' : '.';
    got += (result->charFormats.At(after.StyleValueAt(k)).style & xthost::model::kNoBreak) != 0 ? 'n' : '.';
  }
  EXPECT_EQ(got, expected);
}

// What the translator is given, as the tests' own decoder reads the
// container: every host paragraph of every story is a container paragraph
// (an empty last one included), no hidden content is text, and the working
// boxes the export leaves in the project it saves and stores never print.
TEST_P(RoundTripOf, TheContainerHoldsWhatTheTranslatorWorksOn) {
  RoundTrip trip(GetParam());
  const ContainerView container = trip.Container();
  ASSERT_EQ(container.error, "");
  const std::optional<Project> saved = Load(trip.fixture().sandbox().Native("C:\\source.qxp"));
  ASSERT_TRUE(saved);
  std::size_t working = 0;
  for (const auto& [id, item] : saved->items) {
    const auto tag = item.itemData.find(kStoryIndexTag);
    if (tag == item.itemData.end() || tag->second.size() != 4) continue;
    const std::int32_t number = static_cast<std::int32_t>(
        (std::uint32_t{tag->second[0]} << 24) | (tag->second[1] << 16) | (tag->second[2] << 8) | tag->second[3]);
    SCOPED_TRACE("story " + std::to_string(number));
    if (number < 0) {
      ++working;
      EXPECT_TRUE(item.suppressOutput);
      continue;
    }
    ASSERT_LT(static_cast<std::size_t>(number), container.stories.size());
    const Story& story = *saved->FindStory(item.story);
    const auto& paragraphs = container.stories[static_cast<std::size_t>(number)].paragraphs;
    EXPECT_EQ(paragraphs.size(), story.Paragraphs().size());
    for (const auto& special : story.Specials()) {
      if (special.run.flags != xthost::model::kRunHiddenStart || special.run.length < 2) continue;
      const std::u16string hidden = story.Text().substr(static_cast<std::size_t>(special.position) + 1,
                                                        static_cast<std::size_t>(special.run.length) - 1);
      for (const auto& paragraph : paragraphs) EXPECT_EQ(paragraph.Text().find(hidden), std::u16string::npos);
    }
  }
  EXPECT_EQ(working, 2u);
  // What each feature's project shows of it there.
  const std::string name = GetParam();
  const auto text = [&](std::size_t story, std::size_t paragraph) {
    return Utf8(container.stories.at(story).paragraphs.at(paragraph).Text());
  };
  if (name == "hidden.qxp") {
    EXPECT_EQ(text(0, 0), "Before the note  and after it; a second  and a third  end.");
  } else if (name == "breaks.qxp") {
    std::vector<std::string> kinds;
    for (const auto& run : container.stories.at(0).paragraphs.at(0).runs) {
      kinds.push_back(run.kind == "SpecialChars" ? run.records.at(0) : Utf8(run.text));
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"Column one text", "special name=\"column_break\" data=(none)",
                                               "column two text", "special name=\"frame_break\" data=(none)",
                                               "the next frame."}));
  } else if (name == "empty-paragraph.qxp") {
    EXPECT_EQ(container.stories.at(0).paragraphs.size(), 6u);
  } else if (name == "master-autotext.qxp") {
    // The running text, in the copies of the automatic text box.
    EXPECT_EQ(text(0, 1), "The running text of the book flows from the first page to the second.");
  } else if (name == "colours.qxp") {
    const auto& run = container.stories.at(0).paragraphs.at(0).runs.at(1);
    EXPECT_EQ(run.attrs.at("color_name"), "Process Blue");
    EXPECT_EQ(run.attrs.at("color_type"), "CMYK");
  }
}

// What a reader of the host's PDF sees of the round trip: the translation
// with its typographic characters as themselves, never hidden content, and
// nothing of the working boxes the export leaves in the project it saves.
TEST(RoundTrip, ThePdfShowsTheTranslationAndNothingElse) {
  if (!testing_support::HavePdfTools()) GTEST_SKIP() << "poppler-utils missing";
  RoundTrip trip("all.qxp");
  const std::optional<Project> source = Load(trip.SourceFile());
  const std::optional<Project> saved = Load(trip.fixture().sandbox().Native("C:\\source.qxp"));
  const std::optional<Project> result = trip.Import(trip.Translate("rot13", Rot13Text), "translated");
  ASSERT_TRUE(source && saved && result);
  const auto pdfText = [&](const Project& project, const std::string& name) {
    const fs::path file = trip.fixture().sandbox().Native("C:\\" + name + ".pdf");
    const xthost::model::PdfOutcome outcome = xthost::model::WriteLayoutPdf(project, {}, file.string());
    EXPECT_TRUE(outcome.written) << outcome.error;
    return testing_support::PdfText(file);
  };
  const std::string original = pdfText(*source, "source");
  EXPECT_NE(original.find("Chapter one"), std::string::npos) << original;
  // The working boxes of the saved project print nothing.
  EXPECT_EQ(pdfText(*saved, "saved"), original);
  const std::string translated = pdfText(*result, "translated");
  EXPECT_NE(translated.find("Puncgre bar"), std::string::npos) << translated;
  EXPECT_NE(translated.find("\xe2\x80\x94"), std::string::npos) << translated;  // em dash
  EXPECT_NE(translated.find("\xe2\x80\x93"), std::string::npos) << translated;  // en dash
  for (const char* hidden : {"for the editor", "sbe gur rqvgbe"}) {
    EXPECT_EQ(original.find(hidden), std::string::npos) << original;
    EXPECT_EQ(translated.find(hidden), std::string::npos) << translated;
  }
}

// A translation longer than its source: every box keeps its story's
// translation, the last box of a chain the text overflows grows (a chain as
// well as a single box), and text that still does not fit is logged with
// its story's number; boxes whose text fits stay as they were.
TEST(RoundTrip, ALongerTranslationGrowsTheBoxesItOverflows) {
  struct Case {
    const char* fixture;
    std::vector<std::int32_t> growing;  // the boxes the longer text overflows
  };
  const Case cases[] = {{"overflow.qxp", {2, 3, 4}}, {"all.qxp", {13}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    RoundTrip trip(c.fixture, "[QUARK]\nAutomaticResizeOfFrames=True\n");
    const std::optional<Project> source = Load(trip.SourceFile());
    const std::optional<Project> result = trip.Import(trip.Translate("longer", Longer), "longer");
    ASSERT_TRUE(source && result);
    EXPECT_EQ(result->Check(), "");
    ExpectStories(Looks(*source, Longer), Looks(*result, Same));
    for (const auto& [id, item] : source->items) {
      SCOPED_TRACE("item " + std::to_string(id));
      const auto& now = result->FindItem(id)->bounds;
      if (std::find(c.growing.begin(), c.growing.end(), id) == c.growing.end()) {
        EXPECT_EQ(now, item.bounds);
        continue;
      }
      EXPECT_EQ(now.top, item.bounds.top);
      EXPECT_EQ(now.left, item.bounds.left);
      EXPECT_GE(now.bottom, item.bounds.bottom);
      EXPECT_GT(now.right, item.bounds.right);
    }
    std::size_t overflowing = 0;
    for (const auto& [id, item] : result->items) {
      if (item.IsTextBox() && result->PreviousInChain(id) == 0 && !Fits(*result, id)) ++overflowing;
    }
    trip.fixture().host().Shutdown();
    EXPECT_EQ(Count(trip.fixture().ReportLog(), " does not fit its box"), overflowing) << trip.fixture().ReportLog();
  }
}

}  // namespace
