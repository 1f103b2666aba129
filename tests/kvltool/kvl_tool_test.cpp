// The kvl tool as a user runs it: the built program with native paths in a
// sandbox (drive C: is the sandbox folder), its output and exit status.
//
// The expected dump of the sample book is checked in as sample_book.dump.
// After a deliberate change of the dump's form, rewrite it with
//   KVL_UPDATE_EXPECTED=1 <build>/tests/kvltool/test_kvltool --gtest_filter='*Expected*'
// and review the difference before committing it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "kvl/dn_kvl.h"
#include "kvl/kvl_storage.h"
#include "kvl/ole_stream.h"
#include "kvl/processors.h"
#include "pseudo_text.h"
#include "sample_book.h"
#include "sandbox.h"
#include "text_escape.h"

namespace {

using testing_support::Sandbox;

// Byte size of the sample book's second project, the one with id kBigProjectId and stream name
// "2". It is passed to sample_book::Write and compared with what LoadQXP and the stored stream
// give back.
constexpr std::uint32_t kBigProject = 65536;

// What one run of the tool left behind. Kvl fills it from the wait status of std::system and from
// the two files the run's output was redirected to.
struct Outcome {
  int status = -1;  // the exit status; -1 when the program did not exit
  // The whole standard output, read back from kvl.stdout.
  std::string out;
  std::string err;
};

// Reads a file whole and unchanged in binary mode. A file that cannot be opened inserts nothing
// and gives an empty string.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Splits on '\n' with getline, so a final newline adds no empty line: "a\n" gives one line, which
// ExpectOneLine and the version check rely on.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A Windows path of the sandbox as a shell argument: its native form.
std::string Arg(const Sandbox& box, const std::string& windowsPath) {
  // Single quotes make the shell pass a native path holding spaces or backslashes as one word.
  return "'" + box.Native(windowsPath).string() + "'";
}

// Runs the built kvl in the sandbox folder (the current one).
Outcome Kvl(const std::string& arguments) {
  // The tool path and the arguments go to the shell as given. Output is redirected to relative
  // files in the current folder, so each call overwrites the files of the call before it.
  const std::string command = std::string("'") + KVL_TOOL + "' " + arguments + " >kvl.stdout 2>kvl.stderr";
  const int status = std::system(command.c_str());
  // WIFEXITED is false when a signal ended the program, so a crash gives -1 and can never match an
  // expected exit status.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll("kvl.stdout"), ReadAll("kvl.stderr")};
}

// One line on the standard error stream, from the tool and not from a
// crash or a sanitizer.
void ExpectOneLine(const Outcome& run, const std::string& start) {
  // Asserted first, because back() below must not be called on an empty string.
  ASSERT_FALSE(run.err.empty());
  // With a start position of 0, rfind only tries a match at position 0, so this is a starts-with
  // test.
  EXPECT_EQ(run.err.rfind(start, 0), 0u) << run.err;
  EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
  EXPECT_EQ(run.err.back(), '\n');
  // A sanitizer report would also add lines, but these checks name the cause in the failure
  // message.
  EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << run.err;
}

// Opens the container read-only and walks PluginPrivateData, then ExportTemplates. It then reads
// the named stream whole. When GetData returns fewer bytes than GetSize reported, the string is
// trimmed to that count.
std::string StoredStream(const std::string& path, const char16_t* name) {
  const kvl::OLEStorage file(path.c_str(), kvl::CD_OpenRead);
  const kvl::OLEStorage privateData(file, kvl::names::PluginPrivateData, kvl::CD_OpenRead);
  const kvl::OLEStorage templates(privateData, kvl::names::ExportTemplates, kvl::CD_OpenRead);
  kvl::OLEStream stream(templates, name, kvl::CD_OpenRead);
  std::string bytes(stream.GetSize(), '\0');
  bytes.resize(stream.GetData(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
  return bytes;
}

// Dumps a freshly written sample book and compares the output with the checked-in file. In update
// mode the file is rewritten and the test skipped, so output is never compared against a stale
// file.
TEST(KvlTool, DumpsTheSampleBookAsExpected) {
  Sandbox box;
  sample_book::Write("C:\\book.kvl", kBigProject);
  const Outcome dump = Kvl("dump " + Arg(box, "C:\\book.kvl"));
  ASSERT_EQ(dump.status, 0) << dump.err;
  EXPECT_EQ(dump.err, "");
  // Only the variable's presence is checked; any value, even an empty one, rewrites the expected
  // dump.
  if (std::getenv("KVL_UPDATE_EXPECTED") != nullptr) {
    std::ofstream(KVL_EXPECTED_DUMP, std::ios::binary) << dump.out;
    GTEST_SKIP() << "rewrote " << KVL_EXPECTED_DUMP;
  }
  EXPECT_EQ(dump.out, ReadAll(KVL_EXPECTED_DUMP));
  // The 2500-unit run is one line of the dump.
  bool longLine = false;
  // Some line must be longer than 2500 characters, so the long run was printed whole on one line.
  for (const std::string& line : Lines(dump.out)) longLine = longLine || line.size() > 2500;
  EXPECT_TRUE(longLine);
}

// Pseudo applied once may change only text lines inside Unicodes runs. Applied twice, it must give
// back the original dump exactly. The projects of the once-converted copy must match the source.
TEST(KvlTool, PseudoTranslatesOnlyUnicodesTextsAndTwiceGivesThemBack) {
  Sandbox box;
  sample_book::Write("C:\\book.kvl", kBigProject);
  ASSERT_EQ(Kvl("pseudo " + Arg(box, "C:\\book.kvl") + " " + Arg(box, "C:\\once.kvl")).status, 0);
  ASSERT_EQ(Kvl("pseudo " + Arg(box, "C:\\once.kvl") + " " + Arg(box, "C:\\twice.kvl")).status, 0);
  const Outcome original = Kvl("dump " + Arg(box, "C:\\book.kvl"));
  const Outcome once = Kvl("dump " + Arg(box, "C:\\once.kvl"));
  const Outcome twice = Kvl("dump " + Arg(box, "C:\\twice.kvl"));
  ASSERT_EQ(once.status, 0) << once.err;

  const std::vector<std::string> before = Lines(original.out);
  const std::vector<std::string> after = Lines(once.out);
  ASSERT_EQ(before.size(), after.size());
  std::string runKind;
  int changed = 0;
  for (std::size_t i = 0; i < before.size(); ++i) {
    // Indentation is stripped so that keywords can be matched at the start of the line; nesting in
    // the dump is shown only by indentation.
    const std::string line = before[i].substr(before[i].find_first_not_of(' '));
    // A run header such as "run 0 Unicodes x" sets runKind to the text after its second space,
    // "Unicodes x". The text lines that follow are then judged by that kind.
    if (line.rfind("run ", 0) == 0) runKind = line.substr(line.find(' ', 4) + 1);
    if (before[i] == after[i]) continue;
    ++changed;
    EXPECT_EQ(line.rfind("text \"", 0), 0u) << "line " << i << ": " << before[i] << " became " << after[i];
    EXPECT_EQ(runKind.rfind("Unicodes ", 0), 0u) << "line " << i;
  }
  EXPECT_GT(changed, 0);
  EXPECT_NE(once.out.find("text \"Te\\u00FC\\u00DFr nhf 2026, \\u20AC 5\"\n"), std::string::npos);
  // A second pass must restore every line, so the conversion gives back exactly what it changed.
  EXPECT_EQ(twice.out, original.out);

  // Opens the copy through the import interface. Each project must load to the bytes sample_book
  // generated and must be stored byte for byte as in the source.
  const Ref<DN_KVL::Import::IBook> copy = DN_KVL::Import::OpenBookFile("C:\\once.kvl");
  ASSERT_TRUE(copy);
  // Each tuple holds a project id, its stream name under ExportTemplates, and its size.
  for (const auto& [id, name, size] : {std::tuple{sample_book::kSmallProjectId, u"1", sample_book::kSmallProjectBytes},
                                       std::tuple{sample_book::kBigProjectId, u"2", kBigProject}}) {
    sample_book::BytesSink loaded;
    copy->LoadQXP(id, &loaded);
    EXPECT_EQ(loaded.bytes, sample_book::ProjectBytes(id, size)) << "project " << id;
    EXPECT_EQ(StoredStream("C:\\once.kvl", name), StoredStream("C:\\book.kvl", name)) << "project " << id;
  }

  // A copy onto its own input would destroy what it reads.
  const std::string bytes = box.ReadFile("C:\\book.kvl");
  // Input and output are the same path. The run must end with one error line naming that path and
  // must leave the file's bytes untouched.
  ExpectOneLine(Kvl("pseudo " + Arg(box, "C:\\book.kvl") + " " + Arg(box, "C:\\book.kvl")),
                "kvl: " + box.Native("C:\\book.kvl").string() + ": ");
  EXPECT_EQ(box.ReadFile("C:\\book.kvl"), bytes);
}

// A dump's quoted text back as units: "\uXXXX", "\\" and "\"" undone.
std::u16string Unquoted(const std::string& quoted) {
  std::u16string text;
  for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
    if (quoted[i] != '\\') {
      text += static_cast<char16_t>(quoted[i]);
    } else if (quoted[i + 1] == 'u') {
      text += static_cast<char16_t>(std::stoul(quoted.substr(i + 2, 4), nullptr, 16));
      i += 5;
    } else {
      // Any other escape keeps the character after the backslash, which covers "\\" and "\"".
      text += static_cast<char16_t>(quoted[++i]);
    }
  }
  return text;
}

// With each choice of letters and padding, the copy differs from its source
// only in the texts of its Unicodes runs, each exactly as the pseudo text
// makes it (padded before its first word where it begins its paragraph),
// and stores the same projects.
TEST(KvlTool, PseudoOptionsChangeOnlyTheUnicodesTexts) {
  // Runs pseudo once for each option case. For every Unicodes text it rebuilds the expected line
  // with kvltool::PseudoText, using the same options. Every other line must stay unchanged.
  Sandbox box;
  sample_book::Write("C:\\book.kvl", kBigProject);
  const Outcome original = Kvl("dump " + Arg(box, "C:\\book.kvl"));
  ASSERT_EQ(original.status, 0) << original.err;
  const struct {
    const char* options;
    bool accents;
    int percent;
  } cases[] = {{"--accents", true, 0}, {"--expand 30", false, 30}, {"--expand=100 --accents", true, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const Outcome pseudo =
        Kvl(std::string("pseudo -v --force ") + c.options + " " + Arg(box, "C:\\book.kvl") + " " + Arg(box, "C:\\copy.kvl"));
    ASSERT_EQ(pseudo.status, 0) << pseudo.err;
    // Only the start of the verbose line is checked; what follows "5 texts of " is not.
    EXPECT_TRUE(pseudo.err.starts_with("kvl: wrote " + box.Native("C:\\copy.kvl").string() + ": 5 texts of ")) << pseudo.err;
    EXPECT_EQ(pseudo.out, "");
    const Outcome copy = Kvl("dump " + Arg(box, "C:\\copy.kvl"));
    ASSERT_EQ(copy.status, 0) << copy.err;

    kvltool::PseudoOptions options;
    options.accents = c.accents;
    options.expandPercent = c.percent;
    const std::vector<std::string> before = Lines(original.out);
    const std::vector<std::string> after = Lines(copy.out);
    ASSERT_EQ(before.size(), after.size());
    std::string run;
    int texts = 0;
    std::size_t grown = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
      const std::string line = before[i].substr(before[i].find_first_not_of(' '));
      // The whole header is kept, so a Unicodes run is recognised by " Unicodes " with its spaces.
      if (line.starts_with("run ")) run = line;
      // Lines that are not texts, and texts in runs of any other kind, must come through
      // unchanged.
      if (!line.starts_with("text \"") || run.find(" Unicodes ") == std::string::npos) {
        EXPECT_EQ(after[i], before[i]) << "line " << i;
        continue;
      }
      const std::u16string source = Unquoted(line.substr(5));
      // The second argument is true only for run 0, the run that begins its paragraph. That is
      // where padding goes before the first word.
      kvltool::PseudoText turning(options, run.starts_with("run 0 "));
      std::u16string turned;
      // The u16string's units are handed over as uint16 units. Finish is called after the last
      // Put, in the same order the tool uses.
      turning.Put(reinterpret_cast<const std::uint16_t*>(source.data()), source.size(), turned);
      turning.Finish(turned);
      // Keeps the original indentation and the "text " prefix up to the first quote. The turned
      // units are then escaped by AppendText, the same way the dump escapes them.
      std::string expected = before[i].substr(0, before[i].find('"')) + '"';
      kvltool::AppendText(expected, turned);
      expected += '"';
      EXPECT_EQ(after[i], expected) << "line " << i;
      ++texts;
      // grown counts the units added. It must stay zero for 0 percent and become positive for 30
      // and 100, as checked below.
      grown += turned.size() - source.size();
    }
    // The sample book holds five Unicodes texts, matching the "5 texts of" in the verbose line.
    EXPECT_EQ(texts, 5);
    EXPECT_EQ(grown > 0, c.percent > 0);
    for (const auto& [name, size] : {std::pair{u"1", sample_book::kSmallProjectBytes}, std::pair{u"2", kBigProject}}) {
      // The stored projects must be copied byte for byte for every option case.
      EXPECT_EQ(StoredStream("C:\\copy.kvl", name), StoredStream("C:\\book.kvl", name)) << size;
    }
  }
}

// An existing output is replaced only when told to.
TEST(KvlTool, PseudoRefusesAnExistingOutputUnlessForced) {
  // A refused run must exit with status 1 and leave the existing bytes. With --force, the same
  // command succeeds silently and writes a book that dumps.
  Sandbox box;
  sample_book::Write("C:\\book.kvl", 100);
  box.WriteFile("C:\\out.kvl", "keep me");
  const Outcome refused = Kvl("pseudo " + Arg(box, "C:\\book.kvl") + " " + Arg(box, "C:\\out.kvl"));
  EXPECT_EQ(refused.status, 1);
  // The message names the native output path and tells the user that --force would replace the
  // file.
  ExpectOneLine(refused, "kvl: " + box.Native("C:\\out.kvl").string() + ": exists (--force replaces it)");
  EXPECT_EQ(box.ReadFile("C:\\out.kvl"), "keep me");
  const Outcome forced = Kvl("pseudo --force " + Arg(box, "C:\\book.kvl") + " " + Arg(box, "C:\\out.kvl"));
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(forced.err, "");
  EXPECT_EQ(Kvl("dump " + Arg(box, "C:\\out.kvl")).status, 0);
}

// The sample book's set folders hold no attributes of their own; this
// small book, written through the processors, has them on each set.
TEST(KvlTool, SetFolderAttributesAreDumpedAndCopied) {
  namespace names = kvl::names;
  // Builds a one-run book directly through the KVL2 writers. Each of the three set folders carries
  // one attribute.
  Sandbox box;
  {
    // Closing this block ends the writers' lifetimes before the tool reads the file.
    const kvl::OLEStorage file("C:\\sets.kvl", kvl::CD_OpenCreate);
    const auto storage = kvl::CreateKVL2(file, false);
    // Creates an empty ExportTemplates storage under the private data, so the book has no
    // projects.
    kvl::OLEStorage(storage->PrivateDataStorage(), kvl::names::ExportTemplates, kvl::CD_OpenCreate);
    kvl::KVL_Book_Out2 book(storage->CreateRootFolder());
    // Adds one attribute to a set folder through the book's strings map and saves it under
    // names::Attrs. It returns the set so that CreateElement can be chained on it.
    const auto withAttr = [&](auto& set, const char16_t* name, const char16_t* value) -> auto& {
      set.AttrsSet().AddAttr(name, value, book.StringsMap());
      set.SaveAttrsSet(names::Attrs);
      return set;
    };
    kvl::KVL_DocumentsSet_Out2 documents(book.CreateDocumentsSet(names::DocumentsSet), names::Document);
    kvl::KVL_Document_Out2 document(withAttr(documents, u"language", u"en").CreateElement(0));
    kvl::KVL_StoriesSet_Out2 stories(document.CreateStoriesSet(names::StoriesSet), names::Story);
    kvl::KVL_Story_Out2 story(withAttr(stories, u"direction", u"right-to-left").CreateElement(0));
    kvl::KVL_ParagraphsSet_Out2 paragraphs(story.CreateParagraphsSet(names::ParagraphsSet), names::Paragraph);
    kvl::KVL_Paragraph_Out2 paragraph(withAttr(paragraphs, u"align", u"center").CreateElement(0));
    kvl::KVL_UnicodesRun_Out2 run(paragraph.CreateTextRun(0, names::TextRun));
    const auto field = run.CreateUnicodes(names::Unicodes);
    const std::uint16_t text[] = {u'H', u'i'};
    // The field is written as uint16 units. A dynamic_cast to a reference throws std::bad_cast if
    // the field is not that stream type.
    dynamic_cast<kvl::outstream<std::uint16_t>&>(*field).PutData(text, 2);
    field->Finish();
    book.Finish();
  }
  const Outcome dump = Kvl("dump " + Arg(box, "C:\\sets.kvl"));
  ASSERT_EQ(dump.status, 0) << dump.err;
  // Each set's own attribute must be printed right under the set, before its element. The run's
  // contents must show all three as inherited '^' lines at depth 16.
  for (const char* part : {"\n  documents\n    language=en\n    document 0\n",
                           "\n      stories\n        direction=right-to-left\n        story 0\n",
                           "\n          paragraphs\n            align=center\n            paragraph 0 ",
                           "\n                ^align=center\n", "\n                ^direction=right-to-left\n",
                           "\n                ^language=en\n", "\n                text \"Hi\"\n"}) {
    EXPECT_NE(dump.out.find(part), std::string::npos) << part << " in\n" << dump.out;
  }
  ASSERT_EQ(Kvl("pseudo " + Arg(box, "C:\\sets.kvl") + " " + Arg(box, "C:\\copy.kvl")).status, 0);
  std::string expected = dump.out;
  // The 9 is the length of text "Hi" with its quotes. Pseudo may change only this text, to "Uv";
  // the rest of the dump must stay the same.
  expected.replace(expected.find("text \"Hi\""), 9, "text \"Uv\"");
  EXPECT_EQ(Kvl("dump " + Arg(box, "C:\\copy.kvl")).out, expected);
}

// Each bad input ends the run with one line that names the file as it was
// typed and says what is wrong with it.
TEST(KvlTool, BadInputsEndWithOneLineAndNoCopy) {
  // One bad input file and the start of the reason expected after its path.
  struct Case {
    const char* file;
    const char* reason;  // the start of what the line says after the path
  };
  // truncated.kvl has an empty reason, so only the "kvl: <path>: " prefix is checked for it.
  const Case cases[] = {
      {"missing.kvl", "no such file"},
      {"folder.kvl", "is a folder"},
      {"empty.kvl", "not an exchange container (0 bytes, too short to be a compound file)"},
      {"text.kvl", "not an exchange container (24 bytes, too short to be a compound file)"},
      {"foreign.kvl", "not an exchange container (no storage \"MorvaneTextAndCode\")"},
      {"no-code.kvl", "damaged container (no stream \"MorvaneCodeFile\")"},
      {"no-private.kvl", "damaged container (no storage \"MorvanePluginPrivateData\")"},
      {"truncated.kvl", ""},
  };
  Sandbox box;
  // A folder with a .kvl name, which must be refused as a folder.
  std::filesystem::create_directory(box.Native("C:\\folder.kvl"));
  box.WriteFile("C:\\empty.kvl", "");
  box.WriteFile("C:\\text.kvl", "Not a container at all.\n");
  {
    // foreign.kvl is a compound file with an unrelated storage. no-code.kvl has the TextAndCode
    // storage but no code stream in it.
    const kvl::OLEStorage foreign("C:\\foreign.kvl", kvl::CD_OpenCreate);
    kvl::OLEStorage(foreign, u"SomethingElse", kvl::CD_OpenCreate);
    foreign.Commit();
    const kvl::OLEStorage noCode("C:\\no-code.kvl", kvl::CD_OpenCreate);
    kvl::OLEStorage(noCode, kvl::names::TextAndCode, kvl::CD_OpenCreate);
    noCode.Commit();
  }
  sample_book::Write("C:\\whole.kvl", kBigProject);
  {
    const kvl::OLEStorage copy("C:\\no-private.kvl", kvl::CD_OpenCreate);
    const kvl::OLEStorage whole("C:\\whole.kvl", kvl::CD_OpenRead);
    // Copies only the TextAndCode storage of a whole book, so the copy lacks the private data
    // storage.
    whole.CopyItem(kvl::names::TextAndCode, copy, nullptr, false);
    copy.Commit();
  }
  const std::string whole = box.ReadFile("C:\\whole.kvl");
  // Half the bytes of a valid container.
  box.WriteFile("C:\\truncated.kvl", whole.substr(0, whole.size() / 2));

  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string windowsPath = std::string("C:\\") + c.file;
    const std::string shown = "kvl: " + box.Native(windowsPath).string() + ": ";
    const Outcome dump = Kvl("dump " + Arg(box, windowsPath));
    EXPECT_EQ(dump.status, 1);
    ExpectOneLine(dump, shown + c.reason);
    const Outcome pseudo = Kvl("pseudo " + Arg(box, windowsPath) + " " + Arg(box, "C:\\out.kvl"));
    EXPECT_EQ(pseudo.status, 1);
    ExpectOneLine(pseudo, shown + c.reason);
    // No bad input may leave an output file behind.
    EXPECT_FALSE(std::filesystem::exists(box.Native("C:\\out.kvl")));
  }
  // A library failure names its number and what the number means.
  const Outcome truncated = Kvl("dump " + Arg(box, "C:\\truncated.kvl"));
  // The ": " must come after "(error 3", so the number is followed by its meaning.
  EXPECT_NE(truncated.err.find("(error 3"), std::string::npos) << truncated.err;
  EXPECT_NE(truncated.err.find(": ", truncated.err.find("(error 3")), std::string::npos) << truncated.err;
  // A relative path is named as typed.
  const Outcome relative = Kvl("dump missing.kvl");
  ExpectOneLine(relative, "kvl: missing.kvl: no such file");
}

// The book's own attributes are those it stores; the reader's defaults are
// inherited, and --own leaves every inherited line out.
TEST(KvlTool, OwnAndInheritedAttributes) {
  Sandbox box;
  {
    // Writes a plain book through the export interface: one document carrying one attribute of its
    // own.
    const auto book = DN_KVL::Export::CreateBook("C:\\plain.kvl");
    book->CreateDoc(0)->AddAttr(u"language", u"en");
    book->Close();
  }
  const Outcome dump = Kvl("dump " + Arg(box, "C:\\plain.kvl"));
  ASSERT_EQ(dump.status, 0) << dump.err;
  // The dump must begin with the book line, followed by a default inherited from the reader and
  // marked with '^'.
  EXPECT_EQ(dump.out.rfind("book\n  ^bold=off\n", 0), 0u) << dump.out;
  EXPECT_NE(dump.out.find("\n    document 0\n      language=en\n      ^bold=off\n"), std::string::npos) << dump.out;
  const Outcome own = Kvl("dump --own " + Arg(box, "C:\\plain.kvl"));
  ASSERT_EQ(own.status, 0) << own.err;
  // --own must drop every '^' line while keeping the document's own attribute.
  EXPECT_EQ(own.out.find('^'), std::string::npos) << own.out;
  EXPECT_NE(own.out.find("\n    document 0\n      language=en\n"), std::string::npos) << own.out;
}

// Usage errors exit with 2 and a file error with 1. Each writes one "kvl: " line to standard error
// and nothing to standard output. Help and version exit with 0.
TEST(KvlTool, CommandLines) {
  struct Case {
    const char* arguments;
    int status;
  };
  // The 2 cases are a missing or unknown command, a wrong number of files, unknown options, -v
  // together with -q, and three malformed uses of --expand.
  const Case cases[] = {{"", 2},         {"frobnicate x", 2},   {"dump", 2},
                        {"dump a b", 2}, {"dump --bogus a", 2}, {"pseudo a", 2},
                        {"-v -q dump a", 2}, {"-q dump missing.kvl", 1}, {"pseudo --expand a b", 2},
                        {"pseudo --expand 1001 a b", 2}, {"pseudo --expand -5 a b", 2}, {"pseudo --bogus a b", 2}};
  Sandbox box;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Outcome run = Kvl(c.arguments);
    EXPECT_EQ(run.status, c.status);
    // "-q dump missing.kvl" must still print its error line, so -q does not silence errors.
    ExpectOneLine(run, "kvl: ");
    EXPECT_EQ(run.out, "");
  }
  for (const char* arguments : {"--help", "dump --help", "pseudo --help", "dump -h x"}) {
    SCOPED_TRACE(arguments);
    const Outcome help = Kvl(arguments);
    EXPECT_EQ(help.status, 0);
    // The usage starts with the dump line even for "pseudo --help", so the full usage is printed
    // whichever command asked. "dump -h x" shows that -h wins over a file argument.
    EXPECT_EQ(help.out.rfind("usage: kvl [-v | -q] dump [--own] FILE\n", 0), 0u);
    EXPECT_NE(help.out.find("ROT13"), std::string::npos);
    EXPECT_EQ(help.err, "");
  }
  const Outcome version = Kvl("--version");
  EXPECT_EQ(version.status, 0);
  // The version must be exactly one line on standard output, with nothing on standard error.
  EXPECT_TRUE(version.out.starts_with("kvl (Durno) ")) << version.out;
  EXPECT_EQ(Lines(version.out).size(), 1u);
  EXPECT_EQ(version.err, "");
}

}  // namespace
