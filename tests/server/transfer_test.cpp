// The transfer dialogue: a file received from a client and a result file
// sent to it, line by line around the blocks; every wrong line at every step,
// and client file names that try to leave the job's folder.
#include <filesystem>
#include <thread>

#include "DN/Conversion.h"
#include "PluginOptions.h"
#include "block_codec.h"
#include "platform/hooks.h"
#include "platform/winsock.h"
#include "server_test_support.h"

namespace {

using server_test::LogCapture;
using server_test::ServerTest;
using server_test::SocketPeer;

// Each piece ends at a newline and keeps none, and text after the last newline is dropped: "a\nb"
// gives {"a"}, and empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

class TransferTest : public ServerTest {
 protected:
  // Every test starts with C:\job\incoming on disk, since the receives below write into it.
  TransferTest() { std::filesystem::create_directories(sandbox_.Native("C:\\job\\incoming")); }

  // path stays empty when the server refuses or loses the file, and replies holds the lines it
  // wrote back.
  struct Received {
    std::string path;
    bool compressed = false;
    std::vector<std::string> replies;
  };

  // The client sends `script` at once and ends its side; the server receives
  // into C:\job\incoming. The replies are every line the server wrote.
  Received ReceiveScript(const std::string& script) {
    auto [peer, fd] = SocketPeer::Pair();
    Received result;
    {
      // The connection and conversion end with this block, which closes the server's end before
      // the replies are read; reading inside it would never see the close.
      ct_Connection conn;
      conn.AttachClient(fd);
      ct_Conversion conversion(&conn, 3);
      // The client sends from its own thread because a long script may not fit the pair's buffer
      // while the server is not yet reading; ending the write side is what lets a cut script show
      // as a client gone.
      std::thread client([&peer = peer, &script] {
        peer.Send(script);
        peer.ShutdownWrite();
      });
      result.path = conversion.ReceiveFile("C:\\job\\incoming", result.compressed);
      // Joined before conn is destroyed, since the thread still uses the peer.
      client.join();
    }
    result.replies = Lines(peer.ReceiveUntilClosed());
    return result;
  }

  // The wire form of an upload: the start line, the name, the raw byte count in decimal, the
  // blocks, then "0" as the hash line; 7 bytes named "a" give "file_transfer_start\na\n7\n" +
  // blocks + "0\n".
  static std::string Upload(const std::string& name, const std::string& bytes, bool compressed) {
    return "file_transfer_start\n" + name + "\n" + std::to_string(bytes.size()) + "\n" +
           block_codec::EncodeFile(bytes, compressed) + "0\n";
  }

  // Files anywhere in the sandbox outside C:\job\incoming.
  std::vector<std::string> FilesOutsideIncoming() const {
    std::vector<std::string> outside;
    const auto incoming = sandbox_.Native("C:\\job\\incoming");
    // Only a file whose immediate folder is incoming counts as inside, so a file in a subfolder of
    // incoming is reported too.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(sandbox_.Root())) {
      if (!entry.is_regular_file()) continue;
      if (entry.path().parent_path() != incoming) outside.push_back(entry.path().string());
    }
    return outside;
  }
};

TEST_F(TransferTest, AReceivedFileLandsInTheFolderAndItsNodeGoesWithTheJob) {
  const std::string bytes = block_codec::Text(70000);
  // Both modes write the same name, so the second receive replaces the first file.
  for (const bool compressed : {false, true}) {
    const Received received = ReceiveScript(Upload("doc.qxp", bytes, compressed));
    EXPECT_EQ(received.path, "C:\\job\\incoming\\doc.qxp");
    EXPECT_EQ(received.compressed, compressed);
    EXPECT_EQ(received.replies,
              (std::vector<std::string>{"file_transfer_start ok", "filename ok", "size ok", "file ok", "hash ok"}));
    EXPECT_EQ(sandbox_.ReadFile(received.path), bytes);
  }

  // In a job with its folders, the file is registered with "incoming" and
  // leaves with the job's folder.
  auto [peer, fd] = SocketPeer::Pair();
  ct_Connection conn;
  conn.AttachClient(fd);
  // The job's temporary folder is made under C:\tmp, which must exist before CreateTmpFolder.
  SetOption(PluginOptions::kTemporaryPath, "C:\\tmp");
  std::filesystem::create_directories(sandbox_.Native("C:\\tmp"));
  ct_Conversion conversion(&conn, 4);
  ASSERT_TRUE(conversion.CreateTmpFolder());
  const std::string incoming = conversion.IncomingFolder()->GetPath();
  // Sent before ReceiveFile on the same thread, so the whole encoded upload must fit in the pair's
  // buffer.
  peer.Send(Upload("source.qxp", bytes, true));
  bool compressed = false;
  const std::string path = conversion.ReceiveFile(incoming, compressed);
  EXPECT_EQ(path, incoming + "\\source.qxp");
  ASSERT_NE(conversion.SourceFile(), nullptr);
  EXPECT_EQ(conversion.SourceFile()->GetPath(), path);
  // C:\tmp ending empty shows that the received file went with the job's folder and not elsewhere.
  EXPECT_TRUE(conversion.ClearTempFolder());
  EXPECT_TRUE(std::filesystem::is_empty(sandbox_.Native("C:\\tmp")));
}

TEST_F(TransferTest, EachWrongLineOfTheReceiveGetsItsReply) {
  // Four bytes, matching the "4" size lines of the cases.
  const std::string blocks = block_codec::EncodeFile("data", false);
  const struct {
    const char* name;
    std::string script;
    std::vector<std::string> replies;
  } cases[] = {
      {"answer for a start", "file_transfer_start ok\n", {"File Transfer Command unknown: file_transfer_start ok"}},
      {"start in capitals", "FILE_TRANSFER_START\n", {"File Transfer Command unknown: FILE_TRANSFER_START"}},
      {"empty start", "\n", {"File Transfer Command unknown: "}},
      {"no name", "file_transfer_start\n\n", {"file_transfer_start ok", "target file name missing."}},
      {"no size",
       "file_transfer_start\na.qxp\n\n",
       {"file_transfer_start ok", "filename ok", "target file size missing."}},
      {"client gone before the blocks",
       "file_transfer_start\na.qxp\n4\n",
       {"file_transfer_start ok", "filename ok", "size ok", "target file transfer error."}},
      {"no hash",
       "file_transfer_start\na.qxp\n4\n" + blocks + "\n",
       {"file_transfer_start ok", "filename ok", "size ok", "file ok", "target file hash missing."}},
  };
  for (const auto& c : cases) {
    const Received received = ReceiveScript(c.script);
    // Every refusal, at any step, leaves path empty.
    EXPECT_EQ(received.path, "") << c.name;
    EXPECT_EQ(received.replies, c.replies) << c.name;
  }
  // Any size line and any hash line will do; a numeric size that does not
  // match what arrived is noted.
  LogCapture log;
  // A size that is not a number is not compared, and "#" passes as a hash.
  const Received received = ReceiveScript("file_transfer_start\na.qxp\nfour bytes\n" + blocks + "#\n");
  EXPECT_EQ(received.path, "C:\\job\\incoming\\a.qxp");
  EXPECT_FALSE(log.Has("announced"));
  // Size 5 against 4 bytes that arrived: the file is still kept, and only a warning is logged.
  const Received mismatched = ReceiveScript("file_transfer_start\nb.qxp\n5\n" + blocks + "0\n");
  EXPECT_EQ(mismatched.path, "C:\\job\\incoming\\b.qxp");
  EXPECT_TRUE(log.Has("Warning: the client announced 5 bytes, 4 arrived."));
}

// A name lands as the part after its last slash or backslash; when that part is empty, "." or
// "..", or holds a tab, CR or 0x7f, the name is refused at its second reply.
TEST_F(TransferTest, ClientNamesLandAsTheirBaseNameOrAreRefused) {
  const struct {
    std::string name;
    const char* landsAs;  // null: refused
  } cases[] = {
      {"../x", "x"},
      {"/abs", "abs"},
      {"..\\x2", "x2"},
      {"a/../../b", "b"},
      {"C:\\Windows\\evil.txt", "evil.txt"},
      {"..\\..\\..\\..\\etc\\passwd", "passwd"},
      {"dir/", nullptr},
      {".", nullptr},
      {"..", nullptr},
      {"x/..", nullptr},
      {"tab\there", nullptr},
      {"cr\r", nullptr},
      {std::string("nul\x7f", 4), nullptr},
  };
  for (const auto& c : cases) {
    const Received received = ReceiveScript(Upload(c.name, "payload", false));
    if (c.landsAs) {
      EXPECT_EQ(received.path, std::string("C:\\job\\incoming\\") + c.landsAs) << c.name;
      EXPECT_EQ(sandbox_.ReadFile(received.path), "payload") << c.name;
    } else {
      EXPECT_EQ(received.path, "") << c.name;
      // Asserted so that replies[1] below is never read past the end.
      ASSERT_GE(received.replies.size(), 2u);
      EXPECT_EQ(received.replies[1], "target file name missing.") << c.name;
    }
  }
  // No traversal name left a file anywhere else in the sandbox.
  EXPECT_EQ(FilesOutsideIncoming(), std::vector<std::string>{});
}

class SendFileTest : public TransferTest {
 protected:
  // The client's acknowledgements, one per step; at step `wrongStep` it
  // sends `wrongLine` instead and reads one more reply.
  struct Exchange {
    std::vector<std::string> lines;
    std::string file;
    bool inflatedOk = false;
  };

  // The client answers kAnswers in order and reads one server line after each answer, except after
  // "size ok", where it reads the blocks and goes straight on to "file ok"; so the lines collect
  // start, name, size, hash and end.
  Exchange Run(const std::string& path, bool compress, bool& sent, int wrongStep = -1,
               const std::string& wrongLine = "") {
    static const char* const kAnswers[] = {
        "wait_for_file", "file_transfer_start ok", "filename ok", "size ok", "file ok", "hash ok"};
    auto [peer, fd] = SocketPeer::Pair();
    Exchange exchange;
    ct_Connection conn;
    conn.AttachClient(fd);
    ct_Conversion conversion(&conn, 3);
    std::thread client([&, &peer = peer] {
      for (int step = 0; step < 6; ++step) {
        const bool wrong = step == wrongStep;
        // A failed send means the server's end is gone, and the client stops.
        if (!peer.Send((wrong ? wrongLine : std::string(kAnswers[step])) + "\n")) return;
        if (step == 3 && !wrong) {
          exchange.file = block_codec::Assemble(block_codec::Parse(block_codec::ReadBlocks(peer)), exchange.inflatedOk);
          continue;
        }
        const std::string line = peer.ReceiveLine();
        exchange.lines.push_back(line);
        // After a wrong line the client reads only its reply, and after an error line the server
        // sends nothing more.
        if (wrong || line.rfind("File transfer error", 0) == 0) return;
      }
    });
    // SendFile runs on this thread while the client answers; exchange is written only by the
    // client and read here after the join.
    sent = conversion.SendFile(path, compress);
    client.join();
    return exchange;
  }
};

TEST_F(SendFileTest, AResultFileGoesWithItsNameSizeBlocksAndHash) {
  const std::string bytes = block_codec::RandomBytes(100000, 5);
  sandbox_.WriteFile("C:\\out\\result.pdf", bytes);
  for (const bool compress : {false, true}) {
    bool sent = false;
    const Exchange exchange = Run("C:\\out\\result.pdf", compress, sent);
    EXPECT_TRUE(sent);
    EXPECT_EQ(exchange.lines,
              (std::vector<std::string>{"file_transfer_start", "result.pdf", "100000", "0", "file_transfer_end"}));
    EXPECT_EQ(exchange.file, bytes);
    EXPECT_TRUE(exchange.inflatedOk);
  }
}

TEST_F(SendFileTest, EachWrongAcknowledgementEndsTheExchange) {
  sandbox_.WriteFile("C:\\out\\result.kvr", "container bytes");
  // A wrong line at step 3 makes the client read a reply instead of blocks; "wait_for_file " with
  // its trailing space shows that lines must match exactly.
  const std::pair<int, const char*> cases[] = {{0, "wait_for_file "}, {1, "OK"},       {2, "filename OK"},
                                               {3, "size"},           {4, "file bad"}, {5, ""}};
  for (const auto& [step, line] : cases) {
    bool sent = true;
    const Exchange exchange = Run("C:\\out\\result.kvr", false, sent, step, line);
    EXPECT_FALSE(sent) << step;
    ASSERT_FALSE(exchange.lines.empty()) << step;
    EXPECT_EQ(exchange.lines.back(), std::string("File Transfer Command unknown: ") + line) << step;
  }
}

TEST_F(SendFileTest, AMissingOrEmptyFileIsRefusedBeforeItsSize) {
  sandbox_.WriteFile("C:\\out\\empty.pdf", "");
  // A missing file, an empty one and a folder each get the start and the name, then the error
  // where the size would go: three lines in all.
  for (const char* path : {"C:\\out\\missing.pdf", "C:\\out\\empty.pdf", "C:\\out"}) {
    bool sent = true;
    const Exchange exchange = Run(path, false, sent);
    EXPECT_FALSE(sent);
    ASSERT_EQ(exchange.lines.size(), 3u) << path;
    EXPECT_EQ(exchange.lines[2], std::string("File transfer error: non-existing or empty file: ") + path);
  }
}

TEST_F(SendFileTest, AFailedBlockSendEndsTheExchange) {
  sandbox_.WriteFile("C:\\out\\result.pdf", block_codec::RandomBytes(100000, 6));
  // The three lines go out; the first block does not.
  xtplatform::GetHooks().net.FailNext(xtplatform::NetOp::Send, 1, WSAECONNRESET, 3);
  LogCapture log;
  auto [peer, fd] = SocketPeer::Pair();
  ct_Connection conn;
  conn.AttachClient(fd);
  ct_Conversion conversion(&conn, 3);
  // All four acknowledgements are queued up front, so the server never waits and no client thread
  // is needed.
  peer.Send("wait_for_file\nfile_transfer_start ok\nfilename ok\nsize ok\n");
  EXPECT_FALSE(conversion.SendFile("C:\\out\\result.pdf", false));
  EXPECT_TRUE(log.Has("SOCKET ERROR - Failed send(): Connection reset by peer (10054)"));
  // The failed send ends the exchange but leaves the connection's status at server up.
  EXPECT_EQ(conn.GetCurrentStatus(), ct_Connection::ec_ServerUp);
  // Only the three lines reached the client before its end was closed.
  EXPECT_EQ(Lines(peer.ReceiveUntilClosed()),
            (std::vector<std::string>{"file_transfer_start", "result.pdf", "100000"}));
}

}  // namespace
