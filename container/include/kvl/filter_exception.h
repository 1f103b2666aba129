// Container library, failure reporting: the one exception type of the library.
// Every failure of storage, code file and compression reaches the caller as a
// FilterException carrying the failure's number; absence is never reported
// this way. Warnings and log events use the same object, handed to a
// messenger instead of thrown (see failure_report.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kvl/export.h"

namespace kvl {

// Where in its input a failure arose. The library only carries the two
// values; their meaning belongs to whoever reports them.
struct KVL_API FE_Position {
  constexpr FE_Position() = default;
  constexpr FE_Position(std::uint32_t first, std::uint32_t second) : m_first(first), m_second(second) {}
  friend constexpr bool operator==(const FE_Position&, const FE_Position&) = default;

  std::uint32_t m_first = 0;
  std::uint32_t m_second = 0;
};

enum class sh_MessageType : int { Error = 0, Warning = 1, LogEvent = 2 };

class KVL_API FilterException {
 public:
  // A text is optional: most reports carry only their number.
  FilterException(int id, sh_MessageType type, std::optional<std::string> text = std::nullopt,
                  FE_Position position = {});
  FilterException(const FilterException&) = default;
  FilterException(FilterException&&) noexcept = default;
  FilterException& operator=(const FilterException&) = default;
  FilterException& operator=(FilterException&&) noexcept = default;
  virtual ~FilterException();

  int Id() const { return m_id; }
  sh_MessageType Type() const { return m_type; }
  void SetType(sh_MessageType type) { m_type = type; }
  // Null when the report has no text.
  const char* Text() const { return m_text ? m_text->c_str() : nullptr; }
  FE_Position Position() const { return m_position; }

 private:
  int m_id;
  std::optional<std::string> m_text;
  sh_MessageType m_type;
  FE_Position m_position;
};

}  // namespace kvl
