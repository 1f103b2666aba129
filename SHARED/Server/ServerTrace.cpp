/*
 * Joins source, line and function into a title like "Source[12]:Func()".
 */
#include "ServerTrace.h"

std::string ServerTitle(const char* source, int line, const char* function) {
  return std::string(source) + "[" + std::to_string(line) + "]:" + function + "()";
}
