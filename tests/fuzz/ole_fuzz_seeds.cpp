// Writes the fuzz target's seed corpus: small compound files made by our own
// layer, each showing other structures (mini stream, sectors, nesting, wide
// directory trees, class ids, replaced and removed elements).
#include <cstdio>
#include <string>

#include "platform/ole.h"
#include "platform/paths.h"

namespace {

// Creates a compound file at a native path, converted to the Windows form the storage calls take.
// It releases the root storage when the block ends, so each seed is complete once its block
// closes. root stays null if creation fails.
struct Seed {
  IStorage* root = nullptr;
  explicit Seed(const std::string& nativePath) {
    std::u16string path;
    // Going through unsigned char keeps bytes above 127 from turning into negative, sign-extended
    // UTF-16 units.
    for (const char c : xtplatform::ToWindowsPath(nativePath)) path.push_back(static_cast<unsigned char>(c));
    StgCreateDocfile(path.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &root);
  }
  ~Seed() {
    if (root) root->Release();
  }
  Seed(const Seed&) = delete;
  Seed& operator=(const Seed&) = delete;
};

constexpr DWORD kCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// Deterministic filler: the same size and seed always give the same bytes. For example, i = 0 with
// seed 1 gives (0 + 17) >> 3 = 2.
std::string Bytes(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed * 17) >> 3);
  return bytes;
}

// STGM_CREATE replaces an existing stream of the same name. If creation fails, nothing is written.
void Put(IStorage* storage, const std::u16string& name, const std::string& bytes) {
  IStream* stream = nullptr;
  if (FAILED(storage->CreateStream(name.c_str(), kCreate, 0, 0, &stream))) return;
  stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
  stream->Release();
}

// The caller owns the returned storage and must Release it. The pointer is null if creation fails.
IStorage* Folder(IStorage* parent, const std::u16string& name) {
  IStorage* storage = nullptr;
  parent->CreateStorage(name.c_str(), kCreate, 0, 0, &storage);
  return storage;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ole_fuzz_seeds <folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  { Seed empty(folder + "/empty.ole"); }
  {
    Seed one(folder + "/small-stream.ole");
    Put(one.root, u"\x05SummaryInformation", Bytes(300, 1));
  }
  {
    Seed nested(folder + "/nested.ole");
    IStorage* outer = Folder(nested.root, u"MorvaneTextAndCode");
    IStorage* inner = Folder(outer, u"inner");
    const CLSID clsid{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    inner->SetClass(clsid);
    Put(inner, u"sectors", Bytes(5000, 2));
    Put(inner, u"mini", Bytes(64, 3));
    Put(outer, u"empty", "");
    inner->Release();
    outer->Release();
  }
  {
    Seed wide(folder + "/wide-tree.ole");
    // Names are "s" followed by one to five copies of a letter. i repeats both i % 5 and i % 26
    // only after 130 steps, so all 40 names differ. Sizes run from 0 bytes (i = 0) to 1443 bytes
    // (i = 39).
    for (int i = 0; i < 40; ++i) Put(wide.root, u"s" + std::u16string(1 + i % 5, u'a' + i % 26), Bytes(i * 37, i));
  }
  {
    Seed changed(folder + "/changed.ole");
    Put(changed.root, u"replaced", Bytes(9000, 4));
    // Because of STGM_CREATE, this call replaces the 9000-byte stream with 100 bytes.
    Put(changed.root, u"replaced", Bytes(100, 5));
    Put(changed.root, u"removed", Bytes(7000, 6));
    changed.root->DestroyElement(u"removed");
    Put(changed.root, u"large", Bytes(30000, 7));
  }
  return 0;
}
