#include <zlib.h>

#include "fuzz_session.h"
#include "server_fuzz.h"

namespace server_fuzz {

namespace {

std::string Text(std::size_t size) {
  static const char* const kWords[] = {"Layout ", "stories ",  "carry ",      "their ",      "boxes ", "into ",
                                       "the ",    "exchange ", "container; ", "translated ", "text ",  "returns.\n"};
  std::string text;
  for (std::size_t i = 0; text.size() < size; ++i) text += kWords[(i * 5 + i / 12) % 12];
  text.resize(size);
  return text;
}

std::string Deflate(const std::string& data, int level) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
            static_cast<uLong>(data.size()), level);
  out.resize(size);
  return out;
}

// A client's upload of `bytes` under `name`, as the server's own sender
// frames it, with the lines around it.
std::string Upload(const std::string& name, const std::string& bytes, bool compressed) {
  return "file_transfer_start\n" + name + "\n" + std::to_string(bytes.size()) + "\n" + SentBlocks(bytes, compressed) +
         "0\n";
}

// The client's side of a result coming back.
const std::string kDownload = "wait_for_file\nfile_transfer_start ok\nfilename ok\nsize ok\nfile ok\nhash ok\n";

}  // namespace

std::vector<std::string> SessionSeeds() {
  return {
      Upload("book.qxp", Text(5000), false) + kDownload,
      Upload("book.kvr", Text(20000), true) + kDownload,
      Upload("../up/a.qxp", "x", false) + "wait_for_file\nOK\n",
      "file_transfer_start\n\n" + kDownload,
      "file_transfer_start\nb.qxp\nnot a size\n" + SentBlocks("", false) + "\n",
      "quietharborlamp\r\nserveralive\n" + std::string(5000, 'l') + "\n",
  };
}

std::vector<std::string> BlockSeeds() {
  return {
      SentBlocks("", false),          SentBlocks("", true),          SentBlocks(Text(1000), false),
      SentBlocks(Text(31942), false), SentBlocks(Text(40000), true),
  };
}

std::vector<std::string> InflateSeeds() {
  return {Deflate("", 1), Deflate(Text(3000), 1), Deflate(Text(60000), 9), Deflate(std::string(50000, '\0'), 9)};
}

}  // namespace server_fuzz
