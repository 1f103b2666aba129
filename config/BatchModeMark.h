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
// Whether another instance holds the marker: the key exists and this
// process did not claim it (asking IsBatchModeMarked first). A batch order
// is then that instance's to run.
bool IsBatchModeMarkedElsewhere();
// Deletes the marker key with its subkeys; failures are swallowed.
void ClearBatchModeMark();
