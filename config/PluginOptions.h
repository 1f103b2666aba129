// The plug-in's user settings: 38 keys in the sections "QUARK", "Options",
// "Server" and "Path" of "durno.ini" in the host's "XTensions" folder. The file
// is never required: a key the file lacks, or every key while no file is
// loaded, answers its built-in default. Typed getters limit numbers to the
// values the program handles.
#pragma once

#include <string>

#include "CDataFile.h"

struct OptionDescriptor {
  int section = 0;
  int keyId = 0;
  int defaultIndex = 0;
  std::string comment;
};

class PluginOptions {
 public:
  enum Key : int {
    kAutomaticResizeOfFrames = 0,
    kTestStyleOfParagraph,
    kSetUniqueID,
    kSkipProcessHidden,
    kExtendedInterface,
    kRecursiveDirScan,
    kAddMenuItemExportCoords,
    kAddMenuItemExportTgx,
    kFileTypeGuidedSelection,
    kUseObsoleteCopyText,
    kTempBoxMaximizeMode,
    kMapSourceFoldersToTarget,
    kIncludeSourceFolderInTarget,
    kAutoOverwriteSource,
    kPdfOutputStyle,
    kMasterPageMode,
    kMasterPageLogMode,
    kTestMode,
    kServerMode,
    kListenPort,
    kMaxDocOpen,
    kSocketTransferMode,
    kSockXferCanCompress,
    kClearTempFiles,
    kActivateServerLog,
    kKeepServerLog,
    kServerLogMinPriority,
    kSourceBookPath,
    kTargetKVRPath,
    kTargetPDFPath,
    kSourceKVRPath,
    kTargetBookPath,
    kBatchFilePath,
    kTemporaryPath,
    kLogPath,
    kServerAlivePath,
    kListenAddress,
    kSharedFolders,
  };

  // Selects the constructor of the process-wide instance, which loads nothing.
  struct Unloaded {};

  // A temporary instance, loaded from the default location at once.
  PluginOptions();
  explicit PluginOptions(Unloaded) {}

  // Reads the file at `path`, or at GetIniPath when `path` is empty.
  bool Load(const std::string& path);
  bool IsLoaded() const { return loaded_; }
  // The full path of "durno.ini" in the host's "XTensions" folder, or "".
  static std::string GetIniPath();

  OptionDescriptor FindDescriptor(int keyId) const;
  bool HasKey(int keyId) const;
  // The file's value of the key, else its default text.
  std::string GetValue(int keyId) const;
  // GetValue for the path keys, "" for any other.
  std::string GetPath(int keyId) const;
  bool IsDefault(int keyId) const;

  bool SetValue(int keyId, const std::string& value, bool mayCreate, bool save);
  // SetValue for the path keys a user may pick (not BatchFilePath).
  bool SetPath(int keyId, const std::string& value, bool mayCreate, bool save);

  bool IsAutomaticResizeOfFrames() const { return GetBool(kAutomaticResizeOfFrames); }
  bool IsTestStyleOfParagraph() const { return GetBool(kTestStyleOfParagraph); }
  bool IsSetUniqueID() const { return GetBool(kSetUniqueID); }
  bool IsSkipProcessHidden() const { return GetBool(kSkipProcessHidden); }
  bool IsExtendedInterface() const { return GetBool(kExtendedInterface); }
  bool IsRecursiveDirScan() const { return GetBool(kRecursiveDirScan); }
  bool IsAddMenuItemExportCoords() const { return GetBool(kAddMenuItemExportCoords); }
  bool IsAddMenuItemExportTgx() const { return GetBool(kAddMenuItemExportTgx); }
  bool UseObsoleteCopyText() const { return GetBool(kUseObsoleteCopyText); }
  int GetTempBoxMaximizeMode() const;
  bool IsMapSourceFoldersToTarget() const { return GetBool(kMapSourceFoldersToTarget); }
  bool IsIncludeSourceFolderInTarget() const { return GetBool(kIncludeSourceFolderInTarget); }
  int GetAutoOverwriteSource() const;
  int GetPdfOutputStyle() const;
  int GetMasterPageMode() const;
  int GetMasterPageLogMode() const;
  int GetTestMode() const;
  bool IsServerMode() const { return GetBool(kServerMode); }
  int GetListenPort() const { return GetInt(kListenPort); }
  // The listenPort value as written, for a check stricter than GetInt's.
  std::string GetListenPortText() const { return GetValue(kListenPort); }
  std::string GetListenAddress() const { return GetValue(kListenAddress); }
  std::string GetSharedFolders() const { return GetValue(kSharedFolders); }
  bool IsSocketTransferMode() const { return GetBool(kSocketTransferMode); }
  bool IsSockXferCanCompress() const { return GetBool(kSockXferCanCompress); }
  bool IsClearTempFiles() const { return GetBool(kClearTempFiles); }
  bool IsActivateServerLog() const { return GetBool(kActivateServerLog); }
  bool IsKeepServerLog() const { return GetBool(kKeepServerLog); }
  // -1 for negative settings, at most 8.
  int GetServerLogMinPriority() const;

 private:
  bool GetBool(int keyId) const;
  // The value read as a decimal integer, saturated at the limits of int.
  int GetInt(int keyId) const;

  CDataFile data_;
  bool loaded_ = false;
};

// The options of the running plug-in: built at load without reading anything,
// loaded once by the plug-in object, written back at unload when changed.
PluginOptions& GlobalPluginOptions();
