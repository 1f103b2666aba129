// Layout, box and project operations against the host: the silent gate of
// message boxes and dialogs, fixed strings, PDF output styles, the XPress
// Tags capture, hidden-marker partners, references with their failure
// report, the current box, closing, the temporary folder and the clock.
#include <cstdlib>

#include "BatchSettings.h"
#include "Mixer/ApiFailureTrace.h"
#include "Mixer/FixedString.h"
#include "Mixer/MessageGate.h"
#include "Mixer/PdfOutputStyles.h"
#include "Mixer/ProjectOps.h"
#include "Mixer/StoryOps.h"
#include "Mixer/TagsCapture.h"
#include "PluginOptions.h"
#include "QAPI/QStory.h"
#include "XTension/DebugReport.h"
#include "XTension/DurnoInterface.h"
#include "XTension/HostRegistration.h"
#include "access_fixture.h"
#include "model/TagText.h"
#include "platform/hooks.h"
#include "platform/win_system.h"
#include "ui/UiRecorder.h"
#include "xtapi/dialogs.h"

namespace {

using host_access::HostAccessTest;
using host_access::ReportLogCapture;

// The host's dialog call: journals what it was asked and answers 7.
xtapi::XTStatus RecordedDialog(std::uint32_t code, std::int32_t* result) {
  // LayoutOps swaps the host's modal dialog entry for RecordedDialog before Start, then loads
  // plug-in options whose BatchFilePath names an order file. SetMode sets the multi-doc and server
  // flags and rewrites that order file to Mode=Export or Mode=None, reloading BatchSettings so
  // each case runs in one chosen unattended mode. The tests compare the fake host's journal lines
  // through Lines, and the report log through ReportLogCapture. TagsCaptures adds a helper that
  // resizes one story. MarkerProject builds JSON projects that hold hidden-marker pairs.
  xthost::Host::Current()->GetJournal().Add("dialog", std::to_string(code));
  // The answer is written only when a result pointer is given; 7 is what the dialog test expects
  // whenever the dialog really opens.
  if (result) *result = 7;
  return 0;
}

// BatchAndServer sets both the server flag and an Export batch order, so it can show that a batch
// force alone does not open a dialog while server mode is on.
enum class Mode { None, MultiDoc, Batch, Server, BatchAndServer };

class LayoutOps : public HostAccessTest {
 protected:
  void SetUp() override {
    ReplaceEntry<xtapi::xcfh::OpenModalDialog>(&RecordedDialog);
    Start();
    // The options' BatchFilePath names the order file that SetMode rewrites for every case.
    sandbox().WriteFile("C:\\XTensions\\durno.ini", "[Path]\nBatchFilePath=C:\\batch\\order.ini\n");
    ASSERT_TRUE(GlobalPluginOptions().Load("C:\\XTensions\\durno.ini"));
    SetMode(Mode::None);
  }
  void TearDown() override {
    SetMode(Mode::None);
    GlobalPluginOptions().Load("C:\\missing.ini");
  }

  void SetMode(Mode mode) {
    DurnoInterface& modes = DurnoInterface::Instance();
    modes.SetMultiDocMode(mode == Mode::MultiDoc);
    // Server mode is on for both Server and BatchAndServer; multi-doc mode is on only for
    // MultiDoc.
    modes.SetServerMode(mode == Mode::Server || mode == Mode::BatchAndServer);
    const bool batch = mode == Mode::Batch || mode == Mode::BatchAndServer;
    // Batch mode comes only from the order file: Mode=Export with source and target folders means
    // a batch run, and Mode=None means no batch run. BatchSettings must reload the file to notice
    // the change.
    sandbox().WriteFile("C:\\batch\\order.ini", batch
                                                    ? "[General]\nMode=Export\n[Path]\nSource=C:\\in\nTarget=C:\\out\n"
                                                    : "[General]\nMode=None\n");
    BatchSettings::Instance().Load();
  }
  void SetTestMode(int mode) {
    // The options file is replaced, not edited, so after this it holds only the testMode entry.
    sandbox().WriteFile("C:\\XTensions\\durno.ini", "[Options]\ntestMode=" + std::to_string(mode) + "\n");
    ASSERT_TRUE(GlobalPluginOptions().Load("C:\\XTensions\\durno.ini"));
  }
  xthost::model::OpenProject& OpenSample() {
    // OpenInHost opens the copied project in the host and makes it current.
    CopySample("two-layouts.qxp", "C:\\Jobs\\two-layouts.qxp");
    return OpenInHost("C:\\Jobs\\two-layouts.qxp");
  }
};

TEST_F(LayoutOps, MessageBoxesAreSilentInUnattendedRunsUnlessForced) {
  struct Case {
    Mode mode;
    bool force1, force3;
    bool suppressed, shown;
  };
  // Without force flags, every unattended mode suppresses the box and logs it. A force flag makes
  // the alert show, but in a non-None mode the suppressed line is still logged. In Mode::None
  // nothing is logged and the box always shows.
  const Case cases[] = {
      {Mode::None, false, false, false, true},   {Mode::MultiDoc, false, false, true, false},
      {Mode::Batch, false, false, true, false},  {Mode::Server, false, false, true, false},
      {Mode::Server, false, true, true, true},   {Mode::Batch, true, false, true, true},
      {Mode::MultiDoc, false, true, true, true}, {Mode::None, true, true, false, true},
  };
  // The four texts follow the header, joined by tabs; empty texts leave trailing tabs.
  const std::string line = "\nSUPPRESSED MESSAGE BOX:\tConversion failed for file: \tC:\\a.qxp\t\t\n";
  const std::string alert = "alert 512 \"Conversion failed for file: \" \"C:\\a.qxp\" \"\" \"\" -> 1";
  for (const Case& c : cases) {
    SetMode(c.mode);
    host().GetJournal().Clear();
    ReportLogCapture log;
    // ShowMessageBox returns 0 whether the box was shown or suppressed, even though the host
    // answered the alert with 1.
    EXPECT_EQ(ShowMessageBox(22100, "Conversion failed for file: ", "C:\\a.qxp", "", "", c.force1, false, c.force3), 0);
    EXPECT_EQ(log.Text(), c.suppressed ? line : "") << static_cast<int>(c.mode);
    EXPECT_EQ(Lines({"alert"}), c.shown ? std::vector<std::string>{alert} : std::vector<std::string>{});
    // The texts are cleared again after the alert.
    EXPECT_EQ(state().alertParams, (std::array<std::u16string, 4>{}));
  }
  // An alert the host could not show answers 12 and keeps its texts.
  SetMode(Mode::None);
  // failingOperations names host operations that the fake host makes fail.
  faults().failingOperations.insert("show-alert");
  EXPECT_EQ(ShowMessageBox(0, "a", "b", "c", "d"), 12);
  EXPECT_EQ(state().alertParams[0], u"a");
}

TEST_F(LayoutOps, DialogsAreSilentPerModeUnlessThatModeIsForced) {
  // CustomCode(1) gives the dialog whose suppressed text reads "Result -> Export done".
  const std::uint32_t exportDone = CustomCode(1);
  struct Case {
    Mode mode;
    bool forceMultiDoc, forceBatch, forceServer;
    bool suppressed, opened;
    std::int32_t result;
  };
  // The result is 7 when RecordedDialog ran and 3, the fallback, when the dialog was suppressed. A
  // force flag opens the dialog only for its own mode, so in BatchAndServer both the batch and the
  // server flag are needed.
  const Case cases[] = {
      {Mode::None, false, false, false, false, true, 7},
      {Mode::MultiDoc, false, false, false, true, false, 3},
      {Mode::Batch, false, false, false, true, false, 3},
      {Mode::Server, false, false, false, true, false, 3},
      {Mode::Server, false, false, true, false, true, 7},
      {Mode::MultiDoc, true, false, false, false, true, 7},
      {Mode::Batch, false, true, false, false, true, 7},
      // Silent for server mode: a force flag of another mode leaves it shut,
      // nobody would answer it.
      {Mode::Server, true, false, false, true, false, 3},
      {Mode::BatchAndServer, false, true, false, true, false, 3},
      {Mode::BatchAndServer, false, true, true, false, true, 7},
  };
  for (const Case& c : cases) {
    SetMode(c.mode);
    host().GetJournal().Clear();
    ReportLogCapture log;
    std::int32_t result = -1;
    const std::int32_t fallback = 3;
    // When the dialog is suppressed, the fallback value is written through the result pointer.
    ShowDialog(exportDone, 42, &result, &fallback, c.forceMultiDoc, c.forceBatch, c.forceServer);
    EXPECT_EQ(log.Text(), c.suppressed ? "\nSUPPRESSED DIALOG:\tResult\t->\tExport done\n" : "")
        << static_cast<int>(c.mode) << c.forceMultiDoc << c.forceBatch << c.forceServer;
    EXPECT_EQ(Lines({"dialog"}),
              c.opened ? std::vector<std::string>{"dialog " + std::to_string(exportDone)} : std::vector<std::string>{});
    EXPECT_EQ(result, c.result);
  }

  // The texts of each dialog.
  SetMode(Mode::Server);
  // Codes 11 to 13 share one text, and code 0 gives an empty title and an empty message around the
  // arrow.
  const std::pair<int, const char*> texts[] = {
      {1, "Result\t->\tExport done"},
      {2, "Result\t->\tExport failed"},
      {3, "Result\t->\tImport done"},
      {4, "Result\t->\tImport failed"},
      {5, "\t->\tFile was changed. Save it?"},
      {14, "\t->\tOpening..."},
      {6, "Export Current Source Folder\t->\t"},
      {7, "Target folder for KVR\t->\t"},
      {8, "Target folder for PDF\t->\t"},
      {9, "Target folder for KVR/PDF\t->\t"},
      {10, "Import Morvane Files\t->\t"},
      {11, "Overwrite files?\t->\t"},
      {12, "Overwrite files?\t->\t"},
      {13, "Overwrite files?\t->\t"},
      {0, "\t->\t"},
  };
  for (const auto& [code, text] : texts) {
    ReportLogCapture log;
    std::int32_t result = -1;
    ShowDialog(CustomCode(code), 0, &result, nullptr);  // no default: the result stays
    EXPECT_EQ(log.Text(), std::string("\nSUPPRESSED DIALOG:\t") + text + "\n") << code;
    EXPECT_EQ(result, -1);
  }
}

TEST_F(LayoutOps, FixedStringsRefuseWhatDoesNotFit) {
  // The capacity of 8 counts the terminator, so seven characters is the longest text Assign
  // accepts.
  FixedString<8> text;
  EXPECT_TRUE(text.Assign("1234567"));
  EXPECT_EQ(text.Length(), 7);
  EXPECT_EQ(text.capacity, 8u);
  // In an attended run a refused Assign raises a message box; queueing IDNO answers it so the test
  // does not stop.
  host().Ui().QueueAnswer(IDNO);
  EXPECT_FALSE(text.Assign("12345678"));  // the terminator would not fit
  // A refused Assign leaves the earlier text as it was.
  EXPECT_STREQ(text.Data(), "1234567");
  EXPECT_EQ(Lines({"message-box"}),
            std::vector<std::string>{"message-box [Unexpected error at Mixer 734] theLen < mMaxLen\nBreak to "
                                     "debugger ('Cancel' aborts execution) ? -> no"});

  // Nobody could answer in an unattended run: the check is logged instead.
  SetMode(Mode::Batch);
  host().GetJournal().Clear();
  ReportLogCapture log;
  // The wide variant follows the same rule: a capacity of 4 holds three characters plus the
  // terminator. In batch mode its refusal is logged instead of shown, naming its own location.
  FixedWideString<4> wide;
  EXPECT_TRUE(wide.Assign(u"abc"));
  EXPECT_FALSE(wide.Assign(u"abcdefgh"));
  EXPECT_EQ(wide.View(), u"abc");
  EXPECT_TRUE(Lines({"message-box"}).empty());
  EXPECT_EQ(log.Text(), "\nSUPPRESSED MESSAGE BOX:\tUnexpected error at Mixer 1461\ttheLen < mMaxLen\n");
}

TEST_F(LayoutOps, PdfOutputStylesAreSelectedAndImported) {
  SelectPdfOutputStyle(1);  // no document, so no PDF output job
  EXPECT_TRUE(Lines({"pdf-job-style"}).empty());
  OpenSample();
  // Style 4 selects nothing and leaves no journal line, even with a document open.
  SelectPdfOutputStyle(4);
  EXPECT_TRUE(Lines({"pdf-job-style"}).empty());
  SelectPdfOutputStyle(2);  // "Durno Medium" is missing: the default
  // Style 0 selects the default style directly, which gives the second identical line.
  SelectPdfOutputStyle(0);
  EXPECT_EQ(Lines({"pdf-job-style"}), (std::vector<std::string>{"pdf-job-style \"Default PDF Output Style\"",
                                                                "pdf-job-style \"Default PDF Output Style\""}));

  // The file holds two styles; the host reads both (styles=2), but only one is added.
  sandbox().WriteFile(
      "C:\\Temp\\DN_PdfStyle_Medium.xml",
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\r\n"
      "<OutputStyles><OutputStyle DefaultStyle=\"false\" Deleteable=\"true\" Editable=\"true\" Name=\"Durno Medium\" "
      "OutputMedia=\"XPDF\"><OutputSettings XTid=\"XPDF\"/></OutputStyle>"
      "<OutputStyle Name=\"Durno Extra\" OutputMedia=\"XPDF\"/></OutputStyles>\r\n");
  EXPECT_FALSE(PdfOutputStyleExists("Durno Medium"));
  host().GetJournal().Clear();
  // The import returns 0 on success, and the journal shows the read and the add each answering 0.
  EXPECT_EQ(ImportPdfOutputStyle("C:\\Temp\\DN_PdfStyle_Medium.xml", "Durno Medium"), 0);
  EXPECT_EQ(Lines({"read-output-styles", "add-output-style"}),
            (std::vector<std::string>{"read-output-styles C:\\Temp\\DN_PdfStyle_Medium.xml styles=2 result=0",
                                      "add-output-style \"Durno Medium\" result=0"}));
  EXPECT_TRUE(PdfOutputStyleExists("Durno Medium"));
  EXPECT_FALSE(PdfOutputStyleExists("Durno Extra"));  // only the first style of a file
  SelectPdfOutputStyle(2);
  EXPECT_EQ(Lines({"pdf-job-style"}).back(), "pdf-job-style \"Durno Medium\"");

  // A style of that name exists: nothing is read or added.
  host().GetJournal().Clear();
  const std::size_t count = state().outputStyles.All().size();
  // 12 is the same answer a file without any style gets further down.
  EXPECT_EQ(ImportPdfOutputStyle("C:\\Temp\\DN_PdfStyle_Medium.xml", "Durno Medium"), 12);
  EXPECT_TRUE(Lines({"read-output-styles", "add-output-style"}).empty());
  EXPECT_EQ(state().outputStyles.All().size(), count);

  // Files that hold no style or no output-style text import nothing.
  sandbox().WriteFile("C:\\Temp\\DN_PdfStyle_Default.xml", "");
  // For an empty file or a missing one, the test only needs some nonzero result.
  EXPECT_NE(ImportPdfOutputStyle("C:\\Temp\\DN_PdfStyle_Default.xml", "Durno Default"), 0);
  sandbox().WriteFile("C:\\Temp\\none.xml", "<OutputStyles/>");
  EXPECT_EQ(ImportPdfOutputStyle("C:\\Temp\\none.xml", "Durno None"), 12);
  EXPECT_NE(ImportPdfOutputStyle("C:\\Temp\\missing.xml", "Durno Missing"), 0);
  EXPECT_EQ(state().outputStyles.All().size(), count);
  // Every import path, whether it failed or not, must release its host handles.
  EXPECT_EQ(state().objects.handles.Count(), 0u);
  ExpectNoHostObjectsLeft();
}

class TagsCaptures : public LayoutOps {
 protected:
  // A story of `count` letters in the sample's box 20 (its web layout's one).
  std::string Letters(std::size_t count) {
    xthost::model::OpenProject& open = *state().documents.Front();
    xthost::model::Story& story = *open.project.FindStory(20);
    // The whole story is replaced, so the returned tag text is count letters plus the same fixed
    // overhead each time.
    story.DeleteText(0, story.Length());
    story.InsertText(0, std::u16string(count, u'a'));
    return xthost::model::StoryTagText(open.project, story, xthost::model::kTagsWindows1252);
  }
};

TEST_F(TagsCaptures, TheCaptureIsTheHostsTagText) {
  xthost::model::OpenProject& open = OpenSample();
  // 100-byte chunks make the export arrive in several pieces, which exercises the capture's
  // appending. The journal's chunk count is the byte count divided by 100, rounded up: for
  // example, 250 bytes gives (250+99)/100 = 3 chunks.
  state().exportChunkSize = 100;
  host().GetJournal().Clear();
  auto record = std::make_unique<TagsCaptureRecord>();
  record->box = 1;
  // FindXTagsFilter exports box 1's story through the host and collects the pieces into the
  // record.
  ASSERT_TRUE(FindXTagsFilter(*record));
  const std::string expected =
      xthost::model::StoryTagText(open.project, *open.project.FindStory(1), xthost::model::kTagsWindows1252);
  EXPECT_EQ(std::string(record->data.data(), record->length), expected);
  EXPECT_EQ(record->overflowed, 0u);
  EXPECT_EQ(Lines({"export-text"}),
            std::vector<std::string>{"export-text \"XPress Tags\" box=1 bytes=" + std::to_string(expected.size()) +
                                     " chunks=" + std::to_string((expected.size() + 99) / 100) + " result=0"});
  EXPECT_EQ(state().outputHook, nullptr);  // the previous hook is back
  ExpectNoHostObjectsLeft();

  // A box without a story: nothing captured, and the capture fails.
  record->box = 2;
  EXPECT_FALSE(FindXTagsFilter(*record));
  EXPECT_EQ(record->length, 0u);
}

TEST_F(TagsCaptures, TextsOf128000BytesOrMoreOverflow) {
  OpenSample();
  state().exportChunkSize = 1000;
  // Letters(1) is one letter plus the overhead, so Letters(n - overhead) yields exactly n bytes.
  const std::size_t overhead = Letters(1).size() - 1;
  auto record = std::make_unique<TagsCaptureRecord>();
  record->box = 20;
  {
    // 127999 bytes is the largest text the capture accepts.
    const std::string whole = Letters(127999 - overhead);
    ASSERT_EQ(whole.size(), 127999u);
    ReportLogCapture log;
    EXPECT_TRUE(FindXTagsFilter(*record));
    EXPECT_EQ(record->length, 127999u);
    EXPECT_EQ(std::string(record->data.data(), record->length), whole);
    EXPECT_EQ(log.Text(), "");
  }
  {
    // With 1000-byte chunks, a 128000-byte text fails on its last chunk. The first 127 chunks,
    // 127000 bytes, went in before it.
    Letters(128000 - overhead);
    ReportLogCapture log;
    EXPECT_FALSE(FindXTagsFilter(*record));
    EXPECT_EQ(log.Text(), "\nERROR: XTag export failed - Buffer overflow!\n");
    EXPECT_EQ(record->overflowed, 1u);
    EXPECT_EQ(record->length, 127000u);  // what came before the refused piece
  }
  {
    // A piece that would fit after a refused one is refused too.
    state().exportChunkSize = 50000;
    Letters(150001 - overhead);
    ReportLogCapture log;
    EXPECT_FALSE(FindXTagsFilter(*record));
    EXPECT_EQ(log.Text(),
              "\nERROR: XTag export failed - Buffer overflow!\n"
              "\nERROR: XTag export failed - Buffer overflow!\n");
    EXPECT_EQ(record->length, 100000u);
  }
}

// A project whose one story has the layout's markers: "(" opens and ")"
// closes; other characters are letters.
std::string MarkerProject(const std::string& layout) {
  std::string text;
  std::string specials;
  for (std::size_t i = 0; i < layout.size(); ++i) {
    const char c = layout[i];
    if (c == '(' || c == ')') {
      text += "\\u0004";
      if (!specials.empty()) specials += ", ";
      specials += "{\"at\": " + std::to_string(i) + ", \"kind\": \"" + (c == '(' ? "hiddenStart" : "hiddenEnd") + "\"}";
    } else {
      text.push_back(c);
    }
  }
  // One style run covers the whole text, and the story sits in one text item on a single page of
  // one print layout.
  return R"json({"format": "xthost project", "version": 1, "fonts": [{"id": 1, "name": "Arial"}],
    "colours": [{"id": 1, "name": "Black", "model": "rgb", "values": [0, 0, 0]}],
    "characterFormats": [{"font": 1, "size": 12, "colour": 1}], "paragraphFormats": [{}], "styleSheets": [],
    "stories": [{"id": 1, "text": ")json" +
         text + R"json(", "styleRuns": [[0, )json" + std::to_string(layout.size()) +
         R"json(]], "paragraphs": [0], "specials": [)json" + specials + R"json(]}],
    "items": [{"id": 1, "kind": "text", "bounds": [0, 0, 100, 100], "story": 1}],
    "layouts": [{"name": "L", "kind": "print", "number": 1, "pageSize": [612, 792], "layers": [{"name": "D"}],
                 "masterSpreads": [], "spreads": [{"pages": [0], "items": [1]}]}]})json";
}

TEST_F(LayoutOps, HiddenPartnersPassOverNestedPairs) {
  struct Case {
    const char* layout;
    std::int32_t from;
    std::int32_t direction;
    std::uint32_t flags;
    std::int32_t limit;  // -1: the text's length
    bool found;
    std::int32_t position;
  };
  // Flag 0x20 works only forward, from just past an opening marker, and 0x40 only backward, from a
  // closing marker. On success the position becomes the partner's index. A limit reached before
  // the partner sets -1. Running out of text, or using the wrong flag for the direction, leaves
  // the position unchanged.
  const Case cases[] = {
      {"a(bc)d", 2, 1, 0x20, -1, true, 4},
      {"a(bc)d", 4, 0, 0x40, 0, true, 1},
      {"(x(x)x)", 1, 1, 0x20, -1, true, 6},  // passes the nested pair
      {"(x(x)x)", 6, 0, 0x40, 0, true, 0},
      {"(x(x)x)", 3, 1, 0x20, -1, true, 4},  // the inner pair
      {"((()))", 1, 1, 0x20, -1, true, 5},   // deeper
      {"((()))", 5, 0, 0x40, 0, true, 0},
      {"(x(x)(x)x)", 1, 1, 0x20, -1, true, 9},  // one nested pair after the other
      {"(x(x)(x)x)", 9, 0, 0x40, 0, true, 0},
      {"(ab", 1, 1, 0x20, -1, false, 1},      // no partner: the position stays
      {"(x(x)x)", 1, 1, 0x20, 5, false, -1},  // the limit comes before the partner
      {"(x(x)x)", 1, 1, 0x20, 3, false, -1},
      {"a(bc)d", 2, 0, 0x20, 0, false, 2},   // closing markers are not searched backward
      {"a(bc)d", 5, 1, 0x40, -1, false, 5},  // nor opening ones forward
  };
  for (const Case& c : cases) {
    const std::string path = "C:\\Jobs\\markers.qxp";
    WriteProject(path, MarkerProject(c.layout));
    xthost::model::OpenProject& open = OpenInHost(path);
    const StoryInfo info(1);
    std::int32_t position = c.from;
    // A limit of -1 in a case stands for the story's full length.
    const std::int32_t limit = c.limit < 0 ? info.length : c.limit;
    EXPECT_EQ(FindHiddenPartner(info.story, position, c.direction, c.flags, 0, limit), c.found)
        << c.layout << " " << c.from;
    EXPECT_EQ(position, c.position) << c.layout << " " << c.from;
    // Each case writes and opens its own project at the same path, so it is closed before the next
    // one opens.
    state().documents.Close(open.ref);
  }
}

TEST_F(LayoutOps, HiddenPartnersNestOnlySoDeep) {
  std::vector<std::string> reports;
  // The sink collects internal-error reports, and the previous sink is put back at the end.
  const DebugTraceSink previous = SetDebugTraceSink([&](const DebugReport& r) { reports.push_back(r.text); });
  // At the nesting limit the outermost partner is the last character. At 1000 levels the search
  // gives up, sets -1 and reports a single internal error.
  for (const int depth : {kMaxHiddenNesting, 1000}) {
    const std::string layout =
        std::string(static_cast<std::size_t>(depth), '(') + std::string(static_cast<std::size_t>(depth), ')');
    WriteProject("C:\\Jobs\\deep.qxp", MarkerProject(layout));
    xthost::model::OpenProject& open = OpenInHost("C:\\Jobs\\deep.qxp");
    const StoryInfo info(1);
    // Position 1 is just past the first opening marker, as in the forward searches above.
    std::int32_t position = 1;
    const bool found = FindHiddenPartner(info.story, position, 1, 0x20, 0, info.length);
    EXPECT_EQ(found, depth <= kMaxHiddenNesting) << depth;
    EXPECT_EQ(position, found ? info.length - 1 : -1) << depth;
    state().documents.Close(open.ref);
  }
  SetDebugTraceSink(previous);
  EXPECT_EQ(reports, std::vector<std::string>{"\n QuarkInternalError line Mixer 1893"});
}

TEST_F(LayoutOps, ReferencesAndTheFailureReport) {
  // Each reported failure is framed by two rules of 80 colons, around its kind and the failing
  // call's title.
  const std::string rule(80, ':');
  const auto block = [&](const std::string& kind, const std::string& title) {
    return "\n" + rule + "\nAPI_FAILURE<" + kind + ">:\t" + title + "\n" + rule + "\n";
  };
  {
    ReportLogCapture log;  // testMode 0: failures are not reported
    // With no document open, both references are -1 and going to a master page fails.
    EXPECT_EQ(GetDocRef(), -1);
    EXPECT_EQ(GetDocViewRef(), -1);
    EXPECT_NE(ViewGotoMaster(-1, 1), 0);
    EXPECT_EQ(log.Text(), "");
  }
  SetTestMode(2);  // bit 0 clear
  {
    ReportLogCapture log;
    EXPECT_EQ(GetDocRef(), -1);
    EXPECT_EQ(log.Text(), "");
  }
  // testMode 1 sets bit 0, so each failure is logged: a RETURN_VALUE block for a -1 reference and
  // a RETURN_ERROR block for a nonzero status.
  SetTestMode(1);
  {
    ReportLogCapture log;
    EXPECT_EQ(GetDocRef(), -1);
    std::int32_t docRef = 99;
    EXPECT_EQ(GetDocViewRef(&docRef), -1);
    // A failed GetDocViewRef leaves the caller's document reference untouched.
    EXPECT_EQ(docRef, 99);
    EXPECT_NE(ViewGotoMaster(-1, 0), 0);
    EXPECT_EQ(log.Text(), block("RETURN_VALUE", "Mixer[477]:xt_getdocref()") +
                              block("RETURN_VALUE", "Mixer[489]:xt_getdocviewref()") +
                              block("RETURN_ERROR", "Mixer[3885]:xt_viewgotomaster()"));
  }
  // testMode is still 1 here, so any failing call below would appear in the log.
  xthost::model::OpenProject& open = OpenSample();
  ReportLogCapture log;
  const std::int32_t docRef = GetDocRef();
  EXPECT_GT(docRef, 0);
  std::int32_t viewDocRef = 0;
  const std::int32_t view = GetDocViewRef(&viewDocRef);
  EXPECT_GT(view, 0);
  EXPECT_EQ(viewDocRef, docRef);
  // The second argument moves the view into master pages (1) or back out of them (0), as the
  // view's masterPage field shows.
  EXPECT_EQ(ViewGotoMaster(view, 1), 0);
  EXPECT_EQ(open.views[0].masterPage, 1);
  EXPECT_EQ(ViewGotoMaster(view, 0), 0);
  EXPECT_EQ(open.views[0].masterPage, 0);
  // The web layout has no master pages.
  state().documents.MakeCurrent(open.docIds[1]);
  EXPECT_NE(ViewGotoMaster(GetDocViewRef(), 1), 0);
  // Only the web layout's failure was logged, so every call on the print layout succeeded.
  EXPECT_EQ(log.Text(), block("RETURN_ERROR", "Mixer[3885]:xt_viewgotomaster()"));
  // These two kinds are not produced in this test, so their names are checked directly.
  EXPECT_EQ(ApiFailureKindName(ApiFailureKind::ReturnEmpty), std::string("RETURN_EMPTY"));
  EXPECT_EQ(ApiFailureKindName(ApiFailureKind::CheckOnly), std::string("CHECK_ONLY"));
}

TEST_F(LayoutOps, TheCurrentBoxIsSetAndSettled) {
  xthost::model::OpenProject& open = OpenSample();
  std::vector<std::string> reports;
  const DebugTraceSink previous = SetDebugTraceSink([&](const DebugReport& r) { reports.push_back(r.text); });
  // textMode is cleared first, to show that SetCurrentBox turns it on.
  state().textMode = 0;
  EXPECT_EQ(SetCurrentBox(4), 0);
  EXPECT_EQ(state().textMode, 1);
  EXPECT_EQ(open.CurrentView().currentBox, 4);
  EXPECT_FALSE(open.CurrentView().boxPending);
  // SetCurrentBox returns the box that was current before the call: 0 at first, then 4.
  EXPECT_EQ(SetCurrentBox(1), 4);
  EXPECT_TRUE(reports.empty());

  // If the host fails to settle the box, the box is still set and the previous one returned, but
  // an internal error is reported.
  faults().failingOperations.insert("settle-box");
  EXPECT_EQ(SetCurrentBox(4), 1);
  EXPECT_EQ(reports, std::vector<std::string>{"\n QuarkInternalError line Mixer 1658"});
  reports.clear();
  EXPECT_EQ(SetCurrentBox(999), 4);  // no such box: it stays 4
  EXPECT_EQ(reports, std::vector<std::string>{"\n QuarkInternalError line Mixer 1659"});
  SetDebugTraceSink(previous);
}

TEST_F(LayoutOps, ClosingTheCurrentProject) {
  EXPECT_NE(CloseCurrentProject(-1, xtapi::kCloseDiscard), 0);  // nothing to close
  xthost::model::OpenProject& open = OpenSample();
  // The project is marked changed, so the close shows that discarding drops the unsaved changes
  // instead of saving them.
  open.changed = true;
  host().GetJournal().Clear();
  EXPECT_EQ(CloseCurrentProject(-1, xtapi::kCloseDiscard), 0);
  EXPECT_EQ(Lines({"close-project"}),
            std::vector<std::string>{"close-project C:\\Jobs\\two-layouts.qxp unsaved changes dropped"});
  EXPECT_TRUE(state().documents.Projects().empty());
}

TEST_F(LayoutOps, TemporaryFolderClockAndTextNotification) {
  std::filesystem::create_directories(sandbox().Native("C:\\Tmp"));
  const char* const previous = std::getenv("TMPDIR");
  // The old value is copied, because a later setenv may invalidate the pointer that getenv
  // returned.
  const std::string saved = previous ? previous : "";
  setenv("TMPDIR", sandbox().Native("C:\\Tmp").c_str(), 1);
  std::string folder = "stale";
  // GetTempFolder replaces the string's content with TMPDIR in the host's path form, C:\Tmp, not
  // the sandbox's native path.
  GetTempFolder(folder);
  EXPECT_EQ(folder, "C:\\Tmp");
  previous ? setenv("TMPDIR", saved.c_str(), 1) : unsetenv("TMPDIR");

  // The clock hook fixes the local time so the stamp is predictable.
  xtplatform::GetHooks().clock = [] { return xtplatform::LocalTime{2009, 3, 7, 8, 5, 9}; };
  // The first flag drops the separators, the second includes the date and the third the time; with
  // neither of the last two, the text is empty.
  EXPECT_EQ(HostTimeStampText(false, true, true), "2009-03-07 08:05:09");
  EXPECT_EQ(HostTimeStampText(true, true, true), "20090307080509");
  EXPECT_EQ(HostTimeStampText(false, true, false), "2009-03-07");
  EXPECT_EQ(HostTimeStampText(false, false, true), "08:05:09");
  EXPECT_EQ(HostTimeStampText(true, false, true), "080509");
  EXPECT_EQ(HostTimeStampText(false, false, false), "");
  xtplatform::GetHooks().clock = [] { return xtplatform::LocalTime{2010, 11, 25, 23, 59, 58}; };
  EXPECT_EQ(HostTimeStampText(false, true, true), "2010-11-25 23:59:58");

  host().GetJournal().Clear();
  // The number passed in appears unchanged in the host's text-changed notice.
  EXPECT_EQ(HostTextNotify(5), 0);
  EXPECT_EQ(Lines({"text-changed"}), std::vector<std::string>{"text-changed 5"});
  // A null pointer gives an empty string instead of failing.
  EXPECT_EQ(WideTextOrEmpty(nullptr), u"");
  EXPECT_EQ(WideTextOrEmpty(u"x"), u"x");
}

}  // namespace
