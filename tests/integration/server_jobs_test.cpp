// Export jobs through the conversion server of xthost with the real plug-in:
// a client that knows only the protocol asks for every result the host can
// make (containers, PDFs, imported projects, paragraph coordinates) from a
// shared folder and through the socket (plain and compressed), fails a job,
// breaks off an upload, and goes on with the same or a new session after
// each.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "block_codec.h"
#include "host_fixture.h"
#include "interop_tools.h"
#include "model/HostState.h"
#include "pdf_reader.h"
#include "project_json.h"
#include "server_process.h"

namespace {

using integration::ClosedByServer;
using integration::Count;
using integration::HostFixture;
using integration::ReadAll;
using integration::ServerProcess;
using integration::Upload;
using testing_support::SocketPeer;
using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

constexpr char kFirstParagraph[] = "First paragraph text.";

std::string Dump(const fs::path& container) {
  std::string output;
  const int status = interop::RunCommand(std::string(DURNO_KVL_PATH) + " dump " + interop::Quote(container), output);
  return status == 0 ? output : "kvl dump refused: " + output;
}

// Sends the lines and collects the server's answer to each.
Lines Exchange(SocketPeer& client, const Lines& lines) {
  Lines heard;
  for (const std::string& line : lines) {
    client.Send(line + "\n");
    heard.push_back(client.ReceiveLine());
  }
  return heard;
}

std::size_t JobFolders(const fs::path& folder) {
  static const std::regex kName("ORVA_[0-9]{14}_[A-Z]{16}");
  std::size_t count = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    count += std::regex_match(entry.path().filename().string(), kName) ? 1 : 0;
  }
  return count;
}

class ServerJobs : public testing::Test {
 protected:
  ServerJobs() {
    for (const char* folder : {"C:\\in", "C:\\out", "C:\\tmp"})
      fs::create_directories(fixture_.sandbox().Native(folder));
    fs::copy_file(DURNO_FIXTURES_DIR "/coordinates.qxp", fixture_.sandbox().Native("C:\\in\\doc.qxp"));
  }
  fs::path Native(const std::string& path) const { return fixture_.sandbox().Native(path); }

  // Starts the server with socket transfers and job folders in C:\tmp.
  ServerProcess& Start(const std::vector<std::string>& arguments = {}, const std::string& more = "") {
    server_.emplace(fixture_, "socketTransferMode=True\n", arguments, "[Path]\nTemporaryPath=C:\\tmp\n" + more);
    return *server_;
  }
  // A socket job of `command` (announced as `description`) for `source`,
  // sent as `sourceName`, its results named `name`: the result files.
  std::map<std::string, std::string> SocketJob(SocketPeer& client, const std::string& command, bool compressed,
                                               std::string& last, const std::string& description = "export kvl",
                                               const std::string& source = "C:\\in\\doc.qxp",
                                               const std::string& sourceName = "doc.qxp",
                                               const std::string& name = "result") {
    EXPECT_EQ(Exchange(client, {command, "///file_sock_transfer///"}), (Lines{description, "file_sock_transfer ok"}));
    const std::string document = ReadAll(Native(source));
    EXPECT_EQ(
        Upload(client, sourceName, block_codec::EncodeFile(document, compressed), std::to_string(document.size())),
        (Lines{"file_transfer_start ok", "filename ok", "size ok", "file ok", "hash ok"}));
    EXPECT_EQ(Exchange(client, {name}), Lines{"target name ok"});
    return integration::DownloadAll(client, last);
  }

  HostFixture fixture_;
  std::optional<ServerProcess> server_;
};

TEST_F(ServerJobs, ContainersFromASharedFolderAndThroughTheSocket) {
  ServerProcess& server = Start();
  SocketPeer client = server.Session();
  EXPECT_EQ(Exchange(client, {"exportkvl", "C:\\in\\doc.qxp", "C:\\out", "shared"}),
            (Lines{"export kvl", "filename ok", "target folder ok", "target name ok"}));
  EXPECT_EQ(client.ReceiveLine(), "export finished");
  const std::string shared = Dump(Native("C:\\out\\shared.kvr"));
  EXPECT_NE(shared.find(kFirstParagraph), std::string::npos) << shared;

  // The session goes on after a job: both transfer forms in turn.
  for (const bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "compressed" : "plain");
    std::string last;
    const auto files = SocketJob(client, "exportkvr", compressed, last);
    EXPECT_EQ(last, "export finished");
    ASSERT_EQ(files.size(), 1u);
    ASSERT_EQ(files.count("result.kvr"), 1u);
    std::ofstream(Native("C:\\out\\got.kvr"), std::ios::binary) << files.at("result.kvr");
    const std::string dump = Dump(Native("C:\\out\\got.kvr"));
    EXPECT_NE(dump.find(kFirstParagraph), std::string::npos) << dump;
  }
  EXPECT_EQ(JobFolders(Native("C:\\tmp")), 0u);
  client.Send("quit\n");
  EXPECT_TRUE(ClosedByServer(client));

  server.Halt();
  EXPECT_EQ(server.Wait(), 0) << server.Errors();
  EXPECT_EQ(Count(server.Journal(), "quit-requested"), 1u);
}

TEST_F(ServerJobs, AFailedJobOrABrokenUploadEndsOnlyItsSession) {
  ServerProcess& server = Start();
  {
    // No JPEG conversion exists: the dialogue runs to its end, then the
    // server closes the session as failed.
    SocketPeer client = server.Session();
    EXPECT_EQ(Exchange(client, {"exportjpgs", "C:\\in\\doc.qxp", "C:\\out", "pictures"}),
              (Lines{"export jpgs", "filename ok", "target folder ok", "target name ok"}));
    EXPECT_EQ(client.ReceiveLine(), "export finished");
    EXPECT_TRUE(ClosedByServer(client));
  }
  {
    // A source that does not exist.
    SocketPeer client = server.Session();
    EXPECT_EQ(Exchange(client, {"exportkvl", "C:\\in\\none.qxp"}),
              (Lines{"export kvl", "Could not open file 'C:\\in\\none.qxp'."}));
    EXPECT_TRUE(ClosedByServer(client));
  }
  {
    // A client that goes away in the middle of its upload.
    SocketPeer client = server.Session();
    EXPECT_EQ(Exchange(client, {"exportkvl", "///file_sock_transfer///", "file_transfer_start", "doc.qxp", "200000"}),
              (Lines{"export kvl", "file_sock_transfer ok", "file_transfer_start ok", "filename ok", "size ok"}));
    const std::string wire = block_codec::EncodeFile(block_codec::RandomBytes(200000, 7), false);
    client.Send(wire.substr(0, wire.size() / 2));
    client.Close();
  }
  {
    // And one that goes away while its result comes.
    SocketPeer client = server.Session();
    EXPECT_EQ(Exchange(client, {"exportkvl", "///file_sock_transfer///"}),
              (Lines{"export kvl", "file_sock_transfer ok"}));
    const std::string document = ReadAll(Native("C:\\in\\doc.qxp"));
    Upload(client, "doc.qxp", block_codec::EncodeFile(document, false), std::to_string(document.size()));
    const Lines heard = Exchange(client, {"result", "wait_for_file", "file_transfer_start ok", "filename ok"});
    ASSERT_EQ(heard.size(), 4u);
    EXPECT_EQ(Lines(heard.begin(), heard.begin() + 3), (Lines{"target name ok", "file_transfer_start", "result.kvr"}));
    EXPECT_EQ(heard[3].find_first_not_of("0123456789"), std::string::npos) << heard[3];
    client.Reset();
  }
  SocketPeer client = server.Session();
  client.Send("serveralive\n");
  EXPECT_EQ(client.ReceiveLine(), "server alive v2");
  client.Close();
  server.Halt();
  EXPECT_EQ(server.Wait(), 0) << server.Errors();
  // Every job folder went with its job, also those of broken transfers.
  EXPECT_EQ(JobFolders(Native("C:\\tmp")), 0u);
  const std::string errors = server.Errors();
  EXPECT_EQ(Count(errors, "\nCommand 'exportjpgs' failed\n"), 1u);
  EXPECT_EQ(Count(errors, "\nCommand 'exportkvl' failed\n"), 3u);
}

// A project beyond the host's page limits (2001 empty pages, made here) is
// refused by the host when the job opens it: the dialogue ends as for any
// failed task (a shared-folder job with "export finished" and no result, a
// socket job with the refusal of the result it could not send), and the
// server's log and the report log say why. The job's folder goes with it.
TEST_F(ServerJobs, AJobOnAProjectBeyondThePageLimitSaysSo) {
  std::ofstream(Native("C:\\in\\large.qxp"), std::ios::binary) << testing_support::PagesProjectJson(2001);
  ServerProcess& server = Start();
  {
    SocketPeer client = server.Session();
    EXPECT_EQ(Exchange(client, {"exportkvl", "C:\\in\\large.qxp", "C:\\out", "shared"}),
              (Lines{"export kvl", "filename ok", "target folder ok", "target name ok"}));
    EXPECT_EQ(client.ReceiveLine(), "export finished");
    EXPECT_TRUE(ClosedByServer(client));
  }
  {
    SocketPeer client = server.Session();
    std::string last;
    const auto files =
        SocketJob(client, "exportkvr", false, last, "export kvl", "C:\\in\\large.qxp", "large.qxp", "result");
    EXPECT_TRUE(last.starts_with("File transfer error: non-existing or empty file: C:\\tmp\\ORVA_")) << last;
    EXPECT_TRUE(last.ends_with("\\result.kvr")) << last;
    EXPECT_TRUE(files.empty());
    EXPECT_TRUE(ClosedByServer(client));
  }
  server.Halt();
  EXPECT_EQ(server.Wait(), 0) << server.Errors();
  EXPECT_EQ(JobFolders(Native("C:\\tmp")), 0u);
  EXPECT_TRUE(fs::is_empty(Native("C:\\out")));

  const std::string reason =
      "cannot be opened as a project (more pages than the host can open: at most 2000 in a layout, 32 on a spread): ";
  const std::string errors = server.Errors();
  EXPECT_EQ(Count(errors, ":\nTask 1/1 failed: " + reason + "C:\\in\\large.qxp"), 1u) << errors;
  EXPECT_EQ(Count(errors, ":\nTask 1/1 failed: " + reason + "C:\\tmp\\ORVA_"), 1u);
  EXPECT_EQ(Count(errors, "\nCommand 'exportkvl' failed\n") + Count(errors, "\nCommand 'exportkvr' failed\n"), 2u);
  const std::string report = fixture_.ReportLog();
  EXPECT_EQ(Count(report, "\nCause: " + reason), 2u) << report;
}

// ---- every result kind ------------------------------------------------------

// How a job's source reaches the server and its results come back.
enum class Transfer { kSharedFolder, kSocket, kSocketCompressed };

const char* TransferName(Transfer transfer) {
  switch (transfer) {
    case Transfer::kSharedFolder:
      return "SharedFolder";
    case Transfer::kSocket:
      return "Socket";
    case Transfer::kSocketCompressed:
      return "CompressedSocket";
  }
  return "";
}

void PrintTo(Transfer transfer, std::ostream* out) { *out << TransferName(transfer); }

// What the report log says as each conversion starts: the container export
// (action 9), the import (action 17), the coordinates (action 13) and the
// host's PDF output.
constexpr char kExportStarted[] = "Starting export ...";
constexpr char kImportStarted[] = "Starting import ...";
constexpr char kCoordinatesStarted[] = "Starting export coordinates ...";
constexpr char kPdfStarted[] = "Starting PDF creation ...";

struct ResultJob {
  const char* what;
  const char* command;
  const char* description;
  bool fromContainer;  // the pseudo-translated container, else the report
  const char* name;
  std::vector<std::string> results;  // the document the coordinates come from first
  std::vector<std::string> started;  // the report log's start lines, in order
};

const ResultJob kResultJobs[] = {
    {"PDF", "exportpdf", "export pdf", false, "print", {"print.pdf"}, {kPdfStarted}},
    // Through an intermediate document of the job's own, which is not sent.
    {"PDF of a container", "exportpdf", "export pdf", true, "viapdf", {"viapdf.pdf"}, {kImportStarted, kPdfStarted}},
    {"container and PDF",
     "exportkvrandpdf",
     "export kvl and pdf",
     false,
     "both",
     {"both.kvr", "both.pdf"},
     {kExportStarted, kPdfStarted}},
    {"imported project", "exportqxp", "export indd", true, "translated.qxp", {"translated.qxp"}, {kImportStarted}},
    {"imported project, PDF and coordinates",
     "exportqxpandpdf",
     "export indd and pdf",
     true,
     "all",
     {"all.qxp", "all.pdf", "all.coo"},
     {kImportStarted, kPdfStarted, kCoordinatesStarted}},
    {"the same with overset",
     "exportinddandpdfandoverset",
     "export indd and pdf and overset",
     true,
     "over",
     {"over.qxp", "over.pdf", "over.coo"},
     {kImportStarted, kPdfStarted, kCoordinatesStarted}},
};

// The sample report: five pages of 612 by 792 points on three spreads, the
// running text flowing through the automatic text boxes of master A.
constexpr int kReportPages = 5;
constexpr int kPageWidth = 612;
constexpr int kPageHeight = 792;

// What the report's pages show, in reading order, and whether an import of
// the pseudo-translation turns it: the export leaves out the text of the
// automatic text boxes, so the running text comes back as it was.
struct Shown {
  int page;
  const char* text;
  bool translated;
};
const Shown kShown[] = {
    {1, "Annual Report", true},
    {1, "Prepared by the documentation team.", true},
    {2, "Durno sample report", true},
    {2, "Working with master pages", true},
    {3, "flows from page to page", true},
    {3, "A box on the second page of the spread.", true},
    {4, "Chapter two", true},
    {4, "that no page uses.", true},
};

// Stories that an import leaves as they were: those of the master pages in
// use (the copies on their pages carry the text).
const std::set<std::int32_t> kStoriesKept = {101, 102, 103, 104, 105, 201};

template <typename Text>
Text Rot13(Text text) {
  for (auto& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<typename Text::value_type>('a' + (c - 'a' + 13) % 26);
    if (c >= 'A' && c <= 'Z') c = static_cast<typename Text::value_type>('A' + (c - 'A' + 13) % 26);
  }
  return text;
}

std::string Narrow(const std::u16string& text) {
  std::string narrow;
  for (const char16_t unit : text) narrow.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
  return narrow;
}

// A paragraph of a container, as `kvl dump` shows its own attributes.
using Attributes = std::map<std::string, std::string>;
using ContainerStory = std::vector<Attributes>;

std::vector<ContainerStory> ContainerParagraphs(const std::string& dump) {
  static const std::regex kStory(" *story [0-9]+");
  static const std::regex kParagraph(" *paragraph [0-9]+.*");
  static const std::regex kRun(" *run [0-9]+.*");
  static const std::regex kAttribute(" *([a-z_]+)=(.*)");
  std::vector<ContainerStory> stories;
  bool inParagraph = false;
  std::istringstream lines(dump);
  std::smatch match;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, kStory)) {
      stories.emplace_back();
      inParagraph = false;
    } else if (!stories.empty() && std::regex_match(line, kParagraph)) {
      stories.back().emplace_back();
      inParagraph = true;
    } else if (std::regex_match(line, kRun)) {
      inParagraph = false;
    } else if (inParagraph && std::regex_match(line, match, kAttribute)) {
      stories.back().back()[match[1]] = match[2];
    }
  }
  return stories;
}

class ServerResults : public ServerJobs, public testing::WithParamInterface<Transfer> {
 protected:
  // Runs the job in this test's way: the result files by name.
  std::map<std::string, std::string> RunJob(SocketPeer& client, const ResultJob& job) {
    const std::string source = job.fromContainer ? "C:\\in\\pseudo.kvr" : "C:\\in\\report.qxp";
    std::map<std::string, std::string> files;
    if (GetParam() == Transfer::kSharedFolder) {
      EXPECT_EQ(Exchange(client, {job.command, source, "C:\\out", job.name}),
                (Lines{job.description, "filename ok", "target folder ok", "target name ok"}));
      EXPECT_EQ(client.ReceiveLine(), "export finished");
      for (const auto& entry : fs::directory_iterator(Native("C:\\out"))) {
        files[entry.path().filename().string()] = ReadAll(entry.path());
      }
      return files;
    }
    std::string last;
    files = SocketJob(client, job.command, GetParam() == Transfer::kSocketCompressed, last, job.description, source,
                      job.fromContainer ? "pseudo.kvr" : "report.qxp", job.name);
    EXPECT_EQ(last, "export finished");
    for (const auto& [name, bytes] : files) std::ofstream(Native("C:\\out\\" + name), std::ios::binary) << bytes;
    return files;
  }

  // The PDF shows the report's pages with their text in reading order,
  // translated where the import turns it.
  void CheckPdf(const fs::path& pdf, bool translated) {
    ASSERT_EQ(testing_support::PdfPageCount(pdf), kReportPages);
    std::size_t after = 0;
    int page = 0;
    for (const Shown& shown : kShown) {
      const std::string text = testing_support::PdfText(pdf, shown.page);
      if (shown.page != page) after = 0;
      page = shown.page;
      const std::string wanted = translated && shown.translated ? Rot13(std::string(shown.text)) : shown.text;
      const std::size_t at = text.find(wanted, after);
      EXPECT_NE(at, std::string::npos) << "page " << page << " lacks '" << wanted << "':\n" << text;
      if (translated && shown.translated) {
        EXPECT_EQ(text.find(shown.text), std::string::npos) << text;
      }
      if (at != std::string::npos) after = at + wanted.size();
    }
  }

  // The host opens the imported project, and each story holds the text of
  // its own story in the report: turned, or as it was where the import
  // leaves it.
  void CheckImported(const std::string& project) {
    auto& documents = fixture_.host().State().documents;
    const auto original = documents.Open("C:\\in\\original.qxp");
    const auto imported = documents.Open(project);
    ASSERT_EQ(original.status, 0) << original.error;
    ASSERT_EQ(imported.status, 0) << imported.error;
    const auto& stories = imported.project->project.stories;
    for (const auto& [id, story] : original.project->project.stories) {
      SCOPED_TRACE("story " + std::to_string(id));
      const auto found = stories.find(id);
      ASSERT_NE(found, stories.end());
      const std::u16string wanted = kStoriesKept.count(id) ? story.Text() : Rot13(story.Text());
      EXPECT_EQ(Narrow(found->second.Text()), Narrow(wanted));
    }
  }

  // The coordinates file: its header, then one entry for each paragraph of
  // the stories the export numbers (those of the container made of the
  // report), on the PDF's pages and inside them, each on the page and at the
  // place the container gives it, also where the running text flows on into
  // the next box. A translation's lines break elsewhere than its source's
  // (its letters are of other widths): its entries are only checked to lie
  // on the pages.
  void CheckCoordinates(const std::string& coordinates, const std::string& document, bool translated) {
    static const std::regex kEntry(
        "<coord><p uid=\"-?[0-9]+\" page=\"([0-9]+)\"( angle=\"[0-9]+\")? "
        "(?:y_pos=\"([0-9]+)\" x_pos=\"([0-9]+)\"|x_pos=\"([0-9]+)\" y_pos=\"([0-9]+)\") "
        "width=\"([0-9]+)\" height=\"([0-9]+)\"/></coord>");
    const std::string rule(80, '-');
    std::vector<std::string> lines;
    std::istringstream in(coordinates);
    for (std::string line; std::getline(in, line);) {
      ASSERT_FALSE(line.empty() || line.back() != '\r') << "a line without CR LF: " << line;
      line.pop_back();
      lines.push_back(line);
    }
    ASSERT_GT(lines.size(), 7u) << coordinates;
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 4),
              (Lines{"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>", "<!--", rule,
                     "Paragraph coordinates:"}));
    EXPECT_EQ(lines[4].substr(lines[4].find_last_of('\\') + 1), document);
    EXPECT_EQ(Lines(lines.begin() + 5, lines.begin() + 7), (Lines{rule, "-->"}));

    const std::vector<ContainerStory> stories = ContainerParagraphs(Dump(Native("C:\\work\\report.kvr")));
    std::size_t paragraphs = 0;
    for (const ContainerStory& story : stories) paragraphs += story.size();
    ASSERT_EQ(lines.size() - 7, paragraphs) << coordinates;
    std::size_t entry = 7;
    for (const ContainerStory& story : stories) {
      for (std::size_t k = 0; k < story.size(); ++k, ++entry) {
        SCOPED_TRACE(lines[entry]);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[entry], m, kEntry));
        const int page = std::stoi(m[1]);
        const bool turned = m[2].matched;
        const int y = std::stoi(m[3].matched ? m[3].str() : m[6].str());
        const int x = std::stoi(m[4].matched ? m[4].str() : m[5].str());
        const int width = std::stoi(m[7]);
        const int height = std::stoi(m[8]);
        EXPECT_GE(page, 1);
        EXPECT_LE(page, kReportPages);
        EXPECT_LT(x, kPageWidth);
        EXPECT_LT(y, kPageHeight);
        EXPECT_GT(width, 0);
        EXPECT_LE(width, kPageWidth);
        EXPECT_GT(height, 0);
        EXPECT_LE(height, kPageHeight);
        if (translated) continue;
        const Attributes& paragraph = story[k];
        EXPECT_EQ(std::to_string(page), paragraph.at("sectional_pos"));
        EXPECT_EQ(std::to_string(height), paragraph.at("height"));
        // The container gives a turned box's corner as it stands unturned.
        if (!turned) {
          EXPECT_EQ(std::to_string(x), paragraph.at("horizontal_pos"));
          EXPECT_EQ(std::to_string(y), paragraph.at("vertical_pos"));
        }
      }
    }
  }
};

// The test's own client asks for every kind of result of the sample report
// and of its pseudo-translated container; the results are read back as files.
TEST_P(ServerResults, EveryResultKindOfAReport) {
  if (!testing_support::HavePdfTools()) GTEST_SKIP() << "poppler-utils missing";
  for (const char* folder : {"C:\\work", "C:\\out"}) fs::create_directories(Native(folder));
  for (const char* copy : {"C:\\in\\report.qxp", "C:\\in\\original.qxp"}) {
    fs::copy_file(DURNO_SAMPLES_DIR "/master-pages.qxp", Native(copy));
  }
  // A client that stops answering cannot hold the server past the test.
  ServerProcess& server = Start({"--server-limit", "read-wait=30000"}, "[Options]\nmasterPageMode=1\n");
  SocketPeer client = server.Session();
  EXPECT_EQ(Exchange(client, {"exportkvr", "C:\\in\\report.qxp", "C:\\work", "report"}),
            (Lines{"export kvl", "filename ok", "target folder ok", "target name ok"}));
  ASSERT_EQ(client.ReceiveLine(), "export finished");
  std::string output;
  ASSERT_EQ(
      interop::RunCommand(std::string(DURNO_KVL_PATH) + " pseudo " + interop::Quote(Native("C:\\work\\report.kvr")) +
                              " " + interop::Quote(Native("C:\\in\\pseudo.kvr")),
                          output),
      0)
      << output;

  for (const ResultJob& job : kResultJobs) {
    SCOPED_TRACE(job.what);
    const std::size_t reportBefore = fixture_.ReportLog().size();
    const std::map<std::string, std::string> files = RunJob(client, job);
    std::vector<std::string> names;
    for (const auto& file : files) names.push_back(file.first);
    std::vector<std::string> wanted = job.results;
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(names, wanted);

    // Which conversions ran, in their order.
    std::vector<std::string> started;
    std::istringstream report(fixture_.ReportLog().substr(reportBefore));
    for (std::string line; std::getline(report, line);) {
      if (line.rfind("Starting ", 0) == 0) started.push_back(line);
    }
    EXPECT_EQ(started, job.started);

    for (const std::string& name : job.results) {
      if (!files.count(name)) continue;
      SCOPED_TRACE(name);
      const fs::path file = Native("C:\\out\\" + name);
      const std::string extension = file.extension().string();
      if (extension == ".pdf") CheckPdf(file, job.fromContainer);
      if (extension == ".kvr") {
        const std::string dump = Dump(file);
        EXPECT_NE(dump.find("\"Prepared by the documentation team.\""), std::string::npos) << dump;
      }
      if (extension == ".qxp") CheckImported("C:\\out\\" + name);
      if (extension == ".coo") {
        CheckCoordinates(files.at(name), job.results.front(), job.fromContainer);
      }
    }
    for (const auto& entry : fs::directory_iterator(Native("C:\\out"))) fs::remove(entry.path());
  }
  EXPECT_EQ(JobFolders(Native("C:\\tmp")), 0u);
  client.Send("quit\n");
  EXPECT_TRUE(ClosedByServer(client));
  server.Halt();
  EXPECT_EQ(server.Wait(), 0) << server.Errors();
}

INSTANTIATE_TEST_SUITE_P(Transfers, ServerResults,
                         testing::Values(Transfer::kSharedFolder, Transfer::kSocket, Transfer::kSocketCompressed),
                         [](const testing::TestParamInfo<Transfer>& info) { return TransferName(info.param); });

}  // namespace
