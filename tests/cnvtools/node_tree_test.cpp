/*
 * Tests the folder and file node templates ct_Folder and ct_File on a sandboxed drive. The
 * NodeTree fixture fixes the clock, records sleeps instead of waiting and creates C:\Temp. Each
 * test builds nodes either from a parent pointer or from a folder path, and the path form builds
 * the missing chain of ancestor nodes. Log messages are matched on captured stderr through Title,
 * and the allocation tracker's report shows which implicitly made parents are alive and the order
 * in which they are freed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AllocationTracker.h"
#include "CnvTools/NodeFS.h"
#include "platform/hooks.h"
#include "sandbox.h"
#include "test_helpers.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;
using testing_support::Sandbox;
using xtplatform::FileOp;

using Folder = ct_Folder<std::string>;
using File = ct_File<std::string>;
using ByteFolder = ct_Folder<ByteString>;

// The template argument of a narrow node, spelled the way the log messages write it. kByteArgument
// is the same spelling for unsigned char strings.
constexpr const char* kNarrowArgument =
    "class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> >";
constexpr const char* kByteArgument =
    "class std::basic_string<unsigned char,struct std::char_traits<unsigned char>,class std::allocator<unsigned "
    "char> >";

// Builds the prefix a log message starts with: the tag, the given number in brackets, the class
// with its narrow argument, and then the method followed by ().
std::string Title(int line, const std::string& className, const std::string& method) {
  return "CnvTools[" + std::to_string(line) + "]:" + className + "<" + kNarrowArgument + " >::" + method + "()";
}

// Fixed clock, no real sleeping, and an existing C:\Temp.
class NodeTree : public testing::Test {
 protected:
  // The hooks are replaced before any node is made, so file timestamps are fixed and removal
  // retries never really sleep.
  NodeTree() {
    auto& hooks = xtplatform::GetHooks();
    hooks.clock = [] {
      xtplatform::LocalTime t;
      t.year = 2026;
      t.month = 2;
      t.day = 3;
      t.hour = 9;
      t.minute = 5;
      t.second = 7;
      return t;
    };
    // The lambda captures this, so it is valid only while this fixture lives.
    hooks.sleep = [this](DWORD ms) { waits_.push_back(ms); };
    std::filesystem::create_directories(box_.Native("C:\\Temp"));
  }

  bool OnDisk(const std::string& path) const { return std::filesystem::exists(box_.Native(path)); }

  Sandbox box_;
  std::vector<DWORD> waits_;
  // Top of hand-built chains: the drive, which has no parent and no disk path.
  Folder drive_{"C:", nullptr, false};
};

TEST_F(NodeTree, ChainFromFolderPath) {
  // Starting from an empty report means any entry seen later comes from this block.
  ASSERT_EQ(AllocationTracker::Instance().Report(), "");
  CaptureStderr();
  {
    // A folder built from a path splits the path at backslashes and makes one implicit parent node
    // per component, up to the drive. The third argument is false, so nothing is created on disk.
    const Folder sub("Sub", "C:\\Temp\\Work", false, false);
    EXPECT_EQ(sub.GetPathComponents(), (std::vector<std::string>{"C:", "Temp", "Work", "Sub"}));
    EXPECT_EQ(sub.GetPath(), "C:\\Temp\\Work\\Sub");
    EXPECT_EQ(sub.GetParentPath(), "C:\\Temp\\Work");

    Folder* const work = sub.GetParent();
    ASSERT_NE(work, nullptr);
    Folder* const temp = work->GetParent();
    ASSERT_NE(temp, nullptr);
    Folder* const drive = temp->GetParent();
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(work->GetName(), "Work");
    EXPECT_EQ(temp->GetName(), "Temp");
    EXPECT_EQ(drive->GetName(), "C:");
    EXPECT_EQ(drive->GetParent(), nullptr);
    EXPECT_EQ(drive->GetPath(), "C:");
    EXPECT_EQ(drive->FindFolder("Temp"), temp);
    EXPECT_EQ(temp->FindFolder("Work"), work);
    EXPECT_EQ(work->FindFolder("Sub"), nullptr);  // placed in Work, not registered there

    // One tracked object per folder made, deepest first.
    const std::string report = AllocationTracker::Instance().Report();
    // Each depth of implicit parent is recorded under its own construction title, and every count
    // must be exactly one.
    const std::string detail = "t_Folder<TStr>: ";
    EXPECT_EQ(Occurrences(report, detail + Title(612, "NodeFSBase", "NodeFSBase")), 1) << report;
    EXPECT_EQ(Occurrences(report, detail + Title(630, "NodeFSBase", "NodeFSBase")), 1) << report;
    EXPECT_EQ(Occurrences(report, detail + Title(658, "NodeFSBase", "NodeFSBase")), 1) << report;
  }
  const std::string log = GetCapturedStderr();
  EXPECT_EQ(AllocationTracker::Instance().Report(), "");
  EXPECT_FALSE(OnDisk("C:\\Temp\\Work"));
  // Each of the six report points around the three parent allocations appears exactly once.
  for (const int line : {610, 613, 628, 631, 656, 659}) {
    EXPECT_EQ(Occurrences(log, Title(line, "NodeFSBase", "NodeFSBase") + ":\n\nMemory"), 1) << line;
  }
  // Each parent's destructor prints a report before its delete, which lists what is still
  // allocated, and another after it. Only the last report after a delete says that everything is
  // gone.
  EXPECT_EQ(Occurrences(log, Title(705, "NodeFSBase", "~NodeFSBase") + ":\n\nMemory allocated:\n"), 3);
  EXPECT_EQ(Occurrences(log, Title(707, "NodeFSBase", "~NodeFSBase") + ":\n\nMemory"), 3);
  // The last folder gone, nothing is left.
  EXPECT_EQ(Occurrences(log, Title(707, "NodeFSBase", "~NodeFSBase") + ":\n\nMemory completely deallocated.\n"), 1);

  // Deepest first: Work (made at 612) goes, then Temp (630), then the drive (658).
  const std::string afterDelete = Title(707, "NodeFSBase", "~NodeFSBase") + ":\n";
  std::vector<std::string> reports;
  // Cuts the log into the three after-delete reports. Each one runs up to the next before-delete
  // header, and the last one runs to the end, because substr clamps the length when find returns
  // npos.
  for (auto at = log.find(afterDelete); at != std::string::npos; at = log.find(afterDelete, at + 1)) {
    const auto begin = at + afterDelete.size();
    reports.push_back(log.substr(begin, log.find(Title(705, "NodeFSBase", "~NodeFSBase"), begin) - begin));
  }
  ASSERT_EQ(reports.size(), 3u);
  const auto alive = [](const std::string& report, int line) {
    return Occurrences(report, Title(line, "NodeFSBase", "NodeFSBase")) == 1;
  };
  // The first report no longer lists Work but still lists Temp and the drive, and the second lists
  // only the drive.
  EXPECT_FALSE(alive(reports[0], 612));
  EXPECT_TRUE(alive(reports[0], 630));
  EXPECT_TRUE(alive(reports[0], 658));
  EXPECT_FALSE(alive(reports[1], 630));
  EXPECT_TRUE(alive(reports[1], 658));
}

// Neither a trailing backslash nor a path without any backslash yields a parent chain, so the node
// keeps only its own name as its path.
TEST_F(NodeTree, FolderPathsThatDoNotSplit) {
  const struct {
    const char* path;
    const char* topName;
  } cases[] = {{"C:\\Temp\\", "C:\\Temp"}, {"Temp", ""}};
  for (const auto& c : cases) {
    CaptureStderr();
    {
      Folder node("Work", c.path, true, false);
      EXPECT_EQ(node.GetParent(), nullptr) << c.path;
      EXPECT_EQ(node.GetPath(), "Work");
      const std::string report = AllocationTracker::Instance().Report();
      EXPECT_EQ(Occurrences(report, Title(658, "NodeFSBase", "NodeFSBase")), 1) << report;
      EXPECT_EQ(Occurrences(report, Title(612, "NodeFSBase", "NodeFSBase")), 0) << report;
    }
    const std::string log = GetCapturedStderr();
    // Without parent the node has no disk path: creation fails and nothing is made.
    EXPECT_EQ(Occurrences(log, Title(938, "ct_Folder", "ct_Folder") + ":\nError: create failed!"), 1) << log;
    EXPECT_FALSE(OnDisk("C:\\Work"));
    EXPECT_FALSE(OnDisk("C:\\Temp\\Work"));
  }
}

TEST_F(NodeTree, EmptyFolderPathMeansTheTemporaryFolder) {
  // Points the temporary folder at the sandbox's Temp, which reads back as C:\Temp, and an empty
  // folder path resolves to it.
  const TempDirOverride tmp((box_.Root() / "Temp").string());
  CaptureStderr();
  {
    const Folder node("Work", "", false, false);
    EXPECT_EQ(node.GetPath(), "C:\\Temp\\Work");
    EXPECT_EQ(node.GetPathComponents().front(), "C:");
  }
  GetCapturedStderr();
}

TEST_F(NodeTree, DuplicateNames) {
  Folder temp("Temp", &drive_, false);
  Folder other("Other", &drive_, false);
  // The same file name under two different folders is allowed, because duplicates are only checked
  // within one folder.
  File first("a.txt", &temp, false);
  File second("a.txt", &other, false);
  EXPECT_EQ(second.GetParent(), &other);

  CaptureStderr();
  // Adding a file whose name the folder already holds fails and logs a warning.
  EXPECT_FALSE(temp.AddFile(&second));
  EXPECT_EQ(GetCapturedStderr(), Title(1109, "ct_Folder", "AddFile") + ":\nWarning: duplicate file!");
  EXPECT_EQ(second.GetParent(), &other);  // unchanged by the failed add

  // A second folder of a taken name is refused when it enters its parent.
  CaptureStderr();
  const Folder again("Temp", &drive_, false);
  EXPECT_EQ(GetCapturedStderr(), Title(1148, "ct_Folder", "AddFolder") + ":\nWarning: duplicate folder!");
  // The first Temp stays the one the drive finds.
  EXPECT_EQ(drive_.FindFolder("Temp"), &temp);

  // A new node registers and takes the folder as parent.
  File third("b.txt", nullptr, false);
  // AddFile on a parentless node registers it and also sets its parent, so its path now resolves
  // through Temp.
  EXPECT_TRUE(temp.AddFile(&third));
  EXPECT_EQ(third.GetParent(), &temp);
  EXPECT_EQ(third.GetPath(), "C:\\Temp\\b.txt");
}

TEST_F(NodeTree, CreateFiles) {
  Folder temp("Temp", &drive_, false);
  CaptureStderr();
  // A file created under a parent is written with one line holding the clock's time as
  // year-month-day hour:minute:second.
  const File made("made.txt", &temp, true);
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_EQ(box_.ReadFile("C:\\Temp\\made.txt"), "2026-02-03 09:05:07\n");

  box_.WriteFile("C:\\Temp\\old.txt", "keep me");
  CaptureStderr();
  // An existing file is never overwritten: construction warns, Create returns false and the old
  // contents stay.
  File old("old.txt", &temp, true);
  EXPECT_EQ(GetCapturedStderr(), Title(1236, "ct_File", "ct_File") + ":\nWarning: file already exists!");
  EXPECT_FALSE(old.Create());
  EXPECT_EQ(box_.ReadFile("C:\\Temp\\old.txt"), "keep me");

  // Missing is a node with no folder on disk, so anything created under it fails with an error and
  // nothing is made.
  Folder missing("Missing", &drive_, false);
  CaptureStderr();
  const File lost("lost.txt", &missing, true);
  EXPECT_EQ(GetCapturedStderr(), Title(1242, "ct_File", "ct_File") + ":\nError: parent folder doesn't exist!");

  CaptureStderr();
  const Folder lostFolder("Sub", &missing, true);
  EXPECT_EQ(GetCapturedStderr(), Title(891, "ct_Folder", "ct_Folder") + ":\nError: parent folder doesn't exist!");
  EXPECT_FALSE(OnDisk("C:\\Missing"));

  std::filesystem::create_directories(box_.Native("C:\\Temp\\Work"));
  CaptureStderr();
  { const Folder existing("Work", "C:\\Temp", true, false); }
  const std::string log = GetCapturedStderr();
  EXPECT_EQ(Occurrences(log, Title(932, "ct_Folder", "ct_Folder") + ":\nWarning: folder already exists!"), 1);
}

TEST_F(NodeTree, CreationProblemsAreLogged) {
  Folder temp("Temp", &drive_, false);

  CaptureStderr();
  // Two warnings appear in this order: first the folder already exists on disk, then the drive
  // refuses the duplicate name.
  const Folder again("Temp", &drive_, true);
  EXPECT_EQ(GetCapturedStderr(), Title(885, "ct_Folder", "ct_Folder") + ":\nWarning: folder already exists!" +
                                     Title(1148, "ct_Folder", "AddFolder") + ":\nWarning: duplicate folder!");

  // The injected access-denied error makes createDirectory log the system error text before the
  // constructor reports its own failure.
  xtplatform::GetHooks().FailNext(FileOp::CreateDirectory, 1, ERROR_ACCESS_DENIED);
  CaptureStderr();
  const Folder denied("Denied", &temp, true);
  EXPECT_EQ(GetCapturedStderr(), "CnvTools[1653]:createDirectory():\nError: Permission denied" +
                                     Title(897, "ct_Folder", "ct_Folder") + ":\nError: create failed!");
  EXPECT_FALSE(OnDisk("C:\\Temp\\Denied"));
  EXPECT_EQ(temp.FindFolder("Denied"), &denied);  // registered all the same

  CaptureStderr();
  // An empty file name fails creation with the constructor's generic error.
  const File unnamed("", &temp, true);
  EXPECT_EQ(GetCapturedStderr(), Title(1248, "ct_File", "ct_File") + ":\nError: create failed!");

  // A drive that is not mapped takes no file.
  Folder unmapped("Q:", nullptr, false);
  File lost("lost.txt", &unmapped, false);
  CaptureStderr();
  // The output stream cannot open a path on Q:, so Create reports an invalid stream.
  EXPECT_FALSE(lost.Create());
  EXPECT_EQ(GetCapturedStderr(), Title(1293, "ct_File", "Create") + ":\nError: output file stream invalid");
}

TEST_F(NodeTree, ExistsChecksTheKind) {
  box_.WriteFile("C:\\Temp\\plain.txt", "x");
  std::filesystem::create_directories(box_.Native("C:\\Temp\\Dir"));
  Folder temp("Temp", &drive_, false);
  const File fileOnFolder("Dir", &temp, false);
  const Folder folderOnFile("plain.txt", &temp, false);
  // Exists(true) also requires the kind of entry on disk to match the node's type, while
  // Exists(false) accepts any entry at the path.
  EXPECT_FALSE(fileOnFolder.Exists(true));
  EXPECT_TRUE(fileOnFolder.Exists(false));
  EXPECT_FALSE(folderOnFile.Exists(true));
  EXPECT_TRUE(folderOnFile.Exists(false));
  const File missing("none.txt", &temp, false);
  EXPECT_FALSE(missing.Exists(false));
}

TEST_F(NodeTree, RemoveKeepsKeptSubtrees) {
  CaptureStderr();
  {
    // This is built from a path with creation on, so Work is made on disk and the children below
    // are created inside it.
    Folder work("Work", "C:\\Temp", true, false);
    Folder keep("Keep", &work, true);
    File kept("k.txt", &keep, true);
    Folder gone("Gone", &work, true);
    const File goneFile("g.txt", &gone, true);
    const File workFile("w.txt", &work, true);
    ASSERT_TRUE(OnDisk("C:\\Temp\\Work\\Keep\\k.txt"));

    // SetKeep marks the folder and, as the next check shows, the files below it as well, so none
    // of them can be removed.
    EXPECT_TRUE(keep.SetKeep(true));
    EXPECT_TRUE(kept.IsKept());
    EXPECT_FALSE(keep.Remove());
    EXPECT_FALSE(kept.Remove());
    EXPECT_TRUE(OnDisk("C:\\Temp\\Work\\Keep\\k.txt"));

    // Everything else goes; Work itself cannot, since Keep stays in it.
    EXPECT_FALSE(work.Remove());
    EXPECT_TRUE(OnDisk("C:\\Temp\\Work\\Keep\\k.txt"));
    EXPECT_FALSE(OnDisk("C:\\Temp\\Work\\Gone"));
    EXPECT_FALSE(OnDisk("C:\\Temp\\Work\\w.txt"));
    // The maps are empty; the children still point to Work.
    EXPECT_EQ(work.FindFolder("Keep"), nullptr);
    EXPECT_EQ(keep.GetParent(), &work);

    // A kept folder's removal changes nothing.
    work.SetKeep(true);
    EXPECT_FALSE(work.Remove());
    EXPECT_TRUE(OnDisk("C:\\Temp\\Work"));
  }
  GetCapturedStderr();
  // Deleting the nodes leaves the disk alone.
  EXPECT_TRUE(OnDisk("C:\\Temp\\Work\\Keep\\k.txt"));
}

TEST_F(NodeTree, RemoveWithAnUnregisteredFileFailsAfterRetries) {
  Folder temp("Temp", &drive_, false);
  Folder work("Work", &temp, true);
  Folder child("Child", &work, true);
  const File registered("r.txt", &work, true);
  box_.WriteFile("C:\\Temp\\Work\\stray.txt", "not ours");

  CaptureStderr();
  // An unregistered file keeps the folder non-empty. The registered children are removed first,
  // then removing the folder fails on all four attempts, with a message and a 20 ms wait after
  // every failure except the last.
  EXPECT_FALSE(work.Remove());
  const std::string log = GetCapturedStderr();
  EXPECT_EQ(Occurrences(log, "CnvTools[1683]:removeDirectory():\nError: Directory not empty"), 3) << log;
  EXPECT_EQ(waits_, std::vector<DWORD>(3, 20));
  EXPECT_FALSE(OnDisk("C:\\Temp\\Work\\r.txt"));
  EXPECT_FALSE(OnDisk("C:\\Temp\\Work\\Child"));
  EXPECT_TRUE(OnDisk("C:\\Temp\\Work\\stray.txt"));
  EXPECT_EQ(work.FindFolder("Child"), nullptr);

  // With the stray file gone, the folder goes too.
  std::filesystem::remove(box_.Native("C:\\Temp\\Work\\stray.txt"));
  // Remove can be called again after a failure and succeeds once the folder is empty.
  EXPECT_TRUE(work.Remove());
  EXPECT_FALSE(OnDisk("C:\\Temp\\Work"));
}

TEST_F(NodeTree, CreateMissingFolders) {
  CaptureStderr();
  {
    Folder sub("Sub", "C:\\Temp\\Work", false, false);
    // Creates every missing folder of the chain, Work and then Sub, below the C:\Temp that already
    // exists.
    EXPECT_TRUE(sub.CreateMissingFolders());
    EXPECT_TRUE(std::filesystem::is_directory(box_.Native("C:\\Temp\\Work\\Sub")));
    // It exists now, and its own creation refuses an existing path.
    EXPECT_FALSE(sub.CreateMissingFolders());

    // No folder of the chain exists (the drive has no disk path).
    Folder nowhere("B", "C:\\Nope\\A", false, false);
    EXPECT_FALSE(nowhere.CreateMissingFolders());
    EXPECT_FALSE(OnDisk("C:\\Nope"));
  }
  GetCapturedStderr();
}

TEST_F(NodeTree, NodesWithoutParentNeverTouchTheDisk) {
  Folder orphan("Orphan", nullptr, false);
  File orphanFile("orphan.txt", nullptr, false);
  const auto& hooks = xtplatform::GetHooks();
  // The stat count is read first, so any disk query made by a parentless node would show up as a
  // difference.
  const unsigned long stats = hooks.Calls(FileOp::Stat);
  EXPECT_EQ(orphan.GetPath(), "Orphan");
  EXPECT_EQ(orphan.GetParentPath(), "");
  EXPECT_FALSE(orphan.Create());
  EXPECT_FALSE(orphan.Exists(false));
  EXPECT_FALSE(orphan.Remove());
  EXPECT_FALSE(orphan.CreateMissingFolders());
  EXPECT_FALSE(orphanFile.Create());
  EXPECT_FALSE(orphanFile.Exists(false));
  EXPECT_FALSE(orphanFile.Remove());
  EXPECT_EQ(hooks.Calls(FileOp::Stat), stats);
  EXPECT_EQ(hooks.Calls(FileOp::CreateDirectory), 0u);
  EXPECT_FALSE(std::filesystem::exists(box_.Root() / "Orphan"));
  EXPECT_FALSE(std::filesystem::exists(box_.Root() / "orphan.txt"));
}

TEST_F(NodeTree, NodesCompareByPath) {
  Folder temp("Temp", &drive_, false);
  // A second drive node with the same name starts a separate chain whose paths equal the first
  // chain's, so comparison goes by path and not by node identity.
  Folder otherDrive("C:", nullptr, false);
  Folder sameTemp("Temp", &otherDrive, false);
  const File a("a", &temp, false);
  const File b("b", &temp, false);
  const File sameA("a", &sameTemp, false);
  EXPECT_TRUE(a == sameA);
  EXPECT_FALSE(a != sameA);
  EXPECT_TRUE(a != b);
  EXPECT_TRUE(a < b);
  EXPECT_TRUE(b > a);
  EXPECT_FALSE(a < sameA);
  EXPECT_TRUE(temp < a);  // a prefix comes first
  EXPECT_FALSE(temp == a);
}

TEST_F(NodeTree, ByteStringInstance) {
  CaptureStderr();
  {
    // The ByteString instance runs the same code with unsigned char strings, and S and Narrow
    // convert test text to and from it.
    ByteFolder work(S<ByteString>("Work"), S<ByteString>("C:\\Temp"), true, false);
    EXPECT_EQ(Narrow(work.GetPath()), "C:\\Temp\\Work");
    ByteFolder sub(S<ByteString>("Sub"), &work, true);
    EXPECT_TRUE(std::filesystem::is_directory(box_.Native("C:\\Temp\\Work\\Sub")));
    EXPECT_EQ(work.FindFolder(S<ByteString>("Sub")), &sub);
    EXPECT_TRUE(sub.Exists(true));
    EXPECT_TRUE(work.Remove());
    EXPECT_FALSE(OnDisk("C:\\Temp\\Work"));
  }
  GetCapturedStderr();

  ByteFolder drive(S<ByteString>("C:"), nullptr, false);
  ByteFolder temp(S<ByteString>("Temp"), &drive, false);
  CaptureStderr();
  const ByteFolder again(S<ByteString>("Temp"), &drive, false);
  // This prefix has a different tag and the unsigned char argument, so it is spelled out here
  // instead of being built by Title.
  EXPECT_EQ(GetCapturedStderr(), std::string("Shared/Server/CnvTools[1148]:ct_Folder<") + kByteArgument +
                                     " >::AddFolder():\nWarning: duplicate folder!");
}

}  // namespace
