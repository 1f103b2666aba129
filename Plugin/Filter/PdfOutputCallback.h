// The host's output callback (code 0x2a9): while a PDF conversion runs, the
// host's PDF output asks it for the file to write, and it names the current
// conversion's target and selects the PDF output style of the options. It
// answers 0 whatever happened.
#pragma once

#include "XTension/HostApi.h"

// The record's third word is the kind of the host's question; kind 3 asks
// for the output file.
inline constexpr std::uint32_t kPdfOutputFileQuestion = 3;

XTStatus PdfOutputCallback(void* record);
