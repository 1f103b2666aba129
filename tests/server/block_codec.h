// The file-transfer block format written again from its description, apart
// from the server's code, so that tests check the server against it: blocks
// of 31944 bytes, a flag byte, then a full payload (flag 0x01) or a 16-bit
// little-endian length and the payload; 0x02 last, 0x04 canceled, 0x08 part
// of one zlib stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "socket_peer.h"

namespace block_codec {

inline constexpr std::size_t kBlock = 31944;

struct Block {
  std::uint8_t flags = 0;
  std::string payload;
};

// One block on the wire; a full one when `flags` has 0x01 (the payload is
// then 31943 bytes). `length` stands in the length field (the payload's size
// unless a test wants another).
std::string Encode(std::uint8_t flags, std::string_view payload);
std::string EncodeWithLength(std::uint8_t flags, std::string_view payload, std::size_t length);
// Blocks read back from wire bytes (whole blocks only).
std::vector<Block> Parse(std::string_view wire);
// Reads blocks from `peer` up to and with the first that has 0x02, or until
// the stream ends.
std::string ReadBlocks(testing_support::SocketPeer& peer);
// The file the blocks carry, inflated when they say so; `ok` false when the
// compressed stream is broken or incomplete.
std::string Assemble(const std::vector<Block>& blocks, bool& ok);

// A file as a client would send it: plain blocks of at most 31941 bytes, or
// one deflate stream in full blocks with a shorter last one, then the end
// block 0x02.
std::string EncodeFile(std::string_view data, bool compressed);

std::string Deflate(std::string_view data, int level = 6);
// Bytes of a given size: random ones, or text that compresses well.
std::string RandomBytes(std::size_t size, unsigned seed);
std::string Text(std::size_t size);

}  // namespace block_codec
