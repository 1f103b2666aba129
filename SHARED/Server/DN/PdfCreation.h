// One PDF file made from one host document through the host's PDF output,
// the probe that learns how the host names its output files, and the
// progress text of the folder and single-file conversions.
#pragma once

#include <cstdint>
#include <string>

// Makes the PDF of the current conversion's source under its target; true
// only when the host's export succeeded, the project closed cleanly and the
// target is there. In test mode (the probe) nothing is logged.
bool CreatePdf(bool testMode);

// The host's naming rule for PDF output (see PdfMode): mode 3 runs the
// probe, 0 and 2 answer 0, any other mode 3. The probe converts a throwaway
// project in a private folder of its own in the temporary folder, which it
// removes with whatever the host wrote there; a probe that cannot run
// answers 0 (the host's own naming). Before its PDF the probe offers the
// host the plug-in's output styles, their files written in its folder.
std::int32_t CheckPdfMode(std::int32_t mode);

// The folder of the PDF targets.
std::string& PdfFolderPath();
// Whether the probe ran from the folder conversion, or from the conversion
// of a single file; each runs at most once per process.
bool& PdfModeProbedInFolderRun();
bool& PdfModeProbedInSingleRun();

// Shows "Export to ..." or "Import to Quark " with the counter in the
// progress dialog and remembers it; kinds above 5 show nothing.
void ShowConversionProgress(std::uint32_t progress, std::int32_t total, std::int32_t index, const std::string& name,
                            std::int32_t kind);
// The progress text of the progress last shown.
std::string ConversionProgressText(std::int32_t total, std::int32_t index, std::int32_t kind);
void ShowLastConversionProgress();
