// Internal to the compound-file layer: element names as the format allows and
// orders them.
#pragma once

#include <string>
#include <string_view>

#include "platform/ole_types.h"

namespace xtplatform::ole {

// The upper case of one UTF-16 unit, as names are compared (simple, one unit
// to one unit: Latin, Greek, Cyrillic and full-width letters).
char16_t FoldNameUnit(char16_t unit);

// Below, equal to or above zero: the shorter name sorts first, names of equal
// length unit by unit upper-cased. This is the order of the directory's trees,
// and names that compare equal are the same element.
int CompareNames(std::u16string_view a, std::u16string_view b);

struct NameOrder {
  using is_transparent = void;
  bool operator()(std::u16string_view a, std::u16string_view b) const { return CompareNames(a, b) < 0; }
};

// A caller's NUL-terminated name, read without looking past the longest name
// the format holds: STG_E_INVALIDPOINTER when null, STG_E_INVALIDNAME when
// empty or longer than 31 units.
HRESULT TakeName(const OLECHAR* name, std::u16string& out);

// The same for a name about to be written, which also may not hold the
// characters the format reserves ('/', '\', ':', '!').
HRESULT TakeNewName(const OLECHAR* name, std::u16string& out);

}  // namespace xtplatform::ole
