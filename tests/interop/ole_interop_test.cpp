// Our compound files against independent readers and writers: Debian's
// olefile (Python) and libgsf's command-line tool read what we write, with
// equal names, sizes and bytes, and we read what gsf writes. A missing tool
// fails the test: a skipped check would pass unseen.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <set>
#include <sstream>

#include "interop_tools.h"
#include "ole_test_support.h"
#include "sandbox.h"

namespace {

using namespace ole_testing;
using testing_support::Sandbox;
using namespace interop;

// Gives zlib's CRC-32 as eight lower-case hex digits, the form compared against the dump's lines;
// empty bytes give 00000000.
std::string Crc(const std::string& bytes) {
  const auto crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
  char text[9];
  std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(crc));
  return text;
}

// What a file written by WriteInteropFile holds.
std::vector<Entry> Expected() {
  // Storages carry size 0 and no bytes, so the listing checks tell them apart by the storage flag
  // alone.
  std::vector<Entry> entries{{"nested", true, 0, ""}, {"nested/deeper", true, 0, ""}};
  // The sizes sit on both sides of the 64-byte mini sector and of the 4096-byte cutoff between the
  // mini stream and regular sectors.
  for (const std::size_t size : {0, 63, 64, 4095, 4096, 4097}) {
    const std::string name = "nested/deeper/s" + std::to_string(size);
    entries.push_back({name, false, size, Pattern(size, static_cast<unsigned>(size))});
  }
  // This is the size that makes the written file need DIFAT sectors, which OlefileReadsWhatWeWrite
  // checks in the header.
  const std::string large = Pattern(8 * 1024 * 1024 + 1000, 1);
  entries.push_back({"large", false, large.size(), large});
  std::array<std::string, 3> parts;
  // Rebuilds the turns WriteInteropFile writes: round r appends 200 + 150*i + 7*r bytes to part i,
  // so part0 gets 200, 207, ... 403 bytes, 6000 + 7*435 = 9045 in all.
  for (unsigned round = 0; round < 30; ++round) {
    for (unsigned i = 0; i < 3; ++i) parts[i] += Pattern(200 + 150 * i + 7 * round, 100 * i + round);
  }
  for (unsigned i = 0; i < 3; ++i) {
    entries.push_back({"part" + std::to_string(i), false, parts[i].size(), parts[i]});
  }
  // The content left after the patch: the four placeholder bytes overwritten in place by HEAD,
  // 6004 bytes in all.
  const std::string patched = "HEAD" + Pattern(6000, 2);
  entries.push_back({"patched", false, patched.size(), patched});
  // Only the second write under this name may survive; the 20000-byte first version must not show.
  entries.push_back({"replaced", false, 9, "new bytes"});
  return entries;
}

// Writes the tree Expected describes, with the same patterns, through our storage API; a failed
// step records a fatal failure and returns from this helper.
void WriteInteropFile(const std::string& path) {
  const std::vector<Entry> expected = Expected();
  Ref<IStorage> root;
  ASSERT_EQ(CreateFile(path, root), S_OK);
  Ref<IStorage> nested;
  Ref<IStorage> deeper;
  ASSERT_EQ(root->CreateStorage(u"nested", kCreate, 0, 0, nested.Out()), S_OK);
  ASSERT_EQ(nested->CreateStorage(u"deeper", kCreate, 0, 0, deeper.Out()), S_OK);
  for (const Entry& entry : expected) {
    // substr(14) drops the 14-character prefix nested/deeper/, so the name is relative to the
    // deeper storage.
    if (entry.path.starts_with("nested/deeper/")) {
      ASSERT_EQ(PutStream(deeper.get(), entry.path.substr(14), entry.bytes), S_OK);
    }
  }
  // Dereferences the search result without a check, so it is only called with paths that Expected
  // holds.
  const auto find = [&](const std::string& path) {
    return *std::find_if(expected.begin(), expected.end(), [&](const Entry& e) { return e.path == path; });
  };
  ASSERT_EQ(PutStream(root.get(), "large", find("large").bytes), S_OK);
  // Three streams grown in turns.
  std::array<Ref<IStream>, 3> parts;
  // All three streams stay open together, so the appends below interleave across them.
  for (unsigned i = 0; i < 3; ++i) {
    ASSERT_EQ(root->CreateStream(U16("part" + std::to_string(i)).c_str(), kCreate, 0, 0, parts[i].Out()), S_OK);
  }
  // Same lengths, seeds and order as Expected uses for part0 to part2.
  for (unsigned round = 0; round < 30; ++round) {
    for (unsigned i = 0; i < 3; ++i) {
      ASSERT_EQ(WriteAll(parts[i].get(), Pattern(200 + 150 * i + 7 * round, 100 * i + round)), S_OK);
    }
  }
  // A header patched after a backward seek.
  Ref<IStream> patched;
  ASSERT_EQ(root->CreateStream(u"patched", kCreate, 0, 0, patched.Out()), S_OK);
  ASSERT_EQ(WriteAll(patched.get(), "????" + Pattern(6000, 2)), S_OK);
  // Back to offset 0, so the next write overwrites the first four bytes and leaves the size at
  // 6004.
  ASSERT_EQ(patched->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(WriteAll(patched.get(), "HEAD"), S_OK);
  // An element replaced by one of the same name.
  ASSERT_EQ(PutStream(root.get(), "replaced", Pattern(20000, 3)), S_OK);
  // Writing again under the same name must leave one element that holds only these 9 bytes.
  ASSERT_EQ(PutStream(root.get(), "replaced", "new bytes"), S_OK);
}

TEST(OleInterop, OlefileReadsWhatWeWrite) {
  ASSERT_TRUE(HaveOlefile()) << "python3-olefile is missing for " << kPython << " (scripts/deps.sh installs it)";
  Sandbox box;
  WriteInteropFile("C:\\ours.kvl");
  // The large stream needs more FAT sectors than the header lists: the file
  // has DIFAT sectors, which the readers must follow.
  const std::string bytes = box.ReadFile("C:\\ours.kvl");
  // 512 bytes cover the header, whose DIFAT sector count is the little-endian 32-bit field at
  // 0x48; its low two bytes must be nonzero.
  ASSERT_GE(bytes.size(), 512u);
  EXPECT_GT(static_cast<unsigned char>(bytes[0x48]) | static_cast<unsigned char>(bytes[0x49]) << 8, 0);
  std::string listing;
  ASSERT_EQ(RunCommand(std::string(kPython) + " " + Quote(OLEFILE_DUMP) + " " + Quote(box.Native("C:\\ours.kvl")),
                listing),
            0)
      << listing;
  // The dump's line order is not compared, so both sides become sets of lines.
  std::set<std::string> lines;
  std::istringstream in(listing);
  for (std::string line; std::getline(in, line);) lines.insert(line);
  std::set<std::string> expected;
  // Built in the dump's own line format, d<TAB>path or f<TAB>path<TAB>size<TAB>crc.
  for (const Entry& entry : Expected()) {
    expected.insert(entry.storage ? "d\t" + entry.path
                                  : "f\t" + entry.path + "\t" + std::to_string(entry.size) + "\t" + Crc(entry.bytes));
  }
  EXPECT_EQ(lines, expected);
}

TEST(OleInterop, GsfListsAndCatsWhatWeWrite) {
  ASSERT_TRUE(HaveGsf()) << "gsf is missing (scripts/deps.sh installs libgsf-bin)";
  Sandbox box;
  WriteInteropFile("C:\\ours.kvl");
  const std::string file = Quote(box.Native("C:\\ours.kvl"));
  std::string listing;
  // The listing also holds a line naming the file and the root entry, which the filter below
  // skips.
  ASSERT_EQ(RunCommand("gsf list " + file, listing), 0);
  // "f  <date> <size> <name>" or "d <size> <name>": the last two words count.
  std::set<std::string> listed;
  std::istringstream in(listing);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<std::string> word{std::istream_iterator<std::string>(words), {}};
    if (word.size() < 3 || (word[0] != "f" && word[0] != "d") || word.back() == "*root*") continue;
    // Storages key as "d name " with an empty third part, matching the expected form built below;
    // streams add their size, the word before the name.
    listed.insert(word[0] + " " + word[word.size() - 1] + " " + (word[0] == "f" ? word[word.size() - 2] : ""));
  }
  std::set<std::string> expected;
  for (const Entry& entry : Expected()) {
    expected.insert(std::string(entry.storage ? "d " : "f ") + entry.path + " " +
                    (entry.storage ? "" : std::to_string(entry.size)));
  }
  EXPECT_EQ(listed, expected);
  // gsf cat takes out each stream, and its bytes are compared whole.
  for (const Entry& entry : Expected()) {
    if (entry.storage) continue;
    std::string bytes;
    ASSERT_EQ(RunCommand("gsf cat " + file + " '" + entry.path + "'", bytes), 0) << entry.path;
    EXPECT_TRUE(bytes == entry.bytes) << entry.path << ": " << bytes.size() << " bytes";
  }
}

TEST(OleInterop, WeReadWhatGsfWrites) {
  ASSERT_TRUE(HaveGsf()) << "gsf is missing (scripts/deps.sh installs libgsf-bin)";
  Sandbox box;
  // Sizes on both sides of the 4096-byte cutoff, an empty stream, and a stream nested two storages
  // deep.
  const std::vector<Entry> files{{"alpha", false, 5, "hello"},
                                 {"empty", false, 0, ""},
                                 {"tree/mini", false, 4095, Pattern(4095, 1)},
                                 {"tree/cutoff", false, 4096, Pattern(4096, 2)},
                                 {"tree/inner/large", false, 300000, Pattern(300000, 3)}};
  // The tree is mirrored on disk first.
  for (const Entry& entry : files) box.WriteFile("C:\\in\\" + entry.path, entry.bytes);
  std::string output;
  const auto in = box.Native("C:\\in");
  // Running from inside C:\in makes the element names the relative paths alpha, empty and tree;
  // 2>&1 folds gsf's messages into the text shown on failure.
  ASSERT_EQ(RunCommand("cd " + Quote(in) + " && gsf createole " + Quote(box.Native("C:\\gsf.ole")) +
                    " alpha empty tree 2>&1",
                output),
            0)
      << output;
  Ref<IStorage> root;
  ASSERT_EQ(OpenFile("C:\\gsf.ole", root), S_OK);
  std::vector<Entry> entries;
  ASSERT_EQ(ReadTree(root.get(), entries), S_OK);
  // The directories come back as storages, which ReadTree reports alongside the streams.
  std::vector<Entry> expected = files;
  expected.push_back({"tree", true, 0, ""});
  expected.push_back({"tree/inner", true, 0, ""});
  const auto byPath = [](const Entry& a, const Entry& b) { return a.path < b.path; };
  // ReadTree's order is not part of the check, so both lists are sorted by path before comparing.
  std::sort(entries.begin(), entries.end(), byPath);
  std::sort(expected.begin(), expected.end(), byPath);
  EXPECT_EQ(entries, expected);
}

}  // namespace
