#include <algorithm>
#include <fstream>
#include <string>
#include <string_view>

#include "DN/Conversion.h"
#include "DN/ServerSession.h"
#include "fuzz_session.h"
#include "platform/paths.h"
#include "server_fuzz.h"

namespace server_fuzz {

namespace {

constexpr std::size_t kBlock = 31944;
constexpr std::size_t kFullPayload = kBlock - 1;
// Each round of a session takes at least a line; beyond this many the rest
// of an input only repeats what was read.
constexpr std::size_t kMaxRounds = 64;

std::string_view View(const std::uint8_t* data, std::size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

// The result file the server offers in every round of a session: short, so
// that its blocks fit the pair's buffer.
const std::string& ResultFile() {
  static const std::string path = WriteWorkFile("result.pdf", "%PDF-1.4 a result of the job\n");
  return path;
}

// The conversion of a job, standing in for the host's: a small result
// written where the job asks, and only inside the targets' folder.
class StandInConversion : public ct_ConversionBase {
 public:
  using ct_ConversionBase::ct_ConversionBase;
  bool doExport(int outputType, const std::string& sourcePath, const std::string& targetPath) override {
    if (outputType == sft_Jpeg || !xtplatform::PathIsInside(targetPath, WorkFolder())) return false;
    const auto native = xtplatform::ToNativePath(targetPath);
    if (!native) return false;
    std::ofstream(*native, std::ios::binary | std::ios::trunc) << "result of " << sourcePath;
    return true;
  }
  bool CloseAllDocuments() override { return true; }
};

void ReceiveOne(ct_Connection& conn) {
  bool compressed = false;
  const std::string path = WorkPath("received.bin");
  conn.ReceiveFileData(path, compressed);
  RemoveWorkFile(path);
}

}  // namespace

void FuzzSession(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = View(data, size);
  const std::string& result = ResultFile();
  FedConnection session(input);
  ct_Connection& conn = session.Conn();
  ct_Conversion conversion(&conn, 3);
  const std::size_t rounds = std::min<std::size_t>(std::count(input.begin(), input.end(), '\n') + 2, kMaxRounds);
  // Once the client's bytes are used up, a further round only reads the
  // end of its stream again.
  const auto goesOn = [&conn] { return conn.GetCurrentStatus() >= ct_Connection::ec_ClientConnected && !conn.PeerEnded(); };
  for (std::size_t round = 0; round < rounds && goesOn(); ++round) {
    bool compressed = false;
    const std::string received = conversion.ReceiveFile(WorkFolder(), compressed);
    if (!received.empty()) RemoveWorkFile(received);
    session.DropReplies();
    if (!goesOn()) break;
    conversion.SendFile(result, compressed);
    session.DropReplies();
  }
}

void FuzzBlocks(const std::uint8_t* data, std::size_t size) {
  FedConnection session(View(data, size));
  ReceiveOne(session.Conn());
}

void FuzzInflate(const std::uint8_t* data, std::size_t size) {
  std::string_view stream = View(data, size);
  std::string wire;
  while (stream.size() >= kFullPayload) {
    wire += '\x09';
    wire += stream.substr(0, kFullPayload);
    stream.remove_prefix(kFullPayload);
  }
  std::string block(kBlock, '\0');
  block[0] = '\x08';
  block[1] = static_cast<char>(stream.size() & 0xff);
  block[2] = static_cast<char>(stream.size() >> 8);
  block.replace(3, stream.size(), stream);
  block.resize(kBlock);
  wire += block;
  std::string end(kBlock, '\0');
  end[0] = '\x02';
  wire += end;
  FedConnection session(wire);
  ReceiveOne(session.Conn());
}

void FuzzCommands(const std::uint8_t* data, std::size_t size) {
  const std::string input = "quietharborlamp\n" + std::string(View(data, size));
  FedConnection session(input, true);
  bool halt = false;
  commandLoopRun(session.Conn(), halt);
}

void FuzzJob(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  FedConnection session(View(data + 1, size - 1));
  // Ten types: 0..8 and one that is none.
  StandInConversion job(&session.Conn(), data[0] % 10);
  job.Run();
}

}  // namespace server_fuzz
