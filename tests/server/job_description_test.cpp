// What each conversion type of the export job announces and makes: the
// first line a client hears, and the two outputs in the server's file-type
// numbers.
#include <gtest/gtest.h>

#include "DN/Conversion.h"

namespace {

TEST(JobDescription, EachTypeAnnouncesItsOutputs) {
  const struct {
    int type;
    const char* description;
    int output1;
    int output2;
  } cases[] = {
      {0, "export jpgs", sft_Jpeg, sft_None},
      {1, "export pdf", sft_Pdf, sft_None},
      {2, "export pdf and overset", sft_Pdf, sft_None},
      {3, "export kvl", sft_Container, sft_None},
      {4, "export kvl and pdf", sft_Container, sft_Pdf},
      {5, "export kvl and pdf and overset", sft_Container, sft_Pdf},
      {6, "export indd", sft_HostDocument, sft_None},
      {7, "export indd and pdf", sft_HostDocument, sft_Pdf},
      {8, "export indd and pdf and overset", sft_HostDocument, sft_Pdf},
  };
  for (const auto& c : cases) {
    const ct_Conversion conversion(nullptr, c.type);
    int output1 = -1;
    int output2 = -1;
    conversion.GetFileTypeXtensionsByType(&output1, &output2);
    EXPECT_EQ(output1, c.output1) << c.type;
    EXPECT_EQ(output2, c.output2) << c.type;
    EXPECT_EQ(conversion.JobDescription(output1, output2), c.description);
  }
  // A type outside the table writes nothing.
  for (const int type : {-1, 9}) {
    const ct_Conversion conversion(nullptr, type);
    int output1 = sft_None;
    conversion.GetFileTypeXtensionsByType(&output1, nullptr);
    EXPECT_EQ(output1, sft_None);
  }
}

}  // namespace
