/*
 * Builds and reads the fixed-size blocks of a wire format, each with a flag byte that can mark a
 * block as uncounted (0x01), last (0x02) or the start of zlib data (0x08). EncodeFile splits data
 * into blocks with Encode and ends with an empty last block. ReadBlocks gathers blocks from a
 * peer, Parse splits them back into flags and payloads, and Assemble joins the payloads, inflating
 * from the first 0x08 block onward. Deflate, RandomBytes and Text make the input data.
 */
#include "block_codec.h"

#include <zlib.h>

#include <random>
#include <stdexcept>

namespace block_codec {

namespace {

// Payload room of an uncounted block: everything after the flag byte.
constexpr std::size_t kFull = kBlock - 1;
// Payload room of a counted block, after the flag byte and a two-byte length.
constexpr std::size_t kCounted = kBlock - 3;

}  // namespace

std::string Encode(std::uint8_t flags, std::string_view payload) {
  return EncodeWithLength(flags, payload, payload.size());
}

// The length is written as given, so it may differ from the payload's size; a payload longer than
// the block is cut off by the final resize.
std::string EncodeWithLength(std::uint8_t flags, std::string_view payload, std::size_t length) {
  std::string block(kBlock, '\0');
  block[0] = static_cast<char>(flags);
  if (flags & 0x01) {
    block.replace(1, payload.size(), payload);
  } else {
    // Little-endian length: for 300 the bytes are 0x2C, 0x01.
    block[1] = static_cast<char>(length & 0xff);
    block[2] = static_cast<char>((length >> 8) & 0xff);
    block.replace(3, payload.size(), payload);
  }
  block.resize(kBlock);
  return block;
}

std::vector<Block> Parse(std::string_view wire) {
  std::vector<Block> blocks;
  // Only whole blocks are parsed; trailing bytes short of a block are ignored.
  for (std::size_t at = 0; at + kBlock <= wire.size(); at += kBlock) {
    const std::string_view block = wire.substr(at, kBlock);
    Block parsed;
    parsed.flags = static_cast<std::uint8_t>(block[0]);
    if (parsed.flags & 0x01) {
      parsed.payload = block.substr(1);
    } else {
      const std::size_t length =
          static_cast<std::uint8_t>(block[1]) | (std::size_t{static_cast<std::uint8_t>(block[2])} << 8);
      if (length > kCounted) throw std::runtime_error("block length out of range");
      parsed.payload = block.substr(3, length);
    }
    blocks.push_back(std::move(parsed));
  }
  return blocks;
}

std::string ReadBlocks(testing_support::SocketPeer& peer) {
  std::string wire;
  for (;;) {
    const std::string block = peer.Receive(kBlock);
    wire += block;
    // A short receive or a block flagged last ends the read.
    if (block.size() < kBlock || (block[0] & 0x02)) return wire;
  }
}

std::string Assemble(const std::vector<Block>& blocks, bool& ok) {
  std::string data;
  z_stream stream{};
  bool inflating = false;
  bool ended = false;
  ok = true;
  for (const Block& block : blocks) {
    // Payloads before the first 0x08 block are taken as they stand; once inflation starts it
    // covers every later block.
    if ((block.flags & 0x08) && !inflating) {
      inflateInit(&stream);
      inflating = true;
    }
    if (!inflating) {
      data += block.payload;
    } else if (!block.payload.empty() && !ended) {
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.payload.data()));
      stream.avail_in = static_cast<uInt>(block.payload.size());
      char out[65536];
      int result = Z_OK;
      do {
        stream.next_out = reinterpret_cast<Bytef*>(out);
        stream.avail_out = sizeof out;
        result = inflate(&stream, Z_NO_FLUSH);
        data.append(out, sizeof out - stream.avail_out);
      } while (result == Z_OK && (stream.avail_in > 0 || stream.avail_out == 0));
      if (result == Z_STREAM_END) ended = true;
      // Z_BUF_ERROR only means no progress was possible with this input, so it does not count as a
      // failure.
      if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) ok = false;
    }
    if (block.flags & 0x02) break;
  }
  if (inflating) {
    // Compressed data is whole only if the zlib stream reached its end.
    ok = ok && ended;
    inflateEnd(&stream);
  }
  return data;
}

std::string EncodeFile(std::string_view data, bool compressed) {
  std::string wire;
  if (compressed) {
    const std::string stream = Deflate(data, 1);
    std::string_view rest = stream;
    while (rest.size() >= kFull) {
      // Flags 0x09 mark compressed blocks filled to the brim with no length field.
      wire += Encode(0x09, rest.substr(0, kFull));
      rest.remove_prefix(kFull);
    }
    if (!rest.empty()) wire += Encode(0x08, rest);
  } else {
    std::string_view rest = data;
    while (!rest.empty()) {
      const std::size_t take = std::min(rest.size(), kCounted);
      wire += Encode(0x00, rest.substr(0, take));
      rest.remove_prefix(take);
    }
  }
  return wire + Encode(0x02, "");
}

std::string Deflate(std::string_view data, int level) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                static_cast<uLong>(data.size()), level) != Z_OK) {
    throw std::runtime_error("compress2 failed");
  }
  out.resize(size);
  return out;
}

std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

std::string Text(std::size_t size) {
  static const char* const kWords[] = {"the ", "story ",       "box ",     "runs ", "across ", "pages ",
                                       "and ", "translation ", "returns ", "into ", "frames. "};
  std::string text;
  text.reserve(size);
  // The index runs 0, 3, 2, 6, 1, 10, 7, 8, 4, 9 and back to 0, visiting every word; the resize
  // cuts the last word to fit.
  for (std::size_t i = 0; text.size() < size; i = (i * 7 + 3) % 11) text += kWords[i];
  text.resize(size);
  return text;
}

}  // namespace block_codec
