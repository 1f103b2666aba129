// The gate in front of the plug-in's message boxes and dialogs: while a run
// is unattended (multi-document mode, a batch run or server mode) nothing
// waits for a person; the texts go to the report log as "SUPPRESSED" lines
// instead, unless the caller forces the box or dialog.
#pragma once

#include <cstdint>
#include <string>

// Multi-document mode, a batch run (the batch-run marker, or batch settings
// holding an order) or server mode.
bool IsSilentRun();
bool IsBatchRunOn();

// Shows the host's message alert with the four texts as its parameters;
// 12 when the host could not show it. When silent, logs the texts and
// answers 0 unless a force flag is set. The first argument has no effect.
std::int16_t ShowMessageBox(std::int32_t first, const std::string& text1, const std::string& text2,
                            const std::string& text3, const std::string& text4, bool force1 = false,
                            bool force2 = false, bool force3 = false);

// Opens the dialog of a callback code (the argument has no effect). Silent (multi-document mode, a batch
// run or server mode, each unless its force flag is set), logs the dialog's
// texts and gives `*result` the default; without any force flag it stops
// there.
void ShowDialog(std::uint32_t code, std::int32_t argument, std::int32_t* result, const std::int32_t* defaultResult,
                bool forceMultiDoc = false, bool forceBatch = false, bool forceServer = false);

// The wide text, or the empty text for null.
std::u16string WideTextOrEmpty(const char16_t* text);

// A failed internal check: the container library's assertion box, or in an
// unattended run a "SUPPRESSED MESSAGE BOX" line in the report log instead
// (nobody could answer the box, and its cancel would end the host). The
// caller goes on and skips what the check guarded.
void GatedAssertFail(const char* source, int line, const char* check);
