// Container library, structured-storage layer: a string in its 8-bit form (the
// system's ANSI code page, as paths and the callers' names come) and its
// UTF-16 form (as storage names and paths are passed to compound files).
#pragma once

#include <string>

#include "kvl/export.h"
#include "kvl/ole_object.h"
#include "platform/win_types.h"

namespace kvl {

using CD_CodePage = UINT;

class KVL_API OLEString : public OLEObject {
 public:
  // A null text is the empty string. The other form is made at once, so the
  // caller's text need not outlive the object.
  explicit OLEString(const char* text, CD_CodePage codePage = 0);
  explicit OLEString(const OLECHAR* text, CD_CodePage codePage = 0);
  OLEString(const OLEString&) = default;
  OLEString(OLEString&&) noexcept = default;
  OLEString& operator=(const OLEString&) = default;
  OLEString& operator=(OLEString&&) noexcept = default;
  ~OLEString() override;

  // Each form as given or as converted. A character the code page cannot
  // hold becomes '?' in the 8-bit form.
  operator const char*() const { return m_narrow.c_str(); }
  operator const OLECHAR*() const { return m_wide.c_str(); }
  const std::string& Narrow() const { return m_narrow; }
  const std::u16string& Wide() const { return m_wide; }
  CD_CodePage CP() const { return m_codePage; }

 private:
  std::string m_narrow;
  std::u16string m_wide;
  CD_CodePage m_codePage;
};

}  // namespace kvl
