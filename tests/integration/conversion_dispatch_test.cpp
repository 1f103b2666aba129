// The conversion of one file as the batch and server code run it: the
// per-file dispatch opens the source, fires the action of the kind and
// answers the action's real outcome. Nothing in the menus reaches it until
// the folder conversion arrives, so the probe build's commands call it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "export_road.h"
#include "host_fixture.h"
#include "model/HostState.h"

namespace {

using integration::Count;
using integration::HostFixture;
using integration::ReadAll;

constexpr char kEveryItem[] =
    "[Options]\nextendedInterface=True\naddMenuItemExportCoords=True\naddMenuItemExportTgx=True\n";
constexpr char kOld[] = "the old result";
constexpr char kExportFailed[] = "\nSUPPRESSED DIALOG:\tResult\t->\tExport failed";

std::string Probe(HostFixture& fixture, const std::string& command) {
  const std::string reply = integration::RunProbe(fixture, command);
  EXPECT_NE(reply, "") << command;
  return reply;
}

struct Kind {
  const char* name;
  int number;      // the conversion kind
  int sourceType;  // file types as the folder conversion names them
  int targetType;
  const char* target;
  std::string head;       // how a complete result begins
  const char* failingOp;  // a host operation whose failure fails the action
  const char* started;    // the report log's line of a conversion begun
  const char* failed;     // the report log's line of a failed action
  bool startsFirst;       // the start is logged before the source is opened
};

const Kind kKinds[] = {
    {"container", 0, 0, 2, "C:\\out\\c.kvr", std::string("\xD0\xCF\x11\xE0", 4), "view-goto-master",
     "Starting export", kExportFailed, false},
    {"PDF", 1, 0, 3, "C:\\out\\c.pdf", "%PDF-", "pdf-export", "Starting PDF creation ...\n",
     "PDF creation failed!", true},
    {"coordinates", 3, 0, 5, "C:\\out\\c.coo", "<?xml", "view-goto-master", "Starting export", kExportFailed, false},
    {"TGX", 4, 0, 6, "C:\\out\\c.tgx", "\xFF\xFE", "view-goto-master", "Starting export", kExportFailed, false},
    {"import", 5, 2, 0, "C:\\out\\c.qxp", "{", "write-file", "Starting import ...\n",
     "\nSUPPRESSED DIALOG:\tResult\t->\tImport failed", false},
};

enum class Outcome { kSuccess, kSourceMissing, kReplaced, kNotPermitted, kActionFails };

struct Case {
  const char* what;
  Outcome outcome;
};

const Case kCases[] = {
    {"success", Outcome::kSuccess},
    {"source missing", Outcome::kSourceMissing},
    {"target exists, replacing permitted", Outcome::kReplaced},
    {"target exists, replacing not permitted", Outcome::kNotPermitted},
    {"the action fails", Outcome::kActionFails},
};

std::string Command(const Kind& kind, const Case& c, const std::string& source) {
  if (c.outcome == Outcome::kNotPermitted) {
    return "convert-one " + std::to_string(kind.number) + " 0 " + source + " " + kind.target;
  }
  return "process " + std::to_string(kind.sourceType) + " " + std::to_string(kind.targetType) + " " + source + " " +
         kind.target;
}

// Every kind against every outcome: the answer, the target left behind, the
// documents left open and the report log's lines.
TEST(ConversionDispatch, EachKindGivesTheOutcomeOfItsAction) {
  for (const Kind& kind : kKinds) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(kind.name) + ": " + c.what);
      HostFixture fixture({}, DURNO_ENGINE_PROBE_PATH);
      // What the PDF-mode probe and the output styles write stays in the sandbox.
      std::filesystem::create_directories(fixture.sandbox().Native("C:\\Temp"));
      const integration::ScopedEnv tmpdir("TMPDIR", fixture.sandbox().Native("C:\\Temp").string());
      integration::StartWithMenu(fixture, kEveryItem);
      std::filesystem::create_directories(fixture.sandbox().Native("C:\\out"));
      std::filesystem::copy_file(DURNO_FIXTURES_DIR "/coordinates.qxp", fixture.sandbox().Native("C:\\c.qxp"));
      std::string source = "C:\\c.qxp";
      if (kind.number == 5) {
        // The import reads a container made from the same project.
        ASSERT_EQ(Probe(fixture, "process 0 2 C:\\c.qxp C:\\c.kvr"), "converted");
        source = "C:\\c.kvr";
      }
      if (c.outcome == Outcome::kSourceMissing) {
        std::filesystem::remove(fixture.sandbox().Native(source));
      }
      const bool existed =
          c.outcome == Outcome::kReplaced || c.outcome == Outcome::kNotPermitted || c.outcome == Outcome::kActionFails;
      if (existed) std::ofstream(fixture.sandbox().Native(kind.target), std::ios::binary) << kOld;
      if (c.outcome == Outcome::kActionFails) fixture.host().GetFaults().failingOperations = {kind.failingOp};
      const std::size_t logBefore = fixture.ReportLog().size();

      const std::string answer = Probe(fixture, Command(kind, c, source));

      const bool converted = c.outcome == Outcome::kSuccess || c.outcome == Outcome::kReplaced;
      EXPECT_EQ(answer, converted ? "converted" : "not converted");
      const std::filesystem::path target = fixture.sandbox().Native(kind.target);
      if (converted) {
        const std::string bytes = ReadAll(target);
        EXPECT_EQ(bytes.substr(0, kind.head.size()), kind.head);
      } else if (existed) {
        // A conversion that did not happen or failed leaves the old result
        // whole.
        EXPECT_EQ(ReadAll(target), kOld);
      } else {
        EXPECT_FALSE(std::filesystem::exists(target));
      }
      // Nothing the conversion opened stays open, whatever its outcome.
      EXPECT_EQ(fixture.host().State().documents.Projects().size(), 0u);

      const std::string log = fixture.ReportLog().substr(logBefore);
      EXPECT_EQ(Count(log, kind.failed), c.outcome == Outcome::kActionFails ? 1u : 0u) << log;
      const bool started = converted || c.outcome == Outcome::kActionFails || kind.startsFirst;
      EXPECT_EQ(Count(log, kind.started), started ? 1u : 0u) << log;
      // The probe that learnt the host's naming left no folder behind.
      for (const auto& entry : std::filesystem::directory_iterator(fixture.sandbox().Native("C:\\Temp"))) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("DN_PdfProbe_")) << entry.path();
      }
      fixture.host().GetFaults().failingOperations.clear();
      fixture.host().Shutdown();
    }
  }
}

}  // namespace
