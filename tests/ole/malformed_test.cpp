// Damaged files: one structure of a valid file is broken at a time, and
// opening the file and reading all of it gives that damage's error code,
// never a crash, a hang or a leak (this runs under the sanitizers).
#include <gtest/gtest.h>

#include <functional>

#include "compound_image.h"
#include "ole_test_support.h"
#include "sandbox.h"

namespace {

using namespace ole_testing;
using testing_support::Sandbox;

// kEnd ends a chain and kFree marks an unused sector in the FAT; the damages write them into
// chains.
constexpr std::uint32_t kEnd = 0xFFFFFFFE;
constexpr std::uint32_t kFree = 0xFFFFFFFF;

// The small base: "folder" holding "big" (5000 bytes, ten sectors) and
// "small" (100 bytes, two mini sectors), and "other" (200 bytes) at the top.
// The large base holds one stream big enough to need a DIFAT sector.
enum class Base { Small, Large };

// The file is built in its own Sandbox and its bytes are returned. The root is released at the end
// of the inner block, so the header is written before the read. EXPECT is used rather than ASSERT
// because a gtest ASSERT cannot return from a function that returns a value.
std::string BaseFile(Base base) {
  Sandbox box;
  {
    Ref<IStorage> root;
    EXPECT_EQ(CreateFile("C:\\base.kvl", root), S_OK);
    if (base == Base::Large) {
      // A 512-byte FAT sector lists 128 sectors. 8 MiB is 16384 sectors, which needs 128 FAT
      // sectors, more than the 109 the header holds, so the writer adds one DIFAT sector.
      EXPECT_EQ(PutStream(root.get(), "large", Pattern(8 * 1024 * 1024, 1)), S_OK);
    } else {
      Ref<IStorage> folder;
      EXPECT_EQ(root->CreateStorage(u"folder", kCreate, 0, 0, folder.Out()), S_OK);
      EXPECT_EQ(PutStream(folder.get(), "big", Pattern(5000, 2)), S_OK);
      EXPECT_EQ(PutStream(folder.get(), "small", Pattern(100, 3)), S_OK);
      EXPECT_EQ(PutStream(root.get(), "other", Pattern(200, 4)), S_OK);
    }
  }
  return box.ReadFile("C:\\base.kvl");
}

// Where an entry's fields are.
std::size_t Field(const CompoundImage& image, const std::u16string& name, std::size_t offset) {
  // An empty name selects entry 0, the root entry. Any other name must exist, since Find is used
  // directly.
  return image.EntryOffset(name.empty() ? 0 : image.Find(name)) + offset;
}
// These are offsets inside the 128-byte directory entry, the same positions Version4File writes.
// The name length is in bytes and counts the terminating NUL.
constexpr std::size_t kNameBytes = 0x40;
constexpr std::size_t kLeft = 0x44;
constexpr std::size_t kRight = 0x48;
constexpr std::size_t kChild = 0x4C;
constexpr std::size_t kStart = 0x74;
constexpr std::size_t kSize = 0x78;

// Header 0x3C holds the first mini FAT sector. Only that sector is addressed, so miniSector must
// stay below 128.
std::size_t MiniFatEntry(const CompoundImage& image, std::uint32_t miniSector) {
  return image.SectorOffset(image.U32(0x3C)) + 4 * miniSector;
}

// apply edits the image in place, and expected is the code OpenAndReadAll must return for the
// damaged file.
struct Damage {
  const char* name;
  Base base;
  std::function<void(CompoundImage&)> apply;
  HRESULT expected;
};

// This lets gtest print a parameter by its name instead of its bytes.
std::ostream& operator<<(std::ostream& out, const Damage& damage) { return out << damage.name; }

const std::vector<Damage>& Damages() {
  static const std::vector<Damage> damages{
      {"Intact", Base::Small, [](CompoundImage&) {}, S_OK},
      // The header.
      {"BadSignature", Base::Small, [](CompoundImage& f) { f.Bytes()[0] = 'M'; }, STG_E_FILEALREADYEXISTS},
      {"EmptyFile", Base::Small, [](CompoundImage& f) { f.Bytes().clear(); }, STG_E_FILEALREADYEXISTS},
      {"TruncatedHeader", Base::Small, [](CompoundImage& f) { f.Bytes().resize(300); }, STG_E_INVALIDHEADER},
      {"UnknownVersion", Base::Small, [](CompoundImage& f) { f.SetU16(0x1A, 5); }, STG_E_OLDFORMAT},
      {"WrongByteOrder", Base::Small, [](CompoundImage& f) { f.SetU16(0x1C, 0xFEFF); }, STG_E_INVALIDHEADER},
      {"SectorSizeOfTheOtherVersion", Base::Small, [](CompoundImage& f) { f.SetU16(0x1E, 12); },
       STG_E_INVALIDHEADER},
      {"WrongMiniSectorSize", Base::Small, [](CompoundImage& f) { f.SetU16(0x20, 7); }, STG_E_INVALIDHEADER},
      {"WrongMiniCutoff", Base::Small, [](CompoundImage& f) { f.SetU32(0x38, 8192); }, STG_E_INVALIDHEADER},
      {"HugeFatCount", Base::Small, [](CompoundImage& f) { f.SetU32(0x2C, 0xFFFFFFFF); }, STG_E_DOCFILECORRUPT},
      {"HugeMiniFatCount", Base::Small, [](CompoundImage& f) { f.SetU32(0x40, 0xFFFFFFFF); },
       STG_E_DOCFILECORRUPT},
      {"FatSectorOutOfRange", Base::Small, [](CompoundImage& f) { f.SetU32(0x4C, 0x00FFFFFF); },
       STG_E_DOCFILECORRUPT},
      {"FileCutShort", Base::Small, [](CompoundImage& f) { f.Bytes().resize(4 * 512); }, STG_E_DOCFILECORRUPT},
      // The DIFAT.
      {"FatSectorListedTwice", Base::Large, [](CompoundImage& f) { f.SetU32(0x4C + 4, f.U32(0x4C)); },
       STG_E_DOCFILECORRUPT},
      {"DifatCycle", Base::Large,
       [](CompoundImage& f) {
         // One DIFAT sector more is needed, and its link leads back.
         const std::uint32_t difat = f.DifatSectors().at(0);
         // Adding 127 to the FAT count claims a full DIFAT sector's worth of extra FAT sectors. A
         // DIFAT sector holds 127 sector numbers and a link in its last four bytes, so the reader
         // must follow that link.
         f.SetU32(0x2C, f.U32(0x2C) + 127);
         // The link is set to point back at the same DIFAT sector.
         f.SetU32(f.SectorOffset(difat) + 127 * 4, difat);
       },
       STG_E_DOCFILECORRUPT},
      {"DifatChainMissing", Base::Large, [](CompoundImage& f) { f.SetU32(0x44, kEnd); }, STG_E_DOCFILECORRUPT},
      // Sector chains.
      {"DirectoryChainLoops", Base::Small,
       [](CompoundImage& f) {
         // The directory chain starts at header 0x30. Linking its last sector to its first makes
         // it endless.
         const auto chain = f.Chain(f.U32(0x30));
         f.SetU32(f.FatEntryOffset(chain.back()), chain.front());
       },
       STG_E_DOCFILECORRUPT},
      {"DirectoryMissing", Base::Small, [](CompoundImage& f) { f.SetU32(0x30, kEnd); }, STG_E_DOCFILECORRUPT},
      {"StreamChainLoops", Base::Small,
       [](CompoundImage& f) {
         const auto chain = f.Chain(f.Entry(f.Find(u"big")).start);
         // The third sector is linked back to the first, so the ten-sector stream loops after
         // three sectors.
         f.SetU32(f.FatEntryOffset(chain[2]), chain[0]);
       },
       STG_E_DOCFILECORRUPT},
      {"StreamChainEndsOnAnEarlierSector", Base::Small,
       [](CompoundImage& f) {
         // Nine sectors: the first eight, then the first again.
         const auto chain = f.Chain(f.Entry(f.Find(u"big")).start);
         // After this change the chain runs chain[0] through chain[7] and then chain[0] again.
         f.SetU32(f.FatEntryOffset(chain[7]), chain[0]);
         // A size of 4097 bytes needs nine sectors, so the reader must take that ninth link to a
         // sector the stream already used.
         f.SetU32(Field(f, u"big", kSize), 8 * 512 + 1);
       },
       STG_E_DOCFILECORRUPT},
      {"StreamChainStepsBack", Base::Small,
       [](CompoundImage& f) {
         // The same sectors in another order, with the file's bytes moved
         // along: a sound chain.
         const auto chain = f.Chain(f.Entry(f.Find(u"big")).start);
         auto& bytes = f.Bytes();
         // The contents of the second and third sectors are swapped and the chain is relinked 0,
         // 2, 1, 3. The stream's bytes therefore read as before, and the test compares the result
         // with the intact file.
         std::swap_ranges(bytes.begin() + f.SectorOffset(chain[1]), bytes.begin() + f.SectorOffset(chain[1]) + 512,
                          bytes.begin() + f.SectorOffset(chain[2]));
         f.SetU32(f.FatEntryOffset(chain[0]), chain[2]);
         f.SetU32(f.FatEntryOffset(chain[2]), chain[1]);
         f.SetU32(f.FatEntryOffset(chain[1]), chain[3]);
       },
       S_OK},
      {"StreamChainRunsIntoFreeSector", Base::Small,
       [](CompoundImage& f) {
         const auto chain = f.Chain(f.Entry(f.Find(u"big")).start);
         // The chain now ends in a free sector while the stream still needs six more sectors.
         f.SetU32(f.FatEntryOffset(chain[3]), kFree);
       },
       STG_E_DOCFILECORRUPT},
      {"StreamStartOutOfRange", Base::Small, [](CompoundImage& f) { f.SetU32(Field(f, u"big", kStart), 0x00FFFFFF); },
       STG_E_DOCFILECORRUPT},
      {"StreamSizeBeyondItsChain", Base::Small,
       [](CompoundImage& f) { f.SetU32(Field(f, u"big", kSize), 5000 + 4 * 512); }, STG_E_DOCFILECORRUPT},
      {"StreamSizeBeyondTheFile", Base::Small,
       [](CompoundImage& f) { f.SetU32(Field(f, u"big", kSize), 0x7FFFFFFF); }, STG_E_DOCFILECORRUPT},
      {"MiniSectorBeyondTheMiniStream", Base::Small,
       [](CompoundImage& f) { f.SetU32(Field(f, u"small", kStart), 1000); }, STG_E_DOCFILECORRUPT},
      {"MiniChainLoops", Base::Small,
       [](CompoundImage& f) {
         // A mini sector's FAT entry gives the next mini sector. Pointing the second mini sector
         // back at the first makes a loop of two.
         const std::uint32_t first = f.Entry(f.Find(u"small")).start;
         f.SetU32(MiniFatEntry(f, f.U32(MiniFatEntry(f, first))), first);
         // At 64 bytes a mini sector, 300 bytes needs five mini sectors, so the reader must go
         // around the loop.
         f.SetU32(Field(f, u"small", kSize), 300);
       },
       STG_E_DOCFILECORRUPT},
      {"MiniStreamBeyondTheFile", Base::Small, [](CompoundImage& f) { f.SetU32(Field(f, u"", kSize), 0x7FFFFFC0); },
       STG_E_DOCFILECORRUPT},
      // The directory.
      {"EntryLinksToItself", Base::Small,
       [](CompoundImage& f) { f.SetU32(Field(f, u"other", kLeft), f.Find(u"other")); }, STG_E_DOCFILECORRUPT},
      {"EntryLinksToItsStorage", Base::Small,
       [](CompoundImage& f) { f.SetU32(Field(f, u"small", kRight), f.Find(u"folder")); }, STG_E_DOCFILECORRUPT},
      {"SiblingLinksToTheRoot", Base::Small, [](CompoundImage& f) { f.SetU32(Field(f, u"small", kRight), 0); },
       STG_E_DOCFILECORRUPT},
      {"StorageChildIsTheRoot", Base::Small, [](CompoundImage& f) { f.SetU32(Field(f, u"folder", kChild), 0); },
       STG_E_DOCFILECORRUPT},
      {"ChildOutOfRange", Base::Small, [](CompoundImage& f) { f.SetU32(Field(f, u"", kChild), 5000); },
       STG_E_DOCFILECORRUPT},
      {"SiblingOutOfRange", Base::Small, [](CompoundImage& f) { f.SetU32(Field(f, u"other", kRight), 0x7FFFFFFF); },
       STG_E_DOCFILECORRUPT},
      {"NameLengthOdd", Base::Small, [](CompoundImage& f) { f.SetU16(Field(f, u"other", kNameBytes), 7); },
       STG_E_DOCFILECORRUPT},
      {"NameLengthTooLong", Base::Small, [](CompoundImage& f) { f.SetU16(Field(f, u"other", kNameBytes), 66); },
       STG_E_DOCFILECORRUPT},
      {"NameLengthZero", Base::Small, [](CompoundImage& f) { f.SetU16(Field(f, u"other", kNameBytes), 0); },
       STG_E_DOCFILECORRUPT},
      {"NameWithoutItsNul", Base::Small, [](CompoundImage& f) { f.SetU16(Field(f, u"other", kNameBytes), 4); },
       STG_E_DOCFILECORRUPT},
      {"RootIsNotARoot", Base::Small, [](CompoundImage& f) { f.Bytes()[f.EntryOffset(0) + 0x42] = 1; },
       STG_E_DOCFILECORRUPT},
      {"UnknownEntryType", Base::Small, [](CompoundImage& f) { f.Bytes()[Field(f, u"folder", 0x42)] = 3; },
       STG_E_DOCFILECORRUPT},
      {"TwoElementsOfOneName", Base::Small,
       [](CompoundImage& f) {
         // The name of "other" is overwritten with "FOLDER", which differs from the existing
         // "folder" only in case.
         const std::size_t at = Field(f, u"other", 0);
         const std::u16string name = u"FOLDER";
         for (std::size_t i = 0; i < name.size(); ++i) f.SetU16(at + 2 * i, name[i]);
         f.SetU16(at + 2 * name.size(), 0);
         // The length is 2*6+2 = 14 bytes including the NUL. The test expects the reader to treat
         // the names as duplicates.
         f.SetU16(at + kNameBytes, static_cast<std::uint16_t>(2 * name.size() + 2));
       },
       STG_E_DOCFILECORRUPT},
  };
  return damages;
}

// Opens the file and reads every element: the first failure, or S_OK.
HRESULT OpenAndReadAll(const std::string& path, std::vector<Entry>& entries) {
  // Entries from an earlier call must not stay in the vector.
  entries.clear();
  Ref<IStorage> root;
  const HRESULT result = OpenFile(path, root);
  // An open failure is returned before any read is tried.
  if (FAILED(result)) return result;
  return ReadTree(root.get(), entries);
}

class OleMalformed : public testing::TestWithParam<Damage> {};

TEST_P(OleMalformed, GivesItsErrorCode) {
  const Damage& damage = GetParam();
  // The base is rebuilt for each case, and a copy is kept so a damage expected to be harmless can
  // be compared with the original.
  const std::string base = BaseFile(damage.base);
  CompoundImage image(base);
  damage.apply(image);
  Sandbox box;
  box.WriteFile("C:\\damaged.kvl", image.Bytes());
  std::vector<Entry> entries;
  const HRESULT result = OpenAndReadAll("C:\\damaged.kvl", entries);
  // The code is printed in hex when it differs from the expected one.
  EXPECT_EQ(result, damage.expected) << std::hex << result;
  // A change that leaves the file sound reads as the file it was made from.
  if (damage.expected == S_OK) {
    // The undamaged bytes are written under another name in the same sandbox, and read the same
    // way for comparison.
    box.WriteFile("C:\\base.kvl", base);
    std::vector<Entry> intact;
    ASSERT_EQ(OpenAndReadAll("C:\\base.kvl", intact), S_OK);
    EXPECT_EQ(entries, intact);
  }
}

// Each case's name becomes its test name, so names must be unique and contain only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Damages, OleMalformed, testing::ValuesIn(Damages()),
                         [](const testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

}  // namespace
