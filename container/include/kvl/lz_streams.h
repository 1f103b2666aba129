// Container library, compression layer: stream filters over zlib (the zlib
// format, with header and checksum). LZ_OutStream deflates what is written to
// it into a target stream; LZ_InStream inflates a source stream. Every zlib
// failure is thrown as a FilterException numbered below, without text; the
// failed stream then refuses further work with LZ_ErrorStream.
#pragma once

#include <cstdint>
#include <memory>

#include "kvl/export.h"
#include "kvl/streams.h"

namespace kvl {

// The deflate level; any value zlib accepts (0 to 9) may be cast in.
enum class LZ_CompressionLevel : int { Default = -1, None = 0, BestSpeed = 1, Best = 9 };
// Base-2 logarithm of the window. Small windows suit the code file's many
// short streams; the stored layout files use the default.
enum class LZ_WindowBits : int { Small = 10, Default = 15 };
// How much memory deflate spends on its state (1 to 9).
enum class LZ_MemoryLevel : int { Small = 3, Default = 8 };

inline constexpr int LZ_ErrorMemory = 44001;      // zlib ran out of memory
inline constexpr int LZ_ErrorVersion = 44002;     // zlib library of another version
inline constexpr int LZ_ErrorStream = 44003;      // bad parameters or stream state
inline constexpr int LZ_ErrorBuffer = 44004;      // no progress possible
inline constexpr int LZ_ErrorDictionary = 44005;  // input needs a preset dictionary
inline constexpr int LZ_ErrorData = 44006;        // input is not valid zlib data

class KVL_API LZ_OutStream : public OutStream {
 public:
  // The target must outlive the stream. zlib's refusal of the parameters is
  // thrown (LZ_ErrorStream for levels, window bits or memory levels out of
  // range).
  static std::unique_ptr<LZ_OutStream> New(OutStream& target, LZ_CompressionLevel level, LZ_WindowBits windowBits,
                                           LZ_MemoryLevel memoryLevel);

  LZ_OutStream(const LZ_OutStream&) = delete;
  LZ_OutStream& operator=(const LZ_OutStream&) = delete;
  // Finishes the stream when Finish was not called, no failure happened and
  // no exception is unwinding; a failure of that finish is reported as a
  // warning, so call Finish to receive it.
  ~LZ_OutStream() override;

  // Output reaches the target in blocks of at most 1024 bytes.
  void PutData(const void* data, std::uint32_t length) override = 0;
  // Later input is compressed at the new level.
  virtual void SetLevel(LZ_CompressionLevel level) = 0;
  virtual LZ_CompressionLevel Level() const = 0;
  // Writes the rest of the compressed data and the checksum to the target.
  // Calling it again does nothing; writing after it fails with LZ_ErrorStream.
  virtual void Finish() = 0;

 protected:
  LZ_OutStream() = default;
};

class KVL_API LZ_InStream : public InStream {
 public:
  // The source must outlive the stream. It is read in blocks of 512 bytes, so
  // up to 511 bytes after the compressed data are consumed from it.
  static std::unique_ptr<LZ_InStream> New(InStream& source, LZ_WindowBits windowBits);

  LZ_InStream(const LZ_InStream&) = delete;
  LZ_InStream& operator=(const LZ_InStream&) = delete;
  ~LZ_InStream() override;

  // Fewer bytes than asked means the data ended: either the compressed stream
  // is complete (Ended) or the source ran out before it was (truncated).
  std::uint32_t GetData(void* buffer, std::uint32_t length) override = 0;
  // True once the end of the compressed data and its checksum were read.
  virtual bool Ended() const = 0;

 protected:
  LZ_InStream() = default;
};

}  // namespace kvl
