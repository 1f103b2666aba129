// Variant values: their serialised bytes, reading damaged input, the order
// and equality across types, and the conversions.
#include <gtest/gtest.h>

#include <limits>
#include <new>
#include <string>
#include <vector>

#include "kvl/mem_file.h"
#include "kvl/variant.h"
#include "storage_test_support.h"

namespace {

using kvl::Variant;
using kvl::VariantType;
using storage_test::Bytes;
using storage_test::FileOf;

// Writes the value through operator>> into an in-memory file and returns every byte written.
std::string Serialised(const Variant& value) {
  kvl::MemFile out;
  value >> out;
  return Bytes(out);
}

Variant Read(const std::string& bytes, bool& ok) {
  auto in = FileOf(bytes);
  // Starting from a nonempty long lets a failed read show that it resets the value to Empty.
  Variant value(std::int32_t{7});
  ok = value << in;
  return value;
}

TEST(Variant, SerialisesToItsHeaderAndValue) {
  const std::int32_t longs[] = {1, -1};
  const char16_t wide[] = u"\u00E9";
  // Multi-byte values appear low byte first, as long 0x01020304 becomes 04 03 02 01; string
  // lengths count bytes including the terminator, so "ab" gives 3 and one wide unit gives 4.
  const struct {
    const char* what;
    Variant value;
    std::string bytes;
  } cases[] = {
      {"empty", Variant(), std::string(2, '\0')},
      {"unsigned short 1", Variant(std::uint16_t{1}), std::string("\x32\x08\x01\x00", 4)},
      {"short -2", Variant(std::int16_t{-2}), std::string("\x12\x08\xFE\xFF", 4)},
      {"long", Variant(std::int32_t{0x01020304}), std::string("\x22\x10\x04\x03\x02\x01", 6)},
      {"unsigned long", Variant(std::uint32_t{0xFFFFFFFF}), std::string("\x42\x10\xFF\xFF\xFF\xFF", 6)},
      {"bool", Variant(true), std::string("\x11\x04\x01", 3)},
      {"char", Variant('z'), std::string("\x21\x04z", 3)},
      {"wide char", Variant(u'\u20AC'), std::string("\x31\x08\xAC\x20", 4)},
      {"float", Variant(1.0f), std::string("\x13\x10\x00\x00\x80\x3F", 6)},
      {"double", Variant(-2.0), std::string("\x23\x20\x00\x00\x00\x00\x00\x00\x00\xC0", 10)},
      {"string", Variant("ab"), std::string("\x25\x04\x03\x00\x00\x00" "ab\0", 9)},
      {"wide string", Variant(wide), std::string("\x35\x08\x04\x00\x00\x00\xE9\x00\x00\x00", 10)},
      {"long array", Variant(longs, 2), std::string("\x26\x10\x08\x00\x00\x00\x01\x00\x00\x00\xFF\xFF\xFF\xFF", 14)},
      {"empty bool array", Variant(static_cast<const bool*>(nullptr), 0), std::string("\x15\x04\0\0\0\0", 6)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Serialised(c.value), c.bytes) << c.what;
    bool ok = false;
    // The trailing "tail" bytes check that reading stops at the value's own length, and
    // serialising the value read back must give the same bytes again.
    const Variant back = Read(c.bytes + "tail", ok);
    EXPECT_TRUE(ok) << c.what;
    EXPECT_EQ(back.Type(), c.value.Type()) << c.what;
    EXPECT_EQ(Serialised(back), c.bytes) << c.what;
  }
}

// Damaged input fails the read and leaves the value empty; a stated length
// the input cannot back costs no allocation of that size.
TEST(Variant, DamagedInputFailsTheRead) {
  // "huge array length" states 0xFFFFFFF8 bytes with only 100 behind it, so the read must fail
  // without an allocation of that size.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"nothing", ""},
      {"half a header", "\x32"},
      {"short with element size 4", std::string("\x12\x10\x01\x00\x00\x00", 6)},
      {"code with no type", std::string("\x44\x10\x01\x00\x00\x00", 6)},
      {"code past the table", std::string("\x47\x10\x01\x00\x00\x00", 6)},
      {"highest code", std::string("\xFF\x03", 2)},
      {"empty with a size", std::string("\x00\x04", 2)},
      {"scalar cut short", std::string("\x22\x10\x01\x02", 4)},
      {"array length cut short", std::string("\x25\x04\x03\x00", 4)},
      {"array data cut short", std::string("\x25\x04\x03\x00\x00\x00" "ab", 8)},
      {"huge array length", std::string("\x27\x20\xF8\xFF\xFF\xFF", 6) + std::string(100, 'x')},
      {"odd wide array length", std::string("\x35\x08\x03\x00\x00\x00" "abc", 9)},
  };
  for (const auto& c : cases) {
    // ok starts true, so only a failed read can clear it.
    bool ok = true;
    const Variant value = Read(c.bytes, ok);
    EXPECT_FALSE(ok) << c.what;
    EXPECT_EQ(value.Type(), VariantType::Empty) << c.what;
  }
}

TEST(Variant, OrdersAcrossTypes) {
  const std::int16_t shorts[] = {1, 2};
  // Each row: a < b.
  const struct {
    const char* what;
    Variant a;
    Variant b;
  } ordered[] = {
      {"domains: empty before characters", Variant(), Variant(false)},
      {"domains: integer before real", Variant(std::int16_t{1}), Variant(0.5f)},
      {"integers by value", Variant(std::int32_t{-3}), Variant(std::uint16_t{2})},
      {"unsigned short zero-extended", Variant(std::int16_t{-1}), Variant(std::uint16_t{0xFFFF})},
      {"reals by value", Variant(0.25f), Variant(0.5)},
      {"bools", Variant(false), Variant(true)},
      {"characters by code first", Variant('z'), Variant(u'a')},
      {"chars as unsigned bytes", Variant('a'), Variant('\xE9')},
      {"wide chars as stored bytes", Variant(u'\u0100'), Variant(u'\u00FF')},
      {"arrays by code", Variant("b"), Variant(u"a")},
      {"scalar and array by code", Variant(std::int16_t{5}), Variant(shorts, 2)},
      {"a proper prefix first", Variant("ab", 2), Variant("abc")},
      {"bytes as unsigned", Variant("a"), Variant("\xE9")},
  };
  // Each row checks the order both ways and the inequality, so a < that held in both directions,
  // or an == that ignored the order, would fail.
  for (const auto& c : ordered) {
    EXPECT_TRUE(c.a < c.b) << c.what;
    EXPECT_FALSE(c.b < c.a) << c.what;
    EXPECT_FALSE(c.a == c.b) << c.what;
  }
  // An unsigned long compares by its 32 bits, so 0xFFFFFFFF equals long -1, while short -1 still
  // sorts below unsigned short 0xFFFF.
  const struct {
    const char* what;
    Variant a;
    Variant b;
  } equal[] = {
      {"short and long", Variant(std::int16_t{-1}), Variant(std::int32_t{-1})},
      {"unsigned long and long of the same bits", Variant(std::uint32_t{0xFFFFFFFF}), Variant(std::int32_t{-1})},
      {"float and double", Variant(0.5f), Variant(0.5)},
      {"strings", Variant("abc"), Variant("abc")},
      {"empties", Variant(), Variant()},
  };
  // Equal pairs must also be unordered both ways, so == and < agree across types.
  for (const auto& c : equal) {
    EXPECT_TRUE(c.a == c.b) << c.what;
    EXPECT_FALSE(c.a < c.b || c.b < c.a) << c.what;
  }
}

TEST(Variant, EqualsScalarsOfItsKind) {
  const std::int16_t zeros[] = {0};
  EXPECT_TRUE(Variant(std::int16_t{5}) == 5);
  EXPECT_TRUE(Variant(std::uint32_t{5}) == std::int16_t{5});
  // A comparison with a scalar stays within its domain: a real never equals an integer, and a char
  // equals neither a wide char nor a bool.
  EXPECT_FALSE(Variant(5.0) == 5);
  EXPECT_TRUE(Variant(5.0f) == 5.0);
  EXPECT_TRUE(Variant('a') == 'a');
  EXPECT_FALSE(Variant('a') == u'a');
  EXPECT_FALSE(Variant(true) == 'a');
  EXPECT_TRUE(Variant(true) == true);
  // An array never equals a scalar, though its domain is the integers'.
  EXPECT_FALSE(Variant(zeros, 1) == 0);
}

TEST(Variant, ScalarsAndArraysAreKeptAndCopied) {
  Variant value(std::uint16_t{0xFFFF});
  // ExpandedInteger zero-extends the unsigned short to 65535, while the cast to int16_t keeps its
  // bits as -1.
  EXPECT_EQ(value.ExpandedInteger(), 0xFFFF);
  EXPECT_EQ(static_cast<std::int16_t>(value), -1);
  EXPECT_EQ(value.TypeSize(), 2u);
  EXPECT_FALSE(value.IsArray());
  EXPECT_EQ(value.Domain(), kvl::VariantDomain::Integer);
  value = 2.5f;
  EXPECT_EQ(static_cast<double>(value), 2.5);
  // A real has no integer expansion and gives 0.
  EXPECT_EQ(value.ExpandedInteger(), 0);

  // A null source with a count makes a zero-filled array of 3 doubles; ArraySize counts bytes, 3 *
  // 8 = 24.
  const Variant zeros(static_cast<const double*>(nullptr), 3);
  EXPECT_EQ(zeros.ArraySize(), 24u);
  EXPECT_EQ(std::string(static_cast<const char*>(zeros.ArrayData()), 24), std::string(24, '\0'));
  // 0x20000000 doubles would take 0x100000000 bytes, and the constructor throws bad_alloc rather
  // than build the array.
  EXPECT_THROW(Variant(static_cast<const double*>(nullptr), 0x20000000), std::bad_alloc);

  // Copies own their arrays.
  auto original = std::make_unique<Variant>(u"text");
  Variant copy(*original);
  Variant assigned;
  assigned = *original;
  // The source is destroyed before the checks, so they pass only if both copies hold their own
  // array storage.
  original.reset();
  EXPECT_EQ(copy, Variant(u"text"));
  EXPECT_EQ(assigned, Variant(u"text"));
  assigned = std::int32_t{3};
  // Assigning a scalar drops the array, which leaves ArrayData null.
  EXPECT_EQ(assigned.ArrayData(), nullptr);

  const bool bits[] = {true, false};
  const Variant flags(bits, 2);
  // In a bool array each flag takes one byte, 1 for true and 0 for false.
  EXPECT_EQ(std::string(static_cast<const char*>(flags.ArrayData()), 2), std::string("\x01\x00", 2));
}

TEST(Variant, ConvertsBetweenNumbersAndStrings) {
  // Gives the converted value and the result's numeric type code, or "no" when ToInteger fails.
  const auto integer = [](const Variant& value) {
    Variant result("unchanged");
    const bool ok = value.ToInteger(result);
    return ok ? std::to_string(result.ExpandedInteger()) + " " + std::to_string(static_cast<int>(result.Type()))
              : std::string("no");
  };
  // Leading spaces are skipped and the digits stop at the first other character, so " 42xyz" gives
  // 42.
  EXPECT_EQ(integer(Variant(" 42xyz")), "42 34");
  EXPECT_EQ(integer(Variant(u"-17")), "-17 34");
  EXPECT_EQ(integer(Variant(std::uint16_t{9})), "9 50");
  EXPECT_EQ(integer(Variant("abc")), "no");
  EXPECT_EQ(integer(Variant("")), "no");
  // Eleven digits lie beyond the 32-bit range, so the conversion fails instead of wrapping.
  EXPECT_EQ(integer(Variant("99999999999")), "no");
  EXPECT_EQ(integer(Variant(u"1234567890123456789012345678901")), "no");  // too long to narrow
  // A real such as 1.5 is not converted to an integer.
  EXPECT_EQ(integer(Variant(1.5)), "no");

  Variant real;
  ASSERT_TRUE(Variant(" 2.5e1").ToReal(real));
  EXPECT_EQ(static_cast<double>(real), 25.0);
  ASSERT_TRUE(Variant(u"-0.125").ToReal(real));
  EXPECT_EQ(static_cast<double>(real), -0.125);
  ASSERT_TRUE(Variant(0.5f).ToReal(real));
  // A real source keeps its own type, so the float stays Float.
  EXPECT_EQ(real.Type(), VariantType::Float);
  EXPECT_FALSE(Variant(std::int32_t{1}).ToReal(real));
  EXPECT_FALSE(Variant("x").ToReal(real));

  // Narrow text is returned as it is; wide text becomes a comma list of its code units, so units
  // beyond ASCII can be compared as numbers.
  const auto text = [](const Variant& value, bool narrow) {
    Variant result;
    if (!value.ToString(result, narrow)) return std::string("no");
    if (narrow) return std::string(static_cast<const char*>(result.ArrayData()));
    std::string units;
    for (const char16_t* p = static_cast<const char16_t*>(result.ArrayData()); *p; ++p) units += std::to_string(*p) + ",";
    return units;
  };
  EXPECT_EQ(text(Variant(std::int16_t{-5}), true), "-5");
  EXPECT_EQ(text(Variant(std::uint32_t{0xFFFFFFFF}), true), "4294967295");
  EXPECT_EQ(text(Variant(std::uint16_t{0xFFFF}), true), "65535");
  // Reals are written with six decimals.
  EXPECT_EQ(text(Variant(1.5), true), "1.500000");
  // The wide units 45, 49 and 50 are '-', '1' and '2'.
  EXPECT_EQ(text(Variant(std::int32_t{-12}), false), "45,49,50,");
  EXPECT_EQ(text(Variant("caf\xE9"), true), "caf\xE9");
  // Widening maps the narrow bytes through a table rather than zero-extending them: 0xE9 stays
  // 233, but 0x80 becomes 8364.
  EXPECT_EQ(text(Variant("\xE9\x80"), false), "233,8364,");
  EXPECT_EQ(text(Variant(u"x"), false), "120,");
  // Wide text is not narrowed, and neither bools nor empty values have a string form.
  EXPECT_EQ(text(Variant(u"x"), true), "no");
  EXPECT_EQ(text(Variant(true), true), "no");
  EXPECT_EQ(text(Variant(), false), "no");
}

TEST(Variant, PutValueWritesTheFirstBytes) {
  kvl::MemFile out;
  // PutValue writes exactly the count given and no type header: the 2-byte value padded with zeros
  // to 4 bytes, then "abc" cut to its first 2 bytes.
  Variant(std::uint16_t{0x0201}).PutValue(out, 4);
  Variant("abc").PutValue(out, 2);
  EXPECT_EQ(Bytes(out), std::string("\x01\x02\x00\x00" "ab", 6));
}

}  // namespace
