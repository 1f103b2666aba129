// Property sets: the stream bytes written for the summary set, round trips of
// every value type, carried properties, and damaged streams.
#include <gtest/gtest.h>

#include <string>

#include "kvl/ole.h"
#include "kvl/property_set.h"
#include "sandbox.h"
#include "storage_test_support.h"

namespace {

using kvl::CD_OpenCreate;
using kvl::CD_OpenRead;
using kvl::OLEStorage;
using kvl::OLEStream;
using kvl::Property;
using kvl::PropertySet;
using kvl::Variant;
using storage_test::ErrorOf;
using testing_support::Sandbox;

// Every test reads and writes the set under this one stream name, so ReadSet finds exactly what
// Put or WriteStream stored.
constexpr const char16_t* kSetName = u"\u0005TestSet";

// Little-endian: the low byte comes first, so U16(0xFFFE) gives the bytes FE FF.
std::string U16(std::uint16_t value) { return {static_cast<char>(value), static_cast<char>(value >> 8)}; }
// Two U16 halves, low half first; U32(48) gives the bytes 30 00 00 00.
std::string U32(std::uint32_t value) { return U16(static_cast<std::uint16_t>(value)) + U16(static_cast<std::uint16_t>(value >> 16)); }

// The string is sized from GetSize before GetData fills it, so the result holds exactly the
// stream's bytes, no more and no fewer.
std::string StreamBytes(const char* path, const char16_t* name) {
  OLEStream stream(OLEStorage(path, CD_OpenRead), name, CD_OpenRead);
  std::string bytes(static_cast<std::size_t>(stream.GetSize()), '\0');
  stream.GetData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  return bytes;
}

// Creates the file and the stream anew and writes the bytes verbatim, so tests can plant
// hand-built or damaged layouts that PropertySet::Get then has to read.
void WriteStream(const char* path, const char16_t* name, const std::string& bytes) {
  OLEStream stream(OLEStorage(path, CD_OpenCreate), name, CD_OpenCreate);
  stream.PutData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// Any FilterException that Get raises reaches the caller, which the damaged-stream test relies on.
PropertySet ReadSet(const char* path) {
  PropertySet set(kSetName);
  set.Get(OLEStorage(path, CD_OpenRead));
  return set;
}

// The 48 bytes before the section, with a zero format id.
std::string SetHeader() {
  // The sizes 2 + 2 + 4 + 16 + 4 + 16 + 4 add up to 48, and the last U32(48) places the single
  // section just past the header, so a section appended directly after it is found.
  return U16(0xFFFE) + U16(0) + U32(0x00020004) + std::string(16, '\0') + U32(1) + std::string(16, '\0') + U32(48);
}

TEST(PropertySet, SummarySetHasItsExactBytes) {
  Sandbox box;
  PropertySet set(kSetName);
  // Added out of order: written in id order.
  set += Property(3001, Variant(std::uint16_t{1}));
  set += Property(3000, Variant(std::uint16_t{1}));
  set.Put(OLEStorage("C:\\f.kvl", CD_OpenCreate));
  // The section is its size 40 and count 2, then two 8-byte id/offset pairs, then two 8-byte
  // values; offsets count from the section start, so the first value sits at 8 + 16 = 24, the
  // second at 32, and 32 + 8 = 40 is the section size.
  const std::string expected = SetHeader() + U32(40) + U32(2) +  //
                               U32(3000) + U32(24) + U32(3001) + U32(32) +
                               U32(18) + U16(1) + U16(0) + U32(18) + U16(1) + U16(0);
  // 48 header bytes plus the 40-byte section give 88, so a miscounted expectation fails here
  // rather than in the byte comparison.
  ASSERT_EQ(expected.size(), 88u);
  EXPECT_EQ(StreamBytes("C:\\f.kvl", kSetName), expected);
}

TEST(PropertySet, EveryValueTypeRoundTrips) {
  Sandbox box;
  // Each value type gets its own property, along with a negative id, id 0 and a Property built
  // from an id alone, all of which the round trip must keep.
  const std::vector<Property> properties = {
      Property(-5, Variant(std::int32_t{-70000})),
      Property(0, Variant(std::uint32_t{1252})),
      Property(2, Variant(std::int16_t{-2})),
      Property(3, Variant(true)),
      Property(4, Variant('c')),
      Property(5, Variant(std::uint16_t{65535})),
      Property(6, Variant(std::uint32_t{0x80000000})),
      Property(7, Variant(0.75f)),
      Property(8, Variant(-1e300)),
      Property(9, Variant("narrow text")),
      Property(10, Variant(u"wide \u20AC")),
      Property(11),
  };
  PropertySet set(kSetName);
  kvl::PS_Stat::FormatID format;
  // The format id is filled with 1, 2, ..., 16, so reading it back proves a real copy rather than
  // a default.
  for (std::size_t i = 0; i < format.size(); ++i) format[i] = static_cast<unsigned char>(i + 1);
  set.Stat().SetFormat(format);
  for (const Property& property : properties) set += property;
  set.Put(OLEStorage("C:\\f.kvl", CD_OpenCreate));

  // Type and value are checked separately below because == matches across types; a short and a
  // long of equal value compare equal.
  const PropertySet back = ReadSet("C:\\f.kvl");
  EXPECT_EQ(back.Stat().Format(), format);
  ASSERT_EQ(back.Size(), properties.size());
  for (const Property& property : properties) {
    const Property* found = back.Find(property.ID());
    ASSERT_NE(found, nullptr) << property.ID();
    EXPECT_EQ(found->Value().Type(), property.Value().Type()) << property.ID();
    EXPECT_TRUE(found->Value() == property.Value()) << property.ID();
  }
  // Written and read in id order.
  EXPECT_EQ(back[0].ID(), -5);
  // Id -5 comes before 0, so ids are ordered as signed numbers.
  EXPECT_EQ(back[1].ID(), 0);
}

TEST(PropertySet, PropertiesAreAddedReplacedAndRemoved) {
  PropertySet set(kSetName);
  set += Property(2, Variant(std::int32_t{1}));
  set += Property(1, Variant(std::int32_t{1}));
  // Adding an id that is already present replaces its value instead of adding a second entry, so
  // the size stays 2.
  set += Property(2, Variant(std::int32_t{9}));
  ASSERT_EQ(set.Size(), 2u);
  EXPECT_TRUE(set.Find(2)->Value() == 9);
  PropertySet other(u"other");
  other += Property(3);
  other += Property(1);
  // Merging adds id 3 and leaves id 1 as a single entry, so the size goes from 2 to 3.
  set += other;
  EXPECT_EQ(set.Size(), 3u);
  // Removal goes by id: the set's value 9 does not have to match the Property passed in.
  set -= Property(2);
  EXPECT_EQ(set.Find(2), nullptr);
  // Removing a set drops each id it lists, 3 and 1, which empties set now that id 2 is gone.
  set -= other;
  EXPECT_EQ(set.Size(), 0u);
  Property property(4);
  property = Variant("x");
  EXPECT_TRUE(property.Value() == Variant("x"));
}

// Values of platform types a Variant cannot hold ride in the carrier
// property and are written back as they came.
TEST(PropertySet, CarriedPropertiesSurviveAReadAndAWrite) {
  Sandbox box;
  // As the writer lays it out: carried entries first, in their order.
  const std::string fileTime = U32(64) + "8bytes!!";
  const std::string clipboard = U32(71) + U32(5) + "clip5" + std::string(3, '\0');
  const std::string unknown = U32(72);
  const std::string plain = U32(18) + U16(7) + U16(0);
  // Values begin after the 8-byte section head and four 8-byte pairs: 8 + 32 = 40.
  const std::uint32_t values = 8 + 4 * 8;
  // The offsets are fileTime at 40, clipboard at 52, unknown at 68 and plain at 72; the size word
  // starts as 0 and is patched once the section is complete.
  std::string section = U32(0) + U32(4) +                                    //
                        U32(20) + U32(values) +                              //
                        U32(21) + U32(values + 12) +                         //
                        U32(22) + U32(values + 12 + 16) +                    //
                        U32(1) + U32(values + 12 + 16 + 4) +                 //
                        fileTime + clipboard + unknown + plain;
  // The real length is 72 + 8 = 80.
  section.replace(0, 4, U32(static_cast<std::uint32_t>(section.size())));
  const std::string original = SetHeader() + section;
  WriteStream("C:\\f.kvl", kSetName, original);

  PropertySet set = ReadSet("C:\\f.kvl");
  // Ids 20, 21 and 22 collapse into the one carrier property and id 1 stays ordinary, which gives
  // 2.
  ASSERT_EQ(set.Size(), 2u);
  const Property* carrier = set.Find(kvl::PS_CarrierId);
  ASSERT_NE(carrier, nullptr);
  EXPECT_EQ(carrier->Value().Type(), kvl::VariantType::ULongArray);
  // The carrier's byte size is a whole multiple of 4.
  EXPECT_EQ(carrier->Value().ArraySize() % 4, 0u);
  EXPECT_TRUE(set.Find(1)->Value() == 7);

  // A type without a known layout cannot keep its data: it comes back as
  // the empty type.
  set.Put(OLEStorage("C:\\g.kvl", CD_OpenCreate));
  std::string expected = original;
  // Only the unknown entry's type word changes, to 0; it lies 8 + 4 bytes before the end, at 116
  // of the 128-byte stream.
  expected.replace(expected.size() - plain.size() - unknown.size(), 4, U32(0));
  EXPECT_EQ(StreamBytes("C:\\g.kvl", kSetName), expected);
}

// Every stream that holds less than it announces raises 33010, whatever
// field runs past the end.
TEST(PropertySet, DamagedStreamsRaiseTheirError) {
  // Builds a section with its size word left 0, then the count, then the given pairs and values.
  const auto section = [](std::uint32_t count, const std::string& rest) { return U32(0) + U32(count) + rest; };
  // In "count that wraps", 0x20000001 pairs of 8 bytes come to 0x100000008, which is 8 once cut to
  // 32 bits, and the read must still fail.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"header cut short", SetHeader().substr(0, 40)},
      {"no section", SetHeader()},
      {"section offset past the end",
       SetHeader().substr(0, 44) + U32(0xFFFFFFF0) + section(0, "")},
      {"count past the end", SetHeader() + section(0x10000000, U32(1) + U32(16))},
      {"count that wraps", SetHeader() + section(0x20000001, U32(1) + U32(16))},
      {"pair cut short", SetHeader() + section(2, U32(1) + U32(24) + U32(2))},
      {"value offset past the end", SetHeader() + section(1, U32(1) + U32(0xFFFFFFFC))},
      {"type cut short", SetHeader() + section(1, U32(1) + U32(16) + U16(18))},
      {"scalar cut short", SetHeader() + section(1, U32(1) + U32(16) + U32(5) + U32(0))},
      {"string length cut short", SetHeader() + section(1, U32(1) + U32(16) + U32(30) + U16(1))},
      {"string past the end", SetHeader() + section(1, U32(1) + U32(16) + U32(30) + U32(0xFFFFFFFF) + "abc")},
      {"wide string past the end", SetHeader() + section(1, U32(1) + U32(16) + U32(31) + U32(8) + "ab")},
      {"file time cut short", SetHeader() + section(1, U32(1) + U32(16) + U32(64) + "1234")},
      {"clipboard past the end", SetHeader() + section(1, U32(1) + U32(16) + U32(71) + U32(0x7FFFFFFF))},
  };
  for (const auto& c : cases) {
    // A fresh sandbox for each case, so each read sees only that case's stream.
    Sandbox box;
    WriteStream("C:\\f.kvl", kSetName, c.bytes);
    EXPECT_EQ(ErrorOf([] { ReadSet("C:\\f.kvl"); }), kvl::PS_ErrorFormat) << c.what;
  }

  Sandbox box;
  // The file holds only a stream under another name, so the read reports the set as not found
  // rather than as malformed.
  WriteStream("C:\\f.kvl", u"other", "");
  EXPECT_EQ(ErrorOf([] { ReadSet("C:\\f.kvl"); }), kvl::OLE_ErrorNotFound);
}

}  // namespace
