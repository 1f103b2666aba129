#include "kvl/filter_exception.h"

#include <utility>

namespace kvl {

FilterException::FilterException(int id, sh_MessageType type, std::optional<std::string> text, FE_Position position)
    : m_id(id), m_text(std::move(text)), m_type(type), m_position(position) {}

// Out of line so that the type information every catch site matches lives in
// the library.
FilterException::~FilterException() = default;

}  // namespace kvl
