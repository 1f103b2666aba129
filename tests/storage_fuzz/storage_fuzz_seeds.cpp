// Seeds: valid inputs made by the library's own writers (and the older
// code-file layout by hand), so that fuzzing starts inside each format.
#include <string>

#include "fuzz_files.h"
#include "kvl/code_file.h"
#include "kvl/code_folder.h"
#include "kvl/mem_file.h"
#include "kvl/ole.h"
#include "kvl/property_set.h"
#include "storage_fuzz.h"

namespace storage_fuzz {

namespace {

// Copies a whole named stream out of a storage, sized by the stream's reported length.
std::string StreamOf(const kvl::OLEStorage& storage, const char16_t* name) {
  kvl::OLEStream stream(storage, name, kvl::CD_OpenRead);
  std::string bytes(static_cast<std::size_t>(stream.GetSize()), '\0');
  stream.GetData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  return bytes;
}

// Encodes a value as four little-endian bytes, so 72 gives 48 00 00 00.
std::string U32(std::uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  return bytes;
}

// Builds a code-file seed: the callback fills a freshly created code file, and the stream is
// prefixed with a zero byte, which FuzzCodeFile reads as layout bit 0 clear.
template <typename Write>
std::string CodeFileSeed(Write&& write) {
  {
    // The scope ends the writing storage before the stream is read back.
    const kvl::OLEStorage root(OutputPath().c_str(), kvl::CD_OpenCreate);
    const auto file = kvl::CreateCodeFile(root, true);
    write(*file);
    file->Finish();
  }
  return std::string(1, '\0') + StreamOf(kvl::OLEStorage(OutputPath().c_str(), kvl::CD_OpenRead), u"MorvaneCodeFile");
}

// Writes one whole stream and finishes it; mode is passed to CreateStream unchanged.
void Put(kvl::CF_OutStorage& storage, const char* name, std::int32_t index, int mode, const std::string& bytes) {
  const auto stream = storage.CreateStream(name, index, mode);
  stream->PutData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  stream->Finish();
}

}  // namespace

// Three seeds: a set with two properties, a set with one property of each value type, and a
// hand-built set.
std::vector<std::string> PropertySetSeeds() {
  constexpr const char16_t* kName = u"\u0005Seed";
  std::vector<std::string> seeds;
  const auto add = [&](const kvl::PropertySet& set) {
    // Every set overwrites the same output file and is read back at once, so the seeds do not mix.
    set.Put(kvl::OLEStorage(OutputPath().c_str(), kvl::CD_OpenCreate));
    seeds.push_back(StreamOf(kvl::OLEStorage(OutputPath().c_str(), kvl::CD_OpenRead), kName));
  };
  kvl::PropertySet summary(kName);
  summary += kvl::Property(3001, kvl::Variant(std::uint16_t{1}));
  summary += kvl::Property(3000, kvl::Variant(std::uint16_t{1}));
  add(summary);
  kvl::PropertySet every(kName);
  every += kvl::Property(0, kvl::Variant(std::uint32_t{1252}));
  every += kvl::Property(2, kvl::Variant(std::int16_t{-2}));
  every += kvl::Property(3, kvl::Variant(std::int32_t{70000}));
  every += kvl::Property(4, kvl::Variant(0.5f));
  every += kvl::Property(5, kvl::Variant(0.25));
  every += kvl::Property(6, kvl::Variant(true));
  every += kvl::Property(7, kvl::Variant('c'));
  every += kvl::Property(8, kvl::Variant(std::uint32_t{9}));
  every += kvl::Property(9, kvl::Variant("narrow"));
  every += kvl::Property(10, kvl::Variant(u"wide"));
  every += kvl::Property(11);
  add(every);
  // Carried types: a file time, a clipboard value and an unknown type.
  const std::string values = U32(64) + "8bytes!!" + U32(71) + U32(3) + "abc" + std::string(1, '\0') + U32(72);
  std::string section = U32(0) + U32(3) + U32(20) + U32(32) + U32(21) + U32(44) + U32(22) + U32(56) + values;
  // The first four bytes start as a placeholder and are replaced by the section's total length
  // once the section is built.
  section.replace(0, 4, U32(static_cast<std::uint32_t>(section.size())));
  // The hand-built section follows the first 48 bytes of the first seed.
  seeds.push_back(seeds.front().substr(0, 48) + section);
  return seeds;
}

// Fourteen seeds with one value each, then a fifteenth holding all fourteen in order, matching the
// target's reading of a sequence.
std::vector<std::string> VariantSeeds() {
  const std::int32_t longs[] = {1, -1, 0x7FFFFFFF};
  const double doubles[] = {0.5, -2};
  const kvl::Variant values[] = {
      kvl::Variant(),          kvl::Variant(true),          kvl::Variant('x'),
      kvl::Variant(u'y'),      kvl::Variant(std::int16_t{-3}), kvl::Variant(std::int32_t{-70000}),
      kvl::Variant(std::uint16_t{65535}), kvl::Variant(std::uint32_t{4000000000u}), kvl::Variant(1.5f),
      kvl::Variant(-0.125),    kvl::Variant(" 42"),         kvl::Variant(u"-7.5e2"),
      kvl::Variant(longs, 3),  kvl::Variant(doubles, 2),
  };
  std::vector<std::string> seeds;
  kvl::MemFile all;
  for (const kvl::Variant& value : values) {
    kvl::MemFile one;
    // Each value is serialised twice: alone into one, and appended to all.
    value >> one;
    value >> all;
    seeds.emplace_back(one.Data(), one.Size());
  }
  seeds.emplace_back(all.Data(), all.Size());
  return seeds;
}

// Four seeds: an empty code file, one with three top-level streams in raw, deflated and automatic
// modes, one with a folder tree, and a hand-built file in the older layout.
std::vector<std::string> CodeFileSeeds() {
  std::vector<std::string> seeds;
  seeds.push_back(CodeFileSeed([](kvl::CF_OutStorage&) {}));
  seeds.push_back(CodeFileSeed([](kvl::CF_OutStorage& file) {
    // At 5000 bytes this stream is longer than one 4096-byte read piece, so Drain in the target
    // reads it twice.
    Put(file, "raw", 0, kvl::CF_Raw, std::string(5000, 'r'));
    Put(file, "deflated", 1, kvl::CF_Deflated, std::string(3000, 'd'));
    Put(file, "short", -1, kvl::CF_Automatic, "tiny");
  }));
  seeds.push_back(CodeFileSeed([](kvl::CF_OutStorage& file) {
    const auto root = kvl::CreateCodeFolder(file);
    Put(*root, "Attrs", 0, kvl::CF_Automatic, "root attributes");
    for (int i = 0; i < 3; ++i) {
      // Three story folders share one name and differ by index 0 to 2. Each holds a 100, 200 or
      // 300-byte text and an empty child folder.
      const auto child = root->CreateFolder("Story[]/", i);
      Put(*child, "Text", 0, kvl::CF_Automatic, std::string(100 * (i + 1), 't'));
      child->CreateFolder("Paragraphs/", 0);
    }
  }));
  // The older layout: names in the records, no name table.
  std::string old = U32(2) + U32(0) + "hello" + U32(1) + U32(8) + U32(5) + "bye" + U32(1) + U32(25) + U32(3);
  const std::uint32_t directory = static_cast<std::uint32_t>(old.size());
  old += std::string(1, 5) + "first" + U32(0) + std::string(1, '\0') + U32(13);
  old += std::string(1, 6) + "second" + U32(7) + std::string(1, '\0') + U32(28);
  // Bytes 4 to 7 start as zero and are patched with the directory's offset once the records before
  // it have been built.
  old.replace(4, 4, U32(directory));
  // A leading byte of 1 sets layout bit 0, so FuzzCodeFile writes this seed in the older layout.
  seeds.push_back(std::string(1, '\1') + old);
  return seeds;
}

}  // namespace storage_fuzz
