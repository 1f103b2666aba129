/*
 * Wraps one open registry handle in key_, replacing it only after a successful create and closing
 * the old one first. Failures of opening, writing and deleting are thrown as the Win32 LONG
 * status, while reads and existence checks answer false. DeleteKeyTree removes a subtree bottom-up
 * by recursing into each child before deleting the key itself.
 */
#include "RegistryKey.h"

#include <vector>

// Opens, creating it if needed, a fixed key under HKEY_LOCAL_MACHINE with full access; failure
// throws.
RegistryKey::RegistryKey() { Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVA", 0, KEY_ALL_ACCESS); }

void RegistryKey::Close() {
  if (key_) {
    RegCloseKey(key_);
    key_ = nullptr;
  }
}

LONG RegistryKey::CreateKey(HKEY root, const char* subKey, char* className, DWORD options, REGSAM access,
                            void* security, DWORD* disposition) {
  HKEY created = nullptr;
  const LONG result =
      RegCreateKeyExA(root, subKey, 0, className, options, access, security, &created, disposition);
  // On failure the previously held key stays open and held.
  if (result == ERROR_SUCCESS) {
    Close();
    key_ = created;
  }
  return result;
}

void RegistryKey::Open(HKEY root, const char* subKey, DWORD options, REGSAM access) {
  DWORD disposition = 0;
  const LONG result = CreateKey(root, subKey, nullptr, options, access, nullptr, &disposition);
  if (result != ERROR_SUCCESS) throw result;
}

bool RegistryKey::GetString(const char* valueName, std::string& text) const {
  DWORD size = 0;
  if (!key_ || RegQueryValueExA(key_, valueName, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) return false;
  // The first query only sizes the value; one extra zeroed byte ends the text even when the stored
  // data has no terminator.
  std::vector<BYTE> buffer(static_cast<std::size_t>(size) + 1, 0);
  DWORD room = size;
  if (RegQueryValueExA(key_, valueName, nullptr, nullptr, buffer.data(), &room) != ERROR_SUCCESS) return false;
  text.assign(reinterpret_cast<const char*>(buffer.data()));
  return true;
}

void RegistryKey::SetString(const char* valueName, const std::string& text) {
  // The size counts the terminating NUL, as REG_SZ data carries it.
  const LONG result = RegSetValueExA(key_, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                     static_cast<DWORD>(text.size() + 1));
  if (result != ERROR_SUCCESS) throw result;
}

bool RegistryKey::ClaimString(const char* valueName, const std::string& text) {
  const LONG result = xtplatform::RegClaimValue(key_, valueName, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                                static_cast<DWORD>(text.size() + 1));
  // An already existing value is reported as false rather than thrown.
  if (result == ERROR_ALREADY_EXISTS) return false;
  if (result != ERROR_SUCCESS) throw result;
  return true;
}

LONG RegistryKey::DeleteKeyTree(const char* subKey) {
  HKEY child = nullptr;
  LONG result = RegOpenKeyExA(key_, subKey, 0, KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY, &child);
  if (result != ERROR_SUCCESS) return result;
  RegistryKey holder{Empty{}};
  holder.key_ = child;
  while (true) {
    char name[256];
    DWORD length = sizeof name;
    // Always index 0: each deletion shifts the remaining subkeys down, until none are left.
    result = RegEnumKeyExA(child, 0, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result != ERROR_SUCCESS) return result;
    result = holder.DeleteKeyTree(name);
    if (result != ERROR_SUCCESS) return result;
  }
  // The child handle is closed before its key is deleted through the parent.
  holder.Close();
  return RegDeleteKeyA(key_, subKey);
}

void RegistryKey::DeleteKey(const char* subKey) {
  const LONG result = DeleteKeyTree(subKey);
  if (result != ERROR_SUCCESS) throw result;
}

bool RegistryKeyExists(HKEY root, const char* subKey) {
  HKEY key = nullptr;
  // Opened read-only just to test existence, then closed at once.
  if (RegOpenKeyExA(root, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}
