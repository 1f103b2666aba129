// The small runtime calls beside storage: the task allocator, OLE
// initialisation and the ANSI code-page conversions of names.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "platform/ole.h"

namespace {

// CoGetMalloc accepts only MEMCTX_TASK; any other context is refused with E_INVALIDARG.
TEST(OleRuntime, TaskAllocatorAndInitialisation) {
  IMalloc* allocator = nullptr;
  EXPECT_EQ(CoGetMalloc(0, &allocator), E_INVALIDARG);
  ASSERT_EQ(CoGetMalloc(MEMCTX_TASK, &allocator), S_OK);
  void* memory = allocator->Alloc(64);
  ASSERT_NE(memory, nullptr);
  allocator->Free(memory);
  // Memory of the allocator goes back through CoTaskMemFree as well.
  CoTaskMemFree(allocator->Alloc(16));
  // Freeing null must be a harmless no-op.
  CoTaskMemFree(nullptr);
  allocator->Release();

  EXPECT_EQ(OleInitialize(nullptr), S_OK);
  // A second initialisation succeeds with S_FALSE, and it still needs its own matching
  // OleUninitialize.
  EXPECT_EQ(OleInitialize(nullptr), S_FALSE);
  OleUninitialize();
  OleUninitialize();
  // After both uninitialisations the count is back to zero, so initialising again reports S_OK.
  EXPECT_EQ(OleInitialize(nullptr), S_OK);
  OleUninitialize();
  int reserved = 0;
  // The reserved argument must be null.
  EXPECT_EQ(OleInitialize(&reserved), E_INVALIDARG);
}

TEST(OleRuntime, AnsiConversionsFollowWindows1252) {
  // 0x80 is the euro sign; 0x81 has no character and stays a C1 control.
  const char bytes[] = "A\x80\x81\xE9\x9F";
  std::array<char16_t, 8> wide{};
  // Length -1 includes the terminator: five bytes plus the terminating null give 6 units.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, bytes, -1, nullptr, 0), 6);
  ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, bytes, -1, wide.data(), 8), 6);
  // The 0x9F byte maps to U+0178.
  EXPECT_EQ(std::u16string(wide.data(), 6), std::u16string(u"A\u20AC\u0081\u00E9\u0178", 6));
  // An explicit length converts no terminator.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, bytes, 2, wide.data(), 8), 2);

  std::array<char, 8> narrow{};
  BOOL usedDefault = TRUE;
  // Converting the six units back gives the original bytes, with no unit needing the default
  // character.
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, wide.data(), 6, narrow.data(), 8, nullptr, &usedDefault), 6);
  EXPECT_EQ(std::string(narrow.data(), 6), std::string(bytes, 6));
  EXPECT_FALSE(usedDefault);
  const char16_t unmappable[] = u"\u0436x";
  // U+0436 has no byte in this code page; the count 3 is one default byte, 'x' and the terminator.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, unmappable, -1, nullptr, 0, nullptr, &usedDefault), 3);
  EXPECT_TRUE(usedDefault);
  // A caller-supplied default replaces the unmappable unit, giving "#x".
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, unmappable, -1, narrow.data(), 8, "#", &usedDefault), 3);
  EXPECT_EQ(std::string(narrow.data()), "#x");
}

TEST(OleRuntime, AnsiConversionsCheckTheirBounds) {
  std::array<char16_t, 4> wide{};
  std::array<char, 4> narrow{};
  struct Case {
    const char* what;
    std::function<int()> call;
    DWORD error;
  };
  // Each case must return 0 and leave its own specific last-error code.
  const std::vector<Case> cases{
      {"output too small", [&] { return MultiByteToWideChar(CP_ACP, 0, "abcdef", -1, wide.data(), 4); },
       ERROR_INSUFFICIENT_BUFFER},
      {"empty input", [&] { return MultiByteToWideChar(CP_ACP, 0, "abc", 0, wide.data(), 4); },
       ERROR_INVALID_PARAMETER},
      {"null input", [&] { return MultiByteToWideChar(CP_ACP, 0, nullptr, 3, wide.data(), 4); },
       ERROR_INVALID_PARAMETER},
      {"negative length", [&] { return MultiByteToWideChar(CP_ACP, 0, "abc", -2, wide.data(), 4); },
       ERROR_INVALID_PARAMETER},
      {"null output", [&] { return MultiByteToWideChar(CP_ACP, 0, "abc", 3, nullptr, 4); }, ERROR_INVALID_PARAMETER},
      {"other code page", [&] { return MultiByteToWideChar(65001, 0, "abc", 3, wide.data(), 4); },
       ERROR_INVALID_PARAMETER},
      {"narrow too small",
       [&] { return WideCharToMultiByte(CP_ACP, 0, u"abcdef", -1, narrow.data(), 4, nullptr, nullptr); },
       ERROR_INSUFFICIENT_BUFFER},
      {"narrow empty input",
       [&] { return WideCharToMultiByte(CP_ACP, 0, u"abc", 0, narrow.data(), 4, nullptr, nullptr); },
       ERROR_INVALID_PARAMETER},
      {"narrow negative size",
       [&] { return WideCharToMultiByte(CP_ACP, 0, u"abc", 3, narrow.data(), -1, nullptr, nullptr); },
       ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    // Cleared before each call, so an error left over from an earlier case cannot pass the check.
    SetLastError(0);
    EXPECT_EQ(c.call(), 0) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  // Nothing was written into the outputs that were too small.
  EXPECT_EQ(wide, (std::array<char16_t, 4>{}));
  // Only the too-small cases could have touched these buffers, and both must still be all zero.
  EXPECT_EQ(narrow, (std::array<char, 4>{}));
}

}  // namespace
