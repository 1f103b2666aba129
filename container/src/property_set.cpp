/*
 * Keeps a property set's properties in a vector sorted by id, so lookup, replacement, insertion
 * and removal each find their place with a binary search. Two properties with one id never
 * coexist, because adding one replaces the other. PS_StatImpl carries the set's format id, written
 * and read as raw bytes.
 */
#include "kvl/property_set.h"

#include <algorithm>
#include <utility>

namespace kvl {

Property::Property(std::int32_t id) : m_id(id) {}

Property::Property(std::int32_t id, Variant value) : m_id(id), m_value(std::move(value)) {}

Property::~Property() = default;

Property& Property::operator=(const Variant& value) {
  m_value = value;
  return *this;
}

PS_Stat::~PS_Stat() = default;

PS_StatImpl::~PS_StatImpl() = default;

void PS_StatImpl::Write(OutStream& out) const { out.PutData(m_format.data(), m_format.size()); }

bool PS_StatImpl::Read(InStream& in) {
  FormatID format;
  // A short read leaves the current format untouched and reports false.
  if (in.GetData(format.data(), format.size()) != format.size()) return false;
  m_format = format;
  return true;
}

PropertySet::PropertySet(const OLECHAR* streamName) : m_name(streamName != nullptr ? streamName : u"") {}

PropertySet::~PropertySet() = default;

const Property* PropertySet::Find(std::int32_t id) const {
  // lower_bound needs the vector sorted; the probe Property(id) has no value and matters only for
  // its id.
  const auto found = std::lower_bound(m_properties.begin(), m_properties.end(), Property(id));
  return found != m_properties.end() && found->ID() == id ? &*found : nullptr;
}

PropertySet& PropertySet::operator+=(const Property& property) {
  const auto found = std::lower_bound(m_properties.begin(), m_properties.end(), property);
  if (found != m_properties.end() && found->ID() == property.ID()) {
    *found = property;
  } else {
    // Inserting at the lower_bound position keeps the order: with ids 2 and 5 present, adding 3
    // lands between them.
    m_properties.insert(found, property);
  }
  return *this;
}

PropertySet& PropertySet::operator+=(const PropertySet& other) {
  // Adding a set to itself would insert into the vector being looped over; it already holds every
  // property, so nothing changes.
  if (&other == this) return *this;
  for (const Property& property : other.m_properties) *this += property;
  return *this;
}

PropertySet& PropertySet::operator-=(const Property& property) {
  const auto found = std::lower_bound(m_properties.begin(), m_properties.end(), property);
  if (found != m_properties.end() && found->ID() == property.ID()) m_properties.erase(found);
  return *this;
}

PropertySet& PropertySet::operator-=(const PropertySet& other) {
  // Subtracting a set from itself removes everything, without looping over a vector that shrinks.
  if (&other == this) {
    m_properties.clear();
    return *this;
  }
  for (const Property& property : other.m_properties) *this -= property;
  return *this;
}

}  // namespace kvl
