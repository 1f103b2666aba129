// The batch-run marker: an outside controller creates the registry key
// "SOFTWARE\ORVA\Durno 50 Batch Mode"; the first plug-in instance that finds it
// claims it ("Durno" = "Started") and, while it holds it, runs unattended.
#pragma once

// Whether this process holds the marker. Only the first call in a process asks
// the registry; registry failures never reach the caller.
bool IsBatchModeMarked();
// Whether an earlier IsBatchModeMarked claimed the marker; never asks the
// registry, so it never claims.
bool HoldsBatchModeMark();
// Deletes the marker key with its subkeys; failures are swallowed.
void ClearBatchModeMark();
