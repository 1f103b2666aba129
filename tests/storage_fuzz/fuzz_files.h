// The compound file an input is written to, in the temporary folder, known
// to the storage calls by its Windows path. One per process, reused.
#pragma once

#include <string>

namespace storage_fuzz {

const std::string& InputPath();
// A second file, for what a target writes back.
const std::string& OutputPath();

}  // namespace storage_fuzz
