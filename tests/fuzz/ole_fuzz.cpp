// libFuzzer target: opens a compound file made of the input bytes and reads
// every storage and stream in it (scripts/fuzz.sh runs it). Builds without
// libFuzzer compile it into ole_fuzz_replay, which runs saved inputs.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/ole.h"
#include "platform/paths.h"

namespace {

// One reference to an interface.
template <typename T>
class Held {
 public:
  explicit Held(T* object = nullptr) : object_(object) {}
  Held(Held&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  Held& operator=(Held&&) = delete;
  ~Held() {
    if (object_) object_->Release();
  }
  T* operator->() const { return object_; }

 private:
  T* object_;
};

// The file each input is written to, in the temporary folder; known to the
// storage calls by its Windows path.
struct InputFile {
  std::string native;
  std::u16string windows;

  InputFile() {
    const char* folder = std::getenv("TMPDIR");
    native = std::string(folder && *folder ? folder : "/tmp") + "/ole-fuzz-XXXXXX";
    const int descriptor = mkstemp(native.data());
    if (descriptor >= 0) close(descriptor);
    for (const char c : xtplatform::ToWindowsPath(native)) windows.push_back(static_cast<unsigned char>(c));
  }
  ~InputFile() { unlink(native.c_str()); }
};

void ReadStream(IStorage* storage, const OLECHAR* name) {
  IStream* opened = nullptr;
  if (FAILED(storage->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &opened))) return;
  Held<IStream> stream(opened);
  STATSTG stat{};
  stream->Stat(&stat, STATFLAG_NONAME);
  std::vector<std::uint8_t> buffer(4096);
  ULONG got = 0;
  while (SUCCEEDED(stream->Read(buffer.data(), static_cast<ULONG>(buffer.size()), &got)) && got == buffer.size()) {
  }
  // Read again from the middle, through a clone.
  IStream* cloned = nullptr;
  if (SUCCEEDED(stream->Clone(&cloned))) {
    Held<IStream> clone(cloned);
    clone->Seek(LARGE_INTEGER{static_cast<std::int64_t>(stat.cbSize.QuadPart / 2)}, STREAM_SEEK_SET, nullptr);
    clone->Read(buffer.data(), static_cast<ULONG>(buffer.size()), &got);
  }
}

void ReadEverything(IStorage* top) {
  top->AddRef();
  std::vector<Held<IStorage>> pending;
  pending.emplace_back(top);
  while (!pending.empty()) {
    Held<IStorage> storage = std::move(pending.back());
    pending.pop_back();
    IEnumSTATSTG* walker = nullptr;
    if (FAILED(storage->EnumElements(0, nullptr, 0, &walker))) continue;
    Held<IEnumSTATSTG> elements(walker);
    STATSTG stat{};
    while (elements->Next(1, &stat, nullptr) == S_OK) {
      if (stat.type == STGTY_STREAM) {
        ReadStream(storage.operator->(), stat.pwcsName);
      } else {
        IStorage* child = nullptr;
        if (SUCCEEDED(storage->OpenStorage(stat.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                           &child))) {
          pending.emplace_back(child);
        }
      }
      CoTaskMemFree(stat.pwcsName);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const InputFile input;
  {
    std::ofstream out(input.native, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  IStorage* opened = nullptr;
  if (FAILED(StgOpenStorage(input.windows.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &opened))) {
    return 0;
  }
  Held<IStorage> root(opened);
  ReadEverything(root.operator->());
  return 0;
}
