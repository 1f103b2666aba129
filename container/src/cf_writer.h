// Internal to the container library: the writing side of the code file. A
// CF_OLEOutStream buffers one logical stream and hands its pieces to the
// CF_Writer (the code file), which appends them to "MorvaneCodeFile" and
// records the stream when it is finished. While a file is written, a
// stream's key names its entry in the code file's directory in place of a
// name id: ids are given when the directory is written.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "code_file_format.h"
#include "intrusive_list.h"
#include "kvl/code_file.h"
#include "kvl/lz_streams.h"

namespace kvl {

class CF_OLEOutStream;

class CF_Writer {
 public:
  virtual ~CF_Writer() = default;
  // Appends the bytes; returns the offset of the first (for no bytes, the
  // offset the next would have).
  virtual std::uint32_t Write(const void* data, std::uint32_t length) = 0;
  // The stream is finished: its data and piece list are written.
  virtual void RecordStream(CF_OLEOutStream& stream, codefile::StreamKey key, std::uint8_t mode,
                            std::uint32_t pieceListOffset) = 0;
  // The stream goes without being recorded.
  virtual void ForgetStream(CF_OLEOutStream& stream) noexcept = 0;
};

// The streams open on a code file link themselves into its list.
class CF_OLEOutStream final : public CF_OutStream, public ListHook<CF_OLEOutStream> {
 public:
  CF_OLEOutStream(CF_Writer& writer, codefile::StreamKey key, int mode);
  ~CF_OLEOutStream() override;

  void PutData(const void* data, std::uint32_t length) override;
  void Finish() override;
  void SetKey(std::uint32_t nameId, std::int32_t index) override;

  codefile::StreamKey Key() const { return m_key; }
  // Neither finished nor failed nor detached.
  bool IsOpen() const { return m_state == State::Open; }
  // Its code file completes or goes: the stream may no longer reach it.
  void Detach() noexcept;

 private:
  // The pieces of the stream's (raw or deflated) bytes, cut into chunks. A
  // chunk's buffer grows with the stream up to the chunk size: most streams
  // are far shorter, and many are open at once.
  class OutImpl final : public OutStream {
   public:
    explicit OutImpl(CF_Writer& writer) : m_writer(writer) {}
    OutImpl(const OutImpl&) = delete;
    OutImpl& operator=(const OutImpl&) = delete;
    void PutData(const void* data, std::uint32_t length) override;
    // Appends the last chunk, also when it is empty, and then the piece
    // list; returns the list's offset.
    std::uint32_t Close();

   private:
    void Grow(std::uint32_t wanted);
    void AddPiece(codefile::CF_Piece piece);

    // Bytes a stream may hold before its buffer leaves the stream object.
    static constexpr std::uint32_t kInlineBytes = 48;

    CF_Writer& m_writer;
    std::array<char, kInlineBytes> m_inline;
    std::unique_ptr<char[]> m_heap;
    char* m_chunk = m_inline.data();
    std::uint32_t m_capacity = kInlineBytes;
    std::uint32_t m_fill = 0;
    // In the order written; most streams have one piece.
    codefile::CF_Piece m_first;
    std::uint32_t m_pieces = 0;
    std::vector<codefile::CF_Piece> m_more;
  };

  enum class State { Open, Finished, Failed, Detached };

  void RequireOpen() const;
  void WriteBlock();
  void ChooseMode();

  CF_Writer* m_writer;
  codefile::StreamKey m_key;
  int m_mode;
  State m_state = State::Open;
  const int m_uncaughtAtConstruction;
  // Deflated and automatic streams go to deflate (or the trial) in blocks;
  // raw ones go straight to their chunks, which cut them the same way.
  std::unique_ptr<std::array<char, codefile::kBlockBytes>> m_block;
  std::uint32_t m_fill = 0;
  OutImpl m_impl;
  // Declared after the pieces it writes into.
  std::unique_ptr<LZ_OutStream> m_deflate;
};

}  // namespace kvl
