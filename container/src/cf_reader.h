// Internal to the container library: the reading side of the code file. A
// CF_OLEInStream reads its pieces through the CF_Reader (the code file),
// which checks that every read lies inside "MorvaneCodeFile".
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "code_file_format.h"
#include "intrusive_list.h"
#include "kvl/code_file.h"
#include "kvl/lz_streams.h"

namespace kvl {

class CF_OLEInStream;

class CF_Reader {
 public:
  virtual ~CF_Reader() = default;
  // Reads exactly `length` bytes at `offset` (kCurrent: where the last read
  // ended); fewer raise CF_ErrorShortRead.
  static constexpr std::uint32_t kCurrent = 0xFFFFFFFF;
  virtual void Read(void* buffer, std::uint32_t length, std::uint32_t offset) = 0;
  // The bytes at [offset, offset + length) where the code file holds them
  // in one run of memory, fetched as Read fetches them, valid until the
  // next read; null where it does not (Read then reads them, and raises
  // what it finds).
  virtual const unsigned char* View(std::uint32_t /*offset*/, std::uint32_t /*length*/) { return nullptr; }
  // Where the pieces may lie: from the end of the header to the directory.
  virtual std::uint32_t BodyEnd() const = 0;
  virtual void ReleaseStream(CF_OLEInStream& stream) noexcept = 0;
};

// What the directory record of a stream says of its data; the record's
// name id and index are the directory's key.
struct CF_StreamEntry {
  std::uint8_t mode = 0;
  std::uint32_t pieceListOffset = 0;
};

// The streams open on a code file link themselves into its list.
class CF_OLEInStream final : public CF_InStream, public ListHook<CF_OLEInStream> {
 public:
  // Reads the stream's piece list.
  CF_OLEInStream(CF_Reader& reader, const CF_StreamEntry& entry);
  ~CF_OLEInStream() override;

  std::uint32_t GetData(void* buffer, std::uint32_t length) override;
  // Its code file goes: the stream may no longer reach it.
  void Detach() noexcept;

 private:
  // The stream's stored bytes: its pieces in the order they were written.
  class InImpl final : public InStream {
   public:
    InImpl(CF_Reader& reader, std::uint32_t pieceListOffset);
    std::uint32_t GetData(void* buffer, std::uint32_t length) override;
    void Detach() noexcept { m_reader = nullptr; }

   private:
    // The piece being read, and those after it: most streams have one
    // piece; the others are kept as listed, the last piece first, so the
    // next one is at the back.
    CF_Reader* m_reader;
    codefile::CF_Piece m_current;
    std::vector<codefile::CF_Piece> m_more;
    std::uint32_t m_consumed = 0;
    bool m_ended = false;
    // A short stream of one piece, read whole as it opened.
    static constexpr std::uint32_t kInlineBytes = 48;
    bool m_inlined = false;
    std::array<unsigned char, kInlineBytes> m_inline;
    // The bytes of a piece a small read fetched past its end, where the
    // code file held them in memory: [m_aheadAt, m_aheadEnd) of m_ahead,
    // handed out before any byte after them.
    static constexpr std::uint32_t kAheadBytes = 256;
    std::uint32_t m_aheadAt = 0;
    std::uint32_t m_aheadEnd = 0;
    std::array<unsigned char, kAheadBytes> m_ahead;
  };

  CF_Reader* m_reader;
  std::uint8_t m_mode;
  InImpl m_impl;
  // Declared after the pieces it reads from.
  std::unique_ptr<LZ_InStream> m_inflate;
};

}  // namespace kvl
