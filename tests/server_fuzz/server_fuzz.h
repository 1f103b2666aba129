// Fuzz targets of the conversion server's readers of client bytes. Each
// input is what a client sends: it waits at the far end of a socket pair
// while the server's connection reads it. The fuzzing build wraps each in a
// libFuzzer binary of its own (scripts/fuzz.sh runs them); a unit test runs
// them over seeds and their mutations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace server_fuzz {

// A client's session of lines: the line reader, the receiving transfer
// dialogue with the blocks it frames, and the acknowledgements of the
// sending dialogue, in turns until the input is used up.
void FuzzSession(const std::uint8_t* data, std::size_t size);
// Raw file-transfer blocks, plain or compressed as their flags say, into one
// received file.
void FuzzBlocks(const std::uint8_t* data, std::size_t size);
// A compressed stream, framed into compressed blocks as a client frames it:
// the receiver's inflating.
void FuzzInflate(const std::uint8_t* data, std::size_t size);
// A logged-in client's command lines: the command loop after the password
// (connection commands, export commands with the start of their jobs,
// unknown and over-long lines, banners), up to the end of the session.
void FuzzCommands(const std::uint8_t* data, std::size_t size);
// One export job's dialogue: the first byte picks the conversion type, the
// rest is what the client sends (the source line, the target folder and
// name lines, an upload, the acknowledgements of the results). Shared-folder
// jobs are confined to the targets' own folder; the conversion itself is a
// stand-in that writes a small result.
void FuzzJob(const std::uint8_t* data, std::size_t size);

// Inputs of real sessions: what a client of the server sends.
std::vector<std::string> SessionSeeds();
std::vector<std::string> BlockSeeds();
std::vector<std::string> InflateSeeds();
std::vector<std::string> CommandSeeds();
std::vector<std::string> JobSeeds();

}  // namespace server_fuzz
