// The text-attribute codec: crafted character records written as container
// attributes, container attributes applied to host text, and a round trip
// through a real container onto neutral text.
#include <algorithm>
#include <deque>
#include <map>
#include <set>

#include "Filter/Attrib_DN.h"
#include "Filter/Mapper.h"
#include "Mixer/HostSequences.h"
#include "QAPI/QFontList.h"
#include "QAPI/QStory.h"
#include "engine_fixture.h"
#include "xtapi/colours.h"

namespace {

using engine_tests::EngineTest;

// An export attribute set that keeps what is set on it.
class RecordingSet : public DN_KVL::Export::IAttrs {
 public:
  // Keeps the last value given for each name; a null value is stored as an empty text, so the maps
  // the tests compare never hold a null.
  void AddAttr(const char16_t* name, const char16_t* value) override { values[name] = value ? value : u""; }
  // Counts calls so that Write can check that one WriteSelf opens and closes the set exactly once.
  void Begin() override { ++begun; }
  void End() override { ++ended; }
  // Refuses, with false and nothing stored, every name put in `refused`; any other name is stored
  // as AddAttr stores it. The refusal tests use this to make the codec log its "Error on adding"
  // lines.
  bool SetAttr(const char16_t* name, const char16_t* value) override {
    if (refused.count(name)) return false;
    values[name] = value ? value : u"";
    return true;
  }
  // Knows no ids, so everything written to this set goes by name.
  std::int32_t StringId(const char16_t*) override { return -1; }

  std::map<std::u16string, std::u16string> values;
  // Names that SetAttr turns down; Write fills it before WriteSelf runs.
  std::set<std::u16string> refused;
  int begun = 0;
  int ended = 0;
};

// An import attribute source of fixed values.
class AttrMap : public DN_KVL::Import::ICommon {
 public:
  // The values are fixed for the object's life; look-ups go straight by name, with no pool and no
  // ids.
  AttrMap(std::initializer_list<std::pair<const std::u16string, std::u16string>> values) : values_(values) {}
  // No id names a text here, so a reader that goes by ids gets nothing from this source.
  const char16_t* String(std::int32_t) override { return nullptr; }
  // An absent name gives null, not an empty text.
  const char16_t* GetAttr(const char16_t* name) override {
    const auto found = values_.find(name);
    return found == values_.end() ? nullptr : found->second.c_str();
  }
  // Missing or empty values give false. The whole text must be a number for true: "12x" parses 12
  // but returns false because `used` stops short of the end.
  bool GetNumericAttr(const char16_t* name, std::int32_t& value) override {
    const char16_t* const text = GetAttr(name);
    if (!text || !*text) return false;
    const std::string narrow(text, text + std::char_traits<char16_t>::length(text));
    std::size_t used = 0;
    try {
      // Base 0 lets std::stol take decimal, a 0x hex prefix or a leading-0 octal form; it throws
      // on text with no digits, and the catch turns that into false.
      value = static_cast<std::int32_t>(std::stol(narrow, &used, 0));
    } catch (...) {
      return false;
    }
    return used == narrow.size();
  }
  std::int32_t StringId(const char16_t*) override { return -1; }

 private:
  std::map<std::u16string, std::u16string> values_;
};

// An import attribute source over a pool of interned texts, read by ids as
// the container's nodes are: one text, one id, one pointer.
class PooledAttrs : public DN_KVL::Import::ICommon {
 public:
  // An empty source over a shared pool; its GetAttr gives null for every name.
  explicit PooledAttrs(std::deque<std::u16string>& pool) : pool_(pool) {}
  // Every name and value is interned into the shared pool, so two sources built over one pool give
  // the same name the same id.
  PooledAttrs(std::deque<std::u16string>& pool,
              std::initializer_list<std::pair<const std::u16string, std::u16string>> values)
      : pool_(pool) {
    for (const auto& [name, value] : values) values_[Intern(name)] = Intern(value);
  }
  // Ids outside [0, pool size) give null. The pointer is into the deque's element, and
  // std::deque::push_back never moves existing elements, so texts returned earlier stay valid as
  // the pool grows.
  const char16_t* String(std::int32_t id) override {
    return id >= 0 && static_cast<std::size_t>(id) < pool_.size() ? pool_[static_cast<std::size_t>(id)].c_str()
                                                                  : nullptr;
  }
  // The name is turned into its pool id first; a name never interned gets -1, which no entry
  // holds, so the answer is null.
  const char16_t* GetAttr(const char16_t* name) override {
    const auto found = values_.find(StringId(name));
    return found == values_.end() ? nullptr : String(found->second);
  }
  // Reads the value in decimal with std::stoi and, unlike AttrMap, does not check that the whole
  // text was used.
  bool GetNumericAttr(const char16_t* name, std::int32_t& value) override {
    const char16_t* const text = GetAttr(name);
    if (!text || !*text) return false;
    value = std::stoi(std::string(text, text + std::char_traits<char16_t>::length(text)));
    return true;
  }
  // A linear search by text: the id is the position of the first equal entry, or -1.
  std::int32_t StringId(const char16_t* text) override {
    const auto found = std::find(pool_.begin(), pool_.end(), text);
    return found == pool_.end() ? -1 : static_cast<std::int32_t>(found - pool_.begin());
  }

 private:
  // Interning is idempotent: a text already in the pool keeps its id, and a new one gets the next
  // position, so ids stay dense from 0.
  std::int32_t Intern(const std::u16string& text) {
    if (const std::int32_t id = StringId(text.c_str()); id >= 0) return id;
    pool_.push_back(text);
    return static_cast<std::int32_t>(pool_.size() - 1);
  }

  // Held by reference, so the pool must outlive every source built over it.
  std::deque<std::u16string>& pool_;
  // Maps a name's pool id to its value's pool id.
  std::map<std::int32_t, std::int32_t> values_;
};

// Value-initialised, so every field not set here, such as kerning, tracking and shiftFraction,
// starts at zero.
xtapi::XTCharAttrRec Record(std::uint16_t font, std::uint16_t style, std::int32_t size, std::int16_t colour) {
  xtapi::XTCharAttrRec record{};
  record.fontId = font;
  record.style = style;
  record.size = size;
  record.colour = colour;
  return record;
}

class AttribCodec : public EngineTest {
 protected:
  // Encodes one record through a fresh Attribs over a cursor holding it and returns what it wrote.
  // The colour cache and kept formats are optional; passing the same ones to several calls lets
  // later runs reuse what earlier runs found.
  std::map<std::u16string, std::u16string> Write(const xtapi::XTCharAttrRec& record, std::uint32_t codePage = 1252,
                                                 bool notMac = true, std::set<std::u16string> refused = {},
                                                 FaceColours* colours = nullptr, RunFormats* formats = nullptr) {
    StoryText::RunCursor cursor;
    cursor.attributes = record;
    // The last argument, 3, is what comes out as the "private" attribute in the expected map
    // below.
    Attribs attribs(cursor, std::make_shared<const QFontList>(), notMac, 3);
    if (colours) attribs.UseColours(*colours);
    if (formats) attribs.UseFormats(*formats);
    const Ref<RecordingSet> set = Ref<RecordingSet>::Adopt(new RecordingSet);
    set->refused = std::move(refused);
    // WriteSelf must succeed (0) and call Begin and End exactly once on the set, even when a name
    // is refused.
    EXPECT_EQ(attribs.WriteSelf(set, codePage), 0);
    EXPECT_EQ(set->begun, 1);
    EXPECT_EQ(set->ended, 1);
    return set->values;
  }
  // Story `story`'s reference, with [start, end) selected.
  std::uint32_t Select(std::int32_t box, std::int32_t start, std::int32_t end) {
    // The box's StoryInfo yields the story reference; the selection call must return 0 or the test
    // fails here.
    const StoryInfo info(box);
    EXPECT_EQ(HostEntryOf<xtapi::xtyg::SetSelection>()(info.story, start, end, 0), 0);
    return info.story;
  }
  // Goes from the character's style value at `position` to its entry in the project's format
  // table.
  const xthost::model::CharFormat& FormatOf(std::int32_t story, std::int32_t position) {
    const xthost::model::Project& p = project->project;
    return p.charFormats.At(p.stories.at(story).StyleValueAt(position));
  }
};

TEST_F(AttribCodec, RecordsAreWrittenAsAttributes) {
  OpenProject();
  host_access::ReportLogCapture log;
  // Style 0x0005 comes out as bold on and underline single; size 0xC0000 is 12 pt and is written
  // as "24", so sizes go out in half points.
  xtapi::XTCharAttrRec plain = Record(1, 0x0005, 0xC0000, 2);
  // Kerning is written as the plain unsigned number, 32768.
  plain.kerning = 0x8000;
  plain.tracking = -5;
  // Each key must match, with nothing extra: no-caps writes "caps" as an empty text rather than
  // leaving it out.
  const std::map<std::u16string, std::u16string> expected = {
      {u"private", u"3"},   {u"codepage", u"1252"},    {u"typeface", u"Arial"}, {u"typeface_codepage", u"1252"},
      {u"bold", u"on"},     {u"italic", u"off"},       {u"outline", u"off"},    {u"shadow", u"off"},
      {u"strike", u"off"},  {u"underline", u"single"}, {u"caps", u""},          {u"kerning", u"32768"},
      {u"tracking", u"-5"}, {u"color_type", u"RGB"},   {u"color_name", u"Red"}, {u"shift", u"0"},
      {u"size", u"24"}};
  EXPECT_EQ(Write(plain), expected);

  struct Case {
    const char* what;
    xtapi::XTCharAttrRec record;
    std::uint32_t codePage;
    std::map<std::u16string, std::u16string> some;
  };
  xtapi::XTCharAttrRec shifted = Record(2, 0, 0xC0000, 1);
  shifted.shiftFraction = -0x4000;  // a quarter of 12 pt up
  xtapi::XTCharAttrRec lowered = shifted;
  lowered.shiftFraction = 0x2AAB;  // 2 pt down
  // Each case checks only the pairs in `some`. Sizes round up to whole half points: 0.4 pt gives 1
  // and 0.9 pt gives 2. A shift of a quarter of 12 pt up (3 pt) gives "6", and 2 pt down gives
  // "-4". Bits in conflict, such as 0x0060, 0x0C00 or 0x1004, write "0" or an empty text.
  const Case cases[] = {
      {"missing font",
       Record(77, 0, 0xC0000, 1),
       65535,
       {{u"typeface", u"Unknown Font 77"}, {u"codepage", u"0xFFFF"}, {u"typeface_codepage", u"1252"}}},
      {"0.4 pt", Record(1, 0, 26214, 1), 1252, {{u"size", u"1"}, {u"shift", u"0"}}},
      {"0.9 pt", Record(1, 0, 58982, 1), 1252, {{u"size", u"2"}}},
      {"superscript", Record(1, 0x0020, 0xC0000, 1), 1252, {{u"shift", u"top"}}},
      {"subscript", Record(1, 0x0040, 0xC0000, 1), 1252, {{u"shift", u"bottom"}}},
      {"superior", Record(1, 0x0100, 0xC0000, 1), 1252, {{u"shift", u"top"}}},
      {"superscript and subscript", Record(1, 0x0060, 0xC0000, 1), 1252, {{u"shift", u"0"}}},
      {"baseline shift up", shifted, 1252, {{u"shift", u"6"}}},
      {"baseline shift down", lowered, 1252, {{u"shift", u"-4"}}},
      {"caps conflict", Record(1, 0x0C00, 0xC0000, 1), 1252, {{u"caps", u""}}},
      {"small caps", Record(1, 0x0800, 0xC0000, 1), 1252, {{u"caps", u"small_caps"}}},
      {"underline conflict", Record(1, 0x1004, 0xC0000, 1), 1252, {{u"underline", u""}}},
      {"word underline", Record(1, 0x1000, 0xC0000, 1), 1252, {{u"underline", u"by_word"}}},
      {"mixed styles",
       Record(1, 0xFFFF, 0xC0000, 1),
       1252,
       {{u"bold", u"off"}, {u"strike", u"off"}, {u"underline", u""}, {u"caps", u""}, {u"shift", u"0"}}},
      {"CMYK colour", Record(1, 0, 0xC0000, 3), 1252, {{u"color_type", u"CMYK"}, {u"color_name", u"Blue"}}},
      {"unknown colour", Record(1, 0, 0xC0000, 42), 1252, {{u"color_type", u""}}},
  };
  for (const Case& c : cases) {
    const auto written = Write(c.record, c.codePage);
    for (const auto& [name, value] : c.some) {
      const auto found = written.find(name);
      ASSERT_NE(found, written.end()) << c.what;
      EXPECT_EQ(found->second, value) << c.what;
    }
  }
  // An unknown colour writes an empty "color_type" and no "color_name" at all.
  EXPECT_FALSE(Write(Record(1, 0, 0xC0000, 42)).count(u"color_name"));
  // The capture started before the first Write, so it holds the reports of every case above: the
  // conflicts, the failed colour look-up and the missing font.
  const std::string text = log.Text();
  for (const char* line : {"Caps conflict", "Underline conflict", "Face conflict",
                           "\nERROR in function XAttribs::WriteFaceColor(): color_getreference() failed!\n",
                           "##### fontID 4d  (77) is not found"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
}

// Runs that share a colour cache write what runs asking the host each time
// write; a colour the host cannot tell is asked, and reported, every time.
TEST_F(AttribCodec, SharedColoursWriteWhatTheHostTells) {
  OpenProject();
  std::vector<std::map<std::u16string, std::u16string>> alone;
  // Colour 42 is the one the host cannot tell; it appears twice here.
  const std::int16_t colours[] = {1, 3, 42, 3, 1, 42, 2};
  for (const std::int16_t colour : colours) alone.push_back(Write(Record(1, 0, 0xC0000, colour)));
  // The capture starts only after the lone writes, so it counts only the reports from the runs
  // that share the cache.
  host_access::ReportLogCapture log;
  FaceColours shared;
  for (std::size_t k = 0; k < std::size(colours); ++k) {
    EXPECT_EQ(Write(Record(1, 0, 0xC0000, colours[k]), 1252, true, {}, &shared), alone[k]) << colours[k];
  }
  const std::string text = log.Text();
  const std::string failure = "color_getreference() failed!";
  std::size_t reports = 0;
  // Steps one character past each match, so a report is counted once per time it appears; two
  // matches here mean the failed colour 42 is asked again, not cached.
  for (std::size_t at = text.find(failure); at != std::string::npos; at = text.find(failure, at + 1)) ++reports;
  EXPECT_EQ(reports, 2u) << text;
}

// Runs whose formats are kept write what each run writes alone; a format
// whose writing reports something (a conflict, a colour the host cannot
// tell, a refused pair) reports it again for every run.
TEST_F(AttribCodec, KeptFormatsWriteWhatRunsAloneWrite) {
  OpenProject();
  struct Run {
    xtapi::XTCharAttrRec record;
    std::uint32_t codePage;
  };
  // Pairs repeat by record and code page; the same record under code page 65535 counts as a
  // different run. Colour 42 and style 0x0C00 each appear twice.
  const Run runs[] = {
      {Record(1, 0, 0xC0000, 1), 1252},      {Record(1, 0x0001, 0xC0000, 1), 1252},
      {Record(1, 0, 0xC0000, 1), 1252},      {Record(1, 0, 0xC0000, 1), 65535},
      {Record(1, 0x0C00, 0xC0000, 1), 1252}, {Record(1, 0, 0xC0000, 42), 1252},
      {Record(2, 0, 0xC0000, 3), 1252},      {Record(1, 0x0C00, 0xC0000, 1), 1252},
      {Record(1, 0, 0xC0000, 42), 1252},     {Record(1, 0x0001, 0xC0000, 1), 1252},
      {Record(1, 0, 0xC0000, 1), 65535},     {Record(2, 0, 0xC0000, 3), 1252},
  };
  std::vector<std::map<std::u16string, std::u16string>> alone;
  for (const Run& run : runs) alone.push_back(Write(run.record, run.codePage));
  // As in the colour test, the capture comes after the lone writes, so only the kept-format runs'
  // reports are counted.
  host_access::ReportLogCapture log;
  FaceColours colours;
  RunFormats formats;
  // One colour cache and one format store are shared across every run in the loop.
  for (std::size_t k = 0; k < std::size(runs); ++k) {
    EXPECT_EQ(Write(runs[k].record, runs[k].codePage, true, {}, &colours, &formats), alone[k]) << k;
  }
  const auto count = [text = log.Text()](const std::string& line) {
    std::size_t found = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++found;
    return found;
  };
  // Two each: both colour-42 runs and both caps-conflict runs report again even though their
  // format was kept.
  EXPECT_EQ(count("color_getreference() failed!"), 2u) << log.Text();
  EXPECT_EQ(count("Caps conflict"), 2u) << log.Text();

  // A refusal is the set's answer: every run of a kept format is told of it.
  host_access::ReportLogCapture refusals;
  // The same record as run 0 above, so its format is already kept; the refusal must still be
  // reported on both calls.
  for (int k = 0; k < 2; ++k) Write(Record(1, 0, 0xC0000, 1), 1252, true, {u"typeface"}, &colours, &formats);
  EXPECT_EQ(refusals.Text(), "Error on adding typeface for fontID=1\nError on adding typeface for fontID=1\n");
}

TEST_F(AttribCodec, MacProjectsWriteMacRomanNamesAndRefusalsAreLogged) {
  OpenProject();
  // notMac false writes the typeface in the Mac code page, 10000, and that name differs from the
  // Windows one below only in its accented letter.
  const auto mac = Write(Record(6, 0, 0xC0000, 1), 1252, false);
  EXPECT_EQ(mac.at(u"typeface"), u"Caf\u008E Sans");
  EXPECT_EQ(mac.at(u"typeface_codepage"), u"10000");
  EXPECT_EQ(Write(Record(6, 0, 0xC0000, 1), 1252, true).at(u"typeface"), u"Caf\u00E9 Sans");
  // Fonts of the old double-byte id ranges (a font the list lacks counts as
  // script 0).
  for (const auto& [id, doubleByte] : std::vector<std::pair<std::uint16_t, bool>>{{1, false},
                                                                                  {16383, false},
                                                                                  {16384, true},
                                                                                  {29183, true},
                                                                                  {29184, false},
                                                                                  {36353, false},
                                                                                  {36354, true},
                                                                                  {55536, true},
                                                                                  {55537, false}}) {
    // A null font list is allowed here; IsDoubleByte depends only on the id, and each range bound
    // is tested from both sides.
    StoryText::RunCursor cursor;
    cursor.attributes = Record(id, 0, 0xC0000, 1);
    EXPECT_EQ(Attribs(cursor, nullptr, false, 0).IsDoubleByte(), doubleByte) << id;
  }

  host_access::ReportLogCapture log;
  // Refusing both names gives one line per refusal, in the order typeface then typeface_codepage.
  Write(Record(1, 0, 0xC0000, 1), 1252, true, {u"typeface", u"typeface_codepage"});
  EXPECT_EQ(log.Text(), "Error on adding typeface for fontID=1\nError on adding fontNameCP=1252\n");
}

TEST_F(AttribCodec, AttributesAreAppliedToHostText) {
  OpenProject();
  struct Case {
    const char* what;
    std::initializer_list<std::pair<const std::u16string, std::u16string>> attrs;
    bool result;
    void (*check)(const xthost::model::CharFormat&);
  };
  using Format = xthost::model::CharFormat;
  // The starting format is bold (style 1) at 14 pt. An invalid value, or a shift that is neither a
  // number nor top or bottom, makes Apply return false and leaves that field as it was.
  // Out-of-range sizes and shifts still return true; the size stays 14 pt (0xE0000), and the shift
  // comes out as 0. A numeric shift of 6 half points becomes 3 pt (0x30000). Typeface matching
  // ignores letter case; an unknown typeface keeps font 2.
  const Case cases[] = {
      {"bold off", {{u"bold", u"off"}}, true, [](const Format& f) { EXPECT_EQ(f.style, 0); }},
      {"italic on, bold kept", {{u"italic", u"on"}}, true, [](const Format& f) { EXPECT_EQ(f.style, 3); }},
      {"an invalid value keeps the bit", {{u"bold", u"maybe"}}, false, [](const Format& f) { EXPECT_EQ(f.style, 1); }},
      {"word underline", {{u"underline", u"by_word"}}, true, [](const Format& f) { EXPECT_EQ(f.style, 0x1001); }},
      {"small caps", {{u"caps", u"small_caps"}}, true, [](const Format& f) { EXPECT_EQ(f.style, 0x0801); }},
      {"size", {{u"size", u"20"}}, true, [](const Format& f) { EXPECT_EQ(f.size, 0xA0000); }},
      {"size out of range", {{u"size", u"10000"}}, true, [](const Format& f) { EXPECT_EQ(f.size, 0xE0000); }},
      {"top on plain placement", {{u"shift", u"top"}}, true, [](const Format& f) { EXPECT_EQ(f.style, 0x0021); }},
      {"bottom", {{u"shift", u"bottom"}}, true, [](const Format& f) { EXPECT_EQ(f.style, 0x0041); }},
      {"numeric shift", {{u"shift", u"6"}}, true, [](const Format& f) { EXPECT_EQ(f.baselineShift, 0x30000); }},
      {"shift out of range", {{u"shift", u"10000"}}, true, [](const Format& f) { EXPECT_EQ(f.baselineShift, 0); }},
      {"no shift at all", {{u"shift", u"up"}}, false, [](const Format& f) { EXPECT_EQ(f.baselineShift, 0); }},
      {"kerning and tracking",
       {{u"kerning", u"100"}, {u"tracking", u"-7"}},
       true,
       [](const Format& f) {
         EXPECT_EQ(f.kerning, 100);
         EXPECT_EQ(f.tracking, -7);
       }},
      {"typeface", {{u"typeface", u"Arial"}}, true, [](const Format& f) { EXPECT_EQ(f.font, 1); }},
      {"typeface in other letter case", {{u"typeface", u"arial"}}, true, [](const Format& f) { EXPECT_EQ(f.font, 1); }},
      {"unknown typeface", {{u"typeface", u"Nowhere"}}, true, [](const Format& f) { EXPECT_EQ(f.font, 2); }},
      {"colour by name",
       {{u"color_type", u"RGB"}, {u"color_name", u"Black"}},
       true,
       [](const Format& f) { EXPECT_EQ(f.colour, 1); }},
      {"RGB colour that exists",
       {{u"color_type", u"RGB"}, {u"color_name", u"RGB_00FF80"}},
       true,
       [](const Format& f) { EXPECT_EQ(f.colour, 4); }},
      {"a CMYK colour by its name",
       {{u"color_type", u"CMYK"}, {u"color_name", u"Blue"}},
       true,
       [](const Format& f) { EXPECT_EQ(f.colour, 3); }},
  };
  // Every case starts from format 1 on characters [0, 6) and a fresh selection of them.
  for (const Case& c : cases) {
    // Story 2 ("Second"): Times New Roman 14 pt bold in red, reset each time.
    project->project.stories.at(2).SetFormat(0, 6, 1);
    const std::uint32_t story = Select(2, 0, 6);
    Attribs attribs(Attribs::kImportMode, std::make_shared<const QFontList>(), story);
    AttrMap attrs(c.attrs);
    EXPECT_EQ(attribs.Apply(attrs), c.result) << c.what;
    c.check(FormatOf(2, 0));
    // The last selected character must match the first, so the attributes went on the whole
    // selection.
    EXPECT_EQ(FormatOf(2, 5), FormatOf(2, 0)) << c.what;
  }
  // The fixture's record of host operations must show attributes being set and fonts being looked
  // up.
  EXPECT_FALSE(Lines({"set-text-attribute"}).empty());
  EXPECT_FALSE(Lines({"find-font"}).empty());

  // Values the selection's first character has already still go onto the
  // characters after it that lack them.
  project->project.stories.at(2).SetFormat(0, 6, 1);
  const Format first = FormatOf(2, 0);
  Format other = first;
  // Picks whichever of colours 1 and 3 the first format lacks, so characters 3 to 5 surely differ
  // from it.
  other.colour = first.colour == 1 ? 3 : 1;
  other.kerning = first.kerning + 30;
  other.tracking = first.tracking - 5;
  const auto otherIndex = project->project.charFormats.Intern(other);
  ASSERT_TRUE(otherIndex);
  // Characters [3, 6) get the other format, so the first character and the rest disagree in
  // colour, kerning and tracking.
  project->project.stories.at(2).SetFormat(3, 6, *otherIndex);
  const std::string colourName = project->project.colours.at(first.colour).name;
  const auto number = [](std::int32_t value) {
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
  };
  Attribs attribs(Attribs::kImportMode, std::make_shared<const QFontList>(), Select(2, 0, 6));
  AttrMap attrs({{u"kerning", number(first.kerning)},
                 {u"tracking", number(first.tracking)},
                 {u"color_type", u"RGB"},
                 {u"color_name", std::u16string(colourName.begin(), colourName.end())}});
  // Every value matches what character 0 already has, yet character 5 must still end up with the
  // first format.
  EXPECT_TRUE(attribs.Apply(attrs));
  EXPECT_EQ(FormatOf(2, 5), first);
}

// Runs written over a sample take what working their attributes out gives,
// also where a run repeats the values of one before it over the same sample,
// which takes them without the selection being read again.
TEST_F(AttribCodec, RepeatedRunsOverASampleGetWhatTheirAttributesGive) {
  OpenProject();
  std::deque<std::u16string> pool;
  // Sets of values over one pool: `rich` names most attributes, `plain` a few, and `top` uses the
  // top shift and a named colour.
  const std::initializer_list<std::pair<const std::u16string, std::u16string>> all = {
      {u"bold", u"off"},         {u"italic", u"on"},   {u"underline", u"by_word"}, {u"caps", u""},
      {u"size", u"20"},          {u"shift", u"6"},     {u"kerning", u"100"},       {u"tracking", u"-7"},
      {u"color_type", u"RGB"},   {u"color_name", u"Black"}, {u"typeface", u"Arial"}, {u"outline", u"off"},
      {u"shadow", u"off"},       {u"strike", u"on"},   {u"private", u"0"}};
  PooledAttrs rich(pool, all);
  PooledAttrs plain(pool, {{u"bold", u"off"}, {u"size", u"14"}, {u"shift", u"0"}, {u"kerning", u"0"}});
  PooledAttrs top(pool, {{u"bold", u"on"}, {u"shift", u"top"}, {u"color_type", u"RGB"}, {u"color_name", u"Blue"}});
  // What the text of story 2 has already: nothing is set.
  PooledAttrs same(pool, {{u"bold", u"on"}, {u"size", u"28"}});
  // Text of story 2 ("Second") in its own format 1 (Times New Roman 14 pt
  // bold in red), or in the format story 7 ("Rich") begins with.
  struct Case {
    PooledAttrs* attrs;
    bool otherSample;
  };
  // A case repeats when its source and sample choice both appeared earlier: 2 repeats 0, 6 repeats
  // 3, 8 repeats 4, 9 repeats 1, and 10 and 11 repeat 0 and 5.
  const Case cases[] = {{&rich, false}, {&plain, false}, {&rich, false},  {&rich, true}, {&top, true},
                        {&same, false}, {&rich, true},   {&top, false},   {&top, true},  {&plain, false},
                        {&rich, false}, {&same, false}};
  // The style value, not the format itself, so the story can be reset to it with SetFormat.
  const std::uint16_t otherFormat = project->project.stories.at(7).StyleValueAt(0);
  // Resets the story's text, selects it and reads its attributes into the sample that ApplyOver
  // takes in place of reading the selection.
  const auto write = [&](const Case& c) {
    project->project.stories.at(2).SetFormat(0, 6, c.otherSample ? otherFormat : 1);
    const std::uint32_t story = Select(2, 0, 6);
    xtapi::XTCharAttrRec sample{};
    EXPECT_EQ(GetSelectionAttributes(story, sample), 0);
    return std::pair{story, sample};
  };
  // Created on the first case and reused for all of them, so what it keeps from one case is there
  // for the later ones.
  std::unique_ptr<Attribs> kept;
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    const AttrNames names(*c.attrs);
    // The first write is used up by `alone`, which changes the text; the second one restores it
    // before `kept` runs.
    auto [story, sample] = write(c);
    Attribs alone(Attribs::kImportMode, std::make_shared<const QFontList>(), story);
    const bool expected = alone.ApplyAttrs(*c.attrs, &names, true);
    const xthost::model::CharFormat format = FormatOf(2, 0);
    std::tie(story, sample) = write(c);
    if (!kept) kept = std::make_unique<Attribs>(Attribs::kImportMode, std::make_shared<const QFontList>(), story);
    // The text is selected where attributes go on it.
    Select(2, 0, 0);
    const std::size_t reads = Lines({"selection-attributes"}).size();
    const std::size_t selections = Lines({"set-selection"}).size();
    // Must give the same result, formats and style as the fresh Attribs did for the same values.
    EXPECT_EQ(kept->ApplyOver(sample, *c.attrs, names, {story, 0, 6}), expected) << k;
    EXPECT_EQ(FormatOf(2, 0), format) << k;
    EXPECT_EQ(FormatOf(2, 5), format) << k;
    EXPECT_EQ(kept->Style().mRecord.style, alone.Style().mRecord.style) << k;
    EXPECT_EQ(kept->Style().mRecord.size, alone.Style().mRecord.size) << k;
    // The repeats are the cases after the first five pairs of values and samples.
    const bool repeat = k == 2 || k == 6 || k >= 8;
    EXPECT_EQ(Lines({"selection-attributes"}).size() - reads, repeat ? 0u : 1u) << k;
    // A repeat of what set nothing selects nothing.
    EXPECT_EQ(Lines({"set-selection"}).size() - selections, k == 11 ? 0u : 1u) << k;
  }

  // A repeat the host refuses part of is worked out afresh, as a run
  // alone would be.
  auto [story, sample] = write(cases[0]);
  // Every attribute set now fails; the pair repeats case 0, which `kept` has already seen.
  faults().failingOperations.insert("set-text-attribute");
  Attribs alone(Attribs::kImportMode, std::make_shared<const QFontList>(), story);
  const AttrNames names(rich);
  const bool expected = alone.ApplyAttrs(rich, &names, true);
  const std::size_t reads = Lines({"selection-attributes"}).size();
  // A selection-attributes count of 1 means the repeat was worked out again from the selection
  // rather than from what was kept.
  EXPECT_EQ(kept->ApplyOver(sample, rich, names, {story, 0, 6}), expected);
  EXPECT_EQ(Lines({"selection-attributes"}).size() - reads, 1u);
  // Nothing went on, so the text keeps format 1.
  EXPECT_EQ(FormatOf(2, 0), project->project.charFormats.At(1));
  faults().failingOperations.clear();
}

// A selection whose characters differ only in the non-breaking bit, which
// no container attribute names, reads as of mixed styles: it still takes
// exactly the style bits the container gives, every character keeping its
// own non-breaking bit.
TEST_F(AttribCodec, StyleBitsGoOnASelectionMixedInNonBreakingAlone) {
  OpenProject();
  using Format = xthost::model::CharFormat;
  constexpr std::uint16_t kNoBreak = 0x0080;
  struct Case {
    const char* what;
    std::uint16_t before;  // the style of every character, 0x0080 apart
    std::initializer_list<std::pair<const std::u16string, std::u16string>> attrs;
    bool result;
    std::uint16_t after;
  };
  const Case cases[] = {
      {"bold kept", 0x0001, {{u"bold", u"on"}, {u"italic", u"off"}, {u"underline", u""}, {u"caps", u""}}, true, 0x0001},
      {"bold off, italic and underline on",
       0x0001,
       {{u"bold", u"off"}, {u"italic", u"on"}, {u"underline", u"single"}},
       true,
       0x0006},
      {"every bit kept",
       0x1A3B,
       {{u"bold", u"on"},
        {u"italic", u"on"},
        {u"outline", u"on"},
        {u"shadow", u"on"},
        {u"strike", u"on"},
        {u"underline", u"by_word"},
        {u"caps", u"small_caps"},
        {u"shift", u"top"}},
       true,
       0x1A3B},
      {"superscript to subscript", 0x0021, {{u"bold", u"on"}, {u"shift", u"bottom"}}, true, 0x0041},
      {"absent names keep their bits", 0x0011, {{u"italic", u"on"}}, true, 0x0013},
      {"an absent shift keeps superior", 0x0101, {{u"bold", u"on"}}, true, 0x0101},
      {"an invalid value keeps the bit", 0x0001, {{u"bold", u"maybe"}, {u"italic", u"on"}}, false, 0x0003},
  };
  // Story 2 ("Second"): every character `style`, characters 2 and 3 also
  // non-breaking.
  const auto mixInNoBreak = [&](std::uint16_t style) {
    // Two formats from format 1, differing only in the non-breaking bit, are interned; both must
    // succeed before the story is reset.
    Format format = project->project.charFormats.At(1);
    format.style = style;
    const auto plain = project->project.charFormats.Intern(format);
    format.style |= kNoBreak;
    const auto nonBreaking = project->project.charFormats.Intern(format);
    ASSERT_TRUE(plain && nonBreaking);
    project->project.stories.at(2).SetFormat(0, 6, *plain);
    // The range's end is exclusive, so only characters 2 and 3 are non-breaking.
    project->project.stories.at(2).SetFormat(2, 4, *nonBreaking);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mixInNoBreak(c.before);
    Attribs attribs(Attribs::kImportMode, std::make_shared<const QFontList>(), Select(2, 0, 6));
    AttrMap attrs(c.attrs);
    EXPECT_EQ(attribs.Apply(attrs), c.result);
    // Each character must have exactly the style bits the case expects, plus its own non-breaking
    // bit.
    for (std::int32_t k = 0; k < 6; ++k) {
      EXPECT_EQ(FormatOf(2, k).style, c.after | (k == 2 || k == 3 ? kNoBreak : 0)) << "character " << k;
    }
  }

  // The neutral form of a record goes on such a selection the same way.
  mixInNoBreak(0x0023);
  // From bold, italic and superscript (0x0023), the neutral form of a bold record leaves bold
  // alone, and characters 2 and 3 keep the non-breaking bit.
  Attribs::Neutralize(Select(2, 0, 6), StyleRec(Record(2, 0x0001, 0xA0000, 4)));
  for (std::int32_t k = 0; k < 6; ++k) {
    EXPECT_EQ(FormatOf(2, k).style, 0x0001 | (k == 2 || k == 3 ? kNoBreak : 0)) << "character " << k;
  }
}

TEST_F(AttribCodec, ColoursAreMadeFromTheirNames) {
  OpenProject();
  host_access::ReportLogCapture log;
  const std::uint32_t story = Select(2, 0, 6);
  Attribs attribs(Attribs::kImportMode, std::make_shared<const QFontList>(), story);
  // A name of this form is made into a new colour whose three components come from its hex digits,
  // 0x12, 0x34 and 0x56.
  AttrMap made({{u"color_type", u"RGB"}, {u"color_name", u"RGB_123456"}});
  attribs.ApplyColor(made);
  const auto& colours = project->project.colours;
  ASSERT_EQ(colours.size(), 5u);
  // The new colour is the entry with the highest key, and character 0 now uses it.
  EXPECT_EQ(colours.rbegin()->second.name, "RGB_123456");
  EXPECT_EQ(colours.rbegin()->second.values, (std::vector<std::int32_t>{0x12, 0x34, 0x56}));
  EXPECT_EQ(FormatOf(2, 0).colour, colours.rbegin()->first);
  EXPECT_EQ(project->project.Check(), "");

  // A name that is neither a known colour nor of this form is logged once and adds nothing.
  AttrMap unknown({{u"color_type", u"RGB"}, {u"color_name", u"Purple"}});
  attribs.ApplyColor(unknown);
  EXPECT_EQ(log.Text(), "Failed to create RGB color: Purple\n");
  EXPECT_EQ(colours.size(), 5u);
  // An empty name adds no colour and no log line, since the log above holds only one line.
  AttrMap empty({{u"color_type", u"RGB"}, {u"color_name", u""}});
  attribs.ApplyColor(empty);
  EXPECT_EQ(colours.size(), 5u);

  // The out id stays as it was on a failure.
  std::uint32_t table = 0;
  HostEntryOf<xtapi::xcmj::GetColorTable>()(project->ref, &table);
  // 77 is a marker: each failing call below must leave it unchanged.
  std::int16_t id = 77;
  faults().failingOperations.insert("set-colour-value");
  EXPECT_EQ(CreateNamedRgbColor(0xFF0000, u"RGB_FF0000", &id, table), kSequenceFailed);
  EXPECT_EQ(id, 77);
  // "Red" exists already, so creating it again is refused as a duplicate.
  EXPECT_EQ(CreateNamedRgbColor(0xFF0000, u"Red", &id, table), xtapi::kDuplicateFile);
  EXPECT_EQ(id, 77);
  faults().failingOperations.clear();
  faults().failingOperations.insert("rgb-to-spec");
  EXPECT_EQ(CreateNamedRgbColor(0xFF0000, u"RGB_FF0000", &id, table), kSequenceFailed);
  // No colour is left half made: none named without its components, none
  // black under a name that promises red.
  EXPECT_EQ(colours.size(), 5u);
  EXPECT_EQ(project->project.Check(), "");
}

TEST_F(AttribCodec, ModesAndNeutralForm) {
  OpenProject();
  AttrMap anything({{u"bold", u"on"}});
  const std::uint32_t story = Select(8, 0, 4);
  // Export mode accepts anything without calling the host; an unknown mode, 3, returns false. The
  // check below shows that neither set an attribute or read the selection.
  Attribs exporting(Attribs::kExportMode, nullptr, story);
  EXPECT_TRUE(exporting.Apply(anything));
  Attribs other(3, nullptr, story);
  EXPECT_FALSE(other.Apply(anything));
  EXPECT_TRUE(Lines({"set-text-attribute", "selection-attributes"}).empty());

  // Story 7 ("Rich") back to a record's neutral form: 10 pt bold, no
  // placement, kerning and tracking 0.
  xtapi::XTCharAttrRec record = Record(2, 0x0001, 0xA0000, 4);
  record.kerning = 5;
  record.tracking = 5;
  // The record's kerning and tracking of 5 are not taken: the neutral form sets both to 0.
  Attribs::Neutralize(story, StyleRec(record));
  const xthost::model::CharFormat& format = FormatOf(7, 0);
  EXPECT_EQ(format.size, 0xA0000);
  EXPECT_EQ(format.style, 0x0001);
  EXPECT_EQ(format.kerning, 0);
  EXPECT_EQ(format.tracking, 0);
}

TEST_F(AttribCodec, ARoundTripGivesBackTheFormat) {
  OpenProject();
  {
    // Encodes the first run's format of the story named by 8 into a container run, using the code
    // page the Attribs picks.
    StoryText rich(8);
    StoryText::RunCursor cursor;
    cursor.Begin(rich);
    auto fonts = std::make_shared<const QFontList>();
    Attribs attribs(cursor, fonts, true, 0);
    Ref<DN_KVL::Export::IBook> book = DN_KVL::Export::CreateBook("C:\\round.kvr");
    Ref<DN_KVL::Export::IPara> para = book->CreateDoc(0)->CreateStory(0)->CreatePara(0, -1);
    Ref<DN_KVL::Export::IAttrs> run = para->PutUnicodes(u"Rich", 8, -1);
    EXPECT_EQ(attribs.WriteSelf(run, attribs.CodePage()), 0);
    // Run and paragraph references are released before the book is closed.
    run.Reset();
    para.Reset();
    book->Close();
  }
  Ref<DN_KVL::Import::IBook> book = DN_KVL::Import::OpenBookFile("C:\\round.kvr");
  ASSERT_TRUE(book);
  Ref<DN_KVL::Import::IRun> run = book->OpenDoc(0)->OpenStory(0)->OpenPara(0)->OpenRun(0);
  ASSERT_TRUE(run);

  // Story 9 ("Plain text"): the project's plain format.
  const std::uint32_t story = Select(9, 0, 10);
  // Applies what the run read back holds to the plain text, in the mapper's mode.
  Attribs attribs(Mapper::AttribsMode(), std::make_shared<const QFontList>(), story);
  EXPECT_TRUE(attribs.ApplyAttrs(*run));
  xthost::model::CharFormat expected = FormatOf(7, 0);
  // The first and last selected characters must both match the format that was encoded.
  EXPECT_EQ(FormatOf(9, 0), expected);
  EXPECT_EQ(FormatOf(9, 9), expected);
}

}  // namespace
