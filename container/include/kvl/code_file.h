// Container library, code file: many logical streams, each keyed by a byte
// string name and a signed 32-bit element index, raw or deflated, packed
// into the one stream "MorvaneCodeFile" of a storage. Streams may be written
// at the same time; their data are interleaved in pieces, and a directory
// and a name table at the end locate them. The format version is kept in
// the property set U+0005 "MorvaneSummaryInformation" beside it.
//
// Stream "MorvaneCodeFile" (integers little-endian):
//   u32 record count, u32 directory offset, then the pieces and piece lists
//   of all streams in the order they were written; at the directory offset
//   one 13-byte record per stream (u32 name id, u32 index, u8 mode, u32
//   piece-list offset) in (index, name id) order, then u32 name count and
//   per name u16 length, the bytes and u32 id, in (CodeFileNameHash, name)
//   order. A piece list is u32 count and per piece u32 offset and u32
//   length, the last piece first. Older files (version property 3000 absent
//   or 0) begin each record with u8 name length and the name instead of
//   the id, and have no name table.
//
// Writers complete their output when destroyed; Finish does it with failures
// thrown, and destruction then has nothing left to do.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "kvl/export.h"
#include "kvl/ole_storage.h"
#include "kvl/streams.h"
#include "kvl/variant.h"

namespace kvl {

// The version properties of a file are out of range.
inline constexpr int CF_ErrorVersion = 34000;
// The file holds less than its header, directory or piece lists announce.
inline constexpr int CF_ErrorShortRead = 34001;

enum CF_CompressionMode : int {
  CF_Raw = 0,
  CF_Deflated = 1,
  // Deflated unless the stream is shorter than one block and deflate would
  // not make it smaller; decided at the first block, never stored.
  CF_Automatic = 2,
};

class KVL_API CF_OutStream : public OutStream {
 public:
  // Finishes the stream unless it was finished, failed or an exception is
  // unwinding; a failure of that finish goes to the warning messenger.
  ~CF_OutStream() override;
  // Writes what is buffered and records the stream in its code file. Later
  // writes, and a stream whose code file completed first, raise
  // OLE_ErrorReverted.
  virtual void Finish() = 0;
  // The key the stream is recorded under.
  virtual void SetKey(std::uint32_t nameId, std::int32_t index) = 0;
};

class KVL_API CF_InStream : public InStream {
 public:
  // Reading past the end delivers fewer bytes than asked. A stream whose
  // code file went first raises OLE_ErrorReverted.
  ~CF_InStream() override;
};

class KVL_API CF_OutStorage {
 public:
  // Completes the output as Finish does, unless an exception is unwinding;
  // a failure then goes to the warning messenger.
  virtual ~CF_OutStorage();
  virtual void SetProperty(std::int32_t id, const Variant& value) = 0;
  // A new stream in mode CF_Raw, CF_Deflated or CF_Automatic.
  virtual std::unique_ptr<CF_OutStream> CreateStream(const char* name, std::int32_t index, int mode) = 0;
  // A whole stream at once: what CreateStream, one PutData and Finish
  // write.
  virtual void WriteStream(const char* name, std::int32_t index, int mode, const void* data, std::uint32_t length);
  // Gives the stream being written under the old key the new one; null
  // when no such stream is open. The stream stays its creator's.
  virtual CF_OutStream* RenameStream(const char* oldName, std::int32_t oldIndex, const char* newName,
                                     std::int32_t newIndex) = 0;
  // Completes the output; failures are thrown.
  virtual void Finish() = 0;

 protected:
  CF_OutStorage() = default;
  CF_OutStorage(const CF_OutStorage&) = default;
  CF_OutStorage& operator=(const CF_OutStorage&) = default;
};

class KVL_API CF_InStorage {
 public:
  virtual ~CF_InStorage();
  // An empty Variant when the property is absent.
  virtual Variant GetProperty(std::int32_t id) = 0;
  // Null when there is no such stream.
  virtual std::unique_ptr<CF_InStream> OpenStream(const char* name, std::int32_t index) = 0;

  // What ReadWhole gives for a stream that is absent, and for one longer
  // than the buffer.
  static constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
  static constexpr std::uint32_t kLongStream = 0xFFFFFFFE;
  // A short stream at once: when the stream holds at most `capacity` bytes
  // (less than kLongStream), its bytes are in `buffer` and their count is
  // returned; kLongStream when it holds more (what the buffer then holds is
  // unspecified: open the stream to read it), kNoStream when there is no
  // such stream. Failures are raised as OpenStream and reading raise them.
  virtual std::uint32_t ReadWhole(const char* name, std::int32_t index, void* buffer, std::uint32_t capacity);
  // ReadWhole of a name whose length the caller has: `name` is followed by
  // a NUL, so that its data is the name as ReadWhole takes it.
  virtual std::uint32_t ReadWholeSized(std::string_view name, std::int32_t index, void* buffer,
                                       std::uint32_t capacity);
  // False when no stream's name ends with `suffix`, under any index: a
  // reader may then leave out asking every folder for such a field. True
  // when one may.
  virtual bool MayHoldNameEnding(std::string_view suffix);

 protected:
  CF_InStorage() = default;
  CF_InStorage(const CF_InStorage&) = default;
  CF_InStorage& operator=(const CF_InStorage&) = default;
};

class KVL_API CF_EnumerableInStorage : public virtual CF_InStorage {
 public:
  class KVL_API IdentifierReceiver {
   public:
    virtual ~IdentifierReceiver();
    // False stops the enumeration.
    virtual bool Receive(const char* name, std::int32_t index) = 0;
  };

  ~CF_EnumerableInStorage() override;
  // Every stream's key in (index, name id) order; false when the receiver
  // stopped it.
  virtual bool EnumerateStreams(IdentifierReceiver& receiver) = 0;
};

// A new code file in the storage. With compress false every stream is raw,
// whatever mode its creator asks for.
KVL_API std::unique_ptr<CF_OutStorage> CreateCodeFile(const OLEStorage& storage, bool compress);
// The code file of the storage, read at once: its version properties, its
// directory and its name table.
KVL_API std::unique_ptr<CF_InStorage> OpenCodeFile(const OLEStorage& storage);
KVL_API std::unique_ptr<CF_EnumerableInStorage> OpenEnumerableCodeFile(const OLEStorage& storage);

// The hash that orders a code file's name table: 0 for an empty name; else
// the first four bytes (fewer at the word's high end) as a little-endian
// word, then per further byte c, taken as signed, h = ((h ^ ((h >> 24) &
// 0xF0)) << 4) + c, modulo 2^32.
KVL_API std::uint32_t CodeFileNameHash(std::string_view name);

}  // namespace kvl
