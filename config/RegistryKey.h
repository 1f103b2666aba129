// One open registry key. Open, SetString and DeleteKey throw the Windows
// error code (a LONG) on failure; the other operations answer it.
#pragma once

#include <string>

#include "platform/win_registry.h"

class RegistryKey {
 public:
  // Creates or opens "SOFTWARE\ORVA" under HKEY_LOCAL_MACHINE.
  RegistryKey();
  // An empty holder.
  struct Empty {};
  explicit RegistryKey(Empty) {}
  ~RegistryKey() { Close(); }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  HKEY Handle() const { return key_; }
  void Close();

  LONG CreateKey(HKEY root, const char* subKey, char* className, DWORD options, REGSAM access, void* security,
                 DWORD* disposition);
  // Opens (creating when missing) the subkey; throws the error code.
  void Open(HKEY root, const char* subKey, DWORD options, REGSAM access);
  bool GetString(const char* valueName, std::string& text) const;
  void SetString(const char* valueName, const std::string& text);
  // Sets the value only when it is missing: false when another writer was
  // first. Throws other error codes.
  bool ClaimString(const char* valueName, const std::string& text);
  // Deletes the subkey with all its subkeys; the first error, or 0.
  LONG DeleteKeyTree(const char* subKey);
  void DeleteKey(const char* subKey);

 private:
  HKEY key_ = nullptr;
};

// Whether the subkey opens for reading.
bool RegistryKeyExists(HKEY root, const char* subKey);
