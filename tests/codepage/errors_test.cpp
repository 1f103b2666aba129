/*
 * Checks three pieces of the error layer: the table that names numeric error codes, MsgString,
 * which caps its text at 255 characters and lets copies share one buffer, and DurnoException,
 * which carries a code with a MsgString message.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "XTension/DurnoException.h"

namespace {

// Named codes run from 1000 to 1021; any code outside that range, negative ones included, has no
// name and yields nullptr.
TEST(ErrorCodes, NamesAtTheEdgesOfTheTable) {
  EXPECT_EQ(ErrorCodeName(999), nullptr);
  EXPECT_STREQ(ErrorCodeName(1000), "Wrong Parameter");
  EXPECT_STREQ(ErrorCodeName(1007), "Reserved 1007");
  EXPECT_STREQ(ErrorCodeName(1015), "Mapper Format");
  EXPECT_STREQ(ErrorCodeName(1020), "Assert");
  EXPECT_STREQ(ErrorCodeName(1021), "Quark Assert");
  EXPECT_EQ(ErrorCodeName(1022), nullptr);
  EXPECT_EQ(ErrorCodeName(-1), nullptr);
}

TEST(MsgString, KeepsAtMost255Characters) {
  const std::string longText(300, 'x');
  const MsgString cut(longText.c_str());
  EXPECT_EQ(cut.Length(), 255);
  EXPECT_EQ(std::string(cut.Text()), longText.substr(0, 255));

  const std::string exact(255, 'y');
  EXPECT_EQ(MsgString(exact.c_str()).Length(), 255);
  EXPECT_STREQ(MsgString(nullptr).Text(), "");
  EXPECT_STREQ(MsgString().Text(), "");
}

TEST(MsgString, CopiesShareOneText) {
  const MsgString original("shared");
  MsgString copy = original;
  // EXPECT_EQ on two const char* compares addresses, so this passes only if the copy points at the
  // original's buffer.
  EXPECT_EQ(copy.Text(), original.Text());
  // Assigning a new text to the copy must leave the original's shared text untouched.
  copy = MsgString("other");
  EXPECT_STREQ(original.Text(), "shared");
  EXPECT_STREQ(copy.Text(), "other");
}

TEST(DurnoException, CarriesCodeAndMessage) {
  try {
    throw DurnoException(kErrFileOpen, "cannot open C:\\a.qxp");
  } catch (const DurnoException& error) {
    EXPECT_EQ(error.Code(), 1008);
    EXPECT_STREQ(ErrorCodeName(error.Code()), "File Open");
    EXPECT_STREQ(error.Message().Text(), "cannot open C:\\a.qxp");
  }
  const DurnoException unexpected(kErrUnexpected);
  EXPECT_STREQ(unexpected.Message().Text(), "");
}

TEST(DurnoException, CopiesShareTheCutMessage) {
  const std::string longText(400, 'r');
  const DurnoException original(kErrStackCorrupt, longText.c_str());
  const DurnoException copy = original;
  EXPECT_EQ(copy.Code(), 1003);
  // An address comparison again: the copied exception shares the already cut 255-character
  // message.
  EXPECT_EQ(copy.Message().Text(), original.Message().Text());
  EXPECT_EQ(std::string(copy.Message().Text()), longText.substr(0, 255));
}

}  // namespace
