// Folder conversions through the real plug-in, run as batch orders on idle:
// a source tree with nested folders, hidden and non-project files, a folder
// link back up, a target that resists removal and two sources that name the
// same target, converted to containers, PDF files and back, recursively and
// not, with each folder-mapping option. The tests read the target tree, the
// report log's numbered list and what was not converted, and the archived
// order's "Count" and "Total".
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <set>

#include "host_fixture.h"
#include "platform/hooks.h"
#include "xtapi/filespec.h"

namespace {

using integration::Count;
using integration::HostFixture;
using integration::ReadAll;
namespace fs = std::filesystem;

// The project fixture copied to every source path, so each source project has the same content.
constexpr char kProject[] = DURNO_FIXTURES_DIR "/coordinates.qxp";
// Status reads the archived copy of this order, whose name is this path plus a suffix of the run's
// timestamp.
constexpr char kOrderFile[] = "C:\\batch\\order.ini";
constexpr char kOld[] = "an old container";

// Fixes the clock so the archive name Status builds matches; the clock value and that suffix must
// change together.
void FixClock() {
  xtplatform::GetHooks().clock = [] { return xtplatform::LocalTime{2026, 2, 3, 9, 5, 7, 0, 2}; };
}

// The source tree every run starts from.
void MakeSourceTree(const HostFixture& fixture) {
  // Creates the parent folders first because copy_file does not; copy_file also throws if the file
  // already exists, so the tree is built once per fixture.
  const auto copy = [&](const char* to) {
    fs::create_directories(fixture.sandbox().Native(to).parent_path());
    fs::copy_file(kProject, fixture.sandbox().Native(to));
  };
  copy("C:\\src\\a.qxp");
  copy("C:\\src\\sub\\b.qxp");
  copy("C:\\src\\sub\\deep\\c.qxp");
  // The hidden project and the folder link below must never show up in the log; notes.txt is
  // listed but skipped.
  copy("C:\\src\\.hidden.qxp");
  // These two names differ only in their middle part, so without folder mapping both map to the
  // same x.kvr.
  copy("C:\\src\\x.bcd.qxp");
  copy("C:\\src\\x.xyz.qxp");
  fixture.sandbox().WriteFile("C:\\src\\notes.txt", "not a project");
  // The link points back up at C:\src, so a walk that followed it would never end.
  fs::create_directory_symlink(fixture.sandbox().Native("C:\\src"), fixture.sandbox().Native("C:\\src\\sub\\loop"));
}

// Writes the INI text of a batch order. An empty target or PDF folder becomes a single space, so
// Order("Export", "C:\\src", "C:\\out", "", true) gives "Target=C:\out" and "PdfDir= ".
std::string Order(const std::string& mode, const std::string& source, const std::string& target,
                  const std::string& pdfDir, bool recursive) {
  return "[General]\nMode=" + mode + "\nRecursive=" + (recursive ? "True" : "False") +
         "\nWaitOnIdle=False\n[Path]\nSource=" + source + "\nTarget=" + (target.empty() ? " " : target) +
         "\nPdfDir=" + (pdfDir.empty() ? " " : pdfDir) + "\n[Status]\nActive=True\n";
}

// Loads the plug-in with the folder options and the order, runs it on idle
// and shuts down; the report log.
std::string RunOrder(HostFixture& fixture, const std::string& order, bool mapFolders, bool includeSourceFolder) {
  // The clock is fixed before loading, so the archive gets the name Status looks for.
  FixClock();
  fixture.sandbox().WriteFile(kOrderFile, order);
  // The options point BatchFilePath at the order, which is how the plug-in finds it.
  fixture.WriteOptions(std::string("[Options]\nmapSourceFoldersToTarget=") + (mapFolders ? "True" : "False") +
                       "\nincludeSourceFolderInTarget=" + (includeSourceFolder ? "True" : "False") +
                       "\n[Path]\nBatchFilePath=" + kOrderFile + "\n");
  EXPECT_TRUE(fixture.host().LoadPlugins()) << fixture.host().LastError();
  EXPECT_EQ(fixture.host().RunIdle(10), 2);  // the run, then the quit
  // The plug-in shuts down before the log is read, so the log is complete.
  fixture.host().Shutdown();
  return fixture.ReportLog();
}

// Every file below the folder, as "sub/name", sorted.
std::set<std::string> Tree(const fs::path& folder) {
  std::set<std::string> files;
  // With an error_code, a missing folder yields an empty set instead of throwing. Links to folders
  // are not followed, because the default directory options are used.
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_regular_file()) files.insert(fs::relative(it->path(), folder).generic_string());
  }
  return files;
}

// The numbered list the run wrote: its lines after the heading.
std::string NumberedList(const std::string& log) {
  const std::string heading = "##### IMPORT/EXPORT-FILES #####\n#####\n\n";
  // If the heading is absent, the result is empty, so a comparison with an expected list fails and
  // prints the log.
  const auto start = log.find(heading);
  if (start == std::string::npos) return {};
  const auto from = start + heading.size();
  std::string list;
  // Takes one line at a time and stops at the first line without the ".) " marker, which ends the
  // list.
  for (auto at = from; at < log.size();) {
    const auto end = log.find('\n', at);
    const std::string line = log.substr(at, end - at);
    if (line.find(".) ") == std::string::npos) break;
    list += line + "\n";
    at = end + 1;
  }
  return list;
}

// Returns the value of "key=" in the archived order, or "missing" if that key is absent.
std::string Status(const HostFixture& fixture, const char* key) {
  const std::string archive = fixture.sandbox().ReadFile(std::string(kOrderFile) + "_20260203090507");
  const auto at = archive.find(std::string("\n") + key + "=");
  if (at == std::string::npos) return "missing";
  // Skips the newline, the key and the '='. For "Count" the value starts 7 characters after the
  // newline: 1 + 5 + 1.
  const auto from = at + std::string(key).size() + 2;
  // The value ends at the first CR or LF, so line endings of either kind work.
  return archive.substr(from, archive.find_first_of("\r\n", from) - from);
}

// One folder-option combination, with the target tree it is expected to produce.
struct Mapping {
  const char* name;
  bool mapFolders;
  bool includeSourceFolder;
  // The targets, relative to C:\out, of a recursive run.
  std::set<std::string> recursiveTree;
  // The targets, relative to C:\out, of a run that is not recursive: only files directly in
  // C:\src.
  std::set<std::string> flatTree;
  bool collide;  // x.bcd.qxp and x.xyz.qxp both name x.kvr
};

// All four combinations of the two options. Only the unmapped ones lose x.xyz.qxp to the
// collision.
const Mapping kMappings[] = {
    {"no mapping", false, false, {"a.kvr", "b.kvr", "c.kvr", "x.kvr"}, {"a.kvr", "x.kvr"}, true},
    {"source folders mapped",
     true,
     false,
     {"a.kvr", "sub/b.kvr", "sub/deep/c.kvr", "x.bcd.kvr", "x.xyz.kvr"},
     {"a.kvr", "x.bcd.kvr", "x.xyz.kvr"},
     false},
    {"source folder included",
     false,
     true,
     {"src/a.kvr", "src/b.kvr", "src/c.kvr", "src/x.kvr"},
     {"src/a.kvr", "src/x.kvr"},
     true},
    {"both",
     true,
     true,
     {"src/a.kvr", "src/sub/b.kvr", "src/sub/deep/c.kvr", "src/x.bcd.kvr", "src/x.xyz.kvr"},
     {"src/a.kvr", "src/x.bcd.kvr", "src/x.xyz.kvr"},
     false},
};

TEST(FolderConversion, ContainersOfATreeByEveryMappingRecursiveAndNot) {
  for (const Mapping& mapping : kMappings) {
    for (const bool recursive : {true, false}) {
      SCOPED_TRACE(std::string(mapping.name) + (recursive ? ", recursive" : ", not recursive"));
      // Each combination gets a fresh fixture and source tree, so results never carry over between
      // cases.
      HostFixture fixture;
      MakeSourceTree(fixture);
      // An old result of a.qxp that cannot be moved when the run looks at
      // it, and a file of the target root that no source names.
      const std::string protectedTarget =
          std::string("C:\\out\\") + (mapping.includeSourceFolder ? "src\\" : "") + "a.kvr";
      // The old result sits where this mapping puts a.qxp's container, so it is the file the run
      // must deal with.
      fixture.sandbox().WriteFile(protectedTarget, kOld);
      fixture.sandbox().WriteFile("C:\\out\\b.kvr", "unrelated");
      // Makes the next single MoveFile fail with access denied, which hits the attempt to move the
      // old result aside.
      xtplatform::GetHooks().FailNext(xtplatform::FileOp::MoveFile, 1, ERROR_ACCESS_DENIED);

      const std::string log = RunOrder(fixture, Order("Export", "C:\\src", "C:\\out", "", recursive),
                                       mapping.mapFolders, mapping.includeSourceFolder);
      // Resets the hook's count to zero, because the hooks are shared and a leftover failure would
      // reach the next case.
      xtplatform::GetHooks().FailNext(xtplatform::FileOp::MoveFile, 0, 0);

      std::set<std::string> expected = recursive ? mapping.recursiveTree : mapping.flatTree;
      // The run must leave alone a target-root file that no source maps to.
      expected.insert("b.kvr");  // the unrelated file stays
      EXPECT_EQ(Tree(fixture.sandbox().Native("C:\\out")), expected);
      // Only an unmapped recursive run puts b.qxp's result at the root as b.kvr.
      if (!mapping.includeSourceFolder && !mapping.mapFolders && recursive) {
        // b.qxp's own result replaced the unrelated file of its name.
        EXPECT_NE(ReadAll(fixture.sandbox().Native("C:\\out\\b.kvr")), "unrelated");
      } else {
        EXPECT_EQ(ReadAll(fixture.sandbox().Native("C:\\out\\b.kvr")), "unrelated");
      }
      // The old result that resisted was named, and replaced by the
      // conversion all the same.
      EXPECT_EQ(Count(log, "SUPPRESSED MESSAGE BOX:\tOverwrite not allowed for 1 files in your target!"), 1u) << log;
      // Compares only the first four bytes of the new container, which is enough to show that the
      // old text is gone.
      EXPECT_EQ(ReadAll(fixture.sandbox().Native(protectedTarget)).substr(0, 4), std::string("\xD0\xCF\x11\xE0", 4));

      // Ordered by path. notes.txt is listed, but the hidden file and anything reached through the
      // link are not.
      const std::string list = recursive ? "       1.) C:\\src\\a.qxp\n"
                                           "       2.) C:\\src\\notes.txt\n"
                                           "       3.) C:\\src\\sub\\b.qxp\n"
                                           "       4.) C:\\src\\sub\\deep\\c.qxp\n"
                                           "       5.) C:\\src\\x.bcd.qxp\n"
                                           "       6.) C:\\src\\x.xyz.qxp\n"
                                         : "       1.) C:\\src\\a.qxp\n"
                                           "       2.) C:\\src\\notes.txt\n"
                                           "       3.) C:\\src\\x.bcd.qxp\n"
                                           "       4.) C:\\src\\x.xyz.qxp\n";
      EXPECT_EQ(NumberedList(log), list) << log;
      // Not a project: skipped with its cause, never counted as failed.
      EXPECT_EQ(Count(log, "Cause: not a project: C:\\src\\notes.txt\nC:\\src\\notes.txt skipped: not a project\n"), 1u)
          << log;
      EXPECT_EQ(Count(log, "C:\\src\\notes.txt not converted!\n"), 0u) << log;
      // Total counts every listed file, notes.txt included: 6 when recursive, 4 when not.
      const std::string total = recursive ? "6" : "4";
      const std::string collisionTarget =
          std::string("C:\\out\\") + (mapping.includeSourceFolder ? "src\\" : "") + "x.kvr";
      EXPECT_EQ(Count(log, "Target " + collisionTarget + " is the target of C:\\src\\x.bcd.qxp already\n" +
                               "C:\\src\\x.xyz.qxp not converted!\n"),
                mapping.collide ? 1u : 0u)
          << log;
      // The converted number is the size of the expected tree. For example, no mapping and
      // recursive gives "4 of 6": notes.txt is skipped and x.xyz.qxp collides.
      const int converted = static_cast<int>((recursive ? mapping.recursiveTree : mapping.flatTree).size());
      EXPECT_EQ(Count(log, "##### " + std::to_string(converted) + " of " + total + " files converted #####"), 1u)
          << log;
      EXPECT_EQ(Count(log, "SUPPRESSED MESSAGE BOX:\tConversion finished."), 1u);
      // The last file named its target: "Count" reached it; a collision is
      // never handed to its conversion and leaves "Count" where it was.
      EXPECT_EQ(Status(fixture, "Total"), total);
      // A collision leaves Count one short, for example "5" when Total is "6".
      EXPECT_EQ(Status(fixture, "Count"), mapping.collide ? std::to_string(std::stoi(total) - 1) : total);
      EXPECT_EQ(Count(log, ".hidden"), 0u);
      EXPECT_EQ(Count(log, "loop"), 0u);
    }
  }
}

TEST(FolderConversion, ExportThenImportOfTheSameFolderByTwoOrders) {
  HostFixture fixture;
  MakeSourceTree(fixture);
  // A different hour from FixClock gives the export's archive a name of its own, so Status later
  // reads only the import's archive.
  xtplatform::GetHooks().clock = [] { return xtplatform::LocalTime{2026, 2, 3, 8, 5, 7, 0, 2}; };
  std::string order = Order("Export", "C:\\src", "C:\\kvr", "", true);
  // Replaces the 16 characters of "WaitOnIdle=False", so the plug-in keeps waiting for another
  // order after the export.
  order.replace(order.find("WaitOnIdle=False"), 16, "WaitOnIdle=True");
  fixture.sandbox().WriteFile(kOrderFile, order);
  fixture.WriteOptions(std::string("[Path]\nBatchFilePath=") + kOrderFile + "\n");
  ASSERT_TRUE(fixture.host().LoadPlugins()) << fixture.host().LastError();
  EXPECT_EQ(fixture.host().RunIdle(2), 2);  // the export, then waiting for the next order
  EXPECT_EQ(Tree(fixture.sandbox().Native("C:\\kvr")),
            (std::set<std::string>{"a.kvr", "sub/b.kvr", "sub/deep/c.kvr", "x.bcd.kvr", "x.xyz.kvr"}));

  // broken.kvr is listed and fails. readme.txt is never listed. The old a.qxp must be replaced.
  fixture.sandbox().WriteFile("C:\\kvr\\broken.kvr", "not a container");
  fixture.sandbox().WriteFile("C:\\kvr\\readme.txt", "no container extension: never listed");
  fixture.sandbox().WriteFile("C:\\back\\a.qxp", "an old import result");
  // The log's length before the import, so that only the import's part is checked.
  const std::size_t logBefore = fixture.ReportLog().size();
  FixClock();
  order = Order("Import", "C:\\kvr", "C:\\back", "", true);
  // Replaces the 11 characters of "Active=True". The order is written inactive.
  order.replace(order.find("Active=True"), 11, "Active=False");
  fixture.sandbox().WriteFile(kOrderFile, order);
  EXPECT_EQ(fixture.host().RunIdle(10), 3);  // activated, run, quit
  fixture.host().Shutdown();

  const std::string log = fixture.ReportLog().substr(logBefore);
  EXPECT_EQ(Tree(fixture.sandbox().Native("C:\\back")),
            (std::set<std::string>{"a.qxp", "sub/b.qxp", "sub/deep/c.qxp", "x.bcd.qxp", "x.xyz.qxp"}));
  // The first byte only shows that the old text was replaced by an import result.
  EXPECT_EQ(ReadAll(fixture.sandbox().Native("C:\\back\\a.qxp")).substr(0, 1), "{");
  EXPECT_EQ(NumberedList(log),
            "       1.) C:\\kvr\\a.kvr\n"
            "       2.) C:\\kvr\\broken.kvr\n"
            "       3.) C:\\kvr\\sub\\b.kvr\n"
            "       4.) C:\\kvr\\sub\\deep\\c.kvr\n"
            "       5.) C:\\kvr\\x.bcd.kvr\n"
            "       6.) C:\\kvr\\x.xyz.kvr\n")
      << log;
  EXPECT_EQ(Count(log, "C:\\kvr\\broken.kvr not converted!\n"), 1u) << log;
  EXPECT_EQ(Count(log, "##### 5 of 6 files converted #####"), 1u) << log;
  EXPECT_EQ(Status(fixture, "Total"), "6");
  // A failed conversion still advances Count to Total, unlike a collision, which is never handed
  // to a conversion.
  EXPECT_EQ(Status(fixture, "Count"), "6");
  // The order was archived under the second clock's timestamp and removed from its own path.
  EXPECT_TRUE(fs::exists(fixture.sandbox().Native(std::string(kOrderFile) + "_20260203080507")));
  EXPECT_FALSE(fs::exists(fixture.sandbox().Native(kOrderFile)));
}

TEST(FolderConversion, ASingleSourceFileIsConvertedWhateverItsExtensionBesideItsFolder) {
  HostFixture fixture;
  MakeSourceTree(fixture);
  // A single file as the source, with both folder options set: its parent folder "sub" becomes the
  // included folder in the target.
  const std::string log = RunOrder(fixture, Order("Export", "C:\\src\\sub\\b.qxp", "C:\\out", "", false), true, true);
  EXPECT_EQ(NumberedList(log), "       1.) C:\\src\\sub\\b.qxp\n");
  EXPECT_EQ(Tree(fixture.sandbox().Native("C:\\out")), (std::set<std::string>{"sub/b.kvr"}));
}


// A container of the test project, made by an export order of its own.
std::string Container() {
  HostFixture fixture;
  fs::create_directories(fixture.sandbox().Native("C:\\src"));
  fs::copy_file(kProject, fixture.sandbox().Native("C:\\src\\a.qxp"));
  // A non-recursive export of a one-file folder, so its only result is C:\kvr\a.kvr.
  RunOrder(fixture, Order("Export", "C:\\src", "C:\\kvr", "", false), false, false);
  return ReadAll(fixture.sandbox().Native("C:\\kvr\\a.kvr"));
}

TEST(FolderConversion, AFailedConversionLeavesTheOlderResultAsItWas) {
  const std::string container = Container();
  ASSERT_FALSE(container.empty());
  // Each case makes one conversion fail, either through a file hook or through short writes, and
  // then checks that the older result survived.
  const struct {
    const char* name;
    const char* mode;
    const char* source;  // written with the source bytes below
    const char* target;  // the older result
    bool containerSource;
    xtplatform::FileOp failing;
    // Handed to the fixture's faults. kCount in the failing field means no file hook is set.
    std::deque<std::int32_t> shortWrites;
  } cases[] = {
      {"container on a full disk", "Export", "C:\\src\\a.qxp", "C:\\out\\a.kvr", false,
       xtplatform::FileOp::StorageWrite, {}},
      {"PDF whose file cannot be finished", "Export", "C:\\src\\a.qxp", "C:\\pdf\\a.pdf", false,
       xtplatform::FileOp::ReplaceFile, {}},
      {"project on a full disk", "Import", "C:\\kvr\\a.kvr", "C:\\back\\a.qxp", true, xtplatform::FileOp::kCount,
       {100}},
      {"damaged container", "Import", "C:\\kvr\\a.kvr", "C:\\back\\a.qxp", false, xtplatform::FileOp::kCount, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    xthost::Faults faults;
    faults.shortWrites = c.shortWrites;
    HostFixture fixture(faults);
    fixture.sandbox().WriteFile(c.source, c.containerSource ? container : ReadAll(kProject));
    const std::string older = "an older result";
    fixture.sandbox().WriteFile(c.target, older);
    const fs::path targetFolder = fixture.sandbox().Native(c.target).parent_path();
    const bool pdf = std::string(c.target).ends_with(".pdf");
    // The source folder is the source path cut at its last backslash: "C:\\src\\a.qxp" gives
    // "C:\\src". The target is cut the same way.
    const std::string folder = std::string(c.source).substr(0, std::string(c.source).rfind('\\'));
    const std::string target = std::string(c.target).substr(0, std::string(c.target).rfind('\\'));
    // A count of 1000 makes every such operation in the run fail, not just the first.
    if (c.failing != xtplatform::FileOp::kCount) xtplatform::GetHooks().FailNext(c.failing, 1000, ERROR_DISK_FULL);
    const std::string log =
        RunOrder(fixture, Order(c.mode, folder, pdf ? "" : target, pdf ? target : "", false), false, false);
    // Resets the shared hook, so the failure does not reach the next case.
    if (c.failing != xtplatform::FileOp::kCount) xtplatform::GetHooks().FailNext(c.failing, 0, 0);

    EXPECT_EQ(Count(log, std::string(c.source) + " not converted!\n"), 1u) << log;
    EXPECT_EQ(ReadAll(fixture.sandbox().Native(c.target)), older);
    // Nothing half-made or kept aside stays beside it.
    EXPECT_EQ(Tree(targetFolder), std::set<std::string>{fs::path(fixture.sandbox().Native(c.target)).filename().string()});
  }
}
}  // namespace

TEST(FolderConversion, ContainersThenPdfFilesOfOneExportOrder) {
  for (const bool containers : {true, false}) {
    SCOPED_TRACE(containers ? "containers and PDF files" : "PDF files only");
    HostFixture fixture;
    MakeSourceTree(fixture);
    fixture.sandbox().WriteFile("C:\\pdf\\a.pdf", "an old PDF");
    // A recursive run with folders mapped and the source folder not included. An empty target
    // means PDF files only.
    const std::string log = RunOrder(
        fixture, Order("Export", "C:\\src", containers ? "C:\\out" : "", "C:\\pdf", true), true, false);

    EXPECT_EQ(Tree(fixture.sandbox().Native("C:\\pdf")),
              (std::set<std::string>{"a.pdf", "sub/b.pdf", "sub/deep/c.pdf", "x.bcd.pdf", "x.xyz.pdf"}))
        << log;
    EXPECT_EQ(ReadAll(fixture.sandbox().Native("C:\\pdf\\sub\\b.pdf")).substr(0, 5), "%PDF-");
    EXPECT_EQ(ReadAll(fixture.sandbox().Native("C:\\pdf\\a.pdf")).substr(0, 5), "%PDF-");
    // C:\out exists only when containers were asked for.
    EXPECT_EQ(fs::exists(fixture.sandbox().Native("C:\\out")), containers);
    // Each pass lists, counts and ends on its own; the containers come first.
    const auto lists = Count(log, "##### IMPORT/EXPORT-FILES #####");
    EXPECT_EQ(lists, containers ? 2u : 1u);
    // When PDF files only are made, this summary belongs to the PDF pass, so the order check below
    // applies only to the containers case.
    const auto containersDone = log.find("##### 5 of 6 files converted #####");
    const auto firstPdf = log.find("Starting PDF creation ...");
    ASSERT_NE(firstPdf, std::string::npos) << log;
    if (containers) {
      EXPECT_LT(containersDone, firstPdf);
      // Both passes convert 5 of 6 files, because notes.txt is skipped each time.
      EXPECT_EQ(Count(log, "##### 5 of 6 files converted #####"), 2u) << log;
    } else {
      EXPECT_EQ(Count(log, "##### 5 of 6 files converted #####"), 1u) << log;
    }
    EXPECT_EQ(Count(log, "C:\\src\\notes.txt skipped: not a project\n"), containers ? 2u : 1u);
    EXPECT_EQ(Count(log, "SUPPRESSED MESSAGE BOX:\tConversion finished."), containers ? 2u : 1u);
    // After both passes, the archived order shows 6 of 6 once, not a sum across the passes.
    EXPECT_EQ(Status(fixture, "Total"), "6");
    EXPECT_EQ(Status(fixture, "Count"), "6");
  }
}
