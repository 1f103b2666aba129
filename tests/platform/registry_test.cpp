/*
 * Tests the emulated registry, which keeps its keys in a folder named by XT_REGISTRY inside the
 * test's sandbox. The tests cover creating and opening keys, typed values and their sizes, listing
 * subkeys, deletion rules, handle closing, the claim-once write RegClaimValue and the refusal of
 * malformed key names.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win_registry.h"
#include "sandbox.h"

namespace {

class Registry : public ::testing::Test {
 protected:
  // XT_REGISTRY points into this test's own sandbox folder, and TearDown unsets it afterwards.
  void SetUp() override { setenv("XT_REGISTRY", (box_.Root() / "registry").c_str(), 1); }
  void TearDown() override { unsetenv("XT_REGISTRY"); }
  testing_support::Sandbox box_;
};

TEST_F(Registry, KeysValuesAndDeletion) {
  HKEY maker = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVA", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &maker,
                            &disposition),
            ERROR_SUCCESS);
  // The disposition REG_CREATED_NEW_KEY shows the key did not exist before this call.
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);

  HKEY marker = nullptr;
  EXPECT_EQ(RegOpenKeyExA(maker, "Durno 50 Batch Mode", 0, KEY_READ, &marker), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(RegCreateKeyExA(maker, "Durno 50 Batch Mode", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &marker, nullptr),
            ERROR_SUCCESS);
  HKEY again = nullptr;
  // Key paths match whatever their case, so this opens the key created through maker.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\orva\\DURNO 50 BATCH MODE", 0, KEY_READ, &again),
            ERROR_SUCCESS);

  const char text[] = "Started";
  DWORD type = 0, size = 0;
  // Before the value is set the query fails. After it is set, a query with a null buffer reports
  // the type and a size of 8, the 7 letters of "Started" plus the null.
  EXPECT_EQ(RegQueryValueExA(again, "Durno", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(RegSetValueExA(marker, "Durno", 0, REG_SZ, reinterpret_cast<LPCBYTE>(text), sizeof text), ERROR_SUCCESS);
  ASSERT_EQ(RegQueryValueExA(again, "Durno", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, sizeof text);
  char small[4];
  DWORD smallSize = sizeof small;
  // A 4-byte buffer is too small for the 8 bytes, so the query returns ERROR_MORE_DATA.
  EXPECT_EQ(RegQueryValueExA(again, "Durno", nullptr, nullptr, reinterpret_cast<LPBYTE>(small), &smallSize),
            ERROR_MORE_DATA);
  char read[16] = {};
  DWORD readSize = sizeof read;
  ASSERT_EQ(RegQueryValueExA(again, "Durno", nullptr, nullptr, reinterpret_cast<LPBYTE>(read), &readSize),
            ERROR_SUCCESS);
  EXPECT_STREQ(read, "Started");
  EXPECT_EQ(RegCloseKey(again), ERROR_SUCCESS);

  HKEY child = nullptr;
  ASSERT_EQ(RegCreateKeyExA(marker, "Child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr), ERROR_SUCCESS);
  char name[8];
  DWORD nameLength = sizeof name;
  ASSERT_EQ(RegEnumKeyExA(marker, 0, name, &nameLength, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, "Child");
  // nameLength is reset because the call overwrites it with the length of the name. Index 1 is
  // past the only subkey.
  nameLength = sizeof name;
  EXPECT_EQ(RegEnumKeyExA(marker, 1, name, &nameLength, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  // A key with a subkey cannot be deleted, so Child goes first, through its parent's handle
  // marker.
  EXPECT_EQ(RegDeleteKeyA(maker, "Durno 50 Batch Mode"), ERROR_ACCESS_DENIED);  // has a subkey
  EXPECT_EQ(RegDeleteKeyA(marker, "Child"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(maker, "Durno 50 Batch Mode"), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExA(maker, "Durno 50 Batch Mode", 0, KEY_READ, &again), ERROR_FILE_NOT_FOUND);

  // Handles to keys that were deleted still close normally, but closing a handle a second time is
  // refused.
  for (HKEY key : {child, marker, maker}) EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(maker), ERROR_INVALID_PARAMETER);  // already closed
}

TEST_F(Registry, ClaimSucceedsOnceAndMalformedNamesAreRefused) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVA", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  const BYTE first[] = "A";
  const BYTE second[] = "B";
  // The first claim writes the value. The second claim returns ERROR_ALREADY_EXISTS and leaves "A"
  // in place.
  EXPECT_EQ(xtplatform::RegClaimValue(key, "Durno", REG_SZ, first, sizeof first), ERROR_SUCCESS);
  EXPECT_EQ(xtplatform::RegClaimValue(key, "Durno", REG_SZ, second, sizeof second), ERROR_ALREADY_EXISTS);
  char read[4] = {};
  DWORD size = sizeof read;
  ASSERT_EQ(RegQueryValueExA(key, "Durno", nullptr, nullptr, reinterpret_cast<LPBYTE>(read), &size), ERROR_SUCCESS);
  EXPECT_STREQ(read, "A");

  HKEY bad = nullptr;
  // The refused names are an empty component, "..", a forward slash and a trailing separator.
  for (const char* path : {"a\\\\b", "..", "a/b", "trailing\\"}) {
    EXPECT_EQ(RegCreateKeyExA(key, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &bad, nullptr),
              ERROR_INVALID_PARAMETER)
        << path;
  }
  RegCloseKey(key);
}

}  // namespace
