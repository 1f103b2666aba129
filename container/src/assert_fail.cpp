#include "kvl/assert_fail.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/win_system.h"

namespace kvl {

namespace {

// Set while a box is showing: a failed check inside it must not ask again.
bool showing = false;

// Source paths may be Windows or native paths.
std::string_view FileName(std::string_view path) {
  std::size_t cut = path.find_last_of('\\');
  if (cut == std::string_view::npos) cut = path.find_last_of('/');
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

}  // namespace

void AssertFail(const char* file, int line, const char* text) {
  if (showing) return;
  showing = true;
  const std::string_view name = FileName(file ? file : "");
  const std::string caption = "Unexpected error at " + std::string(name) + " " + std::to_string(line);
  const std::string message =
      std::string(text ? text : "") + "\nBreak to debugger ('Cancel' aborts execution) ?";
  const int answer = MessageBoxA(nullptr, message.c_str(), caption.c_str(), MB_YESNOCANCEL | MB_ICONERROR | MB_TASKMODAL);
  showing = false;
  if (answer == IDCANCEL) std::exit(1);
  // Yes asks for the debugger; without one attached there is nothing to break
  // into, so it returns like No.
}

}  // namespace kvl
