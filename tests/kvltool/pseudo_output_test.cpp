// kvl pseudo, called in-process so that the platform's injected failures
// reach it: the output is replaced only by a complete copy.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dump.h"
#include "failure.h"
#include "kvl/failure_report.h"
#include "platform/hooks.h"
#include "pseudo.h"
#include "sample_book.h"
#include "sandbox.h"

namespace {

void Ignore(const kvl::FilterException&) {}

// A copy that fails while it is written, or whose finished file cannot
// take the output's place, leaves an existing output as it was and nothing
// beside it; the same copy without the failure replaces it.
TEST(KvlPseudo, FailedCopyLeavesTheOldOutput) {
  kvl::SetWarningMessenger(Ignore);
  kvl::SetLogEventMessenger(Ignore);
  testing_support::Sandbox box;
  sample_book::Write("C:\\book.kvl", 3000);
  const kvltool::FileName in{"book.kvl", "C:\\book.kvl"};
  const kvltool::FileName out{"out.kvl", "C:\\out.kvl"};
  kvltool::PseudoOptions replace;
  replace.force = true;
  const auto files = [&] {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(box.Root())) ++count;
    return count;
  };
  for (const xtplatform::FileOp op : {xtplatform::FileOp::StorageWrite, xtplatform::FileOp::ReplaceFile}) {
    SCOPED_TRACE(static_cast<int>(op));
    box.WriteFile("C:\\out.kvl", "the old output");
    xtplatform::GetHooks().FailNext(op, 1, ERROR_DISK_FULL);
    EXPECT_THROW(kvltool::Pseudo(in, out, replace), kvltool::FileFailure);
    xtplatform::GetHooks().FailNext(op, 0, 0);
    EXPECT_EQ(box.ReadFile("C:\\out.kvl"), "the old output");
    EXPECT_EQ(files(), 2u);
  }
  kvltool::Pseudo(in, out, replace);
  EXPECT_EQ(files(), 2u);
  std::FILE* const sink = std::tmpfile();
  ASSERT_NE(sink, nullptr);
  EXPECT_NO_THROW(kvltool::Dump(out, sink));
  std::fclose(sink);
  kvl::SetWarningMessenger(nullptr);
  kvl::SetLogEventMessenger(nullptr);
}

}  // namespace
