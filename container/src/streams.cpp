// Out-of-line destructors anchor the interfaces' vtables and type information
// in the library, so every module sees one identity for each stream type.
#include "kvl/streams.h"

namespace kvl {

SeekMethod::~SeekMethod() = default;
instream<void>::~instream() = default;
outstream<void>::~outstream() = default;
InStream::~InStream() = default;
OutStream::~OutStream() = default;
InFile::~InFile() = default;
OutFile::~OutFile() = default;
InOutFile::~InOutFile() = default;

}  // namespace kvl
