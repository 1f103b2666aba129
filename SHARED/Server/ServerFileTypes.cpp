/*
 * Extension tables indexed by ServerFileType, with one entry for each type, sft_None included.
 */
#include "ServerFileTypes.h"

const char* const ServerFileXtensions[kServerFileTypes] = {".qxp", ".kvr", ".pdf", ".jpg", ".log", ".coo", ".tgx", ""};
// Differs only in the first two entries.
const char* const ServerDescriptionXtensions[kServerFileTypes] = {".indd", ".kvl", ".pdf", ".jpg",
                                                                  ".log",  ".coo", ".tgx", ""};
