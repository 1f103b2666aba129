// Internal to the container library: the writing side of the code file. A
// CF_OLEOutStream buffers one logical stream and hands its pieces to the
// CF_Writer (the code file), which appends them to "MorvaneCodeFile" and
// records the stream when it is finished.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "code_file_format.h"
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

class CF_OLEOutStream final : public CF_OutStream {
 public:
  // The serial tells the stream apart from others under the same key.
  CF_OLEOutStream(CF_Writer& writer, codefile::StreamKey key, int mode, std::uint64_t serial);
  ~CF_OLEOutStream() override;

  void PutData(const void* data, std::uint32_t length) override;
  void Finish() override;
  void SetKey(std::uint32_t nameId, std::int32_t index) override;

  codefile::StreamKey Key() const { return m_key; }
  std::uint64_t Serial() const { return m_serial; }
  // Neither finished nor failed nor detached.
  bool IsOpen() const { return m_state == State::Open; }
  // Its code file completes or goes: the stream may no longer reach it.
  void Detach() noexcept;

 private:
  // The pieces of the stream's (raw or deflated) bytes, cut into chunks.
  class OutImpl final : public OutStream {
   public:
    explicit OutImpl(CF_Writer& writer) : m_writer(writer) {}
    void PutData(const void* data, std::uint32_t length) override;
    // Appends the last chunk, also when it is empty.
    void Close();
    const std::vector<codefile::Piece>& Pieces() const { return m_pieces; }

   private:
    CF_Writer& m_writer;
    std::vector<codefile::Piece> m_pieces;
    std::array<char, codefile::kChunkBytes> m_chunk;
    std::uint32_t m_fill = 0;
  };

  enum class State { Open, Finished, Failed, Detached };

  void RequireOpen() const;
  void WriteBlock();
  void ChooseMode();

  CF_Writer* m_writer;
  const std::uint64_t m_serial;
  codefile::StreamKey m_key;
  int m_mode;
  State m_state = State::Open;
  const int m_uncaughtAtConstruction;
  std::array<char, codefile::kBlockBytes> m_block;
  std::uint32_t m_fill = 0;
  OutImpl m_impl;
  // Declared after the pieces it writes into.
  std::unique_ptr<LZ_OutStream> m_deflate;
};

}  // namespace kvl
