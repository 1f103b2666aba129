#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "Connection.h"
#include "ServerLimits.h"
#include "ServerTrace.h"
#include "WriteLog.h"
#include "platform/win_files.h"
#include "platform/win_streams.h"
#include "platform/winsock.h"

using namespace file_transfer;

namespace {

constexpr int kFailure = 6;
// Inflated output is written four blocks at a time.
constexpr std::size_t kInflateBuffer = 4 * kBlockSize;

std::string Title(int line) { return ServerTitle("FileTransfer", line, "ct_Connection::ReceiveFileData"); }

// The bytes of one received file on their way to disk: written as they
// come, or inflated first once a block says the client compresses. Both the
// bytes received and the bytes written are held to the upload limit.
class FileSink {
 public:
  explicit FileSink(std::ofstream& file)
      : file_(file), limit_(UploadLimit()), output_(std::make_unique_for_overwrite<std::uint8_t[]>(kInflateBuffer)) {}
  ~FileSink() {
    if (inflating_) inflateEnd(&stream_);
  }
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  enum class Result { Ok, InitFailed, DataError, WriteFailed, OverLimit };

  bool Inflating() const { return inflating_; }
  // A compressed file is whole only once its stream has ended.
  bool Complete() const { return !inflating_ || streamEnded_; }

  // From now on the payloads belong to one compressed stream.
  Result StartInflating() {
    if (inflating_) return Result::Ok;
    if (inflateInit(&stream_) != Z_OK) return Result::InitFailed;
    inflating_ = true;
    return Result::Ok;
  }

  Result Take(const std::uint8_t* payload, std::size_t length) {
    received_ += length;
    if (received_ > limit_) return Result::OverLimit;
    if (length == 0) return Result::Ok;
    if (!inflating_) return Write(payload, length);
    // Bytes after the end of the stream carry nothing of the file.
    if (streamEnded_) return Result::Ok;
    stream_.next_in = const_cast<Bytef*>(payload);
    stream_.avail_in = static_cast<uInt>(length);
    for (;;) {
      stream_.next_out = output_.get();
      stream_.avail_out = static_cast<uInt>(kInflateBuffer);
      const int result = inflate(&stream_, Z_NO_FLUSH);
      const std::size_t produced = kInflateBuffer - stream_.avail_out;
      if (produced > 0) {
        const Result written = Write(output_.get(), produced);
        if (written != Result::Ok) return written;
      }
      if (result == Z_STREAM_END) {
        streamEnded_ = true;
        return Result::Ok;
      }
      if (result != Z_OK && result != Z_BUF_ERROR) return Result::DataError;
      // Done when the payload is used up and the output had room to spare;
      // a buffer error without output means nothing more can be made of it.
      if (stream_.avail_in == 0 && stream_.avail_out != 0) return Result::Ok;
      if (result == Z_BUF_ERROR && produced == 0) return Result::Ok;
    }
  }

 private:
  Result Write(const std::uint8_t* bytes, std::size_t length) {
    written_ += length;
    if (written_ > limit_) return Result::OverLimit;
    file_.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(length));
    return file_ ? Result::Ok : Result::WriteFailed;
  }

  std::ofstream& file_;
  const std::uint64_t limit_;
  // Inflated bytes, each written before it is read: the buffer is not
  // cleared first.
  std::unique_ptr<std::uint8_t[]> output_;
  z_stream stream_{};
  bool inflating_ = false;
  bool streamEnded_ = false;
  std::uint64_t received_ = 0;
  std::uint64_t written_ = 0;
};

}  // namespace

bool ct_Connection::ReceiveFileTransferBlock(FileTransferBlock& whole) {
  std::uint8_t* const block = whole.bytes.data();
  const std::size_t buffered = std::min(m_inputEnd - m_inputBegin, kBlockSize);
  std::memcpy(block, m_input.get() + m_inputBegin, buffered);
  m_inputBegin += buffered;
  std::size_t got = buffered;
  const Clock::time_point deadline = Clock::now() + m_readWait;
  while (got < kBlockSize) {
    const int received =
        ReceiveWithin(m_clientSocket, reinterpret_cast<char*>(block) + got, kBlockSize - got, deadline);
    if (received == 0) return false;
    if (received == SOCKET_ERROR) {
      FailClient(ServerTitle("FileTransfer", __LINE__, "ct_Connection::ReceiveFileTransferBlock"), "Failed recv()");
      return false;
    }
    got += static_cast<std::size_t>(received);
  }
  return true;
}

bool ct_Connection::ReceiveFileData(const std::string& path, bool& compressed) {
  compressed = false;
  std::ofstream file = xtplatform::OpenOutputStream(path);
  if (!file) {
    WriteLog(Title(__LINE__), "Failed receive: error creating file!", kFailure);
    closeClient();
    return false;
  }
  // Each failure is logged, and the client closed, so that the dialogue ends
  // at its next line.
  const auto fail = [&](int line, const char* text) {
    WriteLog(Title(line), text, kFailure);
    closeClient();
    return false;
  };
  const auto failed = [&](FileSink::Result result, int line) {
    switch (result) {
      case FileSink::Result::InitFailed: return fail(line, "DeCompression init error!");
      case FileSink::Result::DataError: return fail(line, "Failed receive: DeCompression error!");
      case FileSink::Result::OverLimit:
        WriteLog(Title(line), "Failed receive: the file exceeds " + std::to_string(UploadLimit()) + " bytes!",
                 kFailure);
        return fail(line, "Failed receive: error writing file!");
      default: return fail(line, "Failed receive: error writing file!");
    }
  };

  bool ok = [&] {
    FileSink sink(file);
    // Filled whole by each receive before it is read: never cleared.
    const auto block = std::make_unique_for_overwrite<FileTransferBlock>();
    for (;;) {
      if (!ReceiveFileTransferBlock(*block)) return false;
      const std::uint8_t flags = block->Flags();
      if (flags & kCanceled) return fail(__LINE__, "Failed receive: file transfer canceled by user!");
      if (flags & kCompressed) {
        const FileSink::Result started = sink.StartInflating();
        compressed = sink.Inflating();
        if (started != FileSink::Result::Ok) return failed(started, __LINE__);
      }
      const std::size_t start = block->PayloadOffset();
      const std::size_t length = block->PayloadLength();
      if (start + length > kBlockSize) {
        return fail(__LINE__, "Failed receive: file transfer error! (Header: bytes to write invalid!)");
      }
      const FileSink::Result taken = sink.Take(block->bytes.data() + start, length);
      if (taken != FileSink::Result::Ok) return failed(taken, __LINE__);
      if (flags & kLast) break;
    }
    // A compressed stream cut short would leave a shorter file.
    if (!sink.Complete()) return fail(__LINE__, "Failed receive: DeCompression error!");
    return true;
  }();

  file.close();
  if (ok && !file) ok = fail(__LINE__, "Failed receive: error writing file!");
  // A file that did not arrive whole does not stay.
  if (!ok) DeleteFileA(path.c_str());
  return ok;
}
