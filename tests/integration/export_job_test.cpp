// The conversion server's export job, driven line by line by a client
// written here from the protocol alone, against the real plug-in in the
// host replacement: shared-folder and socket jobs (plain and compressed) of
// each result the host makes, read back as files (containers through
// `kvl dump`, imported projects reopened, PDFs through pdftotext), and the
// refusals and failures that end a job.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "block_codec.h"
#include "export_road.h"
#include "host_fixture.h"
#include "import_road.h"
#include "interop_tools.h"
#include "model/HostState.h"
#include "pdf_reader.h"
#include "socket_peer.h"

namespace {

using integration::Count;
using integration::HostFixture;
using integration::ReadAll;
using testing_support::SocketPeer;
using Lines = std::vector<std::string>;

// Server mode, with job folders in C:\tmp (cleared unless asked), the
// server log from level 2 on in C:\logs and the sign of life in C:\alive.
std::string Options(bool clearTempFiles) {
  return std::string("[Server]\nserverMode=True\nactivateServerLog=True\nkeepServerLog=True\n") +
         "serverLogMinPriority=2\nclearTempFiles=" + (clearTempFiles ? "True" : "False") +
         "\n[Path]\nTemporaryPath=C:\\tmp\nLogPath=C:\\logs\nServerAlivePath=C:\\alive\n";
}
constexpr char kFirstParagraph[] = "First paragraph text.";
// The same through `kvl pseudo`.
constexpr char kFirstParagraphPseudo[] = "Svefg cnentencu grkg.";

// What the client heard and got: every line the server wrote (a file's
// blocks stand as one "<blocks>" line), and the files it received by name.
struct Heard {
  Lines lines;
  std::map<std::string, std::string> files;
};

// The client's side of one job.
class JobClient {
 public:
  explicit JobClient(SocketPeer peer) : peer_(std::move(peer)) {}

  std::string Hear() {
    heard_.lines.push_back(peer_.ReceiveLine());
    return heard_.lines.back();
  }
  void Say(const std::string& line) { peer_.Send(line + "\n"); }
  void Send(const std::string& bytes) { peer_.Send(bytes); }

  // Sends a file the way the server's receiver expects it.
  void Upload(const std::string& name, const std::string& bytes, bool compressed) {
    Say("file_transfer_start");
    Hear();
    Say(name);
    Hear();
    Say(std::to_string(bytes.size()));
    Hear();
    peer_.Send(block_codec::EncodeFile(bytes, compressed));
    Hear();
    Say("0");
    Hear();
  }

  // Asks for files until the server has no more, or ends the exchange.
  void DownloadAll() {
    for (;;) {
      Say("wait_for_file");
      const std::string start = Hear();
      if (start == "no_more_files") {
        Say("no_more_files ok");
        Hear();
        return;
      }
      if (start != "file_transfer_start" || !Fetch()) return;
    }
  }

  // The rest of one file's exchange once the server said
  // "file_transfer_start"; false when the server ended it.
  bool Fetch() {
    Say("file_transfer_start ok");
    const std::string name = Hear();
    Say("filename ok");
    const std::string size = Hear();
    if (size.empty() || size.find_first_not_of("0123456789") != std::string::npos) return false;
    Say("size ok");
    bool complete = false;
    const std::string data = block_codec::Assemble(block_codec::Parse(block_codec::ReadBlocks(peer_)), complete);
    heard_.lines.push_back(complete ? "<blocks>" : "<broken blocks>");
    EXPECT_EQ(std::to_string(data.size()), size) << name;
    heard_.files[name] = data;
    Say("file ok");
    Hear();
    Say("hash ok");
    return Hear() == "file_transfer_end";
  }

  // The client goes away: nothing more comes from it.
  void Leave() { peer_.ShutdownWrite(); }

  // The job is over: whatever the server still wrote before it closed.
  Heard Finish() {
    const std::string rest = peer_.ReceiveUntilClosed();
    if (!rest.empty()) heard_.lines.push_back("<then> " + rest);
    return std::move(heard_);
  }

 private:
  SocketPeer peer_;
  Heard heard_;
};

class ExportJob : public testing::Test {
 protected:
  ExportJob()
      : fixture_({}, DURNO_ENGINE_PROBE_PATH), hostTemp_("TMPDIR", fixture_.sandbox().Native("C:\\Temp").string()) {
    for (const char* folder : {"C:\\in", "C:\\out", "C:\\tmp", "C:\\logs", "C:\\alive", "C:\\Temp"}) {
      std::filesystem::create_directories(fixture_.sandbox().Native(folder));
    }
    std::filesystem::copy_file(DURNO_FIXTURES_DIR "/coordinates.qxp", fixture_.sandbox().Native("C:\\in\\doc.qxp"));
  }
  ~ExportJob() override { fixture_.host().Shutdown(); }

  void Start(bool clearTempFiles = true) { integration::StartWithMenu(fixture_, Options(clearTempFiles)); }

  // Runs a job of `type` with the client's side in `script`; the job's
  // result ("job done" or "job failed") and what the client heard.
  std::pair<std::string, Heard> RunJob(int type, const std::function<void(JobClient&)>& script) {
    auto [peer, fd] = SocketPeer::Pair();
    JobClient client(std::move(peer));
    std::thread side([&client, &script] { script(client); });
    const std::string result =
        integration::RunProbe(fixture_, "server-job " + std::to_string(type) + " " + std::to_string(fd));
    side.join();
    return {result, client.Finish()};
  }

  // A shared-folder job: source path, target folder and name, as the
  // server asks for them; stops listening at the first refusal.
  std::pair<std::string, Heard> SharedJob(int type, const std::string& source, const std::string& folder,
                                          const std::string& name) {
    return RunJob(type, [&](JobClient& client) {
      client.Hear();
      client.Say(source);
      if (client.Hear() != "filename ok") return;
      client.Say(folder);
      if (client.Hear() != "target folder ok") return;
      client.Say(name);
      if (client.Hear() != "target name ok") return;
      client.Hear();
    });
  }

  // A socket job: the source file sent, the target name given, every
  // result asked for.
  std::pair<std::string, Heard> SocketJob(int type, const std::string& sourceName, const std::string& bytes,
                                          const std::string& name, bool compressed) {
    return RunJob(type, [&](JobClient& client) {
      client.Hear();
      client.Say("///file_sock_transfer///");
      client.Hear();
      client.Upload(sourceName, bytes, compressed);
      client.Say(name);
      if (client.Hear() != "target name ok") return;
      client.DownloadAll();
    });
  }

  std::filesystem::path Native(const std::string& path) const { return fixture_.sandbox().Native(path); }

  // A container of the fixture's project, pseudo-translated: an import of
  // it changes every paragraph.
  void MakePseudoContainer(const std::string& path) {
    ASSERT_EQ(SharedJob(3, "C:\\in\\doc.qxp", "C:\\tmp", "made").first, "job done");
    std::string output;
    ASSERT_EQ(interop::RunCommand(std::string(DURNO_KVL_PATH) + " pseudo " +
                                      interop::Quote(Native("C:\\tmp\\made.kvr")) + " " + interop::Quote(Native(path)),
                                  output),
              0)
        << output;
    std::filesystem::remove(Native("C:\\tmp\\made.kvr"));
  }

  // The job folders left in the temporary folder.
  std::size_t JobFoldersLeft() const {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Native("C:\\tmp"))) {
      count += entry.path().filename().string().rfind("ORVA_", 0) == 0;
    }
    return count;
  }

  // The server log's text (the first log folder's).
  std::string ServerLog() const {
    for (const auto& entry : std::filesystem::directory_iterator(Native("C:\\logs"))) {
      return ReadAll(entry.path() / "DN8_srv.log");
    }
    return "";
  }

  HostFixture fixture_;
  // The host's temporary folder, where a user's files may stand.
  integration::ScopedEnv hostTemp_;
};

// `kvl dump` of a container file.
std::string Dump(const std::filesystem::path& container) {
  std::string output;
  const int status = interop::RunCommand(std::string(DURNO_KVL_PATH) + " dump " + interop::Quote(container), output);
  return status == 0 ? output : "kvl dump refused: " + output;
}

// The text of every story of a project, from its file.
std::string ProjectText(const std::filesystem::path& project) {
  const nlohmann::json json = integration::ReadProject(project);
  std::string text;
  if (json.is_null()) return text;
  for (const auto& story : json.at("stories")) text += story.at("text").get<std::string>() + "\n";
  return text;
}

std::string Write(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
  return file.string();
}

// What a client of a shared-folder job that ran its tasks hears.
Lines SharedJobLines(const std::string& description) {
  return {description, "filename ok", "target folder ok", "target name ok", "export finished"};
}

TEST_F(ExportJob, ASharedFolderJobWritesItsResultsIntoTheTargetFolder) {
  Start();
  {
    SCOPED_TRACE("container");
    const auto [result, heard] = SharedJob(3, "C:\\in\\doc.qxp", "C:\\out\\\\\\", "doc");
    EXPECT_EQ(result, "job done");
    EXPECT_EQ(heard.lines, SharedJobLines("export kvl"));
    const std::string dump = Dump(Native("C:\\out\\doc.kvr"));
    EXPECT_NE(dump.find(kFirstParagraph), std::string::npos) << dump;
  }
  {
    SCOPED_TRACE("imported project");
    MakePseudoContainer("C:\\in\\pseudo.kvr");
    // A name that already carries the result's extension keeps it.
    const auto [result, heard] = SharedJob(6, "C:\\in\\pseudo.kvr", "C:\\out", "translated.qxp");
    EXPECT_EQ(result, "job done");
    EXPECT_EQ(heard.lines, SharedJobLines("export indd"));
    const std::string text = ProjectText(Native("C:\\out\\translated.qxp"));
    EXPECT_NE(text.find(kFirstParagraphPseudo), std::string::npos) << text;
    EXPECT_EQ(fixture_.host().State().documents.Open("C:\\out\\translated.qxp").status, 0);
  }
  // No document of a job stays open, and a shared-folder job leaves no
  // folder of its own.
  EXPECT_EQ(fixture_.host().State().documents.Projects().size(), 1u);
  EXPECT_EQ(JobFoldersLeft(), 0u);
  const std::string log = ServerLog();
  EXPECT_NE(log.find("WARNING: Removed 3 path separators."), std::string::npos) << log;
  EXPECT_EQ(Count(log, "Conversion successful"), 3u) << log;
  EXPECT_FALSE(ReadAll(Native("C:\\alive\\ServerAlive")).empty());
}

TEST_F(ExportJob, ASocketJobSendsItsResultsBackAndTidiesItsFolder) {
  Start();
  MakePseudoContainer("C:\\in\\pseudo.kvr");
  const std::string document = ReadAll(Native("C:\\in\\doc.qxp"));
  const std::string container = ReadAll(Native("C:\\in\\pseudo.kvr"));
  for (const bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "compressed" : "plain");
    const Lines upload = {
        "file_sock_transfer ok", "file_transfer_start ok", "filename ok", "size ok", "file ok", "hash ok"};
    const auto download = [](const std::string& name) {
      return Lines{"file_transfer_start", name, "<size>", "<blocks>", "0", "file_transfer_end"};
    };
    // The size line stands as "<size>": the client checked it against the
    // bytes that came.
    const auto masked = [](Lines lines) {
      for (std::size_t k = 1; k < lines.size(); ++k) {
        if (lines[k - 1].find('.') != std::string::npos && !lines[k].empty() &&
            lines[k].find_first_not_of("0123456789") == std::string::npos) {
          lines[k] = "<size>";
        }
      }
      return lines;
    };
    {
      SCOPED_TRACE("container");
      const auto [result, heard] = SocketJob(3, "doc.qxp", document, "doc", compressed);
      EXPECT_EQ(result, "job done");
      Lines expected = {"export kvl"};
      expected.insert(expected.end(), upload.begin(), upload.end());
      expected.push_back("target name ok");
      const Lines file = download("doc.kvr");
      expected.insert(expected.end(), file.begin(), file.end());
      expected.insert(expected.end(), {"no_more_files", "export finished"});
      EXPECT_EQ(masked(heard.lines), expected);
      ASSERT_EQ(heard.files.count("doc.kvr"), 1u);
      const std::string dump = Dump(Write(Native("C:\\out\\got.kvr"), heard.files.at("doc.kvr")));
      EXPECT_NE(dump.find(kFirstParagraph), std::string::npos) << dump;
    }
    {
      SCOPED_TRACE("imported project");
      const auto [result, heard] = SocketJob(6, "pseudo.kvr", container, "translated", compressed);
      EXPECT_EQ(result, "job done");
      ASSERT_EQ(heard.files.count("translated.qxp"), 1u) << testing::PrintToString(heard.lines);
      Write(Native("C:\\out\\got.qxp"), heard.files.at("translated.qxp"));
      const std::string text = ProjectText(Native("C:\\out\\got.qxp"));
      EXPECT_NE(text.find(kFirstParagraphPseudo), std::string::npos) << text;
    }
    EXPECT_EQ(JobFoldersLeft(), 0u);
  }
  EXPECT_EQ(fixture_.host().State().documents.Projects().size(), 0u);
}

// The text a PDF shows, "" without the poppler tools (the test then skips).
std::string PdfText(const std::filesystem::path& pdf) { return testing_support::PdfText(pdf); }

// Jobs whose results include a PDF, in a shared folder: the PDF and its
// companions are read back as files.
TEST_F(ExportJob, PdfJobsInASharedFolderMakeThePdfAndWhatGoesWithIt) {
  if (!testing_support::HavePdfTools()) GTEST_SKIP() << "poppler-utils missing";
  Start();
  MakePseudoContainer("C:\\in\\pseudo.kvr");
  // A document without extension is the source of both tasks as it is.
  std::filesystem::copy_file(Native("C:\\in\\doc.qxp"), Native("C:\\in\\plain"));
  // A user's file where a job's intermediate document would once have gone.
  fixture_.sandbox().WriteFile("C:\\Temp\\viapdf.qxp", "the user's own file");
  const struct {
    const char* what;
    int type;
    const char* source;
    const char* name;
    std::string description;
    std::vector<std::string> made;  // files in C:\out, the PDF first
    const char* pdfShows;
  } cases[] = {
      {"PDF", 1, "C:\\in\\doc.qxp", "doc", "export pdf", {"doc.pdf"}, kFirstParagraph},
      {"PDF of a container", 1, "C:\\in\\pseudo.kvr", "viapdf", "export pdf", {"viapdf.pdf"}, "Svefg"},
      {"container and PDF",
       4,
       "C:\\in\\plain",
       "both.pdf",
       "export kvl and pdf",
       {"both.pdf", "both.kvr"},
       kFirstParagraph},
      {"imported project, PDF and coordinates",
       7,
       "C:\\in\\pseudo.kvr",
       "all",
       "export indd and pdf",
       {"all.pdf", "all.qxp", "all.coo"},
       "Svefg"},
      {"the same, overset",
       8,
       "C:\\in\\pseudo.kvr",
       "over",
       "export indd and pdf and overset",
       {"over.pdf", "over.qxp", "over.coo"},
       "Svefg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [result, heard] = SharedJob(c.type, c.source, "C:\\out", c.name);
    EXPECT_EQ(result, "job done");
    EXPECT_EQ(heard.lines, SharedJobLines(c.description));
    std::vector<std::string> made;
    for (const auto& entry : std::filesystem::directory_iterator(Native("C:\\out"))) {
      made.push_back(entry.path().filename().string());
    }
    std::vector<std::string> wanted = c.made;
    std::sort(made.begin(), made.end());
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(made, wanted);
    const std::filesystem::path out = Native("C:\\out");
    EXPECT_NE(PdfText(out / c.made.front()).find(c.pdfShows), std::string::npos) << PdfText(out / c.made.front());
    if (c.type == 4) {
      EXPECT_NE(Dump(out / "both.kvr").find(kFirstParagraph), std::string::npos);
    }
    if (c.type >= 7) {
      const std::string imported = c.made[1];
      EXPECT_NE(ProjectText(out / imported).find(kFirstParagraphPseudo), std::string::npos);
      EXPECT_EQ(ReadAll(out / c.made[2]).rfind("<?xml", 0), 0u);
    }
    for (const auto& entry : std::filesystem::directory_iterator(out)) std::filesystem::remove(entry.path());
  }
  EXPECT_EQ(fixture_.sandbox().ReadFile("C:\\Temp\\viapdf.qxp"), "the user's own file");
  EXPECT_EQ(JobFoldersLeft(), 0u);
  EXPECT_EQ(fixture_.host().State().documents.Projects().size(), 0u);
  {
    SCOPED_TRACE("a container has no PDF of its own");
    const auto [result, heard] = SharedJob(2, "C:\\in\\pseudo.kvr", "C:\\out", "none");
    EXPECT_EQ(result, "job failed");
    EXPECT_EQ(heard.lines.back(), "export finished");
    EXPECT_TRUE(std::filesystem::is_empty(Native("C:\\out")));
  }
}

// The same jobs through the socket: the client gets every result it asked
// for, and of a container's PDF only the PDF.
TEST_F(ExportJob, PdfJobsThroughTheSocketSendEveryResult) {
  if (!testing_support::HavePdfTools()) GTEST_SKIP() << "poppler-utils missing";
  Start();
  MakePseudoContainer("C:\\in\\pseudo.kvr");
  const std::string document = ReadAll(Native("C:\\in\\doc.qxp"));
  const std::string container = ReadAll(Native("C:\\in\\pseudo.kvr"));
  const struct {
    const char* what;
    int type;
    bool compressed;
    const char* sourceName;
    const std::string* bytes;
    const char* name;
    std::vector<std::string> got;  // in the order sent, the PDF included
    const char* pdf;
    const char* pdfShows;
  } cases[] = {
      {"PDF of a container", 1, false, "pseudo.kvr", &container, "viapdf", {"viapdf.pdf"}, "viapdf.pdf", "Svefg"},
      {"container and PDF",
       4,
       true,
       "doc.qxp",
       &document,
       "both",
       {"both.kvr", "both.pdf"},
       "both.pdf",
       kFirstParagraph},
      {"imported project, PDF and coordinates",
       7,
       false,
       "pseudo.kvr",
       &container,
       "all",
       {"all.qxp", "all.pdf", "all.coo"},
       "all.pdf",
       "Svefg"},
      {"the same, compressed",
       7,
       true,
       "pseudo.kvr",
       &container,
       "all",
       {"all.qxp", "all.pdf", "all.coo"},
       "all.pdf",
       "Svefg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [result, heard] = SocketJob(c.type, c.sourceName, *c.bytes, c.name, c.compressed);
    EXPECT_EQ(result, "job done");
    EXPECT_EQ(heard.lines.back(), "export finished");
    std::vector<std::string> names;
    for (const std::string& line : heard.lines) {
      for (const std::string& name : c.got) {
        if (line == name) names.push_back(name);
      }
    }
    EXPECT_EQ(names, c.got);
    ASSERT_EQ(heard.files.size(), c.got.size());
    const std::filesystem::path pdf = Write(Native("C:\\out\\got.pdf"), heard.files.at(c.pdf));
    EXPECT_NE(PdfText(pdf).find(c.pdfShows), std::string::npos) << PdfText(pdf);
    if (c.type == 7) {
      Write(Native("C:\\out\\got.qxp"), heard.files.at("all.qxp"));
      EXPECT_NE(ProjectText(Native("C:\\out\\got.qxp")).find(kFirstParagraphPseudo), std::string::npos);
      EXPECT_EQ(heard.files.at("all.coo").rfind("<?xml", 0), 0u);
    }
  }
  EXPECT_EQ(JobFoldersLeft(), 0u);
}

TEST_F(ExportJob, WithoutClearingTheJobFolderStays) {
  Start(false);
  const auto [result, heard] = SocketJob(3, "doc.qxp", ReadAll(Native("C:\\in\\doc.qxp")), "doc", false);
  EXPECT_EQ(result, "job done");
  EXPECT_EQ(JobFoldersLeft(), 1u);
}

// Every refusal ends the job at once with its line; a failed task still
// runs the dialogue to its end (its lines are what clients know), and the
// job's result, the report log and the server log tell of the failure.
TEST_F(ExportJob, RefusalsAndFailedTasksEndTheJobAsFailed) {
  Start();
  std::filesystem::create_directories(Native("C:\\in\\folder.qxp"));
  const struct {
    const char* what;
    int type;
    const char* source;
    const char* folder;
    const char* name;
    Lines heard;
    const char* left;  // a file the job must not make
  } cases[] = {
      {"missing source", 3, "C:\\in\\none.qxp", "", "", {"export kvl", "Could not open file 'C:\\in\\none.qxp'."}, ""},
      {"empty source", 3, "", "", "", {"export kvl", "Could not open file ''."}, ""},
      {"source is a folder",
       3,
       "C:\\in\\folder.qxp\\",
       "",
       "",
       {"export kvl", "Could not open file 'C:\\in\\folder.qxp\\'."},
       ""},
      {"missing target folder",
       3,
       "C:\\in\\doc.qxp",
       "C:\\none\\\\",
       "",
       {"export kvl", "filename ok", "Target folder 'C:\\none' does not exist."},
       ""},
      {"empty target name",
       3,
       "C:\\in\\doc.qxp",
       "C:\\out",
       "",
       {"export kvl", "filename ok", "target folder ok", "target file name missing."},
       ""},
      {"parent folder name",
       3,
       "C:\\in\\doc.qxp",
       "C:\\out\\sub",
       "..",
       {"export kvl", "filename ok", "target folder ok", "target file name missing."},
       "C:\\out\\sub\\...kvr"},
      {"current folder name",
       3,
       "C:\\in\\doc.qxp",
       "C:\\out",
       ".",
       {"export kvl", "filename ok", "target folder ok", "target file name missing."},
       "C:\\out\\..kvr"},
      {"name with a backslash",
       3,
       "C:\\in\\doc.qxp",
       "C:\\out\\sub",
       "..\\up",
       {"export kvl", "filename ok", "target folder ok", "target file name missing."},
       "C:\\out\\up.kvr"},
      {"name with a slash",
       6,
       "C:\\in\\doc.qxp",
       "C:\\out\\sub",
       "../up",
       {"export indd", "filename ok", "target folder ok", "target file name missing."},
       "C:\\out\\up.qxp"},
      {"no conversion of its kind", 0, "C:\\in\\doc.qxp", "C:\\out", "doc", SharedJobLines("export jpgs"),
       "C:\\out\\doc.jpg"},
      {"a document is no container to import", 6, "C:\\in\\doc.qxp", "C:\\out", "doc", SharedJobLines("export indd"),
       "C:\\out\\doc.qxp"},
      {"unknown type", 9, "C:\\in\\doc.qxp", "C:\\out", "doc", {}, ""},
  };
  std::filesystem::create_directories(Native("C:\\out\\sub"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t reportBefore = fixture_.ReportLog().size();
    const auto [result, heard] =
        c.type > 8 ? RunJob(c.type, [](JobClient&) {}) : SharedJob(c.type, c.source, c.folder, c.name);
    EXPECT_EQ(result, "job failed");
    EXPECT_EQ(heard.lines, c.heard);
    if (*c.left) {
      EXPECT_FALSE(std::filesystem::exists(Native(c.left)));
    }
    const bool ranTasks = c.heard.size() == 5;
    const std::string report = fixture_.ReportLog().substr(reportBefore);
    EXPECT_EQ(Count(report, "Conversion server: task 1/1 of the job '"), ranTasks ? 1u : 0u) << report;
    if (ranTasks) {
      EXPECT_EQ(Count(report, "of the job '" + c.heard.front() + "' failed: "), 1u) << report;
    }
  }
  const std::string log = ServerLog();
  EXPECT_NE(log.find("Task 1/1: FAILURE\t[doc.qxp"), std::string::npos) << log;
  EXPECT_EQ(Count(log, "Conversion failed"), 2u) << log;
  // Nothing but the folder made above was made.
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(Native("C:\\out"))) {
    files += entry.is_regular_file();
  }
  EXPECT_EQ(files, 0u);
}

// Socket jobs end without "export finished" when the client leaves the
// dialogue or a result is not there to send; the job folder goes either way.
TEST_F(ExportJob, ASocketJobEndsAtAWrongLineOrAMissingResult) {
  Start();
  const std::string document = ReadAll(Native("C:\\in\\doc.qxp"));
  {
    SCOPED_TRACE("a task that made nothing");
    const auto [result, heard] = SocketJob(0, "doc.qxp", document, "doc", false);
    EXPECT_EQ(result, "job failed");
    ASSERT_GE(heard.lines.size(), 4u);
    const Lines tail(heard.lines.end() - 4, heard.lines.end());
    EXPECT_EQ(tail[0], "target name ok");
    EXPECT_EQ(tail[1], "file_transfer_start");
    EXPECT_EQ(tail[2], "doc.jpg");
    EXPECT_EQ(tail[3].rfind("File transfer error: non-existing or empty file: C:\\tmp\\ORVA_", 0), 0u) << tail[3];
    EXPECT_EQ(tail[3].substr(tail[3].size() - 8), "\\doc.jpg") << tail[3];
  }
  const struct {
    const char* what;
    int fetched;  // files fetched before the wrong line
    Lines say;    // the client's lines then
    std::string lastHeard;
  } cases[] = {
      {"instead of asking for the result", 0, {"wait_for_files"}, "File Transfer Command unknown: wait_for_files"},
      {"instead of asking for more", 1, {"bye"}, "File Transfer Command unknown: bye"},
      {"instead of confirming the end",
       1,
       {"wait_for_file", "no_more_files OK"},
       "File Transfer Command unknown: no_more_files OK"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [result, heard] = RunJob(3, [&](JobClient& client) {
      client.Hear();
      client.Say("///file_sock_transfer///");
      client.Hear();
      client.Upload("doc.qxp", document, false);
      client.Say("doc");
      client.Hear();
      for (int k = 0; k < c.fetched; ++k) {
        client.Say("wait_for_file");
        if (client.Hear() != "file_transfer_start" || !client.Fetch()) return;
      }
      for (const std::string& line : c.say) {
        client.Say(line);
        client.Hear();
      }
    });
    EXPECT_EQ(result, "job failed");
    EXPECT_EQ(heard.lines.back(), c.lastHeard);
    EXPECT_EQ(heard.files.size(), static_cast<std::size_t>(c.fetched));
  }
  {
    SCOPED_TRACE("a client that leaves in the middle of its upload");
    const auto [result, heard] = RunJob(3, [&](JobClient& client) {
      client.Hear();
      client.Say("///file_sock_transfer///");
      client.Hear();
      client.Say("file_transfer_start");
      client.Hear();
      client.Say("doc.qxp");
      client.Hear();
      client.Say(std::to_string(document.size()));
      client.Hear();
      const std::string blocks = block_codec::EncodeFile(document, false);
      client.Send(blocks.substr(0, blocks.size() / 2));
      client.Leave();
    });
    EXPECT_EQ(result, "job failed");
    EXPECT_EQ(heard.lines.back(), "<then> target file transfer error.\n");
  }
  EXPECT_EQ(JobFoldersLeft(), 0u);
}

}  // namespace
