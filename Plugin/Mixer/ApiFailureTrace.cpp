/*
 * Writes the report of a failed host call to the report log in test mode: a blank line, then the
 * kind and the place between two rules of 80 colons, each line flushed as soon as it is written.
 */
#include "Mixer/ApiFailureTrace.h"

#include <ostream>

#include "PluginOptions.h"
#include "ReportLog.h"

namespace {

void Line(const std::string& text) {
  ReportLog() << text << '\n';
  ReportLog().flush();
}

}  // namespace

const char* ApiFailureKindName(ApiFailureKind kind) {
  switch (kind) {
    case ApiFailureKind::ReturnError:
      return "RETURN_ERROR";
    case ApiFailureKind::ReturnEmpty:
      return "RETURN_EMPTY";
    case ApiFailureKind::ReturnValue:
      return "RETURN_VALUE";
    case ApiFailureKind::CheckOnly:
      return "CHECK_ONLY";
  }
  // A value outside the four kinds gets an empty name, which leaves "API_FAILURE<>" in the trace.
  return "";
}

std::string ApiFailureTitle(const char* source, int line, const char* function) {
  return std::string(source) + "[" + std::to_string(line) + "]:" + function + "()";
}

void ApiFailureTrace(ApiFailureKind kind, const std::string& title) {
  if ((GlobalPluginOptions().GetTestMode() & 1) == 0) return;
  const std::string rule(80, ':');
  Line("");
  Line(rule);
  Line(std::string("API_FAILURE<") + ApiFailureKindName(kind) + ">:\t" + title);
  Line(rule);
}
