// Pieces of outside input as error messages quote them: a file may hold a
// name or value of megabytes, and a message repeats only its first few dozen
// characters, with control characters and bytes that are no UTF-8 escaped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace xthost::model {

// Enough to recognise a name or value in a message.
inline constexpr std::size_t kExcerptBytes = 32;

// The start of `text` (whole UTF-8 characters, at most kExcerptBytes bytes),
// followed by "..." when it was cut.
std::string Excerpt(std::string_view text);
// The excerpt in double quotes.
std::string QuotedExcerpt(std::string_view text);

// "line L, column C" of a byte offset (both from 1; columns count bytes).
std::string LineAndColumn(std::string_view text, std::size_t offset);

}  // namespace xthost::model
