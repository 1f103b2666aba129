// The plug-in's dialogs in the host: the result dialogs and the save prompt
// through ShowDialog, the overwrite prompts and their cancel flag, and the
// progress window, read from the host's journal.
#include "xtapi/dialogs.h"

#include "Mixer/MessageGate.h"
#include "XTension/DialogCallbacks.h"
#include "XTension/DurnoInterface.h"
#include "XTension/HostRegistration.h"
#include "XTension/ProgressWindow.h"
#include "access_fixture.h"
#include "ui/UiRecorder.h"

namespace {

using host_access::HostAccessTest;
using host_access::ReportLogCapture;
using Entries = std::vector<std::string>;

// Formats a custom dialog code in hex the way the journal prints it. Sixteen characters are enough
// for "code=0x" plus eight hex digits.
std::string Code(int customCode) {
  char text[16];
  std::snprintf(text, sizeof text, "code=0x%x", CustomCode(customCode));
  return text;
}

class Dialogs : public HostAccessTest {
 protected:
  // DialogHandle is shared by all progress windows, so it is cleared to keep a dialog from an
  // earlier test out of this one.
  void SetUp() override {
    Start();
    ProgressWindow::DialogHandle() = 0;
  }
  // The modes live on a singleton. They are switched off here so that the unattended modes set by
  // a test do not carry into the next one.
  void TearDown() override {
    DurnoInterface::Instance().SetMultiDocMode(false);
    DurnoInterface::Instance().SetServerMode(false);
    ExpectNoHostObjectsLeft();
  }

  // The journal from entry `mark` on, of the given kinds.
  Entries Since(std::size_t mark, const std::vector<std::string>& kinds) {
    Entries lines;
    const auto& entries = host().GetJournal().Entries();
    for (std::size_t i = mark; i < entries.size(); ++i) {
      if (std::find(kinds.begin(), kinds.end(), entries[i].kind) != kinds.end()) {
        lines.push_back(entries[i].kind + " " + entries[i].detail);
      }
    }
    return lines;
  }
  // The current journal length, to be passed to Since later.
  std::size_t Mark() { return host().GetJournal().Entries().size(); }

  // Shows a dialog through ShowDialog after the scripted clicks; answers
  // its answer (`fallback` when it was not shown).
  std::int32_t Show(int customCode, const std::vector<std::int32_t>& clicks, std::int32_t fallback = -1) {
    for (const std::int32_t click : clicks) host().Ui().QueueClick(click);
    std::int32_t answer = -1;
    ShowDialog(CustomCode(customCode), 0, &answer, &fallback);
    return answer;
  }
};

TEST_F(Dialogs, ResultDialogsAndTheSavePromptShowTheirResourcesAndAnswer) {
  const struct {
    int code;
    std::int32_t click;
    const char* shown;
    std::int32_t answer;
  } cases[] = {
      {1, 1, "resource=101 title=\"Result\" items: \"Export done\", [1] button \"OK\"", 2},
      {2, 1, "resource=112 title=\"Result\" items: \"Export failed\", [1] button \"OK\"", 2},
      {3, 1, "resource=103 title=\"Result\" items: \"Import done\", [1] button \"OK\"", 2},
      {4, 1, "resource=104 title=\"Result\" items: \"Import failed\", [1] button \"OK\"", 2},
      // "Save File" confirms, "Cancel Export" cancels.
      {5, 1,
       "resource=105 title=\"\" items: \"File was changed. Save it?\", [1] button \"Save File\", [2] button \"Cancel "
       "Export\"",
       2},
      {5, 2, nullptr, 1},
  };
  // For the result dialogs a click on item 1 answers 2, and the dialog ends with result 1. On the
  // save prompt item 2, "Cancel Export", answers 1 and ends with result 0. Each dialog shown
  // leaves exactly four entries: shown, click, end and closed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const std::size_t mark = Mark();
    EXPECT_EQ(Show(c.code, {c.click}), c.answer);
    const Entries lines = Since(mark, {"dialog-shown", "dialog-click", "dialog-end", "dialog-closed"});
    ASSERT_EQ(lines.size(), 4u);
    // The shown entry is checked only where the row gives its text. The second save-prompt row
    // checks only the click and the end.
    if (c.shown) {
      EXPECT_EQ(lines[0], "dialog-shown " + Code(c.code) + " " + c.shown);
    }
    EXPECT_EQ(lines[1], "dialog-click " + Code(c.code) + " item=" + std::to_string(c.click));
    EXPECT_EQ(lines[2], "dialog-end " + Code(c.code) + " result=" + (c.answer == 2 ? "1" : "0") + " (host)");
  }

  // Unattended, nothing is shown: the texts go to the report log and the
  // default is the answer.
  const std::pair<int, const char*> suppressed[] = {
      {1, "Result\t->\tExport done"},   {2, "Result\t->\tExport failed"},        {3, "Result\t->\tImport done"},
      {4, "Result\t->\tImport failed"}, {5, "\t->\tFile was changed. Save it?"},
  };
  // Server mode and multi-document mode each suppress the dialog. No open-dialog entry appears,
  // the report log gets one line with the title and text joined by a tab, an arrow and a tab, and
  // the fallback 7 comes back as the answer. An empty title leaves the line starting with that
  // tab.
  for (const bool server : {false, true}) {
    DurnoInterface::Instance().SetMultiDocMode(!server);
    DurnoInterface::Instance().SetServerMode(server);
    for (const auto& [code, texts] : suppressed) {
      ReportLogCapture log;
      const std::size_t mark = Mark();
      EXPECT_EQ(Show(code, {}, 7), 7);
      EXPECT_EQ(log.Text(), std::string("\nSUPPRESSED DIALOG:\t") + texts + "\n");
      EXPECT_TRUE(Since(mark, {"open-dialog"}).empty());
    }
  }
}

TEST_F(Dialogs, OverwritePromptsKeepTheCancelFlagForTheFolderConversion) {
  const struct {
    int code;
    std::int32_t resource, yes, cancel, no;
    const char* files;
  } prompts[] = {
      {11, 111, 1020, 1021, 1005, "KVR"}, {12, 116, 1014, 1016, 1015, "PDF"}, {13, 117, 1017, 1019, 1018, "QXP"}};
  // The flag is shared state that outlives each prompt. It is cleared before each file type so
  // that every row starts the same way.
  bool& cancelled = OverwritePromptCancelled();
  for (const auto& p : prompts) {
    SCOPED_TRACE(p.files);
    const std::string files = p.files;
    cancelled = false;
    std::size_t mark = Mark();
    // Cancel answers cancelled and sets the flag. The journal shows the prompt's resource, its two
    // texts naming the file type, and the Yes, Cancel and No buttons with their item numbers.
    EXPECT_EQ(Show(p.code, {p.cancel}), xtapi::kDialogAnswerCancelled);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(Since(mark, {"dialog-shown", "dialog-item"}),
              (Entries{"dialog-shown " + Code(p.code) + " resource=" + std::to_string(p.resource) +
                           " title=\"Overwrite files?\" items: \"Target folder already contains " + files +
                           " files.\", \"Do you want to overwrite existing " + files + " files?\", [" +
                           std::to_string(p.yes) + "] button \"Yes\", [" + std::to_string(p.cancel) +
                           "] button \"Cancel\", [" + std::to_string(p.no) + "] button \"No\"",
                       "dialog-item " + Code(p.code) + " item=" + std::to_string(p.cancel) + " cancel"}));
    // Yes overwrites and leaves the flag as it was.
    EXPECT_EQ(Show(p.code, {p.yes}), xtapi::kDialogAnswerConfirmed);
    EXPECT_TRUE(cancelled);
    // No after an earlier Cancel clears the flag again.
    EXPECT_EQ(Show(p.code, {p.no}), xtapi::kDialogAnswerCancelled);
    EXPECT_FALSE(cancelled);
    // A later Yes still leaves the flag as the No left it.
    EXPECT_EQ(Show(p.code, {p.yes}), xtapi::kDialogAnswerConfirmed);
    EXPECT_FALSE(cancelled);
    // Escape is the Cancel button.
    mark = Mark();
    EXPECT_EQ(Show(p.code, {xthost::UiRecorder::kEscapeClick}), xtapi::kDialogAnswerCancelled);
    EXPECT_TRUE(cancelled);
    // Escape is journaled as an escape on the Cancel item, so it has the same effect as a Cancel
    // click.
    EXPECT_EQ(Since(mark, {"dialog-click"}),
              Entries{"dialog-click " + Code(p.code) + " escape item=" + std::to_string(p.cancel)});
  }
  // The flag is cleared so that it does not reach later tests.
  cancelled = false;
}

// The progress dialog's own journal: made, its items, closed.
const std::vector<std::string> kProgressKinds = {"create-dialog", "show-dialog",     "begin-dialog-work",
                                                 "dialog-item",   "dialog-progress", "end-dialog-work",
                                                 "dialog-end",    "dialog-closed"};

TEST_F(Dialogs, TheProgressWindowRedrawsOnlyWhenThePercentageGrewByMoreThanOne) {
  const std::string code = Code(0);
  // The setup of a fresh progress dialog: an empty text, nothing done.
  const Entries made = {"create-dialog " + code, "dialog-item " + code + " item=2 text=\"\"",
                        "dialog-progress " + code + " item=1 0/100"};
  // Puts the three entries that a freshly created progress dialog always writes in front of the
  // entries that follow.
  const auto madeThen = [&](const Entries& more) {
    Entries lines = made;
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
  };
  {
    // Three items: 2 gives 66 and the dialog; going back or beyond is refused.
    ProgressWindow window("Analyzing document", 3);
    std::size_t mark = Mark();
    // 2 of 3 is 2*100/3 = 66 in integer division. The dialog is only created on this first redraw,
    // so its creation entries follow the mark.
    EXPECT_TRUE(window.SetValue(2));
    EXPECT_EQ(window.LastShown(), 66u);
    EXPECT_EQ(Since(mark, kProgressKinds),
              madeThen({"begin-dialog-work " + code, "dialog-item " + code + " item=2 text=\"Analyzing document\"",
                        "dialog-progress " + code + " item=1 66/100", "end-dialog-work " + code}));
    mark = Mark();
    // A step back or past the total answers false, leaves the current value at 2, and writes
    // nothing.
    EXPECT_FALSE(window.SetValue(1));
    EXPECT_FALSE(window.SetValue(4));
    EXPECT_EQ(window.Current(), 2u);
    EXPECT_TRUE(Since(mark, kProgressKinds).empty());
    // Close draws the bar at 100/100 in one work run, then ends and closes the dialog in another,
    // and clears the shared handle.
    window.Close();
    EXPECT_EQ(Since(mark, kProgressKinds),
              (Entries{"begin-dialog-work " + code, "dialog-progress " + code + " item=1 100/100",
                       "end-dialog-work " + code, "begin-dialog-work " + code, "dialog-end " + code + " result=0",
                       "dialog-closed " + code + " result=0", "end-dialog-work closed"}));
    EXPECT_EQ(ProgressWindow::DialogHandle(), 0u);
    mark = Mark();
    window.Close();  // closed already: nothing
    EXPECT_TRUE(Since(mark, kProgressKinds).empty());
  }
  {
    // 200 items: 3 and 4 give 1 and 2 and no redraw, 6 gives 3 and one.
    ProgressWindow window("Story", 200);
    const std::size_t mark = Mark();
    EXPECT_TRUE(window.SetValue(3));
    EXPECT_TRUE(window.SetValue(4));
    EXPECT_TRUE(Since(mark, kProgressKinds).empty());
    EXPECT_TRUE(window.SetValue(6));
    EXPECT_EQ(window.LastShown(), 3u);
    // The redraw at 6 makes the dialog: three creation entries, then begin, text, progress and
    // end, seven in all.
    EXPECT_EQ(Since(mark, kProgressKinds).size(), 7u);
    EXPECT_TRUE(window.Advance(4));  // 10: 5, a redraw of the open dialog
    EXPECT_EQ(Since(mark, kProgressKinds).back(), "end-dialog-work " + code);
    // Advance adds to the current value, 6 + 4 = 10, and 10*100/200 is 5.
    EXPECT_EQ(Since(mark, {"dialog-progress"}).back(), "dialog-progress " + code + " item=1 5/100");
    window.Close();
  }
  {
    // A fresh window of 200 given 1: 0 - 1 taken unsigned redraws at 0.
    ProgressWindow window("Story", 200);
    const std::size_t mark = Mark();
    EXPECT_TRUE(window.SetValue(1));
    EXPECT_EQ(window.LastShown(), 0u);
    // Two 0/100 entries appear: one from creating the dialog and one from the redraw.
    EXPECT_EQ(Since(mark, {"dialog-progress"}),
              (Entries{"dialog-progress " + code + " item=1 0/100", "dialog-progress " + code + " item=1 0/100"}));
    window.Close();
  }
  {
    // No items: every step is refused, nothing is divided by zero.
    ProgressWindow window("Nothing", 0);
    const std::size_t mark = Mark();
    // With no items, SetValue refuses every value, no dialog is made, and Close has nothing to
    // end.
    EXPECT_FALSE(window.SetValue(0));
    EXPECT_FALSE(window.SetValue(1));
    window.Close();
    EXPECT_TRUE(Since(mark, kProgressKinds).empty());
  }
}

TEST_F(Dialogs, TheProgressControlIsNeverSetOnADialogThatIsNotOpen) {
  // The host cannot make the dialog: the window goes on without one and
  // calls nothing on it.
  faults().scriptedResults["create-dialog"] = {xtapi::kNotAvailable, xtapi::kNotAvailable};
  ProgressWindow window("Analyzing document", 3);
  const std::size_t mark = Mark();
  EXPECT_TRUE(window.SetValue(2));
  EXPECT_TRUE(window.SetValue(3));
  window.Close();
  EXPECT_EQ(Since(mark, kProgressKinds), (Entries{"create-dialog " + Code(0), "create-dialog " + Code(0)}));
  EXPECT_EQ(ProgressWindow::DialogHandle(), 0u);
}

TEST_F(Dialogs, TheFolderConversionDrivesProgressDialogsOfItsOwn) {
  const std::string code = Code(0);
  std::size_t mark = Mark();
  // ClearText makes and shows a progress dialog, resets its text and bar in one work run, and
  // returns its handle.
  const std::uint32_t dialog = ProgressWindow::ClearText();
  ASSERT_NE(dialog, 0u);
  ProgressWindow::SetText(dialog, "C:\\in\\a.qxp");
  // A value above the maximum writes nothing. The bar is set as the raw 4/10, not as a percentage.
  ProgressWindow::SetDialogProgress(dialog, 10, 11);  // beyond the maximum: not shown
  ProgressWindow::SetDialogProgress(dialog, 10, 4);
  HostDialogUpdate(dialog);
  // The journal ends with the dialog ended and closed, so later calls on this handle find no
  // dialog.
  EXPECT_EQ(Since(mark, kProgressKinds),
            (Entries{"create-dialog " + code, "dialog-item " + code + " item=2 text=\"\"",
                     "dialog-progress " + code + " item=1 0/100", "show-dialog " + code, "begin-dialog-work " + code,
                     "dialog-item " + code + " item=2 text=\"\"", "dialog-progress " + code + " item=1 0/100",
                     "end-dialog-work " + code, "begin-dialog-work " + code,
                     "dialog-item " + code + " item=2 text=\"C:\\in\\a.qxp\"", "end-dialog-work " + code,
                     "begin-dialog-work " + code, "dialog-progress " + code + " item=1 4/10", "end-dialog-work " + code,
                     "begin-dialog-work " + code, "dialog-end " + code + " result=0",
                     "dialog-closed " + code + " result=0", "end-dialog-work closed"}));
  // A dialog that is gone is not touched.
  mark = Mark();
  ProgressWindow::SetText(dialog, "late");
  HostDialogUpdate(dialog);
  EXPECT_TRUE(Since(mark, {"dialog-item", "dialog-end"}).empty());
  // Each late call still opens a work run that the host refuses, two in all, and nothing reaches
  // the dialog.
  EXPECT_EQ(Since(mark, {"begin-dialog-work"}).size(), 2u);  // refused
}

}  // namespace
