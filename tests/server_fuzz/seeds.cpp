/*
 * Builds each fuzz target's seed inputs as byte strings of what a client sends: framed uploads
 * followed by download acknowledgements, command lines, job dialogues led by a type byte, raw
 * block streams and zlib streams. Text and Deflate supply the payloads, and Upload and SocketJob
 * put the dialogues together. CommandSeeds and JobSeeds also write the source files their seeds
 * name.
 */
#include <zlib.h>

#include "fuzz_session.h"
#include "server_fuzz.h"

namespace server_fuzz {

namespace {

std::string Text(std::size_t size) {
  static const char* const kWords[] = {"Layout ", "stories ",  "carry ",      "their ",      "boxes ", "into ",
                                       "the ",    "exchange ", "container; ", "translated ", "text ",  "returns.\n"};
  std::string text;
  // The stride 5 is coprime to 12, so every twelve steps use each word once, and i / 12 shifts
  // each round's start. For example, i = 0, 1, 2 give "Layout ", "into ", "text ", and i = 12
  // gives (60 + 1) % 12 = 1, "stories ".
  for (std::size_t i = 0; text.size() < size; ++i) text += kWords[(i * 5 + i / 12) % 12];
  // This cuts off the last word so the result is exactly size bytes, even part way through a word.
  text.resize(size);
  return text;
}

std::string Deflate(const std::string& data, int level) {
  // compressBound is zlib's worst-case output size, and compress2 overwrites size with the byte
  // count it wrote, which the string is then trimmed to.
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
  // The name line, the byte count in decimal and the blocks as SentBlocks frames them, followed by
  // a closing "0" line.
  return "file_transfer_start\n" + name + "\n" + std::to_string(bytes.size()) + "\n" + SentBlocks(bytes, compressed) +
         "0\n";
}

// The client's side of a result coming back.
const std::string kDownload = "wait_for_file\nfile_transfer_start ok\nfilename ok\nsize ok\nfile ok\nhash ok\n";

}  // namespace

std::vector<std::string> SessionSeeds() {
  // Besides plain and compressed round trips, these cover a name that climbs out of its folder, an
  // empty name, a size line that is not a number, and a 5000-byte line.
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
  // Empty payloads in both framings, a short one, 31942 bytes (just under FuzzInflate's 31944-byte
  // block), and a compressed payload spanning several blocks.
  return {
      SentBlocks("", false),          SentBlocks("", true),          SentBlocks(Text(1000), false),
      SentBlocks(Text(31942), false), SentBlocks(Text(40000), true),
  };
}

// A socket job's lines after its command: the upload, the target name, both
// results fetched, the end.
std::string SocketJob(const std::string& name, const std::string& bytes, bool compressed) {
  // After the upload come the target name "result", three rounds of acknowledgements, and the
  // reply that ends the file list.
  return "///file_sock_transfer///\n" + Upload(name, bytes, compressed) + "result\n" + kDownload + kDownload +
         kDownload + "wait_for_file\nno_more_files ok\n";
}

std::vector<std::string> CommandSeeds() {
  // This writes doc.qxp first, so the export seeds name a source that is present.
  WriteWorkFile("doc.qxp", Text(300));
  return {
      "serveralive\nget_server_version\nget_transfer_mode\nquit\n",
      "serveralive\ncloseConnection\n",
      "HALTSERVER\nhaltServer\n",
      "exportkvl\nW:\\doc.qxp\nW:\\\nresult\nserveralive\n",
      "exportqxpandpdf\n" + SocketJob("doc.qxp", Text(2000), true) + "quit\n",
      std::string(5000, 'c') + "\nserveralive\n",
      "exportpdf\nW:\\..\\..\\etc\\passwd\n",
  };
}

std::vector<std::string> JobSeeds() {
  // Both sources the job seeds name are written before the seeds are built.
  WriteWorkFile("doc.qxp", Text(300));
  WriteWorkFile("doc.kvr", Text(300));
  return {
      "\x03W:\\doc.qxp\nW:\\\\\nresult\n",
      "\x07W:\\doc.qxp\nW:\\\nresult.qxp\n",
      "\x04W:\\doc.kvr\nW:\\\nresult\n",
      "\x01W:\\doc.kvr\nW:\\\nresult\n",
      "\x05" + SocketJob("doc.qxp", Text(3000), false),
      "\x01" + SocketJob("doc.kvr", Text(3000), true),
      "\x08" + SocketJob("doc.kvr", Text(100), false),
      "\x06W:\\doc.qxp\nW:\\..\\..\nresult\n",
      "\x00W:\\doc.qxp\nW:\\\n" + std::string(300, 'n') + "\n",
      "\x09anything\n",
  };
}

std::vector<std::string> InflateSeeds() {
  // An empty stream, text at levels 1 and 9, and 50000 zero bytes that deflate to a small
  // fraction, so the inflater's output far exceeds its input.
  return {Deflate("", 1), Deflate(Text(3000), 1), Deflate(Text(60000), 9), Deflate(std::string(50000, '\0'), 9)};
}

}  // namespace server_fuzz
