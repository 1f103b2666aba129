// The server log file: a file node with an output stream that takes one
// time-stamped line per WriteLog call that passes the level filter.
#pragma once

#include <fstream>
#include <string>

#include "CnvTools/NodeFS.h"

class ct_LogFile : public ct_File<std::string> {
 public:
  // Opens the file in `parent` for writing, truncating it.
  ct_LogFile(const std::string& name, ct_Folder<std::string>* parent);
  ~ct_LogFile() override = default;

  // "YYYY-MM-DD hh:mm:ss", a tab, the title padded to 48 columns, a tab, the
  // text and a line feed; nothing once the stream has failed or is closed.
  void Write(const std::string& title, const std::string& text);
  // Closes the stream (before its folder is removed); the node stays.
  void Close() { stream_.close(); }

 private:
  std::ofstream stream_;
};
