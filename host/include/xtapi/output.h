// Output table: the host's output styles and its PDF output job. Styles are
// named, belong to an output medium (TypeCode order of 'XPDF' for PDF) and
// are referred to by 1-based references; styles read from a file wait in a
// handle until one of them is added.
#pragma once

#include <cstdint>

#include "xtapi/entry.h"

namespace xtapi {

inline constexpr std::uint32_t kPdfMedium = FourCC("XPDF");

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
}  // namespace xpde

}  // namespace xtapi
