// The import action behind " Import Morvane file" and the unattended
// imports: one translated container is opened, the project stored in it is
// written out to the output file through the Reader and opened, the
// master-page handling is chosen from the container's marker, and the
// Importer writes the translation into it before the project is saved.
#pragma once

#include <cstdint>
#include <string>

#include "XTension/DurnoException.h"
#include "kvl/dn_kvl.h"
#include "xtapi/filespec.h"

// The stored project's bytes into a host file, through the host's file
// suite.
class Reader : public DN_KVL::DNOutStream {
 public:
  // Creates (or empties) the file of the specification and opens it for
  // writing; a file that cannot be opened is reported (error 1011 with its
  // path) and takes nothing.
  explicit Reader(const xtapi::XTFileSpec& spec);
  // Closes the file.
  ~Reader() override;
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Writes all `count` bytes, asking the host again for what it did not
  // take. A host error, or a write that takes nothing, is error 1012 and
  // ends the file: later writes are refused too.
  void Write(const void* buffer, std::uint32_t count) override;

  // The file did not open or did not take every byte.
  bool Failed() const { return mFailed; }
  // Why a write or the close failed ("disk full", ...); empty otherwise.
  const std::string& Cause() const { return mCause; }
  // Closes the file now; false when it was not whole.
  bool Close();

 private:
  std::int32_t mFile = 0;
  bool mFailed = false;
  std::string mCause;
};

// "<error name><code>:\t<message>\n".
std::string ErrorText(const DurnoException& error);

// The master-page handling a container's "source_data_type" asks for (null:
// absent), with `userModeOne` telling whether the option masterPageMode is
// 1; the report-log lines of the decision are written as it goes. True for
// the new handling.
bool DecideMasterPages(const char16_t* sourceDataType, bool userModeOne);
