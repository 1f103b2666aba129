/*
 * Test helpers that drive the compound-file interfaces. ASCII names are widened to UTF-16 for each
 * call and narrowed back for comparison. Byte strings go whole into and out of streams. A
 * storage's element tree is flattened into Entry records: ReadTree clears its output and hands off
 * to ReadLevel, which uses List to collect one level's names, types and sizes before opening any
 * child, then descends into each storage or reads each stream. Handles live in Ref holders, so
 * each element is released when its scope ends, and most helpers return the first failing HRESULT.
 */
#include "ole_test_support.h"

namespace ole_testing {

// Widens each char to one UTF-16 unit by value, with no decoding.
std::u16string U16(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

std::string Narrow(std::u16string_view text) {
  std::string out;
  for (const char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

std::string Pattern(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  // The seed is mixed into the starting state, so two seeds give different sequences from the
  // first byte on.
  std::uint32_t state = 2166136261u ^ seed;
  for (std::size_t i = 0; i < size; ++i) {
    // Each step multiplies and adds on a 32-bit state, wrapping on overflow, and keeps only its
    // top eight bits, which vary more than the low ones.
    state = state * 1103515245u + 12345u;
    bytes[i] = static_cast<char>(state >> 24);
  }
  return bytes;
}

HRESULT CreateFile(const std::string& windowsPath, Ref<IStorage>& root, DWORD mode) {
  return StgCreateDocfile(U16(windowsPath).c_str(), mode, 0, root.Out());
}

HRESULT OpenFile(const std::string& windowsPath, Ref<IStorage>& root) {
  return StgOpenStorage(U16(windowsPath).c_str(), nullptr, kReadRoot, nullptr, 0, root.Out());
}

HRESULT WriteAll(IStream* stream, std::string_view bytes) {
  ULONG written = 0;
  const HRESULT result = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
  if (FAILED(result)) return result;
  // A short count without a failing code is still reported as a failure, so callers can treat S_OK
  // as "every byte landed".
  return written == bytes.size() ? S_OK : STG_E_WRITEFAULT;
}

HRESULT ReadToEnd(IStream* stream, std::string& bytes, ULONG piece) {
  // The output is replaced, not appended to, and reading starts wherever the stream is positioned
  // now.
  bytes.clear();
  std::string buffer(piece, '\0');
  while (true) {
    ULONG got = 0;
    const HRESULT result = stream->Read(buffer.data(), piece, &got);
    if (FAILED(result)) return result;
    bytes.append(buffer, 0, got);
    // A short read ends the loop; with piece 4096 an 8192-byte stream takes three reads, the last
    // returning 0 bytes.
    if (got < piece) return S_OK;
  }
}

HRESULT PutStream(IStorage* storage, std::string_view name, std::string_view bytes) {
  Ref<IStream> stream;
  // kCreate carries STGM_CREATE, so an existing element of this name is replaced rather than
  // refused.
  const HRESULT result = storage->CreateStream(U16(name).c_str(), kCreate, 0, 0, stream.Out());
  return FAILED(result) ? result : WriteAll(stream.get(), bytes);
}

HRESULT GetStream(IStorage* storage, std::string_view name, std::string& bytes) {
  Ref<IStream> stream;
  const HRESULT result = storage->OpenStream(U16(name).c_str(), nullptr, kRead, 0, stream.Out());
  return FAILED(result) ? result : ReadToEnd(stream.get(), bytes);
}

namespace {

struct Listed {
  std::u16string name;
  DWORD type;
  std::uint64_t size;
};

// Appends one record per element of this level; the caller must clear the vector if it wants only
// this level.
HRESULT List(IStorage* storage, std::vector<Listed>& items) {
  Ref<IEnumSTATSTG> walker;
  HRESULT result = storage->EnumElements(0, nullptr, 0, walker.Out());
  if (FAILED(result)) return result;
  STATSTG stat{};
  ULONG fetched = 0;
  // Fetches one element at a time; S_FALSE marks the end, and any failure code also stops the
  // loop.
  while ((result = walker->Next(1, &stat, &fetched)) == S_OK) {
    items.push_back({stat.pwcsName, stat.type, stat.cbSize.QuadPart});
    // The enumerator hands over ownership of each name, so it is copied into the record and freed
    // here.
    CoTaskMemFree(stat.pwcsName);
  }
  // The S_FALSE that ends a normal walk is turned into S_OK.
  return FAILED(result) ? result : S_OK;
}

HRESULT ReadLevel(IStorage* storage, const std::string& prefix, std::vector<Entry>& entries) {
  std::vector<Listed> items;
  // The whole level is listed before any child is opened, so the enumerator is released before the
  // descent.
  HRESULT result = List(storage, items);
  if (FAILED(result)) return result;
  for (const Listed& item : items) {
    Entry entry{prefix + Narrow(item.name), item.type == STGTY_STORAGE, item.size, {}};
    if (entry.storage) {
      // A storage is pushed before its children, so every path appears after its parent's.
      entries.push_back(entry);
      Ref<IStorage> child;
      result = storage->OpenStorage(item.name.c_str(), nullptr, kRead, nullptr, 0, child.Out());
      // Children get "parent/" as prefix, so a stream two levels down reads "Outer/Inner/s0".
      if (SUCCEEDED(result)) result = ReadLevel(child.get(), entry.path + "/", entries);
    } else {
      Ref<IStream> stream;
      result = storage->OpenStream(item.name.c_str(), nullptr, kRead, 0, stream.Out());
      if (SUCCEEDED(result)) result = ReadToEnd(stream.get(), entry.bytes);
      // The stream's entry is kept even when opening or reading it failed, and the loop then stops
      // on that failure.
      entries.push_back(entry);
    }
    if (FAILED(result)) return result;
  }
  return S_OK;
}

}  // namespace

HRESULT ReadTree(IStorage* storage, std::vector<Entry>& entries) {
  entries.clear();
  return ReadLevel(storage, "", entries);
}

std::vector<std::string> ElementNames(IStorage* storage) {
  std::vector<Listed> items;
  List(storage, items);
  std::vector<std::string> names;
  for (const Listed& item : items) names.push_back(Narrow(item.name));
  return names;
}

}  // namespace ole_testing
