// The per-file conversion's own texts and refusals: the progress text of
// each kind, with and without the counter, and the records no worker takes.
#include <gtest/gtest.h>

#include "DN/FolderUtils.h"
#include "DN/PdfCreation.h"
#include "XTension/DurnoInterface.h"

namespace {

TEST(ConversionProgress, TextNamesTheKindAndCountsWithoutServerMode) {
  const struct {
    int total;
    int index;
    int kind;
    const char* text;
    const char* serverText;
  } cases[] = {
      {12, 3, 5, "Import to Quark  3 of 12 files", "Import to Quark "},
      {12, 3, 0, "Export to Morvane -> analysing file  3 of 12", "Export to Morvane -> analysing file "},
      {1, 1, 1, "Export to PDF -> analysing file 1 of 1", "Export to PDF -> analysing file "},
      {100, 7, 3, "Export to Coordinates.  7 of 100", "Export to Coordinates."},
      {9, 9, 4, "Export to XTags.9 of 9", "Export to XTags."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    DurnoInterface::Instance().SetServerMode(false);
    EXPECT_EQ(ConversionProgressText(c.total, c.index, c.kind), c.text);
    DurnoInterface::Instance().SetServerMode(true);
    EXPECT_EQ(ConversionProgressText(c.total, c.index, c.kind), c.serverText);
  }
  DurnoInterface::Instance().SetServerMode(false);
}

TEST(ConversionDispatchRefusals, RecordsWithoutAWorkerAreNotConverted) {
  // No kind converts an older host document, nor a container into a PDF.
  EXPECT_FALSE(FolderUtils::ProcessConversion("C:\\a.qxd", "C:\\a.kvr", kFileQxd, kFileKvr));
  EXPECT_FALSE(FolderUtils::ProcessConversion("C:\\a.kvr", "C:\\a.pdf", kFileKvr, kFilePdf));
  // The container-and-PDF kind is split by its callers, never run as one.
  ConversionSpec both;
  both.kind = kConvertToContainerAndPdf;
  EXPECT_FALSE(ConvertOneFile(both));
  ConversionSpec wrongTarget;
  wrongTarget.kind = kConvertToTgx;
  EXPECT_FALSE(ConvertOneFile(wrongTarget));
}

}  // namespace
