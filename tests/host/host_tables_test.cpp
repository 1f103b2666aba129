// The host's tables as a plug-in reaches them: entries by selector, the
// file specifications they make over the disk, the text converter's bound,
// handles, the font list and injected faults.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "core/Host.h"
#include "model/HostState.h"
#include "sandbox.h"
#include "xtapi/documents.h"
#include "xtapi/files.h"
#include "xtapi/fonts.h"
#include "xtapi/handles.h"
#include "xtapi/host_state.h"
#include "xtapi/strings.h"

namespace {

using xtapi::XTStatus;

class HostTables : public testing::Test {
 protected:
  HostTables() : host({sandbox.Root() / "app", {}}) {}

  // The entry as a plug-in binds it: a table built for a selector list 1..N.
  template <typename E>
  typename E::Fn Entry() {
    std::vector<std::uint32_t> list = {xtapi::kSelectorListHeader};
    for (std::uint32_t k = 1; k <= static_cast<std::uint32_t>(E::kIndex); ++k) list.push_back(k);
    const xtapi::XTTable table = host.Tables().Build(E::kTable, list.data(), static_cast<std::uint32_t>(list.size()));
    return xtapi::TableEntry<typename E::Fn>(table, E::kIndex);
  }
  std::uint32_t String(const std::string& text) {
    std::uint32_t string = 0;
    EXPECT_EQ(Entry<xtapi::hstr::NewHostString>()(text.data(), 0, static_cast<std::int32_t>(text.size()), &string), 0);
    return string;
  }
  std::string Text(std::uint32_t string) {
    const std::u16string* const text = host.State().objects.strings.Find(string);
    return text ? std::string(text->begin(), text->end()) : "<none>";
  }

  testing_support::Sandbox sandbox;
  xthost::Host host;
};

TEST_F(HostTables, SpecificationsOverTheDisk) {
  sandbox.WriteFile("C:\\A\\B\\file.txt", "x");
  const auto make = Entry<xtapi::xfjo::MakeFileSpec>();
  struct Case {
    const char* path;
    XTStatus status;
    const char* name;
  };
  const Case cases[] = {
      {"C:\\A\\B\\file.txt", 0, "file.txt"},
      {"C:\\A\\B\\new.txt", xtapi::kFileNotFound, "new.txt"},
      {"C:\\A\\B", 0, "B"},
      {"C:\\A\\B\\", 0, "B"},
      {"C:\\", 0, "C:"},
      {"A\\.\\B\\..\\B\\file.txt", 0, "file.txt"},
      {"C:\\A\\X\\file.txt", xtapi::kFolderNotFound, "untouched"},
      {"Q:\\file.txt", xtapi::kFolderNotFound, "untouched"},  // a drive that is not mapped
      {"\\\\server\\share\\f", xtapi::kBadName, "untouched"},
  };
  for (const Case& c : cases) {
    xtapi::XTFileSpec spec{};
    std::strcpy(spec.name, "untouched");
    EXPECT_EQ(make(0, 0, c.path, &spec), c.status) << c.path;
    EXPECT_STREQ(spec.name, c.name) << c.path;
  }
  const std::string longName(256, 'n');
  xtapi::XTFileSpec spec{};
  EXPECT_EQ(make(0, 0, ("C:\\A\\" + longName).c_str(), &spec), xtapi::kBadName);

  // A name inside a folder by its id, and back to a path through a reference.
  ASSERT_EQ(make(0, 0, "C:\\A\\B", &spec), 0);
  xtapi::XTFileSpec folder{};
  ASSERT_EQ(make(0, 0, "C:\\A\\B\\file.txt", &folder), 0);
  xtapi::XTFileSpec inFolder{};
  EXPECT_EQ(make(folder.volume, folder.parentId, "file.txt", &inFolder), 0);
  EXPECT_EQ(std::memcmp(&inFolder, &folder, sizeof folder), 0);
  EXPECT_EQ(make(-3, 12345, "file.txt", &inFolder), xtapi::kFolderNotFound);

  std::uint32_t ref = 0;
  ASSERT_EQ(Entry<xtapi::xfjo::NewFileRef>()(&ref), 0);
  ASSERT_EQ(Entry<xtapi::xfjo::FileRefFromSpec>()(ref, folder.volume, folder.parentId, String("other.txt")), 0);
  std::uint32_t path = 0;
  ASSERT_EQ(Entry<xtapi::xfjo::GetFileRefPath>()(ref, &path), 0);
  EXPECT_EQ(Text(path), "C:\\A\\B\\other.txt");
  EXPECT_EQ(Entry<xtapi::xfjo::FileRefFromSpec>()(ref, -3, 999, String("x")), xtapi::kFolderNotFound);
}

// A long run names a new temporary folder per job: the ids of folders that
// were removed are let go, so the table stays at the folders that exist,
// while a folder that is still there keeps its id and its path.
TEST_F(HostTables, FolderIdsOfRemovedFoldersAreLetGo) {
  xthost::model::FileSpecs& specs = host.State().specs;
  std::filesystem::create_directories(sandbox.Native("C:\\Kept"));
  const std::int32_t kept = specs.FolderId("C:\\Kept");
  std::filesystem::create_directories(sandbox.Native("C:\\Job0"));
  const std::int32_t first = specs.FolderId("C:\\Job0");
  std::filesystem::remove(sandbox.Native("C:\\Job0"));
  for (int job = 1; job <= 2000; ++job) {
    const std::string folder = "C:\\Job" + std::to_string(job);
    std::filesystem::create_directories(sandbox.Native(folder));
    xtapi::XTFileSpec spec{};
    ASSERT_EQ(specs.Make(0, 0, folder + "\\result.kvr", spec), xtapi::kFileNotFound);
    ASSERT_EQ(specs.PathOf(spec), folder + "\\result.kvr");
    std::filesystem::remove(sandbox.Native(folder));
  }
  EXPECT_EQ(specs.FolderId("C:\\Kept"), kept);
  EXPECT_EQ(specs.PathOf(-3, kept, "a.txt"), "C:\\Kept\\a.txt");
  EXPECT_EQ(specs.PathOf(-3, first, "a.txt"), std::nullopt);
  // Made again, the folder is a new one.
  std::filesystem::create_directories(sandbox.Native("C:\\Job0"));
  EXPECT_NE(specs.FolderId("C:\\Job0"), first);
}

TEST_F(HostTables, FileObjectsCreateAndDeleteFiles) {
  std::filesystem::create_directories(sandbox.Native("C:\\Out"));
  std::uint32_t file = 0;
  ASSERT_EQ(Entry<xtapi::xfjo::NewFileObject>()(String("C:\\Out\\a.kvr"), xtapi::TypeCode("XPR3"), &file), 0);
  const auto create = Entry<xtapi::xfjo::CreateFileObjectFile>();
  const auto remove = Entry<xtapi::xfjo::DeleteFileObjectFile>();
  EXPECT_EQ(create(file, xtapi::TypeCode("XPR3")), 0);
  EXPECT_EQ(create(file, xtapi::TypeCode("XPR3")), xtapi::kDuplicateFile);
  EXPECT_EQ(remove(file), 0);
  EXPECT_EQ(remove(file), xtapi::kFileNotFound);
  host.GetFaults().scriptedResults["create-file"] = {0, xtapi::kIoError};
  EXPECT_EQ(create(file, xtapi::TypeCode("XPR3")), 0);  // a scripted 0 lets the call work
  EXPECT_EQ(remove(file), 0);
  EXPECT_EQ(create(file, xtapi::TypeCode("XPR3")), xtapi::kIoError);
  EXPECT_FALSE(std::filesystem::exists(sandbox.Native("C:\\Out\\a.kvr")));
  EXPECT_EQ(create(12345, 0), xtapi::kParamError);  // no such file object
  EXPECT_EQ(host.GetJournal().Details("create-file").front(), "C:\\Out\\a.kvr creator=XPR3 result=0");
}

TEST_F(HostTables, TheConverterNeverWritesPastItsSize) {
  std::int32_t converter = 0;
  ASSERT_EQ(Entry<xtapi::htxc::NewTextConverter>()(0, &converter), 0);
  const auto convert = Entry<xtapi::htxc::ConvertText>();
  const std::u16string text = u"abcd";
  char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  std::int32_t size = 4;
  EXPECT_EQ(convert(converter, text.data(), 4, buffer, &size), xtapi::kOutputBufferFull);
  EXPECT_EQ(std::string(buffer, 8), "########");
  size = 5;
  EXPECT_EQ(convert(converter, text.data(), 4, buffer, &size), 0);
  EXPECT_EQ(size, 5);
  EXPECT_EQ(std::string(buffer, 6), std::string("abcd\0#", 6));

  std::int32_t utf8 = 0;
  ASSERT_EQ(Entry<xtapi::htxc::NewTextConverter>()(xtapi::kEncodingUtf8, &utf8), 0);
  const std::u16string wide = u"\u0416\u0416";  // four bytes in UTF-8
  size = 4;
  EXPECT_EQ(convert(utf8, wide.data(), 2, buffer, &size), xtapi::kOutputBufferFull);
  std::int32_t unknown = 0;
  EXPECT_EQ(Entry<xtapi::htxc::NewTextConverter>()(932, &unknown), 0);
  EXPECT_EQ(unknown, xtapi::kNoConverter);
}

TEST_F(HostTables, TheBytesConverterGivesUnitsInAHandleOfTheirOwn) {
  const auto open = Entry<xtapi::htxc::OpenBytesConverter>();
  const auto convert = Entry<xtapi::htxc::ConvertBytes>();
  const auto close = Entry<xtapi::htxc::DisposeTextConverter>();
  std::int32_t converter = 0;
  ASSERT_EQ(open(xtapi::kEncodingSystem, 1, &converter), 0);
  const std::string bytes = "a\x80\xE9";  // Windows-1252: a, euro sign, e acute
  std::int32_t count = -1;
  std::uint32_t units = 0;
  ASSERT_EQ(convert(converter, bytes.data(), 3, &count, &units), 0);
  ASSERT_EQ(count, 3);
  const auto* data = static_cast<const char16_t*>(Entry<xtapi::xmme::HandleData>()(units));
  EXPECT_EQ(std::u16string(data, 3), u"a\u20AC\u00E9");
  EXPECT_EQ(Entry<xtapi::xmme::DisposeHandle>()(units), 0);
  // Nothing converted: no handle.
  ASSERT_EQ(convert(converter, nullptr, 0, &count, &units), 0);
  EXPECT_EQ(count, 0);
  // A converter of one direction is refused by the other's call.
  char buffer[8];
  std::int32_t size = sizeof buffer;
  EXPECT_EQ(Entry<xtapi::htxc::ConvertText>()(converter, u"a", 1, buffer, &size), xtapi::kParamError);
  EXPECT_EQ(close(converter), 0);
  std::int32_t other = 0;
  ASSERT_EQ(Entry<xtapi::htxc::NewTextConverter>()(0, &other), 0);
  EXPECT_EQ(convert(other, "a", 1, &count, &units), xtapi::kParamError);
  EXPECT_EQ(close(other), 0);
  // Without the create flag, or for an encoding the host lacks, no converter.
  EXPECT_EQ(open(xtapi::kEncodingSystem, 0, &converter), 0);
  EXPECT_EQ(converter, xtapi::kNoConverter);
  EXPECT_EQ(open(932, 1, &converter), 0);
  EXPECT_EQ(converter, xtapi::kNoConverter);
}

TEST_F(HostTables, Handles) {
  std::uint32_t handle = 0;
  ASSERT_EQ(Entry<xtapi::xmme::NewHandle>()(0, &handle), 0);
  EXPECT_NE(handle, 0u);
  ASSERT_EQ(Entry<xtapi::xmme::SetHandleSize>()(handle, 6), 0);
  std::int32_t size = 0;
  EXPECT_EQ(Entry<xtapi::xmme::GetHandleSize>()(handle, &size), 0);
  EXPECT_EQ(size, 6);
  EXPECT_EQ(std::memcmp(Entry<xtapi::xmme::HandleData>()(handle), "\0\0\0\0\0\0", 6), 0);
  EXPECT_EQ(Entry<xtapi::xmme::NewHandle>()(-1, &handle), xtapi::kParamError);
  EXPECT_EQ(handle, 0u);
  EXPECT_EQ(Entry<xtapi::xmme::NewHandle>()(0x7FFFFFFF, &handle), -108);  // beyond what the host hands out
  EXPECT_EQ(Entry<xtapi::xmme::HandleData>()(424242), nullptr);
}

TEST_F(HostTables, FontListOfAProject) {
  std::filesystem::create_directories(sandbox.Native("C:\\Jobs"));
  std::filesystem::copy_file(std::filesystem::path(DURNO_SAMPLES_DIR) / "cyrillic.qxp",
                             sandbox.Native("C:\\Jobs\\c.qxp"));
  const auto opened = host.State().documents.Open("C:\\Jobs\\c.qxp");
  ASSERT_EQ(opened.status, 0);
  std::int32_t project = 0;
  ASSERT_EQ(Entry<xtapi::xpsj::GetCurrentProject>()(&project), 0);
  ASSERT_EQ(Entry<xtapi::xfue::PrepareFontList>()(project), 0);
  std::uint32_t list = 0, names = 0;
  ASSERT_EQ(Entry<xtapi::xfue::GetFontListHandles>()(&list, &names), 0);
  const auto* const words = static_cast<const std::int16_t*>(Entry<xtapi::xmme::HandleData>()(list));
  EXPECT_EQ(words[0], 2);
  EXPECT_EQ(words[1], 1);
  EXPECT_EQ(words[2], 5);
  std::int16_t id = 0;
  char16_t name[8];
  const auto next = Entry<xtapi::xfue::NextFont>();
  EXPECT_EQ(next(&id, name, 8), 0);
  EXPECT_EQ(std::u16string(name), u"Arial");
  EXPECT_EQ(next(&id, name, 8), 0);
  EXPECT_EQ(id, 5);
  EXPECT_EQ(std::u16string(name), u"Times N");  // cut to the room given
  EXPECT_EQ(next(&id, name, 8), xtapi::kParamError);
  EXPECT_EQ(Entry<xtapi::xfue::PrepareFontList>()(project + 1), xtapi::kParamError);
}

TEST_F(HostTables, CurrentDocumentAndInjectedFaults) {
  const auto current = Entry<xtapi::xddl::GetCurrentDocId>();
  std::int16_t id = 0;
  EXPECT_EQ(current(&id), 0);
  EXPECT_EQ(id, -1);
  host.GetFaults().scriptedResults["current-doc-id"] = {-50};
  id = 7;
  EXPECT_EQ(current(&id), -50);
  EXPECT_EQ(id, 7);
  host.GetFaults().failingOperations.insert("current-doc-id");
  EXPECT_EQ(current(&id), xtapi::kNotAvailable);
  // Entries the host does not define are journalled stubs.
  std::vector<std::uint32_t> list = {xtapi::kSelectorListHeader};
  for (std::uint32_t k = 1; k <= 107; ++k) list.push_back(k);
  const xtapi::XTTable documents = host.Tables().Build(xtapi::xddl::kCode, list.data(), 108);
  EXPECT_EQ(xtapi::TableEntry<XTStatus (*)()>(documents, 107)(), xtapi::kNotAvailable);
  EXPECT_EQ(host.GetJournal().Details("stub-call"), std::vector<std::string>{"entry=107"});
}

// A benchmark turns the journal off after activation: nothing is kept, and a
// late detail meant for an entry not kept lands on no earlier entry.
TEST(HostJournal, RecordingOffKeepsNothing) {
  xthost::Journal journal;
  EXPECT_EQ(journal.Open("callback", "first"), 0u);
  journal.SetRecording(false);
  const std::size_t skipped = journal.Open("callback", "second");
  journal.Add("load", "x");
  journal.Close(skipped, "second result=0x0");
  ASSERT_EQ(journal.Entries().size(), 1u);
  EXPECT_EQ(journal.Entries()[0].detail, "first");
  journal.SetRecording(true);
  EXPECT_EQ(journal.Open("callback", "third"), 1u);
}

// A streamed journal keeps nothing and writes each line when it is known: a
// callback's line with its result when nothing came between, else its
// opening line at once and an end line with the result; one still open when
// the stream ends is written as it stands.
TEST(HostJournal, StreamWritesLinesInOrderAndKeepsNothing) {
  xthost::Journal journal;
  std::ostringstream out;
  journal.StreamTo(out);
  const std::size_t quiet = journal.Open("callback", "code=0xa");
  journal.Close(quiet, "code=0xa result=0x0");
  const std::size_t outer = journal.Open("callback", "code=0xa");
  journal.Add("open-dialog", "code=0x1005");
  const std::size_t inner = journal.Open("callback", "code=0x1005");
  journal.Close(inner, "code=0x1005 result=0x1");
  journal.Close(outer, "code=0xa result=0x0");
  journal.Open("callback", "code=0x4");
  journal.Flush();
  EXPECT_EQ(out.str(),
            "callback code=0xa result=0x0\n"
            "callback code=0xa\n"
            "open-dialog code=0x1005\n"
            "callback code=0x1005 result=0x1\n"
            "callback-end code=0xa result=0x0\n"
            "callback code=0x4\n");
  EXPECT_TRUE(journal.Entries().empty());
}

}  // namespace
