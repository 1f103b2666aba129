/*
 * Orders and checks element names. FoldNameUnit upper-cases one unit, CompareNames orders by
 * length before comparing folded units, and TakeName and TakeNewName copy a caller's name within
 * the format's 31-unit limit.
 */
#include "names.h"

#include <algorithm>

#include "format.h"

namespace xtplatform::ole {

char16_t FoldNameUnit(char16_t unit) {
  const auto shifted = [unit](int delta) { return static_cast<char16_t>(unit + delta); };
  // In ASCII only a-z move, by 32; in Latin-1 the range 0xE0-0xFE moves by 32 except 0xF7, the
  // division sign.
  if (unit < 0x80) return unit >= u'a' && unit <= u'z' ? shifted(-32) : unit;
  if (unit >= 0xE0 && unit <= 0xFE && unit != 0xF7) return shifted(-32);
  if (unit == 0xFF) return 0x178;
  if (unit == 0xB5) return 0x39C;
  if (unit >= 0x100 && unit <= 0x17F) {
    if (unit == 0x131) return u'I';
    if (unit == 0x17F) return u'S';
    // In Latin Extended-A most pairs put the capital on the even unit, but 0x139-0x148 and
    // 0x179-0x17E put it on the odd one: 0x101 gives 0x100, and 0x13A gives 0x139.
    const bool oddIsLower = (unit <= 0x12F) || (unit >= 0x132 && unit <= 0x137) || (unit >= 0x14A && unit <= 0x177);
    const bool evenIsLower = (unit >= 0x139 && unit <= 0x148) || (unit >= 0x179 && unit <= 0x17E);
    if (oddIsLower && (unit & 1)) return shifted(-1);
    if (evenIsLower && !(unit & 1)) return shifted(-1);
    return unit;
  }
  if (unit >= 0x3B1 && unit <= 0x3CB) return unit == 0x3C2 ? char16_t{0x3A3} : shifted(-32);
  if (unit == 0x3AC) return 0x386;
  if (unit >= 0x3AD && unit <= 0x3AF) return shifted(-0x25);
  if (unit == 0x3CC) return 0x38C;
  if (unit == 0x3CD || unit == 0x3CE) return shifted(-0x3F);
  if (unit >= 0x430 && unit <= 0x44F) return shifted(-32);
  if (unit >= 0x450 && unit <= 0x45F) return shifted(-80);
  if (unit >= 0xFF41 && unit <= 0xFF5A) return shifted(-32);
  return unit;
}

int CompareNames(std::u16string_view a, std::u16string_view b) {
  // Length decides first, so "zz" sorts before "AAA".
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char16_t x = FoldNameUnit(a[i]);
    const char16_t y = FoldNameUnit(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

HRESULT TakeName(const OLECHAR* name, std::u16string& out) {
  if (!name) return STG_E_INVALIDPOINTER;
  std::size_t length = 0;
  while (length <= kMaxNameUnits && name[length] != 0) ++length;
  if (length == 0 || length > kMaxNameUnits) return STG_E_INVALIDNAME;
  out.assign(name, length);
  return S_OK;
}

HRESULT TakeNewName(const OLECHAR* name, std::u16string& out) {
  const HRESULT result = TakeName(name, out);
  if (FAILED(result)) return result;
  const bool reserved = std::any_of(out.begin(), out.end(),
                                    [](char16_t c) { return c == u'/' || c == u'\\' || c == u':' || c == u'!'; });
  return reserved ? STG_E_INVALIDNAME : S_OK;
}

}  // namespace xtplatform::ole
