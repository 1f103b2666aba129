// The client's side of one socket export job of the conversion server,
// written from the protocol (lines, then file-transfer blocks through the
// tests' own codec): the project sent, a container asked for and read back.
// Shared by the server benchmarks.
#pragma once

#include <string>

#include "block_codec.h"
#include "socket_peer.h"

namespace bench {

inline std::string Exchange(testing_support::SocketPeer& client, const std::string& line) {
  client.Send(line + "\n");
  return client.ReceiveLine();
}

// One "exportkvl" job for the project whose blocks are `wire` (`size` bytes
// as a file): false when any answer is not the one expected. `received`
// is the size of the container that came back.
inline bool SocketJob(testing_support::SocketPeer& client, const std::string& wire, std::size_t size,
                      std::size_t& received) {
  if (Exchange(client, "exportkvl") != "export kvl") return false;
  if (Exchange(client, "///file_sock_transfer///") != "file_sock_transfer ok") return false;
  if (Exchange(client, "file_transfer_start") != "file_transfer_start ok") return false;
  if (Exchange(client, "doc.qxp") != "filename ok") return false;
  if (Exchange(client, std::to_string(size)) != "size ok") return false;
  client.Send(wire);
  if (client.ReceiveLine() != "file ok" || Exchange(client, "0") != "hash ok") return false;
  if (Exchange(client, "result") != "target name ok") return false;
  if (Exchange(client, "wait_for_file") != "file_transfer_start") return false;
  if (Exchange(client, "file_transfer_start ok") != "result.kvr") return false;
  if (Exchange(client, "filename ok").empty()) return false;
  client.Send("size ok\n");
  bool complete = false;
  received = block_codec::Assemble(block_codec::Parse(block_codec::ReadBlocks(client)), complete).size();
  if (!complete || Exchange(client, "file ok") != "0" || Exchange(client, "hash ok") != "file_transfer_end") {
    return false;
  }
  return Exchange(client, "wait_for_file") == "no_more_files" &&
         Exchange(client, "no_more_files ok") == "export finished";
}

}  // namespace bench
