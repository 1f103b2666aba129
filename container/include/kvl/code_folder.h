// Container library, code-file folders: a tree of folders over the flat set
// of a code file's streams. A folder is a name prefix: its stream N is the
// code-file stream prefix + 0x01 + N, its sub-folder with id K has the
// prefix prefix + 0x01 + K in uppercase hexadecimal, and its name table, the
// code-file stream prefix + 0x02 (index 0), maps each sub-folder's (name,
// index) to its id. Table entries, in key order: u32 length of the name
// with its NUL, the name and the NUL, u32 index, u32 id.
//
// Folders do not own their code file, which must outlive them. A writing
// folder keeps its table in memory until it is finished (or destroyed), and
// a folder whose table was never written cannot be opened: finish every
// writing folder before the code file.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "kvl/code_file.h"
#include "kvl/export.h"

namespace kvl {

// The byte between a folder's prefix and what follows it, and the one that
// marks a folder's name table. Callers' names may hold neither.
inline constexpr char CF_NameSeparator = '\x01';
inline constexpr char CF_TableMarker = '\x02';

class KVL_API CF_NameComposer {
 public:
  explicit CF_NameComposer(std::string prefix) : m_prefix(std::move(prefix)) {}
  virtual ~CF_NameComposer();

  const std::string& Prefix() const { return m_prefix; }
  std::string StreamName(std::string_view name) const;
  std::string IdName(std::uint32_t id) const;
  std::string FolderTableName() const;

 private:
  std::string m_prefix;
};

class KVL_API CF_OutFolder : public virtual CF_OutStorage {
 public:
  ~CF_OutFolder() override;
  // The sub-folder (name, index); a key created before gets its first id
  // again. The new folder writes into the same code file.
  virtual std::unique_ptr<CF_OutFolder> CreateFolder(const char* name, std::int32_t index) = 0;

  // A stream written whole: its name (index 0) and bytes.
  struct WholeStream {
    const char* name;
    const void* data;
    std::uint32_t length;
  };
  // The sub-folder (name, index) holding only these streams: the same
  // streams, in the same order and with the same bytes, as CreateFolder,
  // WriteStream of each (mode CF_Automatic) and Finish of the sub-folder.
  virtual void WriteFolder(const char* name, std::int32_t index, std::span<const WholeStream> streams) = 0;
};

class KVL_API CF_InFolder : public virtual CF_InStorage {
 public:
  ~CF_InFolder() override;
  // Null when the folder has no such sub-folder.
  std::unique_ptr<CF_InFolder> OpenFolder(const char* name, std::int32_t index) {
    return std::unique_ptr<CF_InFolder>(NewFolder(name, index));
  }

 protected:
  virtual CF_InFolder* NewFolder(const char* name, std::int32_t index) = 0;
};

class KVL_API CF_EnumerableInFolder : public virtual CF_InFolder, public CF_EnumerableInStorage {
 public:
  ~CF_EnumerableInFolder() override;
  std::unique_ptr<CF_EnumerableInFolder> OpenFolder(const char* name, std::int32_t index) {
    return std::unique_ptr<CF_EnumerableInFolder>(NewFolder(name, index));
  }
  // The whole code file with every composed name hidden.
  virtual std::unique_ptr<CF_EnumerableInStorage> GetUnfoldedStorage() = 0;
  // Every sub-folder's (name, index) in key order; false when the receiver
  // stopped it.
  virtual bool EnumerateFolders(IdentifierReceiver& receiver) = 0;

 protected:
  CF_EnumerableInFolder* NewFolder(const char* name, std::int32_t index) override = 0;
};

// The root folder of a code file being written; finishing it writes the
// root's name table.
KVL_API std::unique_ptr<CF_OutFolder> CreateCodeFolder(CF_OutStorage& storage);
// The root folder of a code file being read; its name table is read at once.
KVL_API std::unique_ptr<CF_InFolder> OpenCodeFolder(CF_InStorage& storage);
KVL_API std::unique_ptr<CF_EnumerableInFolder> OpenEnumerableCodeFolder(CF_EnumerableInStorage& storage);

}  // namespace kvl
