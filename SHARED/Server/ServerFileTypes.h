// The conversion server's own numbering of file types, with the extension
// of each (which names every file of a job) and the word each gives a job's
// description. The numbering differs from the folder conversion's FileType,
// where the container is 2.
#pragma once

enum ServerFileType : int {
  sft_HostDocument = 0,
  sft_Container = 1,
  sft_Pdf = 2,
  sft_Jpeg = 3,
  sft_Log = 4,
  sft_Coordinates = 5,
  sft_Tgx = 6,
  sft_None = 7,
};

inline constexpr int kServerFileTypes = 8;

// ".qxp", ".kvr", ".pdf", ".jpg", ".log", ".coo", ".tgx", "".
extern const char* const ServerFileXtensions[kServerFileTypes];
// The same with ".indd" and ".kvl" for the first two: words of a job's
// description only.
extern const char* const ServerDescriptionXtensions[kServerFileTypes];
