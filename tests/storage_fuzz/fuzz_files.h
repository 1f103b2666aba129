// The compound file an input is written to, in the temporary folder, known
// to the storage calls by its Windows path. One per process, reused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace storage_fuzz {

const std::string& InputPath();
// A second file, for what a target writes back.
const std::string& OutputPath();

// The input file made of exactly these bytes, for targets that read a whole
// compound file.
void WriteInputFile(const std::uint8_t* data, std::size_t size);
// The bytes of the output file.
std::string ReadOutputFile();

}  // namespace storage_fuzz
