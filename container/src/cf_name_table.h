// Internal to the container library: the name table of a code file, read
// whole into memory and checked before any name is used.
#pragma once

#include <cstdint>
#include <string_view>

#include "byte_order.h"
#include "cf_in_directory.h"
#include "kvl/code_file.h"
#include "large_blocks.h"

namespace kvl {

// What a scan of the name table found: the table's bytes as stored (each
// entry a 16-bit name length, the name and a 32-bit id) and where each
// entry begins in them.
struct CF_NameTableScan {
  std::uint32_t count = 0;
  std::uint32_t maxId = 0;
  std::uint64_t nameBytes = 0;
  LargeBlockPtr table;
  LargeArray<std::uint32_t> entryAt{0};
  // Each entry's CodeFileNameHash, in the table's order.
  LargeArray<std::uint32_t> hashes{0};

  // Entry i's name and id.
  std::string_view Name(std::uint32_t i) const {
    const unsigned char* bytes = table.get() + entryAt[i];
    return std::string_view(reinterpret_cast<const char*>(bytes + 2), le::Load16(bytes));
  }
  std::uint32_t Id(std::uint32_t i) const {
    const unsigned char* bytes = table.get() + entryAt[i];
    return le::Load32(bytes + 2 + le::Load16(bytes));
  }
};

// Reads and scans the name table after the records: exactly as many
// entries as it counts, each whole, in (CodeFileNameHash, name) order,
// each name once, ending where the stream ends. Anything else raises
// CF_ErrorShortRead.
CF_NameTableScan ScanNameTable(const CF_StreamReader& read, const CF_TablesPlace& place);

}  // namespace kvl
