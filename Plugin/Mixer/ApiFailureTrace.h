// The report of a failed host call, written to the report log only when bit
// 0 of the option testMode is set, so that test runs show which host call
// failed where without disturbing normal runs.
#pragma once

#include <string>

enum class ApiFailureKind { ReturnError, ReturnEmpty, ReturnValue, CheckOnly };

// "RETURN_ERROR", "RETURN_EMPTY", "RETURN_VALUE", "CHECK_ONLY".
const char* ApiFailureKindName(ApiFailureKind kind);
// The place of a host call: source, "[", line, "]:", function, "()".
std::string ApiFailureTitle(const char* source, int line, const char* function);
void ApiFailureTrace(ApiFailureKind kind, const std::string& title);
