// Fuzz targets of the readers of outside files: the host replacement's
// project, output-style and font files, the plug-in's ini files, and the
// import of a translated container into a document. Beyond
// surviving any input, each checks what its users rely on: a project that reads is consistent and comes back equal
// after a save and a reopen; every style of a file that reads can be added on
// its own, as the host adds it. The fuzzing build wraps each in a libFuzzer
// binary of its own (scripts/fuzz.sh runs them); a unit test runs them over
// seeds and their mutations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host_fuzz {

void FuzzProjectFile(const std::uint8_t* data, std::size_t size);
void FuzzOutputStyles(const std::uint8_t* data, std::size_t size);
// Ini files (options, batch orders): any text reads; what is written reads
// back to the same sections, keys and values and writes the same text.
void FuzzDataFile(const std::uint8_t* data, std::size_t size);
// TrueType font files: a face that reads has a subset of any characters,
// which reads again with their glyphs and widths.
void FuzzFontFile(const std::uint8_t* data, std::size_t size);
// A translated container imported into a document through the real
// plug-in: no project stays open, and a saved result reads back consistent.
void FuzzImportDocument(const std::uint8_t* data, std::size_t size);

// Well-formed inputs: the sample projects and small ones that reach chains,
// groups, anchored boxes and item data; style files as the plug-in writes them.
std::vector<std::string> ProjectSeeds();
std::vector<std::string> OutputStyleSeeds();
std::vector<std::string> DataFileSeeds();
// Subsets of the DejaVu faces: a few kilobytes of every table the host reads.
std::vector<std::string> FontSeeds();
// The containers the export makes of the round-trip fixture projects.
std::vector<std::string> ContainerSeeds();

}  // namespace host_fuzz
