// The plug-in with entries into the engine parts that no menu reaches yet,
// so that tests drive them through the loaded library exactly as the export
// and import will: the box model, master pages, box bounds and frame growth,
// and the foundations (story numbers and tags, the story search, the hidden
// register, text marks and insertions, the attribute codec, style sheets,
// colours, the working text box and the core services).
#include "engine_probe.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Filter/Attrib_DN.h"
#include "Filter/Filter_DN.h"
#include "Filter/FrameResize.h"
#include "Filter/Hidden.h"
#include "Filter/Mapper.h"
#include "Mixer/BoxBounds.h"
#include "Mixer/BoxModel.h"
#include "Mixer/HostSequences.h"
#include "Mixer/MasterPages.h"
#include "Mixer/StoryOps.h"
#include "QAPI/HostCall.h"
#include "QAPI/HostObjects.h"
#include "QAPI/QFontList.h"
#include "QAPI/QHandle.h"
#include "QAPI/QStory.h"
#include "XTension/ConversionHostFiles.h"
#include "XTension/ConversionSpec.h"
#include "XTension/FileChoosers.h"
#include "xtapi/boxes.h"
#include "xtapi/colours.h"
#include "xtapi/documents.h"
#include "xtapi/files.h"
#include "xtapi/styles.h"
#include "xtapi/text.h"

// Entries are made with C linkage and default visibility so that a test can find them in the
// loaded library by their plain names with dlsym, as the foundations test does for DurnoProbeRun.
#define PROBE extern "C" __attribute__((visibility("default")))

namespace {

// One mapper, built on first use and kept for the library's lifetime, is shared by
// DurnoProbeLinkBox and DurnoProbePrepareMasterPages. Links made through one call are therefore
// seen by later calls.
Mapper& TheMapper() {
  static Mapper mapper;
  return mapper;
}

// What the first step of a temporary enlargement keeps for the second.
struct Enlarged {
  // c1 to c4 hold the box's own bounds from before the enlargement, and the restore step gives
  // them back. The workaround fills savedField and savedShape in the first step and reads them in
  // the second.
  std::int32_t c1 = 0, c2 = 0, c3 = 0, c4 = 0;
  std::uint32_t savedField = 0;
  HostShape savedShape;
};
// Holds at most one pending enlargement per box number. A second first step for the same box
// replaces what the earlier one kept.
std::map<std::int32_t, std::unique_ptr<Enlarged>>& Enlargements() {
  static std::map<std::int32_t, std::unique_ptr<Enlarged>> enlarged;
  return enlarged;
}

}  // namespace

// Tags a box as the first box of story `number`; a box of an unused master
// spread names it.
PROBE void DurnoProbeLinkBox(int box, int number, int masterSpread) {
  // A master spread of 0 means none, so only a nonzero spread is recorded, narrowed to 16 bits.
  if (masterSpread != 0) TheMapper().mStoryMasterSpread[number] = static_cast<std::int16_t>(masterSpread);
  TheMapper().LinkBox(box, number);
  // Keeps mResult one past the highest story number linked so far. For example, linking 7 and then
  // 3 leaves it at 8.
  TheMapper().mResult = std::max(TheMapper().mResult, number + 1);
}

// Runs on the shared mapper, so it sees every link made by DurnoProbeLinkBox before it.
PROBE int DurnoProbePrepareMasterPages() { return PrepareMasterPages(TheMapper()); }

PROBE int DurnoProbeClassify(int box, int* masterPage) {
  // The number starts at 0xFFFF. If ClassifyBox leaves it unchanged, the 16-bit narrowing below
  // turns it into -1 in *masterPage.
  std::uint16_t number = 0xFFFF;
  const BoxClass boxClass = ClassifyBox(ct_Box(box, false), &number);
  *masterPage = static_cast<std::int16_t>(number);
  return static_cast<int>(boxClass);
}

PROBE void DurnoProbeTrace(int box, const char* text, int number) { LogTrace(ct_Box(box, false), text, number); }

// Makes the box current and grows it when its text overflows; whether it
// overflowed.
PROBE int DurnoProbeGrow(int box, int paragraphIndex) {
  // This GetBoxBounds call takes no box, so the box is made current first. When the call returns
  // false, ResizeFrames is skipped and the reply is 0.
  SetCurrentBox(box);
  if (!GetBoxBounds()) return 0;
  ResizeFrames(paragraphIndex);
  return 1;
}

// The first step gives the box the bounds of its page, the second gives it
// back its own; the workaround's result.
PROBE int DurnoProbeEnlarge(int box, int restore) {
  // operator[] gives an empty entry for a box with no first step. A restore with no first step
  // therefore finds null and replies -1.
  auto& kept = Enlargements()[box];
  if (!restore) {
    kept = std::make_unique<Enlarged>();
    std::int32_t p1 = 0, p2 = 0, p3 = 0, p4 = 0;
    // The box's own bounds are kept before the page bounds are applied, so the restore step can
    // put them back.
    GetBoxBounds(box, &kept->c1, &kept->c2, &kept->c3, &kept->c4);
    GetPageBounds(box, &p1, &p2, &p3, &p4);
    return ApplyComplexShapeWorkaround(box, p1, p2, p3, p4, &kept->savedField, &kept->savedShape, false);
  }
  if (!kept) return -1;
  const int result = ApplyComplexShapeWorkaround(box, kept->c1, kept->c2, kept->c3, kept->c4, &kept->savedField,
                                                 &kept->savedShape, true);
  // The entry is dropped after a restore, so a second restore without a new first step gets -1.
  Enlargements().erase(box);
  return result;
}

namespace engine_foundations {

// Asks the host for the story's text reference. It stays 0 if the call leaves it unset.
std::uint32_t TextRef(std::uint32_t story) {
  std::uint32_t text = 0;
  qapi::HostCall<xtapi::xtyg::GetTextRef>(story, &text);
  return text;
}

// Selects the range from start to end in the story. A range with start equal to end places only a
// caret.
void Select(std::uint32_t story, std::int32_t start, std::int32_t end) {
  qapi::HostCall<xtapi::xtyg::SetSelection>(story, start, end, 0);
}

// Formats in lowercase hexadecimal with a 0x prefix, for example 0x424b4100. Sixteen characters
// hold the prefix, eight digits and the terminator.
std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

// The first word picks the operation, and each branch reads its own arguments from the same
// stream. A number that is missing or unreadable stays 0. A word no branch knows goes to the
// analysis commands, then to the conversion commands, and only then is reported as unknown.
std::string Run(std::istringstream& in) {
  std::string command;
  in >> command;
  std::int32_t box = 0;
  // Each command here uses a fresh Mapper, so these links never touch the shared one. The test
  // still reads a linked number back afterwards, because story-index asks the box through
  // GetStoryIndex.
  if (command == "link" || command == "unlink" || command == "story-index") {
    std::int32_t number = 0;
    in >> box >> number;
    Mapper mapper;
    if (command == "link") mapper.LinkBox(box, number);
    if (command == "unlink") mapper.UnlinkBox(box);
    if (command != "story-index") return "ok";
    // GetStoryIndex overwrites number with the box's story number. The number typed is only its
    // starting value.
    return GetStoryIndex(box, number) ? std::to_string(number) : "none";
  }
  if (command == "find-box") {
    std::int32_t number = 0;
    std::int16_t spread = 0;
    in >> number >> spread;
    Mapper mapper;
    // As in DurnoProbeLinkBox, a spread of 0 records nothing.
    if (spread != 0) mapper.mStoryMasterSpread[number] = spread;
    return std::to_string(mapper.FindBox(number));
  }
  if (command == "find-slug") {
    std::uint16_t value = 0;
    in >> value;
    Mapper mapper;
    // The value is read in decimal, so the test's 0xACAC is typed as 44204.
    return std::to_string(mapper.FindSlugFromMP(LinkedMarkerTag, value));
  }
  // Two passes are made over the nonzero runs. The first registers each run and takes a new number
  // only when Add reports a new entry. The second lists position:number for each run. With the
  // test project, "6:0 11:0 17:0 22:0 28:1" shows four runs sharing number 0.
  if (command == "hidden") {
    in >> box;
    StoryText story(box);
    HiddenRegister reg;
    std::int32_t next = 0;
    StoryText::RunCursor cursor;
    for (cursor.Begin(story); cursor.HasMore(); cursor.Next()) {
      if (cursor.Current() != 0 && reg.Add(cursor, next)) ++next;
    }
    std::string reply;
    for (cursor.Begin(story); cursor.HasMore(); cursor.Next()) {
      if (cursor.Current() == 0) continue;
      reply +=
          (reply.empty() ? "" : " ") + std::to_string(cursor.position) + ":" + std::to_string(reg.Find(cursor).number);
    }
    return reply;
  }
  // "anchored" replies with AnchoredItemAt's result directly, with the box passed as its third
  // argument. "char" replies with the character class and the next position, separated by a space.
  if (command == "char" || command == "anchored") {
    std::int32_t position = 0;
    in >> box >> position;
    const StoryInfo info(box);
    if (command == "anchored") {
      return std::to_string(qapi::HostCall<xtapi::xtyg::AnchoredItemAt>(TextRef(info.story), position, box));
    }
    std::int32_t charClass = 0;
    std::int32_t next = 0;
    qapi::HostCall<xtapi::xtyg::GetCharClass>(TextRef(info.story), position, &charClass);
    qapi::HostCall<xtapi::xtyg::NextCharPosition>(TextRef(info.story), position, &next);
    return std::to_string(charClass) + " " + std::to_string(next);
  }
  if (command == "insert-page" || command == "insert-id" || command == "insert-object") {
    std::int32_t position = 0;
    std::int32_t value = 0;
    in >> box >> position >> value;
    const StoryInfo info(box);
    const std::uint32_t text = TextRef(info.story);
    if (command == "insert-page") {
      return std::to_string(
          qapi::HostCall<xtapi::xtyg::InsertSpecialChar>(text, position, static_cast<std::uint16_t>(value)));
    }
    if (command == "insert-id") {
      char id[16];
      // The value is padded to eight characters and widened unit by unit. For example, 42 becomes
      // six spaces and "42", which the test finds ahead of "Plain text".
      std::snprintf(id, sizeof id, "%8d", static_cast<int>(value));
      const std::u16string units(id, id + 8);
      return std::to_string(
          qapi::HostCall<xtapi::xtyg::InsertOpcodeText>(text, position, xtapi::kParagraphIdOpcode, units.c_str(), 8));
    }
    // The caret is placed at the position first, so that the object "#" takes the attributes found
    // there. Only its style is then replaced by the value.
    Select(info.story, position, position);
    xtapi::XTTextObject object{u"#", 1, {}};
    GetSelectionAttributes(info.story, object.attributes);
    object.attributes.style = static_cast<std::uint16_t>(value);
    return std::to_string(qapi::HostCall<xtapi::xtyg::InsertTextObject>(text, position, &object));
  }
  if (command == "mark") {
    std::int32_t start = 0;
    std::int32_t end = 0;
    std::int32_t value = 0;
    in >> box >> start >> end >> std::hex >> value >> std::dec;
    const StoryInfo info(box);
    Select(info.story, start, end);
    SetTextAttribute(info.story, xtapi::kAttrMark, value);
    std::uint32_t opcode = 0;
    qapi::HostCall<xtapi::xtyg::GetRunOpcode>(info.story, start, TextRef(info.story), &opcode);
    return Hex(opcode);
  }
  if (command == "export-attrs" || command == "import-attrs") {
    std::string path;
    in >> box >> path;
    const auto fonts = std::make_shared<const QFontList>();
    if (command == "export-attrs") {
      StoryText story(box);
      StoryText::RunCursor cursor;
      cursor.Begin(story);
      // Export writes the attributes of the box's first run onto a one-run paragraph of a new
      // book. The run and paragraph references are released before the book is closed, so none of
      // them is held when Close runs.
      Attribs attribs(cursor, fonts, true, 0);
      Ref<DN_KVL::Export::IBook> book = DN_KVL::Export::CreateBook(path.c_str());
      Ref<DN_KVL::Export::IPara> para = book->CreateDoc(0)->CreateStory(0)->CreatePara(0, -1);
      Ref<DN_KVL::Export::IAttrs> run = para->PutUnicodes(u"x", 2, -1);
      attribs.WriteSelf(run, attribs.CodePage());
      run.Reset();
      para.Reset();
      book->Close();
      return "ok";
    }
    const StoryInfo info(box);
    // Import selects the whole story, applies the first run of the book at the path, and
    // neutralizes the style it picked up. The reply says whether the attributes were applied.
    Select(info.story, 0, info.length);
    Ref<DN_KVL::Import::IBook> book = DN_KVL::Import::OpenBookFile(path.c_str());
    Ref<DN_KVL::Import::IRun> run = book->OpenDoc(0)->OpenStory(0)->OpenPara(0)->OpenRun(0);
    Attribs attribs(Mapper::AttribsMode(), fonts, info.story);
    const bool applied = attribs.ApplyAttrs(*run);
    Attribs::Neutralize(info.story, attribs.Style());
    return applied ? "applied" : "refused";
  }
  if (command == "style") {
    std::string name;
    // The name is the rest of the line, so a style name with spaces stays whole. Reaching the end
    // of the stream sets eofbit, which clear() resets. The style found is applied to the first
    // character of box 2's story.
    std::getline(in >> std::ws, name);
    const qapi::HostString string = qapi::MakeHostString(name);
    std::int16_t id = 0;
    if (!FindStyleByName(string.Value(), nullptr, &id)) return "none";
    in.clear();
    const StoryInfo info(2);
    qapi::HostCall<xtapi::xsij::ApplyParagraphStyleSheet>(info.story, 0, 1, id);
    return std::to_string(id);
  }
  if (command == "colour") {
    std::string name;
    in >> name;
    std::int32_t project = -1;
    qapi::HostCall<xtapi::xpsj::GetCurrentProject>(&project);
    std::uint32_t table = 0;
    qapi::HostCall<xtapi::xcmj::GetColorTable>(project, &table);
    std::int16_t id = 0;
    const std::u16string wide(name.begin(), name.end());
    // The name only labels the colour: its value is always 0x336699, put into the current
    // project's colour table. The name is widened byte by byte. The reply is the status and the
    // new id, for example "0 5".
    const xtapi::XTStatus status = CreateNamedRgbColor(0x336699, wide, &id, table);
    return std::to_string(status) + " " + std::to_string(id);
  }
  if (command == "working-box") return std::to_string(CreateWorkingTextBox());
  if (command == "current-box") {
    in >> box;
    SetCurrentBox(box);
    std::int32_t current = 0;
    // The reply is what the host reports as current after the set, not the number typed.
    qapi::HostCall<xtapi::xbyl::GetCurrentBox>(&current);
    return std::to_string(current);
  }
  if (command == "memory") {
    std::string text;
    LogHostMemory(text, 0);
    return text;
  }
  if (command == "files") {
    std::string path;
    in >> path;
    // Creates the file, writes the four bytes "data", closes it, types it as KVRX with the host
    // creator, and then tries it as an import book. The reply gives the three statuses and whether
    // a book opened.
    ConversionFile entry;
    SetConversionFile(entry, path);
    std::int32_t file = 0;
    const xtapi::XTStatus opened = CreateHostFile(entry, file, xtapi::xfjo::kWritePermission);
    std::int32_t count = 4;
    qapi::HostCall<xtapi::xfjo::WriteFile>(file, &count, "data");
    const xtapi::XTStatus closed = CloseHostFile(file);
    xtapi::XTFileSpec spec{};
    entry.SetCodes(xtapi::kHostCreator, static_cast<std::int32_t>(xtapi::TypeCode("KVRX")));
    const xtapi::XTStatus typed = SetFileTypeAndCreator(entry, spec);
    const bool book = static_cast<bool>(OpenImportBook(spec));
    return std::to_string(opened) + " " + std::to_string(closed) + " " + std::to_string(typed) + " " +
           (book ? "book" : "no book");
  }
  if (command == "folder") {
    // The path starts as "C:\" and is replaced by the folder chosen. The test queues that choice
    // beforehand with QueueFolder.
    std::string path = "C:\\";
    const xtapi::XTStatus status = ShowAlert(nullptr, path);
    return std::to_string(status) + " " + path;
  }
  if (auto answer = engine_probe::RunAnalysisCommand(command, in)) return *answer;
  if (auto answer = engine_probe::RunConversionCommand(command, in)) return *answer;
  return "unknown command " + command;
}

}  // namespace engine_foundations

// Runs one engine operation named by the command line; the reply tells what
// it gave.
PROBE int DurnoProbeRun(const char* command, char* reply, int capacity) {
  // Exceptions become "error: …" replies, so none crosses the C boundary. A null command is read
  // as empty and gets "unknown command ". The command runs even when the reply buffer is unusable.
  // The reply is cut to capacity-1 bytes and ended with a NUL, and its length is returned.
  std::string answer;
  try {
    std::istringstream in(command ? command : "");
    answer = engine_foundations::Run(in);
  } catch (const std::exception& error) {
    answer = std::string("error: ") + error.what();
  } catch (...) {
    answer = "error";
  }
  if (!reply || capacity <= 0) return -1;
  const std::size_t length = std::min(answer.size(), static_cast<std::size_t>(capacity) - 1);
  std::memcpy(reply, answer.data(), length);
  reply[length] = '\0';
  return static_cast<int>(length);
}

// ---- the import's position walker and the fixed story ----------------------
// One entry runs a script of steps, separated by ";", on one story: "box N"
// takes a fixed story of box N (its markers registered as the analysis
// numbers them) and starts a walker on it; "fixed" lists the segments;
// "text T" inserts T (ASCII) at the walker, "unit P C" the character C at P,
// "id N" a paragraph id, "special C" a page number; "place N K" places
// object N of kind K; "para" passes the rest of
// the paragraph; "offset" gives the walker's offset; "finish" ends the walk.
// The reply joins what each step gave with " | ".

#include "Filter/Digger2.h"
#include "Filter/FixedStory.h"
#include "story_markers.h"

namespace position_walker {

// The digger is built from *fixed, and fixed from mapper. Members are destroyed in reverse order,
// so the digger goes first and the mapper last.
struct Walk {
  Mapper mapper;
  std::unique_ptr<FixedStory> fixed;
  std::unique_ptr<Digger> digger;
};

std::string Step(std::unique_ptr<Walk>& walk, const std::string& step) {
  std::istringstream in(step);
  std::string command;
  in >> command;
  if (command == "box") {
    std::int32_t box = 0;
    in >> box;
    // The old walk is destroyed before the new one is built. The markers are registered on the new
    // mapper before the fixed story is made from it.
    walk.reset();
    walk = std::make_unique<Walk>();
    engine_tests::RegisterStoryMarkers(walk->mapper, box);
    walk->fixed = std::make_unique<FixedStory>(box, walk->mapper);
    walk->digger = std::make_unique<Digger>(*walk->fixed);
    return "ok";
  }
  // Every step but "box" needs a walk. After "finish", or before any "box", such steps reply "no
  // walker".
  if (!walk) return "no walker";
  Digger& digger = *walk->digger;
  if (command == "fixed") {
    std::string reply;
    // Each segment is given as id/kind:first-end, separated by spaces.
    for (const FixedSegment& segment : *walk->fixed) {
      reply += (reply.empty() ? "" : " ") + std::to_string(segment.id) + "/" + std::to_string(segment.kind) + ":" +
               std::to_string(segment.first) + "-" + std::to_string(segment.end);
    }
    return reply;
  }
  if (command == "text") {
    std::string text;
    std::getline(in >> std::ws, text);
    // Each byte becomes one UTF-16 unit, so only ASCII text is carried faithfully.
    const std::u16string units(text.begin(), text.end());
    return std::to_string(digger.InsertTextAtCurrentRun(static_cast<std::int32_t>(units.size()), units.c_str(), false));
  }
  if (command == "unit") {
    std::int32_t position = 0;
    char unit = ' ';
    in >> position >> unit;
    return std::to_string(digger.InsertUnitAt(position, static_cast<char16_t>(unit)));
  }
  if (command == "id") {
    int id = 0;
    in >> id;
    char digits[16];
    // Uses the same eight-character padding as insert-id.
    std::snprintf(digits, sizeof digits, "%8d", id);
    return std::to_string(
        digger.InsertOpcodeAtCurrentRun(xtapi::kParagraphIdOpcode, std::u16string(digits, digits + 8)));
  }
  if (command == "special") {
    int code = 0;
    in >> code;
    return std::to_string(digger.InsertSpecialAtCurrentRun(static_cast<std::uint16_t>(code), 0));
  }
  if (command == "place") {
    std::int32_t id = 0;
    std::int32_t kind = 0;
    in >> id >> kind;
    return digger.PlaceObject(id, kind, true) ? "placed" : "not placed";
  }
  if (command == "para") {
    digger.NextParagraph();
    return std::to_string(digger.currentRunOffset());
  }
  if (command == "offset") {
    // The reply is the run offset and the length delta, joined by "+".
    return std::to_string(digger.CurrentRunOffset()) + "+" + std::to_string(digger.LengthDelta());
  }
  if (command == "finish") {
    digger.Finish();
    walk.reset();
    return "done";
  }
  return "unknown step " + command;
}

}  // namespace position_walker

// A single walk lives across the whole script, which is split on ";", and the replies are joined
// with " | ". An exception appends its message and ends the remaining steps. The reply buffer is
// filled as in DurnoProbeRun.
PROBE int DurnoProbeWalk(const char* script, char* reply, int capacity) {
  std::string answer;
  try {
    std::unique_ptr<position_walker::Walk> walk;
    std::istringstream steps(script ? script : "");
    std::string step;
    while (std::getline(steps, step, ';')) {
      answer += (answer.empty() ? "" : " | ") + position_walker::Step(walk, step);
    }
  } catch (const std::exception& error) {
    answer += std::string(" | error: ") + error.what();
  }
  if (!reply || capacity <= 0) return -1;
  const std::size_t length = std::min(answer.size(), static_cast<std::size_t>(capacity) - 1);
  std::memcpy(reply, answer.data(), length);
  reply[length] = '\0';
  return static_cast<int>(length);
}
