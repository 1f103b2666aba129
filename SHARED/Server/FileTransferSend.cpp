/*
 * Sends a file to the client as a run of fixed-size blocks, either plain or deflated. SendFileData
 * and SendFileDataCompressed fill the payload area of one SendBuffer and hand it to
 * SendFileTransferBlock. That function frames the payload, sends it, and returns how many bytes it
 * could not fit, so the next fill starts after them. Both senders end with a block flagged last.
 * Any failure is logged and closes the client through Abandon.
 */
#include <zlib.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Connection.h"
#include "ServerTrace.h"
#include "WriteLog.h"
#include "platform/win_streams.h"

using namespace file_transfer;

namespace {

constexpr int kFailure = 6;
// The compressing sender reads ten payloads at a time.
constexpr std::size_t kReadChunk = 10 * kFullPayload;

// A send that cannot go on is logged and closes the client, so that the
// dialogue ends at its next line.
bool Abandon(ct_Connection& conn, int line, const char* function, const char* text) {
  WriteLog(ServerTitle("FileTransfer", line, function), text, kFailure);
  conn.closeClient();
  return false;
}

// Reads up to `size` bytes; false on a read error (not at the end).
bool ReadSome(std::ifstream& file, std::uint8_t* into, std::size_t size, std::size_t& got) {
  file.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(size));
  got = static_cast<std::size_t>(file.gcount());
  // A short read at the end of the file sets only the fail bit, so only bad() counts as an error;
  // gcount still reports the bytes of that last read.
  return !file.bad();
}

// Owns a deflate stream. deflateEnd runs only when deflateInit succeeded, so Ok() must be checked
// before Stream() is used.
class Deflater {
 public:
  explicit Deflater(int level) { ok_ = deflateInit(&stream_, level) == Z_OK; }
  ~Deflater() {
    if (ok_) deflateEnd(&stream_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  bool Ok() const { return ok_; }
  z_stream& Stream() { return stream_; }

 private:
  z_stream stream_{};
  bool ok_ = false;
};

}  // namespace

// Frames `count` payload bytes as one block of kBlockSize bytes and sends it. Returns -1 on an
// oversized count or a failed send; otherwise returns the number of bytes left over at the
// payload's start for the caller's next block.
int ct_Connection::SendFileTransferBlock(SendBuffer& buffer, std::size_t count, bool last, bool compressed,
                                         bool flush) {
  if (count > kFullPayload) return -1;
  std::uint8_t* payload = buffer.Payload();
  const std::uint8_t* start = nullptr;
  std::size_t carried = 0;
  const std::uint8_t compressedFlag = compressed ? kCompressed : 0;
  // A full payload takes a one-byte header written just before it, so the block starts one byte
  // ahead of the payload.
  if (count == kFullPayload) {
    start = payload - 1;
    payload[-1] = static_cast<std::uint8_t>(kFull | (last ? kLast : 0) | compressedFlag);
  } else {
    // A shorter payload takes a three-byte header: flags, then the count low byte first. A count
    // above kMaxCountedPayload leaves the excess carried, and the last flag waits for the block
    // that carries nothing over.
    const std::size_t sent = std::min(count, kMaxCountedPayload);
    carried = count - sent;
    start = buffer.bytes;
    buffer.bytes[0] = static_cast<std::uint8_t>((last && carried == 0 ? kLast : 0) | compressedFlag);
    buffer.bytes[1] = static_cast<std::uint8_t>(sent & 0xff);
    buffer.bytes[2] = static_cast<std::uint8_t>(sent >> 8);
    // The filler carries nothing of an earlier block.
    std::memset(payload + sent, 0, kMaxCountedPayload - sent);
  }
  if (!SendAll(reinterpret_cast<const char*>(start), kBlockSize)) {
    FailClient(ServerTitle("FileTransfer", __LINE__, "ct_Connection::SendFileTransferBlock"), "Failed send()");
    return -1;
  }
  if (carried == 0) return 0;
  // The excess moves to the payload's start. On a last or flushed block it goes out at once in one
  // more block; otherwise the caller appends the next read after it.
  std::memmove(payload, payload + kMaxCountedPayload, carried);
  if (last || flush) return SendFileTransferBlock(buffer, carried, last, compressed, false) < 0 ? -1 : 0;
  return static_cast<int>(carried);
}

bool ct_Connection::SendFileData(const std::string& path) {
  const char* const function = "ct_Connection::SendFileData";
  std::ifstream file = xtplatform::OpenInputStream(path);
  if (!file) return Abandon(*this, __LINE__, function, "Failed send: error opening file!");
  auto buffer = std::make_unique<SendBuffer>();
  std::size_t carried = 0;
  for (;;) {
    std::size_t got = 0;
    if (!ReadSome(file, buffer->Payload() + carried, kFullPayload - carried, got)) {
      return Abandon(*this, __LINE__, function, "Failed send: error reading file!");
    }
    // got is 0 only at the end of the file, because carried always stays below kFullPayload, so
    // each read asks for at least one byte.
    if (got == 0) break;
    const int next = SendFileTransferBlock(*buffer, carried + got, false, false, false);
    if (next < 0) return false;
    carried = static_cast<std::size_t>(next);
  }
  file.close();
  // The closing block carries whatever is still carried, possibly nothing, and is flagged last.
  return SendFileTransferBlock(*buffer, carried, true, false, false) == 0;
}

bool ct_Connection::SendFileDataCompressed(const std::string& path, int level) {
  const char* const function = "ct_Connection::SendFileDataCompressed";
  Deflater deflater(level);
  if (!deflater.Ok()) return Abandon(*this, __LINE__, function, "Failed send: compression init error!");
  std::ifstream file = xtplatform::OpenInputStream(path);
  if (!file) return Abandon(*this, __LINE__, function, "Failed send: error opening file!");
  auto buffer = std::make_unique<SendBuffer>();
  // Filled by each read before it is used: no need to clear it first.
  const auto chunk = std::make_unique_for_overwrite<std::uint8_t[]>(kReadChunk);
  z_stream& stream = deflater.Stream();
  // Deflate writes straight into the buffer's payload, so a full output area is exactly a full
  // block.
  const auto resetOutput = [&] {
    stream.next_out = buffer->Payload();
    stream.avail_out = static_cast<uInt>(kFullPayload);
  };
  // Sends the output area once it is full.
  const auto sendWhenFull = [&] {
    if (stream.avail_out != 0) return true;
    // flush makes no difference here, since a full payload leaves nothing carried.
    if (SendFileTransferBlock(*buffer, kFullPayload, false, true, true) < 0) return false;
    resetOutput();
    return true;
  };
  const auto compressionError = [&](int line) {
    return Abandon(*this, line, function, "Failed send: compression error!");
  };
  resetOutput();

  for (;;) {
    std::size_t got = 0;
    if (!ReadSome(file, chunk.get(), kReadChunk, got)) {
      return Abandon(*this, __LINE__, function, "Failed send: error reading file!");
    }
    if (got == 0) break;
    stream.next_in = chunk.get();
    stream.avail_in = static_cast<uInt>(got);
    while (stream.avail_in > 0) {
      // The output is sent when full before each deflate call, so every call has room to write.
      if (!sendWhenFull()) return false;
      if (deflate(&stream, Z_NO_FLUSH) != Z_OK) return compressionError(__LINE__);
    }
  }
  file.close();

  for (;;) {
    if (!sendWhenFull()) return false;
    // Z_OK from Z_FINISH means output is still pending; the loop sends the full area and calls
    // again until Z_STREAM_END.
    const int result = deflate(&stream, Z_FINISH);
    if (result == Z_STREAM_END) break;
    if (result != Z_OK) return compressionError(__LINE__);
  }
  const std::size_t rest = kFullPayload - stream.avail_out;
  // The partial tail is sent with flush, so any bytes a counted block cannot fit go out now rather
  // than being carried.
  if (rest > 0 && SendFileTransferBlock(*buffer, rest, false, true, true) < 0) return false;
  // The end block stands outside the compressed stream.
  return SendFileTransferBlock(*buffer, 0, true, false, false) == 0;
}
