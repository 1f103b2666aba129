// Internal to the container library: how zlib results become the library's
// error numbers. 0 means the result is not a failure.
#pragma once

#include <zlib.h>

#include "kvl/lz_streams.h"

namespace kvl::lz {

// Results every zlib call may report.
constexpr int CommonFailure(int result) {
  switch (result) {
    case Z_MEM_ERROR: return LZ_ErrorMemory;
    case Z_VERSION_ERROR: return LZ_ErrorVersion;
    case Z_STREAM_ERROR: return LZ_ErrorStream;
    case Z_BUF_ERROR: return LZ_ErrorBuffer;
    default: return 0;
  }
}

// deflateEnd reports Z_DATA_ERROR for a stream ended early; that is no
// failure of data already written.
constexpr int DeflateFailure(int result) { return CommonFailure(result); }

constexpr int InflateFailure(int result) {
  switch (result) {
    case Z_NEED_DICT: return LZ_ErrorDictionary;
    case Z_DATA_ERROR: return LZ_ErrorData;
    default: return CommonFailure(result);
  }
}

}  // namespace kvl::lz
