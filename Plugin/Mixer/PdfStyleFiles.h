// The plug-in's own PDF output styles ("Durno High", "Durno Medium", "Durno
// Low"): each is written as an output-style file into the host's temporary
// folder and imported by the host from there.
#pragma once

#include <cstdint>
#include <string>

// The text of the style file of index 0-3 (0, "Default", is empty); CR LF
// line ends. Empty for any other index.
std::string PdfStyleText(std::int32_t index);

// Writes "DN_PdfStyle_<name>.xml" of the style into the host's temporary
// folder and has the host import it as "Durno <name>". True only when the
// file was written and the host imported it; false for an index outside
// 0-3, a temporary folder the host cannot tell, a file that cannot be
// written, or a style the host holds already. The file replaces an old one
// (or a link planted in its place) only when complete.
bool WritePdfStyle(std::int32_t index);
// The same with the file written into `folder` in place of the host's
// temporary folder.
bool WritePdfStyle(std::int32_t index, const std::string& folder);
