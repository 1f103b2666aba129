// Fuzz targets of the container's storage readers and its import: each takes one input and
// reads it as hostile data, failing only with the library's errors. The
// fuzzing build wraps each in a libFuzzer binary of its own (scripts/fuzz.sh
// runs them); a unit test runs them over seeds and their mutations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace storage_fuzz {

// The input is a property-set stream: read, written back and read again.
void FuzzPropertySet(const std::uint8_t* data, std::size_t size);
// The input is a sequence of serialised Variants: each is read, converted,
// compared and written back, and must read back the same.
void FuzzVariant(const std::uint8_t* data, std::size_t size);
// The first byte chooses the directory layout (bit 0: the older one), the
// rest is "MorvaneCodeFile": every stream is read, and the folder tree.
void FuzzCodeFile(const std::uint8_t* data, std::size_t size);
// The input is "MorvaneCodeFile" holding a book: its record tree is walked
// as the import walks it.
void FuzzRecords(const std::uint8_t* data, std::size_t size);
// The input is a whole container file: opened and walked through the import
// interface, down to every run's items, and its projects copied out.
void FuzzImport(const std::uint8_t* data, std::size_t size);

// Valid inputs of each target, showing the structures it reads.
std::vector<std::string> PropertySetSeeds();
std::vector<std::string> VariantSeeds();
std::vector<std::string> CodeFileSeeds();
std::vector<std::string> RecordsSeeds();
std::vector<std::string> ImportSeeds();

}  // namespace storage_fuzz
