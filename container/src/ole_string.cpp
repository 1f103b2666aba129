/*
 * Holds a text both as bytes in a code page and as UTF-16. Each constructor keeps the form it was
 * given, reading null as empty, and converts it to the other form through the platform's code page
 * calls. When a conversion fails, it aborts with E_INVALIDARG.
 */
#include "kvl/ole_string.h"

#include "platform/ole_codepage.h"

namespace kvl {

namespace {

// Both conversions count the terminating NUL, which the strings keep apart.
std::u16string ToWide(const char* text, CD_CodePage codePage) {
  // A result of 0 from this sizing call means the conversion failed; 1 means only the NUL, an
  // empty text.
  const int units = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
  if (units == 0) OLEObject::Abort(E_INVALIDARG, nullptr);
  if (units == 1) return {};
  std::u16string wide(static_cast<std::size_t>(units), u'\0');
  if (MultiByteToWideChar(codePage, 0, text, -1, wide.data(), units) != units) OLEObject::Abort(E_INVALIDARG, nullptr);
  // For "ab" the sizing gives 3 units, and after pop_back the string has length 2.
  wide.pop_back();
  return wide;
}

std::string ToNarrow(const OLECHAR* text, CD_CodePage codePage) {
  const int bytes = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (bytes == 0) OLEObject::Abort(E_INVALIDARG, text);
  if (bytes == 1) return {};
  std::string narrow(static_cast<std::size_t>(bytes), '\0');
  if (WideCharToMultiByte(codePage, 0, text, -1, narrow.data(), bytes, nullptr, nullptr) != bytes) {
    OLEObject::Abort(E_INVALIDARG, text);
  }
  narrow.pop_back();
  return narrow;
}

}  // namespace

OLEString::OLEString(const char* text, CD_CodePage codePage)
    : m_narrow(text != nullptr ? text : ""), m_wide(ToWide(m_narrow.c_str(), codePage)), m_codePage(codePage) {}

OLEString::OLEString(const OLECHAR* text, CD_CodePage codePage)
    : m_wide(text != nullptr ? text : u""), m_codePage(codePage) {
  m_narrow = ToNarrow(m_wide.c_str(), codePage);
}

OLEString::~OLEString() = default;

}  // namespace kvl
