// The plug-in's modes (extended interface, multi-document, server) and the
// temporary folder that holds the server log. One process-wide instance,
// made at first use (taking the two first flags from the options) and
// destroyed when the library unloads.
#pragma once

#include <memory>
#include <string>

#include "CnvTools/NodeFS.h"

class ct_LogFile;

class DurnoInterface {
 public:
  static DurnoInterface& Instance();
  // Whether the instance has been made; makes none.
  static bool Exists();
  // Destroys the instance (at unload).
  static void Destroy();
  ~DurnoInterface();

  bool IsExtendedMode() const { return extended_; }
  bool IsMultiDocMode() const { return multiDoc_; }
  bool IsServerMode() const { return server_; }

  // Each setter writes its "<mode> mode:\t" line to the report log first.
  void SetExtendedMode(bool on);
  void SetServerMode(bool on);
  void SetMultiDocMode(bool on);

  bool CreateTmpLogFolder();
  bool InitServerLog();
  bool RemoveTmpLogFolder();
  bool CloseServerLog();

  const ct_Folder<std::string>* TmpLogFolder() const { return folder_.get(); }

 private:
  DurnoInterface() = default;
  // Forgets the server log and the folder objects (nothing on disk changes).
  void DropLogObjects();

  bool extended_ = false;
  bool multiDoc_ = false;
  bool server_ = false;
  std::unique_ptr<ct_Folder<std::string>> folder_;
  std::unique_ptr<ct_LogFile> serverLog_;
};

// "Durno[<line>]:<function>()", the titles of this part's log calls.
std::string DurnoTitle(int line, const char* function);
