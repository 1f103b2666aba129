// Break-point trace: numbered marker lines in the report log.
#pragma once

#include <cstdint>

// Writes "######## BreakPoint_DN:<n>[ <message>]" and returns n, the number of
// break points written before this one.
std::uint32_t BreakPoint_DN(const char* message);
