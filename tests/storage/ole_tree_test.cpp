// Serialisation of storage elements: the exact bytes, a round trip of a
// nested tree into another file, and damaged input.
#include <gtest/gtest.h>

#include <string>

#include "kvl/ole.h"
#include "sandbox.h"
#include "storage_test_support.h"

namespace {

using kvl::CD_OpenCreate;
using kvl::CD_OpenRead;
using kvl::OLEStorage;
using kvl::OLEStream;
using storage_test::Bytes;
using storage_test::ErrorOf;
using storage_test::FileOf;
using storage_test::Pattern;
using testing_support::Sandbox;

// Writes the value as four bytes, lowest first, so 0x00000102 becomes 02 01 00 00.
std::string U32(std::uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  return bytes;
}

// Writes a name as a 32-bit count of UTF-16 units that includes the closing NUL, then each unit
// low byte first, then two zero bytes for that NUL. For u"st" the count is 3 and the result is 4 +
// 4 + 2 = 10 bytes.
std::string Name(std::u16string_view name) {
  std::string bytes = U32(static_cast<std::uint32_t>(name.size() + 1));
  for (const char16_t unit : name) bytes += {static_cast<char>(unit), static_cast<char>(unit >> 8)};
  return bytes + std::string(2, '\0');
}

// Moves an enumerator of the storage to the item and writes that one element into a memory file
// through operator>>. A failed Seek is recorded as a test failure, but the write still runs.
std::string Serialised(const OLEStorage& storage, const char16_t* item) {
  auto items = storage.CreateEnumerator();
  EXPECT_TRUE(items.Seek(item));
  kvl::MemFile out;
  items >> out;
  return Bytes(out);
}

TEST(OleTree, StorageWithOneEmptyStreamHasItsExactBytes) {
  Sandbox box;
  {
    const OLEStorage root("C:\\f.kvl", CD_OpenCreate);
    OLEStream(OLEStorage(root, u"st", CD_OpenCreate), u"a", CD_OpenCreate);
  }
  const OLEStorage root("C:\\f.kvl", CD_OpenRead);
  // The expected layout is kind byte 1 for a storage, its name, a class id of 16 zero bytes, then
  // kind 0 for the stream "a" with size 0 and no data bytes, then 0xFF to close the storage's list
  // of elements.
  const std::string expected = "\x01" + Name(u"st") + std::string(16, '\0') +  //
                               std::string(1, '\0') + Name(u"a") + U32(0) +     //
                               "\xFF";
  EXPECT_EQ(Serialised(root, u"st"), expected);
}

TEST(OleTree, NestedTreeRoundTripsIntoAnotherFile) {
  Sandbox box;
  {
    OLEStorage root("C:\\f.kvl", CD_OpenCreate);
    OLEStorage top(root, u"top", CD_OpenCreate);
    auto id = FileOf(Pattern(16, 9));
    // The class id is set from 16 pattern bytes, so the round trip must carry it too.
    top.Stat().ReadClass(id);
    OLEStream(top, u"empty", CD_OpenCreate);
    OLEStream big(top, u"big", CD_OpenCreate);
    const std::string data = Pattern(2500, 4);
    big.PutData(data.data(), static_cast<std::uint32_t>(data.size()));
    OLEStorage deeper(OLEStorage(top, u"one", CD_OpenCreate), u"two", CD_OpenCreate);
    OLEStream(deeper, u"leaf", CD_OpenCreate).PutData("leaf", 4);
  }
  std::string serialised;
  {
    const OLEStorage root("C:\\f.kvl", CD_OpenRead);
    serialised = Serialised(root, u"top");
  }
  {
    const OLEStorage copy("C:\\g.kvl", CD_OpenCreate);
    // Eight bytes follow the element. Reading it must stop at its end, so all eight are still
    // there to be read afterwards.
    auto in = FileOf(serialised + "trailing");
    auto target = copy.CreateEnumerator();
    EXPECT_TRUE(target << in);
    char rest[8];
    EXPECT_EQ(in.GetData(rest, 8), 8u);
  }
  const OLEStorage copy("C:\\g.kvl", CD_OpenRead);
  EXPECT_EQ(Serialised(copy, u"top"), serialised);
  // The size counts stream bytes through nested storages: 2500 from "big" plus 4 from "leaf" gives
  // 2504, and "empty" adds nothing.
  EXPECT_EQ(copy.GetSize(), 2504u);
}

// Input that does not describe an element ends the read with false, never
// with an over-read; stream data cut short cannot be saved.
TEST(OleTree, DamagedInputIsRefused) {
  // A stream element with kind 0, name "s" and size 3, followed by its three data bytes.
  const std::string leaf = std::string(1, '\0') + Name(u"s") + U32(3) + "abc";
  // A storage element with a zero class id and no end mark, so each repetition opens one more
  // level inside the last.
  const std::string storage = "\x01" + Name(u"d") + std::string(16, '\0');
  std::string tooDeep;
  for (int i = 0; i < 65; ++i) tooDeep += storage;
  // Each input is paired with the result that operator<< must return. Only "deep enough", 64 empty
  // storages each closed by its own 0xFF, passes where 65 open levels fail.
  const struct {
    const char* what;
    std::string bytes;
    bool result;
  } cases[] = {
      {"one stream", leaf, true},
      {"a storage", storage + leaf + "\xFF", true},
      {"end mark", "\xFF", false},
      {"unknown kind", "\x07" + leaf.substr(1), false},
      {"nothing", "", false},
      {"short name length", std::string(1, '\0') + "\x02\x00", false},
      {"name length 0", std::string(1, '\0') + U32(0), false},
      {"name length 33", std::string(1, '\0') + U32(33) + std::string(66, 'a'), false},
      {"huge name length", std::string(1, '\0') + U32(0xFFFFFFFF) + "ab", false},
      {"name cut short", std::string(1, '\0') + U32(3) + "a", false},
      {"name without its NUL", std::string(1, '\0') + U32(1) + "ab" + U32(0), false},
      {"NUL inside the name", std::string(1, '\0') + U32(3) + std::string("a\0\0\0b\0", 6) + U32(0), false},
      {"stream size cut short", std::string(1, '\0') + Name(u"s") + "\x01", false},
      {"class id cut short", "\x01" + Name(u"d") + "1234", false},
      {"storage without end mark", storage + leaf, false},
      {"broken element inside a storage", storage + std::string(1, '\0') + U32(40), false},
      {"too deep", tooDeep, false},
      {"deep enough", tooDeep.substr(storage.size()) + std::string(64, '\xFF'), true},
  };
  for (const auto& c : cases) {
    Sandbox box;
    const OLEStorage root("C:\\f.kvl", CD_OpenCreate);
    auto in = FileOf(c.bytes);
    auto target = root.CreateEnumerator();
    bool result = false;
    // No case may raise: damage shows only as a false result.
    EXPECT_EQ(ErrorOf([&] { result = target << in; }), 0) << c.what;
    EXPECT_EQ(result, c.result) << c.what;
  }

  Sandbox box;
  const OLEStorage root("C:\\f.kvl", CD_OpenCreate);
  // The stream says it holds 2000 bytes but only 1500 follow. Unlike the table above, this raises
  // OLE_ErrorCantSave instead of returning false.
  auto in = FileOf(std::string(1, '\0') + Name(u"s") + U32(2000) + Pattern(1500));
  auto target = root.CreateEnumerator();
  EXPECT_EQ(ErrorOf([&] { target << in; }), kvl::OLE_ErrorCantSave);
}

}  // namespace
