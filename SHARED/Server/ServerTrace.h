// Log titles of the conversion server's code, naming their place the way the
// program's traces do: "Connection[212]:ct_Connection::readLine()".
#pragma once

#include <string>

std::string ServerTitle(const char* source, int line, const char* function);
