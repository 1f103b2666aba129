// Container library, property sets: numbered Variant values written to and
// read from a property-set stream of a storage (one section, the format of
// the platform's property sets). Values of platform types a Variant cannot
// hold are carried through in property PS_CarrierId, so a set read and
// written again keeps them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kvl/export.h"
#include "kvl/ole_storage.h"
#include "kvl/streams.h"
#include "kvl/variant.h"

namespace kvl {

// A property-set stream that is too short for what it announces.
inline constexpr int PS_ErrorFormat = 33010;

// The property whose unsigned long array carries the properties of other
// platform types: u32 count, then per property u32 id, u32 platform type
// and the serialised Variant of its raw value.
inline constexpr std::int32_t PS_CarrierId = -32767;

class KVL_API Property {
 public:
  explicit Property(std::int32_t id);
  Property(std::int32_t id, Variant value);
  Property(const Property&) = default;
  Property(Property&&) noexcept = default;
  Property& operator=(const Property&) = default;
  Property& operator=(Property&&) noexcept = default;
  virtual ~Property();

  // Replaces the value.
  Property& operator=(const Variant& value);

  std::int32_t ID() const { return m_id; }
  const Variant& Value() const { return m_value; }

  // By id.
  bool operator<(const Property& other) const { return m_id < other.m_id; }
  bool operator==(const Property& other) const { return m_id == other.m_id; }

 private:
  std::int32_t m_id;
  Variant m_value;
};

// The format id of the set's section.
class KVL_API PS_Stat {
 public:
  using FormatID = std::array<unsigned char, 16>;

  virtual ~PS_Stat();
  virtual const FormatID& Format() const = 0;
  virtual void SetFormat(const FormatID& format) = 0;
  virtual void Write(OutStream& out) const = 0;
  // False when fewer than 16 bytes arrive.
  virtual bool Read(InStream& in) = 0;

 protected:
  PS_Stat() = default;
  PS_Stat(const PS_Stat&) = default;
  PS_Stat& operator=(const PS_Stat&) = default;
};

// The format id a set holds: 16 bytes, all zero until set or read.
class KVL_API PS_StatImpl final : public PS_Stat {
 public:
  PS_StatImpl() = default;
  PS_StatImpl(const PS_StatImpl&) = default;
  PS_StatImpl& operator=(const PS_StatImpl&) = default;
  ~PS_StatImpl() override;

  const FormatID& Format() const override { return m_format; }
  void SetFormat(const FormatID& format) override { m_format = format; }
  void Write(OutStream& out) const override;
  bool Read(InStream& in) override;

 private:
  FormatID m_format{};
};

class KVL_API PropertySet {
 public:
  explicit PropertySet(const OLECHAR* streamName);
  PropertySet(const PropertySet&) = default;
  PropertySet(PropertySet&&) noexcept = default;
  PropertySet& operator=(const PropertySet&) = default;
  PropertySet& operator=(PropertySet&&) noexcept = default;
  virtual ~PropertySet();

  std::uint32_t Size() const { return static_cast<std::uint32_t>(m_properties.size()); }
  // The i-th property in id order.
  const Property& operator[](std::uint32_t index) const { return m_properties.at(index); }
  const Property* Find(std::int32_t id) const;
  // Adds, or replaces the property with the same id.
  PropertySet& operator+=(const Property& property);
  PropertySet& operator+=(const PropertySet& other);
  // Removes the property with that id.
  PropertySet& operator-=(const Property& property);
  PropertySet& operator-=(const PropertySet& other);

  // Writes the set as the stream of its name, replacing one that exists.
  void Put(const OLEStorage& storage) const;
  // Replaces the properties by those of the stream of its name. A stream
  // that holds less than it announces raises PS_ErrorFormat.
  void Get(const OLEStorage& storage);

  const PS_Stat& Stat() const { return m_stat; }
  PS_Stat& Stat() { return m_stat; }
  const std::u16string& Name() const { return m_name; }

 private:
  std::u16string m_name;
  std::vector<Property> m_properties;  // by id
  PS_StatImpl m_stat;
};

}  // namespace kvl
