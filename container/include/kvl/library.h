// The exchange container library: streams, compression, structured storage,
// the code file and the exchange document's records, behind the DN_KVL
// export and import interfaces.
#pragma once

namespace kvl {
const char* LibraryName();
}  // namespace kvl
