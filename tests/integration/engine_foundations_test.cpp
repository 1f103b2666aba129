// The engine's foundations inside the loaded plug-in (Durno.xnt with an entry
// that runs them): story numbers under box tags, the story search with its
// view changes, the hidden-content register, text marks, insertions, the
// attribute codec through a real container, style sheets, colours, the
// working text box and the core services; every host operation they add is
// seen in the host's journal.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "host_fixture.h"
#include "model/HostState.h"
#include "ui/UiRecorder.h"

namespace {

using integration::HostFixture;

class EngineFoundations : public testing::Test {
 protected:
  EngineFoundations() : fixture({}, DURNO_ENGINE_PROBE_PATH) {}
  void SetUp() override {
    ASSERT_TRUE(fixture.host().LoadPlugins()) << fixture.host().LastError();
    void* const library = dlopen((fixture.AppFolder() / "XTensions" / "Durno.xnt").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    probe = reinterpret_cast<Probe>(dlsym(library, "DurnoProbeRun"));
    dlclose(library);
    ASSERT_NE(probe, nullptr);
    // The engine tests' project (tests/fixtures/engine.qxp).
    std::filesystem::copy_file(std::filesystem::path(DURNO_FIXTURES_DIR) / "engine.qxp",
                               fixture.sandbox().Root() / "engine.qxp");
    const auto opened = fixture.host().State().documents.Open("C:\\engine.qxp");
    ASSERT_TRUE(opened.project) << opened.error;
    project = opened.project;
  }
  void TearDown() override { fixture.host().Shutdown(); }
  std::string Run(const std::string& command) {
    char reply[512] = {};
    probe(command.c_str(), reply, sizeof reply);
    return reply;
  }

  using Probe = int (*)(const char*, char*, int);
  HostFixture fixture;
  Probe probe = nullptr;
  xthost::model::OpenProject* project = nullptr;
};

TEST_F(EngineFoundations, EveryHostOperationIsReachedFromThePlugin) {
  const std::size_t mark = fixture.JournalSize();
  // Story numbers and the story search.
  EXPECT_EQ(Run("link 1 7"), "ok");
  EXPECT_EQ(project->project.items.at(1).itemData.at(0x08414B42), (std::vector<std::uint8_t>{0, 0, 0, 7}));
  EXPECT_EQ(project->project.items.at(1).itemData.at(0x09414B42), (std::vector<std::uint8_t>{0xAC, 0xAC}));
  EXPECT_EQ(Run("story-index 1"), "7");
  EXPECT_EQ(Run("story-index 2"), "none");
  EXPECT_EQ(Run("link 6 3"), "ok");  // on master B: found on master page 2 (spread 4)
  EXPECT_EQ(Run("find-box 3 4"), "6");
  EXPECT_EQ(project->views[0].masterPage, 2);
  EXPECT_EQ(Run("find-box 9 0"), "0");
  EXPECT_EQ(project->views[0].masterPage, 0);
  EXPECT_EQ(Run("find-slug 44204"), "6");  // 0xACAC
  EXPECT_EQ(Run("unlink 6 0"), "ok");
  EXPECT_EQ(Run("find-slug 44204"), "0");
  EXPECT_EQ(project->views[0].masterPage, 0);
  EXPECT_EQ(Run("current-box 2"), "2");

  // Hidden content: both pairs share a number; the anchored box its own.
  EXPECT_EQ(Run("hidden 1"), "6:0 11:0 17:0 22:0 28:1");

  // Text marks, classes, anchored items and insertions.
  EXPECT_EQ(Run("mark 1 0 5 414b42"), "0x424b4100");
  EXPECT_EQ(Run("mark 1 0 5 0"), "0x0");
  EXPECT_EQ(Run("char 1 0"), "32 1");
  EXPECT_EQ(Run("anchored 1 28"), "4");
  EXPECT_EQ(Run("insert-page 9 10 2"), "0");
  EXPECT_EQ(Run("insert-id 9 0 42"), "0");
  EXPECT_EQ(project->project.stories.at(9).Text(), u"\uFEFF      42Plain text\u0002");
  EXPECT_EQ(Run("insert-object 9 9 1"), "0");

  // The attribute codec through a real container: box 2's run onto box 9.
  EXPECT_EQ(Run("export-attrs 2 C:\\attrs.kvr"), "ok");
  EXPECT_EQ(Run("import-attrs 9 C:\\attrs.kvr"), "applied");

  // Style sheets by whole name, colours, the working box, core services.
  EXPECT_EQ(Run("style Normal"), "2");
  EXPECT_EQ(Run("colour RGB_336699"), "0 5");
  const std::string box = Run("working-box");
  EXPECT_EQ(project->project.items.at(std::stoi(box)).bounds, (xthost::model::Bounds{0, 0, 0x280000, 0x280000}));
  EXPECT_EQ(Run("memory").rfind("Host memory: ", 0), 0u);
  EXPECT_EQ(Run("files C:\\data.kvr"), "0 0 0 no book");  // written, typed, and no container
  std::filesystem::create_directories(fixture.sandbox().Root() / "books");
  fixture.host().Ui().QueueFolder("C:\\books");
  EXPECT_EQ(Run("folder"), "0 C:\\books");
  EXPECT_EQ(project->project.Check(), "");

  std::set<std::string> kinds;
  for (std::size_t i = mark; i < fixture.journal().Entries().size(); ++i) {
    kinds.insert(fixture.journal().Entries()[i].kind);
  }
  for (const char* kind :
       {"text-mode",          "item-data-owner",    "get-item-data",        "set-item-data",  "check-status",
        "doc-ref-for",        "notify-document",    "find-item-by-data",    "is-text-box",    "previous-in-chain",
        "current-box",        "set-current-box",    "view-goto-master",     "run-opcode",     "anchored-item-at",
        "char-class",         "next-char",          "text-boundary",        "insert-special", "insert-opcode-text",
        "insert-text-object", "set-text-attribute", "selection-attributes", "fixed-multiply", "style-sheet-count",
        "style-sheet-at",     "style-sheet-record", "apply-style-sheet",    "find-font",      "colour-table",
        "colour-reference",   "colour-name",        "find-colour",          "new-colour",     "set-colour-name",
        "rgb-to-spec",        "set-colour-value",   "new-box-record",       "convert-bounds", "create-box",
        "handle-statistics",  "open-file",          "write-file",           "close-file",     "set-file-type",
        "browse-folder"}) {
    EXPECT_TRUE(kinds.count(kind)) << kind;
  }
}

}  // namespace
