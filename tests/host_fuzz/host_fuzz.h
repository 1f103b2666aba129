// Fuzz targets of the host replacement's readers of outside files: project
// files and output-style files. Beyond surviving any input, each checks what
// the host relies on: a project that reads is consistent and comes back equal
// after a save and a reopen; every style of a file that reads can be added on
// its own, as the host adds it. The libFuzzer builds (scripts/fuzz_host.sh)
// wrap each in its own binary; the main build runs them over seeds and their
// mutations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host_fuzz {

void FuzzProjectFile(const std::uint8_t* data, std::size_t size);
void FuzzOutputStyles(const std::uint8_t* data, std::size_t size);

// Well-formed inputs: the sample projects and small ones that reach chains,
// groups, anchored boxes and item data; style files as the plug-in writes them.
std::vector<std::string> ProjectSeeds();
std::vector<std::string> OutputStyleSeeds();

}  // namespace host_fuzz
