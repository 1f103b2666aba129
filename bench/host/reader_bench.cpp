// The host's readers of outside files on large inputs: a project of 50,000
// items nested in one another (groups in groups around a text box) opened
// from its file, the engine bench's generated project of 10,000 and 100,000
// paragraphs (100 a story) opened from its file and saved, and an output-style file
// whose one tag carries 100,000 attributes, each beside a plain read of the
// same file's bytes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "generated_project.h"
#include "model/OutputStyles.h"
#include "model/ProjectFile.h"

namespace {

using namespace xthost::model;

// A file in $TMPDIR that lives as long as the bench.
class BenchFile {
 public:
  // The process id in the name keeps simultaneous bench runs apart. An unset or empty TMPDIR falls
  // back to /tmp, and the text is written byte for byte.
  BenchFile(const std::string& name, const std::string& text) {
    const char* const tmp = std::getenv("TMPDIR");
    path_ = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / (name + "-" + std::to_string(::getpid()));
    std::ofstream(path_, std::ios::binary) << text;
  }
  ~BenchFile() {
    // The error_code overload of remove is used so a missing file or a failed removal does not
    // throw from the destructor.
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Builds a chain in which item id is a group whose one member is id + 1, ending in a text box of
// story 1. With items = 3 that gives groups 1 → 2 → 3, and 3 is the text box. Only item 1 sits on
// the spread, so a reader reaches the box only by following the whole nesting.
std::string NestedGroupsProject(int items) {
  std::string list;
  for (int id = 1; id < items; ++id) {
    list += "{\"id\": " + std::to_string(id) + ", \"kind\": \"group\", \"bounds\": [0, 0, 10, 10], \"members\": [" +
            std::to_string(id + 1) + "]},\n";
  }
  list += "{\"id\": " + std::to_string(items) + ", \"kind\": \"text\", \"bounds\": [0, 0, 10, 10], \"story\": 1}";
  return R"({"format": "xthost project", "version": 1,
  "fonts": [{"id": 1, "name": "Arial"}],
  "colours": [{"id": 1, "name": "Black", "model": "rgb", "values": [0, 0, 0]}],
  "characterFormats": [{"font": 1, "size": 12, "colour": 1}], "paragraphFormats": [{}], "styleSheets": [],
  "stories": [{"id": 1, "text": "Nested", "styleRuns": [[0, 6]], "paragraphs": [0]}],
  "items": [)" +
         list + R"(],
  "layouts": [{"name": "Layout 1", "kind": "print", "number": 1, "pageSize": [612, 792],
               "layers": [{"name": "Default"}], "masterSpreads": [], "spreads": [{"pages": [0], "items": [1]}]}]}
)";
}

// Each attribute name is three letters, the base-52 digits of i with the lowest first: 0 gives
// "aaa", 1 gives "baa" and 53 gives "bba". Since 52³ = 140608 exceeds 100000, all names differ.
std::string ManyAttributesStyle(int attributes) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<OutputStyles><OutputStyle Name=\"Wide\" "
      "OutputMedia=\"XPDF\"><OutputSettings";
  for (int i = 0; i < attributes; ++i) {
    text += ' ';
    for (int n = i, digits = 0; digits < 3; ++digits, n /= 52) text += kLetters[n % 52];
    text += "=\"\"";
  }
  return text + "/></OutputStyle></OutputStyles>\n";
}

// The counts match the checks below: ProjectOpen expects exactly kProjectItems items, and the
// stories files are generated from a book of kMaxStoriesParagraphs paragraphs.
constexpr int kProjectItems = 50000;
constexpr int kStyleAttributes = 100000;
constexpr int kMaxStoriesParagraphs = 100000;

// The function-local static writes the file on first use and deletes it when statics are destroyed
// at exit. The same holds for StyleFile.
const BenchFile& ProjectFile() {
  static const BenchFile file("bench-nested.qxp", NestedGroupsProject(kProjectItems));
  return file;
}

const BenchFile& StyleFile() {
  static const BenchFile file("bench-style.xml", ManyAttributesStyle(kStyleAttributes));
  return file;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // Streaming the whole rdbuf copies the file into the string in one step, with no line splitting.
  text << in.rdbuf();
  return text.str();
}

// The reference: the file's bytes read into memory and nothing more.
void PlainRead(benchmark::State& state, const BenchFile& file) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = ReadFile(file.Path());
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  // Every round reads the same file, so the last round's size times the iteration count is the
  // total.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void ProjectFileRead(benchmark::State& state) { PlainRead(state, ProjectFile()); }
BENCHMARK(ProjectFileRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opening and parsing happen inside the loop, so each round includes the file read. A result with
// a different item count is treated as a failure, like a load error.
void ProjectOpen(benchmark::State& state) {
  for (auto _ : state) {
    std::string error;
    const std::optional<Project> project = LoadProjectFile(ProjectFile().Path(), error);
    if (!project || project->items.size() != kProjectItems) state.SkipWithError(error.c_str());
  }
}
// The argument only becomes part of the benchmark's name; the body never reads range(0).
BENCHMARK(ProjectOpen)->Arg(kProjectItems)->Unit(benchmark::kMillisecond)->UseRealTime();

// The generated project of `paragraphs` paragraphs as a file.
const BenchFile& StoriesFile(int paragraphs) {
  // Files are cached per paragraph count and live until exit. The book is built once at the
  // largest size, so the 10,000-paragraph file uses the same leading prose as the 100,000 one. A
  // failed save leaves an empty file.
  static std::map<int, std::unique_ptr<BenchFile>> files;
  std::unique_ptr<BenchFile>& file = files[paragraphs];
  if (!file) {
    static const generated_book::BookText text(kMaxStoriesParagraphs);
    std::string error;
    const std::optional<std::string> saved = WriteProject(bench::GeneratedProject(text, paragraphs), error);
    file = std::make_unique<BenchFile>("bench-stories-" + std::to_string(paragraphs) + ".qxp", saved.value_or(""));
  }
  return *file;
}

void StoriesFileRead(benchmark::State& state) { PlainRead(state, StoriesFile(static_cast<int>(state.range(0)))); }
BENCHMARK(StoriesFileRead)->Arg(10000)->Arg(kMaxStoriesParagraphs)->Unit(benchmark::kMillisecond)->UseRealTime();

void StoriesProjectOpen(benchmark::State& state) {
  const auto paragraphs = static_cast<int>(state.range(0));
  const BenchFile& file = StoriesFile(paragraphs);
  for (auto _ : state) {
    std::string error;
    const std::optional<Project> project = LoadProjectFile(file.Path(), error);
    // At 100 paragraphs a story, 10000 paragraphs give 100 stories and 100000 give 1000; both
    // counts divide exactly.
    if (!project || project->stories.size() != static_cast<std::size_t>(paragraphs / bench::kParagraphsPerStory)) {
      state.SkipWithError(error.c_str());
    }
  }
}
BENCHMARK(StoriesProjectOpen)->Arg(10000)->Arg(kMaxStoriesParagraphs)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same project saved to its file as the host saves it (into a new file
// that then replaces the old one).
void StoriesProjectSave(benchmark::State& state) {
  const auto paragraphs = static_cast<int>(state.range(0));
  static const generated_book::BookText text(kMaxStoriesParagraphs);
  // The project is generated before the loop, so only the saves are timed. The file is created
  // empty so that it exists from the first round and is removed when the benchmark returns.
  const Project project = bench::GeneratedProject(text, paragraphs);
  const BenchFile file("bench-saved-" + std::to_string(paragraphs) + ".qxp", "");
  for (auto _ : state) {
    std::string error;
    if (!SaveProjectFile(file.Path(), project, error)) state.SkipWithError(error.c_str());
  }
  // Bytes are the final file's size times the iteration count, because every round writes the same
  // project.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(file.Path())));
}
BENCHMARK(StoriesProjectSave)->Arg(10000)->Arg(kMaxStoriesParagraphs)->Unit(benchmark::kMillisecond)->UseRealTime();

void StyleFileRead(benchmark::State& state) { PlainRead(state, StyleFile()); }
BENCHMARK(StyleFileRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void OutputStylesRead(benchmark::State& state) {
  for (auto _ : state) {
    std::string error;
    // The file is read inside the loop, so this time includes a plain read; StyleFileRead measures
    // that read alone. The check expects the one output style the file declares.
    const auto styles = ReadOutputStyleText(ReadFile(StyleFile().Path()), error);
    if (!styles || styles->size() != 1) state.SkipWithError(error.c_str());
  }
}
BENCHMARK(OutputStylesRead)->Arg(kStyleAttributes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
