// Helpers for the code-file tests: containers in the sandbox whose
// "MorvaneTextAndCode" storage holds a code file, the raw bytes of its
// streams, and an independent decoding of "MorvaneCodeFile".
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kvl/code_file.h"
#include "kvl/ole.h"

namespace cf_test {

inline constexpr const char* kPath = "C:\\c.kvl";
inline constexpr const char16_t* kText = u"MorvaneTextAndCode";
inline constexpr const char16_t* kCode = u"MorvaneCodeFile";
inline constexpr const char16_t* kSummary = u"\u0005MorvaneSummaryInformation";

inline std::uint32_t Load32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
  return value;
}

inline std::string U16(std::uint16_t value) { return {static_cast<char>(value), static_cast<char>(value >> 8)}; }
inline std::string U32(std::uint32_t value) {
  return U16(static_cast<std::uint16_t>(value)) + U16(static_cast<std::uint16_t>(value >> 16));
}

// Writes C:\c.kvl with a code file that `write` fills, and completes it.
template <typename Write>
void WriteCodeFile(bool compress, Write&& write) {
  const kvl::OLEStorage root(kPath, kvl::CD_OpenCreate);
  const kvl::OLEStorage text(root, kText, kvl::CD_OpenCreate);
  const auto file = kvl::CreateCodeFile(text, compress);
  write(*file);
  file->Finish();
}

// C:\c.kvl opened for reading, with its code file.
struct OpenFile {
  OpenFile()
      : root(kPath, kvl::CD_OpenRead), text(root, kText, kvl::CD_OpenRead), file(kvl::OpenEnumerableCodeFile(text)) {}
  kvl::OLEStorage root;
  kvl::OLEStorage text;
  std::unique_ptr<kvl::CF_EnumerableInStorage> file;
};

// The (name, index) keys an enumeration reports, in its order.
using Keys = std::vector<std::pair<std::string, std::int32_t>>;
struct KeyCollector final : kvl::CF_EnumerableInStorage::IdentifierReceiver {
  bool Receive(const char* name, std::int32_t index) override {
    keys.emplace_back(name, index);
    return true;
  }
  Keys keys;
};

// Every stream key of an enumerable storage, which must report them all.
inline Keys Streams(kvl::CF_EnumerableInStorage& storage) {
  KeyCollector collect;
  EXPECT_TRUE(storage.EnumerateStreams(collect));
  return collect.keys;
}

inline std::string ReadAll(kvl::InStream& stream, std::uint32_t piece = 1000) {
  std::string bytes;
  std::vector<char> buffer(piece);
  for (;;) {
    const std::uint32_t got = stream.GetData(buffer.data(), piece);
    bytes.append(buffer.data(), got);
    if (got < piece) return bytes;
  }
}

inline void PutAll(kvl::OutStream& stream, const std::string& bytes) {
  stream.PutData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// The bytes of a stream of C:\c.kvl's "MorvaneTextAndCode".
inline std::string RawStream(const char16_t* name) {
  const kvl::OLEStorage root(kPath, kvl::CD_OpenRead);
  kvl::OLEStream stream(kvl::OLEStorage(root, kText, kvl::CD_OpenRead), name, kvl::CD_OpenRead);
  return ReadAll(stream, 4096);
}

// Writes C:\c.kvl with the given raw "MorvaneCodeFile" and summary set.
inline void WriteRaw(const std::string& code, const std::string& summary) {
  const kvl::OLEStorage root(kPath, kvl::CD_OpenCreate);
  const kvl::OLEStorage text(root, kText, kvl::CD_OpenCreate);
  PutAll(*std::make_unique<kvl::OLEStream>(text, kCode, kvl::CD_OpenCreate), code);
  PutAll(*std::make_unique<kvl::OLEStream>(text, kSummary, kvl::CD_OpenCreate), summary);
}

// Two names of one CodeFileNameHash, the prefix and six letters, by a
// search over names in order; the same tail after each keeps their hashes
// equal.
inline std::pair<std::string, std::string> NamesOfOneHash(const std::string& prefix = "") {
  const auto letters = [&prefix](std::uint32_t number) {
    std::string name = prefix + std::string(6, 'a');
    for (std::size_t at = prefix.size(); at < name.size(); ++at) {
      name[at] = static_cast<char>('a' + number % 26);
      number /= 26;
    }
    return name;
  };
  std::unordered_map<std::uint32_t, std::uint32_t> seen;
  for (std::uint32_t number = 0; number < 2000000; ++number) {
    const auto [at, added] = seen.try_emplace(kvl::CodeFileNameHash(letters(number)), number);
    if (!added) return {letters(at->second), letters(number)};
  }
  return {};
}

// "MorvaneCodeFile" decoded by the format's description, not by the reader
// under test.
struct Decoded {
  struct Record {
    std::uint32_t nameId;
    std::int32_t index;
    std::uint8_t mode;
    std::uint32_t pieceListOffset;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pieces;  // as written, first piece first
  };
  std::uint32_t directoryOffset = 0;
  std::vector<Record> records;
  std::vector<std::pair<std::string, std::uint32_t>> names;  // in stored order
  std::map<std::uint32_t, std::string> nameOf;
};

inline Decoded Decode(const std::string& bytes) {
  Decoded out;
  const std::uint32_t count = Load32(bytes, 0);
  out.directoryOffset = Load32(bytes, 4);
  std::size_t at = out.directoryOffset;
  for (std::uint32_t i = 0; i < count; ++i, at += 13) {
    Decoded::Record record{Load32(bytes, at), static_cast<std::int32_t>(Load32(bytes, at + 4)),
                           static_cast<std::uint8_t>(bytes.at(at + 8)), Load32(bytes, at + 9), {}};
    const std::uint32_t pieces = Load32(bytes, record.pieceListOffset);
    for (std::uint32_t p = 0; p < pieces; ++p) {
      const std::size_t entry = record.pieceListOffset + 4 + 8 * p;
      record.pieces.insert(record.pieces.begin(), {Load32(bytes, entry), Load32(bytes, entry + 4)});
    }
    out.records.push_back(std::move(record));
  }
  const std::uint32_t names = Load32(bytes, at);
  at += 4;
  for (std::uint32_t i = 0; i < names; ++i) {
    const std::size_t length = static_cast<unsigned char>(bytes.at(at)) | static_cast<unsigned char>(bytes.at(at + 1)) << 8;
    std::string name = bytes.substr(at + 2, length);
    const std::uint32_t id = Load32(bytes, at + 2 + length);
    out.nameOf[id] = name;
    out.names.emplace_back(std::move(name), id);
    at += 2 + length + 4;
  }
  EXPECT_EQ(at, bytes.size());
  return out;
}

}  // namespace cf_test
