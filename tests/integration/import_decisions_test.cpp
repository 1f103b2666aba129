// The import action's decisions through the real Durno.xnt, on containers
// written here around a stored project: the master-page handling chosen by
// the "{MB=" marker with its exact log lines, the failures of the road
// (cancelled choices, a damaged container, a stored project that is no
// project, a host that takes nothing, open, import and save failures) and
// what each leaves at the target, and the stored project written out
// through a host that takes a few bytes per write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "export_road.h"
#include "host_fixture.h"
#include "import_road.h"
#include "kvl/dn_kvl.h"
#include "model/HostState.h"
#include "platform/hooks.h"
#include "platform/win_types.h"
#include "project_json.h"

namespace {

using integration::Count;
using integration::HostFixture;
using Lines = std::vector<std::string>;

constexpr char kProject[] = DURNO_FIXTURES_DIR "/export.qxp";
constexpr char kImportDone[] = "open-dialog code=0x1003";
constexpr char kImportFailed[] = "open-dialog code=0x1004";

class BytesIn : public DN_KVL::DNInStream {
 public:
  explicit BytesIn(std::string bytes) : bytes_(std::move(bytes)) {}
  std::uint32_t Read(void* buffer, std::uint32_t count) override {
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(count, bytes_.size() - at_));
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return n;
  }
  std::uint32_t Size() override { return static_cast<std::uint32_t>(bytes_.size()); }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

// A container at the Windows path holding `project` under id 0, with
// "source_data_type" when given and a document 0 without stories when asked.
void WriteContainer(const std::string& path, const std::string& project,
                    const std::optional<std::u16string>& sourceDataType, bool withDocument = true) {
  Ref<DN_KVL::Export::IBook> book = DN_KVL::Export::CreateBook(path.c_str());
  ASSERT_TRUE(book);
  if (sourceDataType) book->AddAttr(u"source_data_type", sourceDataType->c_str());
  if (withDocument) book->CreateDoc(0);
  BytesIn in(project);
  book->StoreQXP(0, &in);
  book->Close();
}

std::string Joined(const Lines& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

// What the report log holds between the import's target line and its
// closing block.
std::string DecisionLines(const std::string& log) {
  const auto target = log.find("Target:");
  const auto from = log.find('\n', target);
  const auto to = log.find("... finished.", from);
  if (target == std::string::npos || to == std::string::npos) return "<no import block>";
  return log.substr(from + 1, to - from - 1);
}

TEST(ImportDecisions, TheMasterPageMarkerChoosesTheHandlingAndSaysSo) {
  const std::string newWarning =
      "\nWARNING: Current document was previously exported with explicit NEW-MASTERPAGE settings\n"
      " => Forcing import with appropriate NEW masterpage handling (overriding user settings!)\n";
  const std::string oldExplicit =
      "\nWARNING: Current document was previously exported with explicit OLD-MASTERPAGE settings\n";
  const std::string oldVersion =
      "\nWARNING: Current document was previously exported with an OLD-MASTERPAGE version of Durno\n";
  const std::string forcingOld =
      " => Forcing import with appropriate OLD masterpage handling (overriding user settings!)\n";
  const std::string selectedOld = " => Importing with appropriate OLD masterpage handling (selected by user)\n";
  const struct {
    int mode;
    std::optional<std::u16string> text;
    std::string log;
  } cases[] = {
      {1, u"8.0{MB=1}", ""},
      {0, u"8.0{MB=1}", newWarning},
      {0, u"8.0{MB=0}", oldExplicit + selectedOld},
      {1, u"8.0{MB=0}", oldExplicit + forcingOld},
      {0, u"{MB=0} then {MB=1}", newWarning},
      {1, u"{MB=1} then {MB=0}", oldExplicit + forcingOld},
      {0, u"8.0{MB=}", newWarning},
      {0, u"8.0{MB=0", ""},
      {0, u"8.0{MB=00}", newWarning},
      {0, u"8.0{MB=2}", newWarning},
      {1, u"8.0", oldVersion + forcingOld},
      {0, u"8.0", oldVersion + selectedOld},
  };
  const std::string project = integration::ReadAll(kProject);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text ? std::string(c.text->begin(), c.text->end()) : "(absent)");
    SCOPED_TRACE(c.mode);
    HostFixture fixture;
    integration::StartWithMenu(fixture, "[Options]\nmasterPageMode=" + std::to_string(c.mode) + "\n");
    WriteContainer("C:\\marked.kvr", project, c.text);
    const Lines lines = integration::ImportThroughMenu(fixture, "C:\\marked.kvr", "C:\\marked.qxp");
    EXPECT_EQ(Count(Joined(lines), kImportDone), 1u) << Joined(lines);
    fixture.host().Shutdown();
    EXPECT_EQ(DecisionLines(fixture.ReportLog()), c.log);
  }
}

// What the output folder holds, by name.
std::vector<std::string> Listing(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ImportDecisions, EachFailureEndsInImportFailedAndLeavesTheTargetAsItWas) {
  // Each road that fails after the target was chosen, once over an older
  // file at the target and once where none stood: the older file comes back
  // byte for byte, or nothing is left; nothing ever stays beside it.
  const std::string project = integration::ReadAll(kProject);
  const std::string older = integration::ReadAll(DURNO_SAMPLES_DIR "/cyrillic.qxp");
  constexpr char kOutput[] = "C:\\out\\out.qxp";
  constexpr char kNotOpened[] = "ERROR:    Unable to open document for import!";
  const struct {
    const char* name;
    std::string container;  // what C:\in.kvr holds ("" for a container of `project`)
    std::string stored;     // the project stored in it
    bool withDocument;
    std::string open;    // the open chooser's answer ("" cancels)
    std::string output;  // the save chooser's answer ("" cancels)
    std::optional<std::int32_t> writeLimit;
    const char* failingOperation;  // a host operation that fails ("" none)
    bool asideRefused;             // the older file cannot be moved aside
    std::string logged;
  } cases[] = {
      {"cancelled open choice", "", project, true, "", kOutput, {}, "", false, ""},
      {"cancelled output choice", "", project, true, "C:\\in.kvr", "", {}, "", false, ""},
      {"damaged container", "not a compound file", project, true, "C:\\in.kvr", kOutput, {}, "", false,
       "OpenKVL FAILED\n"},
      {"stored project that is no project", "", "{ this is not a project", true, "C:\\in.kvr", kOutput, {}, "", false,
       "ERROR:    Unable to read the project stored in the container!"},
      // A sound project the host will not open: the reason is the limit.
      {"stored project beyond the host's page limits", "", testing_support::PagesProjectJson(2001), true, "C:\\in.kvr",
       kOutput, {}, "", false,
       "ERROR:    Unable to open the project stored in the container: more pages than the host can open: at most "
       "2000 in a layout, 32 on a spread\n"},
      // A write that takes nothing is a full disk: the failure says so.
      {"host that takes no bytes", "", project, true, "C:\\in.kvr", kOutput, 0, "", false,
       "ERROR:    Unable to write the document for import: disk full"},
      {"host that cannot open the project", "", project, true, "C:\\in.kvr", kOutput, {}, "open-document", false,
       kNotOpened},
      {"container without a document", "", project, false, "C:\\in.kvr", kOutput, {}, "", false,
       "Import: the container holds no document\n"},
      {"host that gives no memory to the importer", "", project, true, "C:\\in.kvr", kOutput, {}, "new-handle", false,
       "Import: the importer could not be made\n"},
      {"save that fails", "", project, true, "C:\\in.kvr", kOutput, {}, "save-document-as", false,
       "Import: the project could not be saved\n"},
      {"older file that cannot be moved aside", "", project, true, "C:\\in.kvr", kOutput, {}, "", true,
       "Import: the file at the target cannot be kept aside: C:\\out\\out.qxp\n"},
  };
  for (const auto& c : cases) {
    for (const bool withOlder : {true, false}) {
      // Without an older file nothing is moved aside.
      if (c.asideRefused && !withOlder) continue;
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(withOlder ? "over an older file" : "where none stood");
      xthost::Faults faults;
      faults.writeLimit = c.writeLimit;
      if (*c.failingOperation) faults.failingOperations.insert(c.failingOperation);
      HostFixture fixture(faults);
      integration::StartWithMenu(fixture);
      if (c.container.empty()) {
        WriteContainer("C:\\in.kvr", c.stored, u"8.0{MB=1}", c.withDocument);
      } else {
        std::ofstream(fixture.sandbox().Native("C:\\in.kvr"), std::ios::binary) << c.container;
      }
      const auto folder = fixture.sandbox().Native("C:\\out");
      std::filesystem::create_directories(folder);
      if (withOlder) fixture.sandbox().WriteFile(kOutput, older);
      if (c.asideRefused) xtplatform::GetHooks().FailNext(xtplatform::FileOp::MoveFile, 1, ERROR_ACCESS_DENIED);
      const Lines lines = integration::ImportThroughMenu(fixture, c.open, c.output);
      EXPECT_EQ(Count(Joined(lines), kImportFailed), 1u) << Joined(lines);
      EXPECT_EQ(Count(Joined(lines), kImportDone), 0u);
      EXPECT_EQ(Listing(folder), withOlder ? Lines{"out.qxp"} : Lines{});
      if (withOlder) {
        EXPECT_EQ(integration::ReadAll(fixture.sandbox().Native(kOutput)), older);
      }
      EXPECT_EQ(fixture.host().State().documents.Front(), nullptr);
      fixture.host().Shutdown();
      const std::string log = fixture.ReportLog();
      if (!c.logged.empty()) {
        EXPECT_EQ(Count(log, c.logged), 1u) << log;
      }
      // Its hints name causes that are not this one's.
      if (c.logged != kNotOpened) {
        EXPECT_EQ(Count(log, kNotOpened), 0u) << log;
      }
    }
  }
}

TEST(ImportDecisions, ASavedImportReplacesTheOlderFileAndLeavesNothingBesideIt) {
  const std::string project = integration::ReadAll(kProject);
  const std::string older = integration::ReadAll(DURNO_SAMPLES_DIR "/cyrillic.qxp");
  for (const bool withOlder : {true, false}) {
    SCOPED_TRACE(withOlder ? "over an older file" : "where none stood");
    HostFixture fixture;
    integration::StartWithMenu(fixture);
    WriteContainer("C:\\in.kvr", project, u"8.0{MB=1}");
    const auto folder = fixture.sandbox().Native("C:\\out");
    std::filesystem::create_directories(folder);
    if (withOlder) fixture.sandbox().WriteFile("C:\\out\\out.qxp", older);
    const Lines lines = integration::ImportThroughMenu(fixture, "C:\\in.kvr", "C:\\out\\out.qxp");
    EXPECT_EQ(Count(Joined(lines), kImportDone), 1u) << Joined(lines);
    EXPECT_EQ(Listing(folder), Lines{"out.qxp"});
    const nlohmann::json imported = integration::ReadProject(folder / "out.qxp");
    EXPECT_EQ(integration::DumpStories(imported), integration::DumpStories(nlohmann::json::parse(project)));
    fixture.host().Shutdown();
  }
}

TEST(ImportDecisions, TheStoredProjectIsWrittenWholeThroughAHostThatTakesSevenBytesAtATime) {
  xthost::Faults faults;
  faults.writeLimit = 7;
  HostFixture fixture(faults);
  integration::StartWithMenu(fixture);
  // The project as the host writes it, so that a save gives the same bytes.
  integration::OpenProjectCopy(fixture, kProject, "source.qxp");
  auto& documents = fixture.host().State().documents;
  std::string error;
  ASSERT_EQ(documents.SaveAs(*documents.Front(), "C:\\canonical.qxp", error), 0) << error;
  documents.Close(documents.Front()->ref);
  const std::string project = integration::ReadAll(fixture.sandbox().Native("C:\\canonical.qxp"));
  WriteContainer("C:\\in.kvr", project, u"8.0{MB=0}");
  const Lines lines = integration::ImportThroughMenu(fixture, "C:\\in.kvr", "C:\\out.qxp");
  EXPECT_EQ(Count(Joined(lines), kImportDone), 1u) << Joined(lines);
  std::size_t writes = 0;
  for (const auto& line : lines) {
    if (line.rfind("write-file C:\\out.qxp ", 0) == 0) {
      ++writes;
      EXPECT_LE(std::stoi(line.substr(std::string("write-file C:\\out.qxp ").size())), 7) << line;
    }
  }
  EXPECT_GE(writes, project.size() / 7);
  // The project had no tags: the import changed nothing, and the saved file
  // is the stored one byte for byte.
  EXPECT_EQ(integration::ReadAll(fixture.sandbox().Native("C:\\out.qxp")), project);
  fixture.host().Shutdown();
}

}  // namespace
