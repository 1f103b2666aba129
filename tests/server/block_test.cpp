// File-transfer blocks: what the senders put on the wire (read back with the
// tests' own reading of the format), what the receiver accepts and refuses,
// and whole files through socket pairs in both directions, byte for byte.
#include <filesystem>
#include <thread>

#include "block_codec.h"
#include "platform/hooks.h"
#include "platform/winsock.h"
#include "server_test_support.h"

namespace {

using server_test::LogCapture;
using server_test::ServerTest;
using server_test::SocketPeer;

using Flags = std::vector<std::pair<int, std::size_t>>;

// Each helper puts a ct_Connection on one end of a socket pair and a SocketPeer on the other,
// driving the peer from a second thread so that neither side waits forever on the other.
class BlockTest : public ServerTest {
 protected:
  // Every call overwrites the same sandbox file, so each case's input replaces the one before.
  std::string WriteInput(const std::string& bytes) {
    sandbox_.WriteFile("C:\\in.bin", bytes);
    return "C:\\in.bin";
  }

  // The blocks a sender puts on the wire for `bytes`, and its result.
  std::vector<block_codec::Block> Sent(const std::string& bytes, bool compressed, bool& sent) {
    const std::string path = WriteInput(bytes);
    auto [peer, fd] = SocketPeer::Pair();
    ct_Connection conn;
    conn.AttachClient(fd);
    std::string wire;
    // Reading runs alongside the send because the sender's writes can block once the socket
    // buffers fill. The binding is captured through an init-capture because structured bindings
    // cannot be named in a lambda capture before C++20.
    std::thread reader([&peer = peer, &wire] { wire = block_codec::ReadBlocks(peer); });
    sent = compressed ? conn.SendFileDataCompressed(path, 1) : conn.SendFileData(path);
    reader.join();
    // Parse keeps only whole blocks, so a block cut short by the sender would be missing from the
    // comparison rather than half present.
    return block_codec::Parse(wire);
  }

  // Reduces each block to a (flags, payload size) pair so a whole layout compares as one vector; a
  // 1-byte plain file gives {{0x00, 1}, {0x02, 0}}.
  static Flags FlagsOf(const std::vector<block_codec::Block>& blocks) {
    Flags flags;
    for (const auto& block : blocks) flags.emplace_back(block.flags, block.payload.size());
    return flags;
  }

  // Receives `wire` as a client's upload into C:\out.bin.
  bool Receive(const std::string& wire, bool& compressed, bool closeAfter = true) {
    auto [peer, fd] = SocketPeer::Pair();
    ct_Connection conn;
    conn.AttachClient(fd);
    // Shutting down the write side lets the receiver see the stream end instead of waiting for
    // more; the "peer gone mid-file" case depends on it.
    std::thread writer([&peer = peer, &wire, closeAfter] {
      peer.Send(wire);
      if (closeAfter) peer.ShutdownWrite();
    });
    const bool received = conn.ReceiveFileData("C:\\out.bin", compressed);
    writer.join();
    return received;
  }

  // Refused uploads are checked with this: the receiver must leave no partial output behind.
  bool OutputExists() const { return std::filesystem::exists(sandbox_.Native("C:\\out.bin")); }
};

TEST_F(BlockTest, PlainFilesGoInBlocksOfTheirSize) {
  // A full block is the 31944-byte block less its flag byte, and a plain block with a length field
  // holds at most 31941 (31944 - 1 - 2).
  constexpr std::size_t kFull = 31943;
  const struct {
    std::size_t size;
    Flags blocks;
  } cases[] = {
      {0, {{0x02, 0}}},
      {1, {{0x00, 1}, {0x02, 0}}},
      {31941, {{0x00, 31941}, {0x02, 0}}},
      {31942, {{0x00, 31941}, {0x02, 1}}},
      {kFull, {{0x01, kFull}, {0x02, 0}}},
      {kFull + 1, {{0x01, kFull}, {0x00, 1}, {0x02, 0}}},
      {2 * kFull, {{0x01, kFull}, {0x01, kFull}, {0x02, 0}}},
      {100000, {{0x01, kFull}, {0x01, kFull}, {0x01, kFull}, {0x00, 100000 - 3 * kFull}, {0x02, 0}}},
  };
  for (const auto& c : cases) {
    // The size doubles as the seed, so each case gets distinct bytes that are the same on every
    // run.
    const std::string bytes = block_codec::RandomBytes(c.size, static_cast<unsigned>(c.size));
    bool sent = false;
    const auto blocks = Sent(bytes, false, sent);
    EXPECT_TRUE(sent) << c.size;
    EXPECT_EQ(FlagsOf(blocks), c.blocks) << c.size;
    bool ok = false;
    EXPECT_EQ(block_codec::Assemble(blocks, ok), bytes) << c.size;
  }
}

TEST_F(BlockTest, CompressedFilesAreOneStreamInFullBlocksThenTheEndBlock) {
  {
    bool sent = false;
    const auto blocks = Sent("", true, sent);
    EXPECT_TRUE(sent);
    // The stream's end still travels, then the end block outside it.
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].flags, 0x08);
    EXPECT_GT(blocks[0].payload.size(), 0u);
    EXPECT_EQ(FlagsOf({blocks[1]}), (Flags{{0x02, 0}}));
    bool ok = false;
    EXPECT_EQ(block_codec::Assemble(blocks, ok), "");
    EXPECT_TRUE(ok);
  }
  // 200000 random bytes barely shrink and 3 MiB of text shrinks a lot, yet both still fill several
  // blocks of the stream.
  for (const std::string& bytes : {block_codec::RandomBytes(200000, 7), block_codec::Text(3 << 20)}) {
    bool sent = false;
    const auto blocks = Sent(bytes, true, sent);
    EXPECT_TRUE(sent);
    ASSERT_GE(blocks.size(), 2u);
    // All blocks but the last two must be 0x09, full (0x01) and in the stream (0x08); only the
    // 0x08 bit is required of the one before the end block, which may be shorter.
    for (std::size_t i = 0; i + 2 < blocks.size(); ++i) EXPECT_EQ(blocks[i].flags, 0x09) << i;
    EXPECT_TRUE(blocks[blocks.size() - 2].flags & 0x08);
    EXPECT_EQ(FlagsOf({blocks.back()}), (Flags{{0x02, 0}}));
    bool ok = false;
    EXPECT_EQ(block_codec::Assemble(blocks, ok), bytes);
    EXPECT_TRUE(ok);
  }
}

TEST_F(BlockTest, TheReceiverTakesPlainCompressedAndBufferedBlocks) {
  const std::string bytes = block_codec::Text(100000);
  for (const bool compressed : {false, true}) {
    // Starting from the opposite value proves the receiver really sets the flag rather than
    // leaving it untouched.
    bool wasCompressed = !compressed;
    EXPECT_TRUE(Receive(block_codec::EncodeFile(bytes, compressed), wasCompressed));
    EXPECT_EQ(wasCompressed, compressed);
    EXPECT_EQ(sandbox_.ReadFile("C:\\out.bin"), bytes);
  }
  // A full last block, and a compressed flag seen once marks the whole file.
  bool wasCompressed = false;
  const std::string full(31943, 'f');
  // 0x03 is a full block (0x01) that is also the last (0x02), so a one-block file needs no
  // separate end block.
  EXPECT_TRUE(Receive(block_codec::Encode(0x03, full), wasCompressed));
  EXPECT_FALSE(wasCompressed);
  EXPECT_EQ(sandbox_.ReadFile("C:\\out.bin"), full);

  // Bytes the line reader took in beyond the last line are the first block's.
  auto [peer, fd] = SocketPeer::Pair();
  ct_Connection conn;
  conn.AttachClient(fd);
  // readLine may pull the start of the first block into its buffer along with the line;
  // ReceiveFileData must take those bytes first, or the file would start mid-block.
  peer.Send("size line\n" + block_codec::EncodeFile("after the line", false));
  EXPECT_EQ(conn.readLine(true, '\n'), "size line");
  EXPECT_TRUE(conn.ReceiveFileData("C:\\out.bin", wasCompressed));
  EXPECT_EQ(sandbox_.ReadFile("C:\\out.bin"), "after the line");
}

// Each refused upload is logged, closes the client and leaves no file.
TEST_F(BlockTest, TheReceiverRefusesBadBlocksAndLeavesNoPartialFile) {
  // A 1 MiB cap: one byte over it fails as plain data, and 64 MiB of zeros deflate to a small
  // upload that only passes the cap once inflated.
  xtplatform::GetHooks().serverLimits.uploadBytes = 1 << 20;
  // A valid first block means some data is already written before each failure, so the no-file
  // check covers removing a partial file.
  const std::string head = block_codec::Encode(0x00, "partial data");
  const std::string stream = block_codec::Deflate(block_codec::Text(200000));
  const struct {
    const char* name;
    std::string wire;
    const char* log;
  } cases[] = {
      {"length over 31941", head + block_codec::EncodeWithLength(0x00, "", 31942),
       "Failed receive: file transfer error! (Header: bytes to write invalid!)"},
      {"canceled with data", head + block_codec::Encode(0x04, "more"),
       "Failed receive: file transfer canceled by user!"},
      {"broken stream", block_codec::Encode(0x08, "this is not deflate data") + block_codec::Encode(0x02, ""),
       "Failed receive: DeCompression error!"},
      {"stream cut short",
       block_codec::Encode(0x08, stream.substr(0, stream.size() / 2)) + block_codec::Encode(0x02, ""),
       "Failed receive: DeCompression error!"},
      {"plain past the cap", block_codec::EncodeFile(block_codec::RandomBytes((1 << 20) + 1, 3), false),
       "Failed receive: error writing file!"},
      {"inflates past the cap", block_codec::EncodeFile(std::string(64 << 20, '\0'), true),
       "Failed receive: error writing file!"},
      {"peer gone mid-file", head, nullptr},
  };
  for (const auto& c : cases) {
    // A fresh capture per case, so each log check sees only that case's messages.
    LogCapture log;
    bool compressed = false;
    EXPECT_FALSE(Receive(c.wire, compressed)) << c.name;
    EXPECT_FALSE(OutputExists()) << c.name;
    if (c.log) {
      EXPECT_TRUE(log.Has(c.log)) << c.name << "\n" << log.Text();
    } else {
      // A client that closed is no socket failure.
      EXPECT_FALSE(log.Has("SOCKET ERROR")) << c.name;
    }
  }
  // Exactly the cap is allowed, plain and inflated.
  for (const bool compressed : {false, true}) {
    const std::string bytes(1 << 20, 'c');
    bool wasCompressed = false;
    EXPECT_TRUE(Receive(block_codec::EncodeFile(bytes, compressed), wasCompressed));
    EXPECT_EQ(std::filesystem::file_size(sandbox_.Native("C:\\out.bin")), bytes.size());
  }
}

TEST_F(BlockTest, FailedReceivesAndFilesThatCannotBeMadeEndTheTransfer) {
  {
    // A receive part-way through the upload fails with a connection reset; the half-written output
    // must be gone.
    xtplatform::GetHooks().net.FailNext(xtplatform::NetOp::Recv, 1, WSAECONNRESET, 2);
    LogCapture log;
    bool compressed = false;
    EXPECT_FALSE(Receive(block_codec::EncodeFile(block_codec::Text(200000), false), compressed));
    EXPECT_TRUE(log.Has("SOCKET ERROR - Failed recv(): Connection reset by peer (10054)"));
    EXPECT_FALSE(OutputExists());
  }
  auto [peer, fd] = SocketPeer::Pair();
  ct_Connection conn;
  conn.AttachClient(fd);
  LogCapture log;
  bool compressed = true;
  // The folder C:\missing does not exist, so the output cannot be created; the flag is reset to
  // false and the client is no longer counted as connected.
  EXPECT_FALSE(conn.ReceiveFileData("C:\\missing\\out.bin", compressed));
  EXPECT_FALSE(compressed);
  EXPECT_TRUE(log.Has("Failed receive: error creating file!"));
  EXPECT_EQ(conn.GetCurrentStatus(), ct_Connection::ec_ServerUp);
}

TEST_F(BlockTest, SendsFailWhenTheFileOrThePeerIsGone) {
  auto [peer, fd] = SocketPeer::Pair();
  ct_Connection conn;
  conn.AttachClient(fd);
  {
    LogCapture log;
    EXPECT_FALSE(conn.SendFileData("C:\\missing.bin"));
    EXPECT_TRUE(log.Has("Failed send: error opening file!"));
  }
  auto [peer2, fd2] = SocketPeer::Pair();
  // AttachClient on a new pair replaces the client, so one connection runs all three failures.
  conn.AttachClient(fd2);
  {
    LogCapture log;
    EXPECT_FALSE(conn.SendFileDataCompressed("C:\\missing.bin", 1));
    EXPECT_TRUE(log.Has("Failed send: error opening file!"));
  }
  auto [peer3, fd3] = SocketPeer::Pair();
  conn.AttachClient(fd3);
  // The peer is closed before the send, so a 100000-byte send meets a reset.
  peer3.Close();
  const std::string path = WriteInput(block_codec::RandomBytes(100000, 1));
  LogCapture log;
  EXPECT_FALSE(conn.SendFileData(path));
  EXPECT_TRUE(log.Has("SOCKET ERROR - Failed send(): Connection reset by peer (10054)"));
}

// A sender and a receiver, each a connection on one end of a socket pair.
TEST_F(BlockTest, FilesCrossSocketPairsByteForByteBothWays) {
  // An empty file, one byte past a plain block, 1 MiB + 7 (not a whole number of blocks), and 3
  // MiB of text.
  const std::string files[] = {"", block_codec::RandomBytes(31942, 1), block_codec::RandomBytes((1 << 20) + 7, 2),
                               block_codec::Text(3 << 20)};
  for (const bool shortCalls : {false, true}) {
    for (const std::string& bytes : files) {
      for (const bool compressed : {false, true}) {
        const std::string path = WriteInput(bytes);
        auto [peer, fd] = SocketPeer::Pair();
        ct_Connection sender;
        ct_Connection receiver;
        sender.AttachClient(fd);
        // Release hands the peer's descriptor to the second connection, so both ends run the
        // server's own code.
        receiver.AttachClient(peer.Release());
        if (shortCalls) {
          // Receives are capped at 1000 bytes and sends at 777, so blocks and the stream arrive
          // split across calls; the huge count covers every call of the transfer.
          xtplatform::GetHooks().net.ShortenNext(xtplatform::NetOp::Recv, 1 << 30, 1000);
          xtplatform::GetHooks().net.ShortenNext(xtplatform::NetOp::Send, 1 << 30, 777);
        }
        bool sent = false;
        std::thread sending(
            [&] { sent = compressed ? sender.SendFileDataCompressed(path, 1) : sender.SendFileData(path); });
        bool wasCompressed = !compressed;
        EXPECT_TRUE(receiver.ReceiveFileData("C:\\out.bin", wasCompressed));
        sending.join();
        // Reset after the join, so the shortened calls cannot carry into the next iteration.
        xtplatform::GetHooks().net.Reset();
        EXPECT_TRUE(sent);
        EXPECT_EQ(wasCompressed, compressed);
        // Compared with == so that a failure prints only the size and mode, not megabytes of
        // bytes.
        EXPECT_TRUE(sandbox_.ReadFile("C:\\out.bin") == bytes) << bytes.size() << " " << compressed;
      }
    }
  }
}

}  // namespace
