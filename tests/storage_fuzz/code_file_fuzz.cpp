/*
 * Feeds one input to the code-file readers. The input is written into a fresh compound file as a
 * summary property set plus the code-file stream; the file is then reopened for reading. Every
 * top-level stream, and every folder reachable from the root code folder, is opened and drained.
 * Bit 0 of the first input byte picks which summary properties are written, and the rest of the
 * input is the stream's content. Only kvl::FilterException is swallowed, and fixed limits on keys,
 * bytes and folders cap the work one input can cause.
 */
#include <memory>
#include <string>
#include <vector>

#include "fuzz_files.h"
#include "kvl/code_file.h"
#include "kvl/code_folder.h"
#include "kvl/filter_exception.h"
#include "kvl/ole.h"
#include "kvl/property_set.h"
#include "storage_fuzz.h"

namespace storage_fuzz {

namespace {

// Bounds on the work one input may cause: the tree may be wide and deep.
constexpr int kMaxFolders = 64;
constexpr std::uint32_t kReadPiece = 4096;
// With 4096-byte pieces, Drain stops after at most 256 full reads (1 MiB), however long the stream
// claims to be.
constexpr std::uint64_t kMaxBytesPerStream = 1 << 20;

// Collects each reported name and index. Receive returns false once 1000 keys are held.
struct Keys final : kvl::CF_EnumerableInStorage::IdentifierReceiver {
  bool Receive(const char* name, std::int32_t index) override {
    keys.emplace_back(name, index);
    return keys.size() < 1000;
  }
  std::vector<std::pair<std::string, std::int32_t>> keys;
};

void Drain(kvl::InStream& stream) {
  std::vector<char> buffer(kReadPiece);
  for (std::uint64_t total = 0; total < kMaxBytesPerStream; total += kReadPiece) {
    // A read that returns fewer bytes than asked ends the draining, so a 5000-byte stream takes
    // one full read and one short read of 904 bytes.
    if (stream.GetData(buffer.data(), kReadPiece) < kReadPiece) return;
  }
}

// Walks the folder tree depth first with an explicit stack rather than recursion, so deep nesting
// does not grow the call stack. At most kMaxFolders folders are opened in all, the root included.
void ReadFolders(kvl::CF_EnumerableInStorage& file) {
  std::vector<std::unique_ptr<kvl::CF_EnumerableInFolder>> pending;
  pending.push_back(kvl::OpenEnumerableCodeFolder(file));
  for (int opened = 0; !pending.empty() && opened < kMaxFolders; ++opened) {
    const std::unique_ptr<kvl::CF_EnumerableInFolder> folder = std::move(pending.back());
    pending.pop_back();
    Keys streams;
    folder->EnumerateStreams(streams);
    for (const auto& [name, index] : streams.keys) {
      // Streams here have no local catch: a FilterException abandons the whole walk and is caught
      // in FuzzCodeFile.
      if (const auto stream = folder->OpenStream(name.c_str(), index)) Drain(*stream);
    }
    Keys folders;
    folder->EnumerateFolders(folders);
    for (const auto& [name, index] : folders.keys) {
      try {
        // A child that throws while opening is skipped, so its siblings are still tried.
        if (auto child = folder->OpenFolder(name.c_str(), index)) pending.push_back(std::move(child));
      } catch (const kvl::FilterException&) {
      }
    }
  }
}

}  // namespace

void FuzzCodeFile(const std::uint8_t* data, std::size_t size) {
  // An empty input has no layout byte, so nothing is written or read.
  if (size == 0) return;
  // For example, a first byte of 0x03 selects the older layout and 0x02 does not.
  const bool oldLayout = (data[0] & 1) != 0;
  {
    // This scope closes the writing storage and stream before the file is reopened for reading
    // below.
    const kvl::OLEStorage root(InputPath().c_str(), kvl::CD_OpenCreate);
    kvl::PropertySet summary(u"\u0005MorvaneSummaryInformation");
    summary += kvl::Property(3001, kvl::Variant(std::uint16_t{1}));
    // Property 3000 is added only for the newer layout; the older one carries 3001 alone.
    if (!oldLayout) summary += kvl::Property(3000, kvl::Variant(std::uint16_t{1}));
    summary.Put(root);
    // The bytes after the layout byte become the stream's whole content.
    kvl::OLEStream(root, u"MorvaneCodeFile", kvl::CD_OpenCreate).PutData(data + 1, static_cast<std::uint32_t>(size - 1));
  }
  try {
    const kvl::OLEStorage root(InputPath().c_str(), kvl::CD_OpenRead);
    const auto file = kvl::OpenEnumerableCodeFile(root);
    Keys keys;
    file->EnumerateStreams(keys);
    for (const auto& [name, index] : keys.keys) {
      try {
        if (const auto stream = file->OpenStream(name.c_str(), index)) Drain(*stream);
      } catch (const kvl::FilterException&) {
      }
    }
    ReadFolders(*file);
  } catch (const kvl::FilterException&) {
  }
}

}  // namespace storage_fuzz
