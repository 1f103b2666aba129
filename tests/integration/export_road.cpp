/*
 * Drives the plug-in's export through the host replacement and reads back what it produced.
 * StartWithMenu has to run first, because it loads the plug-ins and adds the menu that
 * PickMenuItem later selects. ExportThroughMenu queues the chooser's answer and returns only the
 * journal lines added after that point. The two tree readers run external tools on a compound file
 * and reduce both listings to the same sorted "kind path" form.
 */
#include "export_road.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "book_runs.h"
#include "interop_tools.h"
#include "model/HostState.h"
#include "ui/MenuBar.h"
#include "ui/UiRecorder.h"

namespace integration {

void StartWithMenu(HostFixture& fixture, const std::string& options) {
  if (!options.empty()) fixture.WriteOptions(options);
  ASSERT_TRUE(fixture.host().LoadPlugins()) << fixture.host().LastError();
  xthost::SendMenuAdd(fixture.host());
}

std::string OpenProjectCopy(HostFixture& fixture, const std::filesystem::path& project, const std::string& name) {
  const std::string path = "C:\\" + name;
  std::filesystem::copy_file(project, fixture.sandbox().Native(path),
                             std::filesystem::copy_options::overwrite_existing);
  const auto opened = fixture.host().State().documents.Open(path);
  EXPECT_EQ(opened.status, 0) << opened.error;
  return path;
}

std::vector<std::string> ExportThroughMenu(HostFixture& fixture, const std::string& target) {
  // An empty queue stands for a cancelled chooser; the answer is queued before the pick so it is
  // waiting when the chooser asks.
  if (target.empty()) {
    fixture.host().Ui().QueueFiles({});
  } else {
    fixture.host().Ui().QueueFiles({target});
  }
  // Taking the journal size before the pick keeps earlier entries, such as the project open, out
  // of the result.
  const std::size_t mark = fixture.JournalSize();
  EXPECT_TRUE(xthost::PickMenuItem(fixture.host(), " Export current document"));
  return fixture.Lines({}, mark);
}

std::string Attr(DN_KVL::Import::ICommon& node, const char* name) {
  // Each byte is widened on its own, so only ASCII names map unchanged.
  const std::u16string wide(name, name + std::char_traits<char>::length(name));
  return testing_support::Narrow(node.GetAttr(wide.c_str()));
}

std::vector<Ref<DN_KVL::Import::IStory>> Stories(DN_KVL::Import::IBook& book) {
  std::vector<Ref<DN_KVL::Import::IStory>> stories;
  Ref<DN_KVL::Import::IDoc> doc = book.OpenDoc(0);
  if (!doc) return stories;
  // Story indices are probed from 0 until OpenStory returns null, so the first missing index ends
  // the list.
  for (std::int32_t k = 0;; ++k) {
    Ref<DN_KVL::Import::IStory> story = doc->OpenStory(k);
    if (!story) break;
    stories.push_back(story);
  }
  return stories;
}

namespace {

// Sorting makes the result independent of the order in which each tool lists its entries.
std::string SortedTree(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  std::string tree;
  for (const auto& line : lines) tree += line + "\n";
  return tree;
}

}  // namespace

std::string OlefileTree(const std::filesystem::path& file) {
  std::string output;
  if (interop::RunCommand(
          std::string(interop::kPython) + " " + interop::Quote(OLEFILE_DUMP) + " " + interop::Quote(file), output) !=
      0) {
    return "olefile refused: " + output;
  }
  std::vector<std::string> lines;
  std::istringstream in(output);
  // The first character is kept as the kind, and the field between the first and second tab as the
  // path; with no second tab, the rest of the line is taken.
  for (std::string line; std::getline(in, line);) {
    const std::size_t tab = line.find('\t');
    const std::size_t end = line.find('\t', tab + 1);
    lines.push_back(line.substr(0, 1) + " " + line.substr(tab + 1, end == std::string::npos ? end : end - tab - 1));
  }
  return SortedTree(lines);
}

std::string GsfTree(const std::filesystem::path& file) {
  std::string output;
  if (interop::RunCommand("gsf list " + interop::Quote(file), output) != 0) return "gsf refused: " + output;
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    // "d        0 path" after a first line naming the file.
    std::istringstream fields(line);
    std::string kind, size, path;
    // Lines with fewer than three fields, such as the header naming the file, are skipped, and so
    // is the root entry.
    if (!(fields >> kind >> size >> path) || path == "*root*") continue;
    lines.push_back(kind + " " + path);
  }
  return SortedTree(lines);
}

namespace {

class StringSink : public DN_KVL::DNOutStream {
 public:
  // Each chunk is appended, so the bytes build up across however many Write calls LoadQXP makes.
  void Write(const void* buffer, std::uint32_t count) override {
    bytes.append(static_cast<const char*>(buffer), count);
  }
  std::string bytes;
};

}  // namespace

std::string StoredProject(DN_KVL::Import::IBook& book) {
  StringSink sink;
  book.LoadQXP(0, &sink);
  return sink.bytes;
}

}  // namespace integration
