/*
 * Emulates the Windows registry calls on the file system. Each key is a folder below a root taken
 * from XT_REGISTRY or HOME. Each value is a file named after it plus ".value", holding a four-byte
 * little-endian type followed by the raw data. Handles are heap objects holding a folder path, and
 * a mutex-guarded set records the open ones, so FolderOf and RegCloseKey refuse unknown handles;
 * three fixed handle values stand for the predefined roots. Subkey names match existing folders
 * without regard to case. Value writes go to a temporary file beside the target that is then
 * renamed or linked into place.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win_registry.h"

struct HKEY__ {
  std::filesystem::path folder;
};

namespace {

namespace fs = std::filesystem;

// ValidName refuses key names ending in this, so a key folder can never be taken for a value file.
constexpr const char* kValueSuffix = ".value";

std::mutex handlesLock;
// A function-local static, so the set exists before its first use from any translation unit.
std::set<HKEY>& OpenHandles() {
  static std::set<HKEY> handles;
  return handles;
}

fs::path RegistryRoot() {
  // XT_REGISTRY wins when it is set and non-empty; otherwise HOME is used, or /tmp without it.
  if (const char* root = std::getenv("XT_REGISTRY"); root && *root) return root;
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : "/tmp") / ".local/state/xthost/registry";
}

// The folder of a predefined root or of an open key; empty for a bad handle.
fs::path FolderOf(HKEY key) {
  // Predefined handles map to fixed subfolders without a lookup. Any other handle must be in the
  // open set; otherwise the empty path marks it as bad.
  const auto value = reinterpret_cast<std::uintptr_t>(key);
  if (value == 0x80000000u) return RegistryRoot() / "HKEY_CLASSES_ROOT";
  if (value == 0x80000001u) return RegistryRoot() / "HKEY_CURRENT_USER";
  if (value == 0x80000002u) return RegistryRoot() / "HKEY_LOCAL_MACHINE";
  const std::lock_guard guard(handlesLock);
  return OpenHandles().count(key) ? key->folder : fs::path();
}

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
  // The size check comes first, so std::equal never reads past the end of b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool ValidName(std::string_view name) {
  // Refuses names that could leave the folder or collide with value files.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         !name.ends_with(kValueSuffix);
}

// Resolves "A\B\C" below a folder, matching existing folders without regard
// to case. False for a malformed path.
bool Resolve(const fs::path& base, const char* subKey, fs::path& out) {
  // A null or empty subKey resolves to base itself.
  out = base;
  if (!subKey || !*subKey) return true;
  const std::string path(subKey);
  std::size_t start = 0;
  while (true) {
    // find returns npos after the last backslash, and min clamps it to the size, so the last part
    // runs to the end. For example, "A\B" yields "A" (end 1) and then "B" (end 3, the size).
    const std::size_t end = std::min(path.find('\\', start), path.size());
    const std::string part = path.substr(start, end - start);
    // An empty part, as from a doubled or trailing backslash, makes the whole path malformed.
    if (!ValidName(part)) return false;
    fs::path next = out / part;
    std::error_code error;
    // When no existing folder matches, next keeps the caller's spelling, so new keys are created
    // as named. An iteration error, such as a folder that does not exist yet, simply yields no
    // entries.
    for (const auto& entry : fs::directory_iterator(out, error)) {
      if (entry.is_directory(error) && EqualsIgnoringCase(entry.path().filename().string(), part)) {
        next = entry.path();
        break;
      }
    }
    out = std::move(next);
    if (end == path.size()) return true;
    start = end + 1;
  }
}

LONG ErrorOf(const std::error_code& error) {
  if (!error) return ERROR_SUCCESS;
  switch (error.value()) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    // A key folder that still has contents maps to access denied.
    case ENOTEMPTY: return ERROR_ACCESS_DENIED;
    case ENOSPC: return ERROR_DISK_FULL;
    default: return ERROR_INVALID_FUNCTION;
  }
}

HKEY NewHandle(fs::path folder) {
  // The caller owns the handle until RegCloseKey deletes it.
  HKEY key = new HKEY__{std::move(folder)};
  const std::lock_guard guard(handlesLock);
  OpenHandles().insert(key);
  return key;
}

bool ValueFile(HKEY key, LPCSTR valueName, fs::path& file) {
  const fs::path folder = FolderOf(key);
  if (folder.empty()) return false;
  // A null name becomes empty, stored in a file named just ".value".
  const std::string name = valueName ? valueName : "";
  if (name.find('/') != std::string::npos) return false;
  file = folder / (name + kValueSuffix);
  return true;
}

std::string Encode(DWORD type, LPCBYTE data, DWORD length) {
  std::string bytes(4 + static_cast<std::size_t>(length), '\0');
  // For example, type 1 encodes as bytes 01 00 00 00 followed by the data.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((type >> (8 * i)) & 0xFF);
  if (length) std::memcpy(bytes.data() + 4, data, length);
  return bytes;
}

// Writes the bytes to a new temporary file beside `file`; its path, or empty.
fs::path WriteTemporary(const fs::path& file, const std::string& bytes) {
  // mkstemp fills in the X's and creates the file exclusively. It lies in the value's own folder,
  // so the later rename or link stays on one file system.
  std::string pattern = (file.parent_path() / ".tmp-XXXXXX").string();
  const int fd = mkstemp(pattern.data());
  if (fd < 0) return {};
  // A single write; a short write counts as a failure, and the partial file is removed.
  const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    ::unlink(pattern.c_str());
    return {};
  }
  return pattern;
}

}  // namespace

LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM, void*, PHKEY result, LPDWORD disposition) {
  const fs::path base = FolderOf(key);
  fs::path folder;
  if (base.empty() || !result || !Resolve(base, subKey, folder)) return ERROR_INVALID_PARAMETER;
  std::error_code error;
  // Checked before creating, to set the disposition. create_directories also makes missing parent
  // folders.
  const bool existed = fs::is_directory(folder, error);
  if (!existed) {
    fs::create_directories(folder, error);
    if (error) return ErrorOf(error);
  }
  if (disposition) *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
  *result = NewHandle(folder);
  return ERROR_SUCCESS;
}

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM, PHKEY result) {
  const fs::path base = FolderOf(key);
  fs::path folder;
  if (base.empty() || !result || !Resolve(base, subKey, folder)) return ERROR_INVALID_PARAMETER;
  std::error_code error;
  if (!fs::is_directory(folder, error)) return ERROR_FILE_NOT_FOUND;
  *result = NewHandle(folder);
  return ERROR_SUCCESS;
}

// Only folders are listed, so value files are skipped. Names are sorted by byte, so an index names
// the same subkey across calls while nothing changes.
LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD, LPSTR, LPDWORD, void*) {
  const fs::path folder = FolderOf(key);
  if (folder.empty() || !name || !nameLength) return ERROR_INVALID_PARAMETER;
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.is_directory(error)) names.push_back(entry.path().filename().string());
  }
  if (error) return ErrorOf(error);
  std::sort(names.begin(), names.end());
  if (index >= names.size()) return ERROR_NO_MORE_ITEMS;
  const std::string& found = names[index];
  // On entry *nameLength is the buffer size including the terminator; on success it becomes the
  // length without it. For example, "Abc" needs 4 and returns 3. On ERROR_MORE_DATA it is left
  // unchanged.
  if (found.size() + 1 > *nameLength) return ERROR_MORE_DATA;
  std::memcpy(name, found.c_str(), found.size() + 1);
  *nameLength = static_cast<DWORD>(found.size());
  return ERROR_SUCCESS;
}

LONG RegDeleteKeyA(HKEY key, LPCSTR subKey) {
  const fs::path base = FolderOf(key);
  fs::path folder;
  // An empty subKey is refused, so a handle's own folder cannot be deleted this way.
  if (base.empty() || !subKey || !*subKey || !Resolve(base, subKey, folder)) return ERROR_INVALID_PARAMETER;
  std::error_code error;
  if (!fs::is_directory(folder, error)) return ERROR_FILE_NOT_FOUND;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.is_directory(error)) return ERROR_ACCESS_DENIED;  // subkeys must go first
  }
  // Removes the value files that remain. error ends up holding only the result of the last call,
  // the folder's own removal.
  for (const auto& entry : fs::directory_iterator(folder, error)) fs::remove(entry.path(), error);
  fs::remove(folder, error);
  return ErrorOf(error);
}

LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataLength) {
  fs::path file;
  if (!ValueFile(key, valueName, file)) return ERROR_INVALID_PARAMETER;
  std::ifstream in(file, std::ios::binary);
  if (!in) return ERROR_FILE_NOT_FOUND;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Fewer than four bytes cannot hold the type.
  if (bytes.size() < 4) return ERROR_INVALID_FUNCTION;
  const std::size_t length = bytes.size() - 4;
  if (type) {
    *type = 0;
    for (int i = 0; i < 4; ++i) *type |= static_cast<DWORD>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  }
  // Without a length only the type can be read; a data buffer without a length is refused.
  if (!dataLength) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  // The needed size is reported even when the buffer is null or too small. For example, a stored
  // 10 bytes with room for 8 sets *dataLength to 10 and returns ERROR_MORE_DATA.
  const DWORD room = *dataLength;
  *dataLength = static_cast<DWORD>(length);
  if (!data) return ERROR_SUCCESS;
  if (room < length) return ERROR_MORE_DATA;
  if (length) std::memcpy(data, bytes.data() + 4, length);
  return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, LPCBYTE data, DWORD dataLength) {
  fs::path file;
  // Null data is accepted only with length 0, which stores an empty value.
  if (!ValueFile(key, valueName, file) || (!data && dataLength)) return ERROR_INVALID_PARAMETER;
  const fs::path temporary = WriteTemporary(file, Encode(type, data, dataLength));
  if (temporary.empty()) return ERROR_WRITE_FAULT;
  // rename replaces any existing value file in one step, so readers see the old or the new bytes
  // whole.
  if (::rename(temporary.c_str(), file.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return ERROR_WRITE_FAULT;
  }
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  {
    const std::lock_guard guard(handlesLock);
    // Predefined, unknown and already closed handles are not in the set and are refused. Erasing
    // under the lock before deleting means FolderOf can no longer reach the object.
    if (!OpenHandles().erase(key)) return ERROR_INVALID_PARAMETER;
  }
  delete key;
  return ERROR_SUCCESS;
}

namespace xtplatform {

// Stores the value only if none exists yet; otherwise it returns ERROR_ALREADY_EXISTS and leaves
// the existing value untouched.
LONG RegClaimValue(HKEY key, LPCSTR valueName, DWORD type, LPCBYTE data, DWORD dataLength) {
  fs::path file;
  if (!ValueFile(key, valueName, file) || (!data && dataLength)) return ERROR_INVALID_PARAMETER;
  const fs::path temporary = WriteTemporary(file, Encode(type, data, dataLength));
  if (temporary.empty()) return ERROR_WRITE_FAULT;
  // link() fails when the name exists: the complete value appears at once or not at all.
  const int linked = ::link(temporary.c_str(), file.c_str());
  // Saved before unlink can overwrite errno.
  const int linkError = errno;
  ::unlink(temporary.c_str());
  // The temporary name is gone either way; on success the data stays reachable through the value's
  // name.
  if (linked != 0) return linkError == EEXIST ? ERROR_ALREADY_EXISTS : ERROR_WRITE_FAULT;
  return ERROR_SUCCESS;
}

}  // namespace xtplatform
