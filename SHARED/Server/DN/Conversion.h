// The plug-in's side of a server export job: the export step that turns a
// task into a real conversion in the host, and closing the documents.
#pragma once

#include "ConversionBase.h"

class ct_Conversion : public ct_ConversionBase {
 public:
  ct_Conversion(ct_Connection* connection, int conversionType) : ct_ConversionBase(connection, conversionType) {}

  bool doExport(int outputType, const std::string& sourcePath, const std::string& targetPath) override;
  // Documents are closed by each conversion: nothing is left to close.
  bool CloseAllDocuments() override { return true; }
};
