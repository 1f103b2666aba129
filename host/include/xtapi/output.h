// Output table: the host's output styles and its PDF output job. Styles are
// named, belong to an output medium (TypeCode order of 'XPDF' for PDF) and
// are referred to by 1-based references; styles read from a file wait in a
// handle until one of them is added.
#pragma once

#include <cstdint>

#include "xtapi/entry.h"

namespace xtapi {

inline constexpr std::uint32_t kPdfMedium = FourCC("XPDF");
// The page selection that exports every page of a layout.
inline constexpr std::uint32_t kAllPages = 65535;
// The kind (word 2 of the record) with which the host's PDF output asks the
// output callback (kPdfOutputCode) for the file to write.
inline constexpr std::uint32_t kOutputFileQuestion = 3;

namespace xpde {
inline constexpr std::uint32_t kCode = FourCC("XPDE");
// The PDF output job of the current document; 0 without one.
using GetOutputJob = Entry<kCode, 1, XTStatus (*)(std::uint32_t* job)>;
using GetDefaultOutputStyle = Entry<kCode, 2, XTStatus (*)(std::uint32_t medium, std::uint32_t* style)>;
// kNoRecord with *style 0 when no style has that name.
using FindOutputStyle = Entry<kCode, 3, XTStatus (*)(std::uint32_t nameString, std::uint32_t* style)>;
using SetJobOutputStyle = Entry<kCode, 4, XTStatus (*)(std::uint32_t job, std::uint32_t style)>;
using GetJobOutputStyle = Entry<kCode, 5, XTStatus (*)(std::uint32_t job, std::uint32_t* style)>;
// Reads the output styles of an output-style file into a new handle.
using ReadOutputStyles =
    Entry<kCode, 6, XTStatus (*)(std::uint32_t fileObject, std::uint32_t* handle, std::int32_t* count)>;
// Adds style `index` (0-based) of such a handle; kDuplicateFile when a style
// of its name exists.
using AddOutputStyle = Entry<kCode, 7, XTStatus (*)(std::uint32_t handle, std::int32_t index, std::uint32_t* style)>;
// Whether the file set with SetOutputFile names the PDF output (1), or the
// host names it by its own rule (0).
using SetOutputNaming = Entry<kCode, 8, XTStatus (*)(std::int32_t named)>;
// The file the PDF output is written to: a file object's path; an empty file
// object leaves the choice to the host. The host keeps a copy; the caller
// still disposes of the object.
using SetOutputFile = Entry<kCode, 9, XTStatus (*)(std::uint32_t fileObject)>;
// Exports a layout of a project (its document id, see xpsj) through the
// output medium `exportCode` (kPdfMedium): every page (kAllPages) or the
// page of that 1-based number. Before it writes, the host asks the output
// callback (kind kOutputFileQuestion) for the file, synchronously; a file set
// as naming the output is named by the host's naming rule, otherwise the
// host names it after the project and layout, beside the project (in the
// temporary folder for a project without a file). The host's PDF log
// "<name>_pdf.log" is written beside the output. An existing file is replaced
// only by a complete output. kParamError for a layout, medium or page the
// host cannot export, kIoError when the output could not be written.
using ExportLayout = Entry<kCode, 10, XTStatus (*)(std::int32_t project, std::int32_t layout, std::uint32_t exportCode,
                                                   std::uint32_t pages)>;
}  // namespace xpde

}  // namespace xtapi
