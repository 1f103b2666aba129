// MultiByteToWideChar and WideCharToMultiByte in the ANSI code page.
#include <climits>

#include "platform/ole_codepage.h"
#include "windows_1252.h"

namespace {

// 1252 names the ANSI code page itself.
bool IsAnsiCodePage(UINT codePage) { return codePage == CP_ACP || codePage == 1252; }

// The length of a NUL-terminated input, terminator included, or -1 when it
// does not fit an int.
template <typename Unit>
int TerminatedLength(const Unit* text) {
  std::size_t length = 0;
  while (text[length] != 0) {
    if (length >= static_cast<std::size_t>(INT_MAX) - 1) return -1;
    ++length;
  }
  return static_cast<int>(length + 1);
}

int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD /*flags*/, LPCSTR multiByte, int multiByteLength, LPWSTR wide,
                        int wideLength) {
  if (!IsAnsiCodePage(codePage) || !multiByte || multiByteLength == 0 || multiByteLength < -1 || wideLength < 0 ||
      (wideLength > 0 && !wide)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  const int length = multiByteLength == -1 ? TerminatedLength(multiByte) : multiByteLength;
  if (length < 0) return Fail(ERROR_INVALID_PARAMETER);
  // One unit per byte in this code page.
  if (wideLength == 0) return length;
  if (wideLength < length) return Fail(ERROR_INSUFFICIENT_BUFFER);
  for (int i = 0; i < length; ++i) wide[i] = xtplatform::ole::FromWindows1252(static_cast<unsigned char>(multiByte[i]));
  return length;
}

int WideCharToMultiByte(UINT codePage, DWORD /*flags*/, LPCWSTR wide, int wideLength, LPSTR multiByte,
                        int multiByteLength, LPCSTR defaultChar, LPBOOL usedDefault) {
  if (!IsAnsiCodePage(codePage) || !wide || wideLength == 0 || wideLength < -1 || multiByteLength < 0 ||
      (multiByteLength > 0 && !multiByte)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  const int length = wideLength == -1 ? TerminatedLength(wide) : wideLength;
  if (length < 0) return Fail(ERROR_INVALID_PARAMETER);
  if (usedDefault) *usedDefault = FALSE;
  const char fallback = defaultChar ? *defaultChar : '?';
  // One byte per unit in this code page, so the size is known before converting.
  if (multiByteLength == 0) {
    if (usedDefault) {
      for (int i = 0; i < length; ++i) {
        if (!xtplatform::ole::ToWindows1252(wide[i])) *usedDefault = TRUE;
      }
    }
    return length;
  }
  if (multiByteLength < length) return Fail(ERROR_INSUFFICIENT_BUFFER);
  for (int i = 0; i < length; ++i) {
    const auto byte = xtplatform::ole::ToWindows1252(wide[i]);
    if (!byte && usedDefault) *usedDefault = TRUE;
    multiByte[i] = byte ? static_cast<char>(*byte) : fallback;
  }
  return length;
}
