// Export jobs through the conversion server of xthost with the real plug-in:
// a client that knows only the protocol asks for containers from a shared
// folder and through the socket (plain and compressed), fails a job, breaks
// off an upload, and goes on with the same or a new session after each.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "block_codec.h"
#include "host_fixture.h"
#include "interop_tools.h"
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
  ServerProcess& Start(const std::vector<std::string>& arguments = {}) {
    server_.emplace(fixture_, "socketTransferMode=True\n", arguments, "[Path]\nTemporaryPath=C:\\tmp\n");
    return *server_;
  }
  // A socket job of `command` for the document: the result files.
  std::map<std::string, std::string> SocketJob(SocketPeer& client, const std::string& command, bool compressed,
                                               std::string& last) {
    EXPECT_EQ(Exchange(client, {command, "///file_sock_transfer///"}), (Lines{"export kvl", "file_sock_transfer ok"}));
    const std::string document = ReadAll(Native("C:\\in\\doc.qxp"));
    EXPECT_EQ(Upload(client, "doc.qxp", block_codec::EncodeFile(document, compressed), std::to_string(document.size())),
              (Lines{"file_transfer_start ok", "filename ok", "size ok", "file ok", "hash ok"}));
    EXPECT_EQ(Exchange(client, {"result"}), Lines{"target name ok"});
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

}  // namespace
