#include <charconv>
#include <cstdint>
#include <string>

#include "Connection.h"
#include "ConversionBase.h"
#include "ServerTrace.h"
#include "WriteLog.h"
#include "platform/win_files.h"

namespace {

constexpr int kTraffic = 4;
constexpr int kWarning = 5;
// Why a name was refused, for the operator.
constexpr int kRefusal = 7;
constexpr char kLineEnd = '\n';
// Deflate level of result files: speed matters more than size on a network.
constexpr int kSendLevel = 1;

// Size of a file, 0 when it does not exist (or is not a file).
std::uint64_t FileSize(const std::string& path) {
  struct _stat info;
  if (_stat(path.c_str(), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG || info.st_size < 0) return 0;
  return static_cast<std::uint64_t>(info.st_size);
}

// The name a received file takes: the client's name after its last '/' or
// '\', so that it lands in the folder given; "" when nothing usable is left.
std::string ReceivedFileName(const std::string& line) {
  const std::size_t separator = line.find_last_of("/\\");
  std::string name = separator == std::string::npos ? line : line.substr(separator + 1);
  return ct_ConversionBase::IsPlainFileName(name) ? name : "";
}

// The size a client announced, when it is a plain decimal number.
bool ParseSize(const std::string& line, std::uint64_t& size) {
  const char* const end = line.data() + line.size();
  const auto [stop, error] = std::from_chars(line.data(), end, size);
  return !line.empty() && error == std::errc() && stop == end;
}

}  // namespace

std::string ct_ConversionBase::NameRefusal(const std::string& folder, const std::string& name) {
  const std::string title = ServerTitle("ConversionBase", __LINE__, "ct_ConversionBase::NameRefusal");
  if (!name.empty() && (name.back() == '.' || name.back() == ' ')) {
    WriteLog(title, "Refused: the name '" + name + "' ends in '" + name.back() + "', which no file name may", kRefusal);
    return "target file name not allowed.";
  }
  const std::size_t length = folder.size() + 1 + name.size();
  if (length > kMaxPath) {
    WriteLog(title,
             "Refused: the name '" + name + "' makes a path of " + std::to_string(length) + " characters; at most " +
                 std::to_string(kMaxPath) + " fit",
             kRefusal);
    return "target file name too long.";
  }
  return "";
}

bool ct_ConversionBase::IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f || c == '/' || c == '\\') return false;
  }
  return true;
}

bool ct_ConversionBase::SendFile(const std::string& path, bool compress) {
  const char* const function = "ct_ConversionBase::SendFile";
  WriteLog(ServerTitle("ConversionBase", __LINE__, function), "Start", kTraffic);
  ct_Connection& conn = *m_conn;
  // Every client line must be the one expected; any other ends the exchange.
  const auto expect = [&](const char* expected) {
    const std::string line = conn.readLine(true, kLineEnd);
    if (line == expected) return true;
    conn.writeLine("File Transfer Command unknown: " + line, true, kLineEnd);
    return false;
  };

  if (!expect("wait_for_file")) return false;
  conn.writeLine("file_transfer_start", true, kLineEnd);
  if (!expect("file_transfer_start ok")) return false;
  const std::size_t separator = path.rfind('\\');
  conn.writeLine(separator == std::string::npos ? path : path.substr(separator + 1), true, kLineEnd);
  if (!expect("filename ok")) return false;
  const std::uint64_t size = FileSize(path);
  if (size == 0) {
    conn.writeLine("File transfer error: non-existing or empty file: " + path, true, kLineEnd);
    return false;
  }
  conn.writeLine(std::to_string(size), true, kLineEnd);
  if (!expect("size ok")) return false;
  if (!(compress ? conn.SendFileDataCompressed(path, kSendLevel) : conn.SendFileData(path))) {
    conn.writeLine("Result file transfer error.", true, kLineEnd);
    return false;
  }
  if (!expect("file ok")) return false;
  // No hash is computed: the line is always "0".
  conn.writeLine("0", true, kLineEnd);
  if (!expect("hash ok")) return false;
  conn.writeLine("file_transfer_end", true, kLineEnd);
  return true;
}

std::string ct_ConversionBase::ReceiveFile(const std::string& folder, bool& compressed) {
  const char* const function = "ct_ConversionBase::ReceiveFile";
  WriteLog(ServerTitle("ConversionBase", __LINE__, function), "Start", kTraffic);
  compressed = false;
  ct_Connection& conn = *m_conn;
  const auto refuse = [&](const std::string& reply) {
    conn.writeLine(reply, true, kLineEnd);
    return std::string();
  };

  const std::string start = conn.readLine(true, kLineEnd);
  if (start != "file_transfer_start") return refuse("File Transfer Command unknown: " + start);
  conn.writeLine("file_transfer_start ok", true, kLineEnd);

  const std::string name = ReceivedFileName(conn.readLine(true, kLineEnd));
  if (name.empty()) return refuse("target file name missing.");
  if (const std::string refusal = NameRefusal(folder, name); !refusal.empty()) return refuse(refusal);
  conn.writeLine("filename ok", true, kLineEnd);

  const std::string sizeLine = conn.readLine(true, kLineEnd);
  if (sizeLine.empty()) return refuse("target file size missing.");
  conn.writeLine("size ok", true, kLineEnd);

  const std::string path = folder + "\\" + name;
  if (!conn.ReceiveFileData(path, compressed)) return refuse("target file transfer error.");
  if (m_incomingFolder) {
    // The file goes with the job's folder when that is cleared.
    if (m_sourceFile && m_sourceFile->GetName() != name) m_earlierFiles.push_back(std::move(m_sourceFile));
    if (!m_sourceFile) {
      m_sourceFile = NewNode<File>(kFileLabel, ServerTitle("ConversionBase", __LINE__, function), name,
                                   m_incomingFolder.get(), false);
    }
  }
  std::uint64_t announced = 0;
  const std::uint64_t received = FileSize(path);
  if (ParseSize(sizeLine, announced) && announced != received) {
    WriteLog(ServerTitle("ConversionBase", __LINE__, function),
             "Warning: the client announced " + sizeLine + " bytes, " + std::to_string(received) + " arrived.",
             kWarning);
  }
  conn.writeLine("file ok", true, kLineEnd);

  // The hash line is not checked beyond being there.
  if (conn.readLine(true, kLineEnd).empty()) return refuse("target file hash missing.");
  conn.writeLine("hash ok", true, kLineEnd);
  return path;
}
