// Internal to the container library: stream names handed to the code file
// in parts. A folder's streams share the folder's prefix, which keeps its
// hash: the code file copies the parts straight into its directory and
// steps the hash over what follows the prefix only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "code_file_format.h"
#include "kvl/code_file.h"

namespace kvl {

// A name prefix and its CodeFileNameHash. Most prefixes are short and are
// kept in the object.
class CF_NamePrefix {
 public:
  // The empty prefix.
  CF_NamePrefix() = default;
  // `parent`, then `marker`, then `leaf`.
  CF_NamePrefix(const CF_NamePrefix& parent, char marker, std::string_view leaf);
  CF_NamePrefix(const CF_NamePrefix&) = delete;
  CF_NamePrefix& operator=(const CF_NamePrefix&) = delete;

  std::string_view Bytes() const { return {m_heap ? m_heap.get() : m_inline.data(), m_size}; }
  // The CodeFileNameHash of the prefix followed by `marker` and `leaf`. A
  // prefix of four bytes or more has its first word: the rest is stepped
  // from its hash.
  std::uint32_t HashWith(char marker, std::string_view leaf) const {
    if (m_size < 4) return ShortHashWith(marker, leaf);
    std::uint32_t hash = codefile::NameHashStep(m_hash, marker);
    for (const char byte : leaf) hash = codefile::NameHashStep(hash, byte);
    return hash;
  }
  // The whole name: the prefix, `marker` and `leaf`.
  std::string Compose(char marker, std::string_view leaf) const;

 private:
  static constexpr std::size_t kInline = 40;

  // HashWith for a prefix shorter than a word.
  std::uint32_t ShortHashWith(char marker, std::string_view leaf) const;

  std::size_t m_size = 0;
  std::uint32_t m_hash = 0;
  std::array<char, kInline> m_inline;
  std::unique_ptr<char[]> m_heap;
};

// A code file that takes names in parts (prefix, marker, leaf); the
// operations are those of CF_OutStorage under the composed name.
class CF_PartsWriter {
 public:
  virtual std::unique_ptr<CF_OutStream> CreateStream(const CF_NamePrefix& prefix, char marker, std::string_view leaf,
                                                     std::int32_t index, int mode) = 0;
  virtual void WriteStream(const CF_NamePrefix& prefix, char marker, std::string_view leaf, std::int32_t index,
                           int mode, const void* data, std::uint32_t length) = 0;
  // CreateStream and WriteStream in two steps: the name's entry is made
  // now, as CreateStream makes it, and its stream is opened or written
  // whole later, with the bytes it would have had.
  virtual std::uint32_t EnterStream(const CF_NamePrefix& prefix, char marker, std::string_view leaf,
                                    std::int32_t index) = 0;
  virtual std::unique_ptr<CF_OutStream> OpenEntered(std::uint32_t entry, std::int32_t index, int mode) = 0;
  virtual void WriteEntered(std::uint32_t entry, std::int32_t index, int mode, const void* data,
                            std::uint32_t length) = 0;

 protected:
  CF_PartsWriter() = default;
  CF_PartsWriter(const CF_PartsWriter&) = default;
  CF_PartsWriter& operator=(const CF_PartsWriter&) = default;
  ~CF_PartsWriter() = default;
};

}  // namespace kvl
