// The PDF output styles the plug-in asks of the host: selecting one of its
// four (index 0 the host's default PDF style, 1-3 "Durno High", "Durno
// Medium" and "Durno Low") for the PDF output job, and importing a style
// from an output-style file.
#pragma once

#include <cstdint>
#include <string>

// "Default", "High", "Medium", "Low" for 0-3; null above.
const char* PdfOutputStyleName(std::int32_t index);

// Makes the style of the index the job's style; a style of the plug-in that
// the host lacks falls back to the default PDF style. Nothing for an index
// above 3 or without a PDF output job.
void SelectPdfOutputStyle(std::int32_t index);
bool PdfOutputStyleExists(const std::string& name);
// Imports the first style of the file unless a style of `name` exists;
// kNoRecord (12) when it does, else the host's status.
std::int32_t ImportPdfOutputStyle(const std::string& path, const std::string& name);
