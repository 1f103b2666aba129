// The host replacement's dialogs, alerts and choosers, driven through its
// tables the way a plug-in calls them: stand-in dialog callbacks with a
// module of their own play the plug-in's part here.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <vector>

#include "core/Host.h"
#include "model/HostState.h"
#include "model/TextEncoding.h"
#include "platform/win_system.h"
#include "sandbox.h"
#include "ui/UiRecorder.h"
#include "xtapi/dialogs.h"
#include "xtapi/documents.h"
#include "xtapi/files.h"
#include "xtapi/host_state.h"
#include "xtapi/tables.h"

namespace {

using Lines = std::vector<std::string>;

// Codes under which the constructor registers StandInDialog. The journal prints them in hex, so
// kDialogCode shows up as code=0x1006. kNestedCode is only opened from inside a confirmed
// kDialogCode dialog. kProgressCode and kTimerCode are only created as modeless dialogs.
constexpr std::uint32_t kDialogCode = 0x1006;
constexpr std::uint32_t kNestedCode = 0x1007;
constexpr std::uint32_t kProgressCode = 0x1000;
constexpr std::uint32_t kTimerCode = 0x100e;

// A dialog with every kind of item, a progress dialog, and a resource of
// the wrong size.
constexpr xtapi::XTDialogItem kItems[] = {
    {xtapi::kUnnamedItem, xtapi::kItemStaticText, u"Pick one", nullptr},
    {7, xtapi::kItemStaticText, u"label", nullptr},
    {1, xtapi::kItemButton, u"OK", nullptr},
    {2, xtapi::kItemButton, u"Cancel", nullptr},
    {1001, xtapi::kItemCheckBox, u"Box", nullptr},
    {1004, xtapi::kItemButton, u"Go", nullptr},
    {1005, xtapi::kItemButton, u"Stop", nullptr},
};
// The count 7 matches kItems. The "dialog-shown" journal line lists all seven items in this order,
// and gives the unnamed first text no [id].
constexpr xtapi::XTDialogTemplate kDialog{u"Stand-in", kItems, 7};
constexpr xtapi::XTDialogItem kProgressItems[] = {
    {1, xtapi::kItemControl, nullptr, xtapi::kProgressControlClass},
    {2, xtapi::kItemStaticText, u"^0", nullptr},
};
// This dialog has no title. Item 1 is the only progress control, so SetProgress accepts item 1 and
// refuses item 2, which is a static text.
constexpr xtapi::XTDialogTemplate kProgress{nullptr, kProgressItems, 2};
constexpr xtapi::XTDialogItem kEditItems[] = {
    {1009, xtapi::kItemEditText, u"", nullptr},
    {1008, xtapi::kItemButton, u"Select folder", nullptr},
    {7, xtapi::kItemStaticText, u"label", nullptr},
};
// Item 1009 is the only edit item. The button 1008 is there so that edit setup and typing can be
// refused on an item of the wrong kind.
constexpr xtapi::XTDialogTemplate kEditDialog{u"Fields", kEditItems, 3};
// Resources are looked up by the ID a callback answers. Entry 999 declares a size of 4 instead of
// sizeof kDialog, so opening it is refused as "no resource 999" just like the absent 4711.
constexpr xtapi::XTResource kResources[] = {
    {xtapi::kDialogResource, 108, &kDialog, sizeof kDialog},
    {xtapi::kDialogResource, 22300, &kProgress, sizeof kProgress},
    {xtapi::kDialogResource, 999, &kDialog, 4},
    {xtapi::kDialogResource, 107, &kEditDialog, sizeof kEditDialog},
};
// The constructor opens this module, so every dialog resource a callback names must be listed
// here.
constexpr xtapi::XTModule kModule{xtapi::kModuleMagic, kResources, 4};

// The host's tables, as a plug-in holds them.
xtapi::XTTable dialogTable = nullptr;
// These are globals because StandInDialog, EndOn and the lambdas are plain functions that the host
// calls back. They reach the host only through Entry, and the fixture sets and clears both tables.
xtapi::XTTable progressTable = nullptr;

template <typename E>
typename E::Fn Entry() {
  // Entries of the xzhe table, such as SetProgress, are looked up in progressTable and all others
  // in dialogTable. Calling Entry outside a fixture's lifetime passes a null table.
  return xtapi::TableEntry<typename E::Fn>(E::kTable == xtapi::xzhe::kCode ? progressTable : dialogTable, E::kIndex);
}

// Each stand-in callback names `resource` and records the messages it gets;
// `react` plays the rest of its part.
struct StandIn {
  // This resource is answered to kDialogWhichResource, and 108 selects kDialog. Setting it to 0
  // leaves that message unanswered by the callback.
  std::int32_t resource = 108;
  // Every message the callback got, in order of arrival, so tests can compare whole sequences.
  std::vector<std::uint32_t> received;
  // Runs after the resource answer, on every message, including kDialogWhichResource itself.
  std::function<void(xtapi::XTDialogRec&)> react;
};
// Keyed by dialog code. operator[] creates a default entry for any code that reaches the callback,
// so kNestedCode answers 108 without any setup.
std::map<std::uint32_t, StandIn> standIns;

// This is the single callback the constructor registers for all four codes. It always returns 0,
// and a test changes the behaviour only through standIns.
xtapi::XTStatus StandInDialog(void* record) {
  auto& message = *static_cast<xtapi::XTDialogRec*>(record);
  // Uses operator[] rather than find, so an unknown but registered code gets a fresh default
  // StandIn instead of failing.
  StandIn& standIn = standIns[message.code];
  standIn.received.push_back(message.message);
  // Only kDialogWhichResource is answered here, by writing through message.result and setting
  // handled. Every other message is left entirely to react.
  if (message.message == xtapi::kDialogWhichResource && standIn.resource) {
    *message.result = standIn.resource;
    message.handled = 1;
  }
  // react sees the message after the resource answer. This lets the timer dialog call
  // SetDialogTimer while it is being asked for its resource.
  if (standIn.react) standIn.react(message);
  return 0;
}

// Ends the current dialog with result only when the message is an item hit on the given item. It
// ignores everything else, so a react can call it on every message.
void EndOn(xtapi::XTDialogRec& message, std::int32_t item, std::int32_t result) {
  // EndDialog acts on whichever dialog is current. Inside a nested dialog that is the inner one.
  if (message.message == xtapi::kDialogItemHit && message.itemId == item) Entry<xtapi::xcfh::EndDialog>()(result);
}

// Each test gets a fresh Sandbox and Host. box_ is declared before host_ because host_'s
// initializer reads box_.Root(), and members are built in declaration order.
class HostDialogs : public testing::Test {
 protected:
  HostDialogs() : host_({box_.Root() / "app", {}}) {
    // standIns is global, so entries left by an earlier test are dropped before any callback can
    // run.
    standIns.clear();
    // The tables are built before the module is opened and the callbacks added, so any host call a
    // callback makes finds them set.
    dialogTable = host_.Tables().Build(xtapi::xcfh::kCode, nullptr, 0);
    progressTable = host_.Tables().Build(xtapi::xzhe::kCode, nullptr, 0);
    host_.OpenModule(&kModule);
    // Code 0x2000 is deliberately not registered, which is why opening it is refused with "no
    // resource".
    for (const std::uint32_t code : {kDialogCode, kNestedCode, kProgressCode, kTimerCode}) {
      host_.AddCallback(code, &StandInDialog, 200);
    }
  }
  ~HostDialogs() override {
    // The tables belong to host_, which is destroyed after this body runs. Nulling them leaves no
    // global pointing into a dead host.
    dialogTable = progressTable = nullptr;
    standIns.clear();
  }

  // Opens a modal dialog; answers its answer (-1 when it gave none).
  std::int32_t Open(std::uint32_t code, xtapi::XTStatus expected = xtapi::kNoError) {
    // Starting at -1 makes a refused open, which writes no answer, return -1, as the not-shown
    // cases check.
    std::int32_t answer = -1;
    // The status is checked here, so callers only pass the expected error and test the answer.
    EXPECT_EQ(Entry<xtapi::xcfh::OpenModalDialog>()(code, &answer), expected);
    return answer;
  }

  std::uint32_t HostString(const std::string& text) {
    // Converts the text from Windows-1252 to UTF-16 and registers it as a host string. The
    // returned ID is the form item-text, prompt and chooser calls take.
    return host_.State().objects.NewString(xthost::model::Windows1252ToUtf16(text));
  }

  // Details of one kind over the whole journal, in the order they were written.
  Lines Journal(const std::string& kind) const { return host_.GetJournal().Details(kind); }
  // A mark is the journal's entry count. Since starts from it, so only entries written after the
  // call are seen.
  std::size_t Mark() const { return host_.GetJournal().Entries().size(); }
  // Keeps only the listed kinds, as "kind detail" lines in journal order. This lets a test check
  // how calls of different kinds interleave.
  Lines Since(std::size_t mark, const std::vector<std::string>& kinds) const {
    Lines lines;
    const auto& entries = host_.GetJournal().Entries();
    for (std::size_t i = mark; i < entries.size(); ++i) {
      if (std::find(kinds.begin(), kinds.end(), entries[i].kind) != kinds.end()) {
        lines.push_back(entries[i].kind + " " + entries[i].detail);
      }
    }
    return lines;
  }

  testing_support::Sandbox box_;
  xthost::Host host_;
};

TEST_F(HostDialogs, AModalDialogRunsOnItsScriptedClicksAndAnswers) {
  standIns[kDialogCode].react = [](xtapi::XTDialogRec& message) {
    EndOn(message, 1004, xtapi::kDialogResultConfirm);
    EndOn(message, 1005, xtapi::kDialogResultCancel);
  };
  // Clicks are taken in queue order. Items 7 and 1234 are journaled as "no such item" and never
  // reach the callback, so only one kDialogItemHit arrives.
  host_.Ui().QueueClick(7);     // a text: nothing to click
  host_.Ui().QueueClick(1234);  // no such item
  host_.Ui().QueueClick(1005);
  EXPECT_EQ(Open(kDialogCode), xtapi::kDialogAnswerCancelled);
  // This is the order a modal dialog's callback hears things: resource, set-up, shown, then each
  // accepted click.
  EXPECT_EQ(standIns[kDialogCode].received,
            (std::vector<std::uint32_t>{xtapi::kDialogWhichResource, xtapi::kDialogSetUp, xtapi::kDialogShown,
                                        xtapi::kDialogItemHit}));
  EXPECT_EQ(Journal("dialog-shown"),
            Lines{"code=0x1006 resource=108 title=\"Stand-in\" items: \"Pick one\", [7] \"label\", [1] button \"OK\", "
                  "[2] button \"Cancel\", [1001] check box \"Box\", [1004] button \"Go\", [1005] button \"Stop\""});
  // A refused click is journaled with its reason, and an accepted one with no suffix.
  EXPECT_EQ(Journal("dialog-click"),
            (Lines{"code=0x1006 item=7 no such item", "code=0x1006 item=1234 no such item", "code=0x1006 item=1005"}));

  // Confirmed: the dialog hears so before it goes.
  standIns[kDialogCode].received.clear();
  // A click on 1004 makes EndOn confirm. The journal then shows result=1, where the cancel before
  // showed result=0.
  host_.Ui().QueueClick(1004);
  EXPECT_EQ(Open(kDialogCode), xtapi::kDialogAnswerConfirmed);
  EXPECT_EQ(standIns[kDialogCode].received.back(), xtapi::kDialogConfirmed);
  // With the click queue empty, the host ends the dialog itself with result 1. That is journaled
  // as "(default)" in dialog-end but plainly in dialog-closed.
  EXPECT_EQ(Open(kDialogCode), xtapi::kDialogAnswerConfirmed);  // no clicks left: confirmed
  EXPECT_EQ(Journal("dialog-end"),
            (Lines{"code=0x1006 result=0", "code=0x1006 result=1", "code=0x1006 result=1 (default)"}));
  EXPECT_EQ(Journal("dialog-closed"), (Lines{"code=0x1006 result=0", "code=0x1006 result=1", "code=0x1006 result=1"}));
  // After three modal runs, no dialog and no window may remain open.
  EXPECT_TRUE(host_.Ui().Dialogs().Empty());
  EXPECT_EQ(host_.Ui().Windows().Count(), 0u);

  // Not shown: no callback, no resource named, a resource the module lacks
  // or cannot hold, an injected refusal.
  EXPECT_EQ(Open(0x2000, xtapi::kNotAvailable), -1);
  // 4711 is not in kResources at all, while 999 (next) is listed but too small. Both are refused
  // as "no resource".
  standIns[kDialogCode].resource = 4711;
  EXPECT_EQ(Open(kDialogCode, xtapi::kNotAvailable), -1);
  standIns[kDialogCode].resource = 999;
  EXPECT_EQ(Open(kDialogCode, xtapi::kNotAvailable), -1);
  // The scripted fault makes the next open fail with kParamError before anything is shown. Its
  // status is journaled as the result.
  host_.GetFaults().scriptedResults["open-dialog"] = {xtapi::kParamError};
  EXPECT_EQ(Open(kDialogCode, xtapi::kParamError), -1);
  EXPECT_EQ(Journal("dialog-refused"), (Lines{"code=0x2000 no resource", "code=0x1006 no resource 4711",
                                              "code=0x1006 no resource 999", "code=0x1006 result=-50"}));
  // Nothing to end when no dialog is current.
  EXPECT_EQ(Entry<xtapi::xcfh::EndDialog>()(1), xtapi::kParamError);
}

TEST_F(HostDialogs, TheHostEndsOnOkAndCancelAndEscapeClicksTheCancelItem) {
  standIns[kDialogCode].react = [](xtapi::XTDialogRec& message) {
    // Naming 1005 as the cancel item during set-up is what makes Escape click 1005 instead of item
    // 2.
    if (message.message == xtapi::kDialogSetUp) Entry<xtapi::xcfh::SetCancelItem>()(1005);
    EndOn(message, 1005, xtapi::kDialogResultCancel);
  };
  // Items 2 and 1 are ended by the host itself, journaled with "(host)", although react calls no
  // EndOn for them.
  host_.Ui().QueueClick(2);
  EXPECT_EQ(Open(kDialogCode), xtapi::kDialogAnswerCancelled);
  host_.Ui().QueueClick(1);
  EXPECT_EQ(Open(kDialogCode), xtapi::kDialogAnswerConfirmed);
  // Escape is routed to the cancel item 1005. There EndOn ends the dialog from the callback, so
  // its dialog-end line has no "(host)".
  host_.Ui().QueueClick(xthost::UiRecorder::kEscapeClick);
  EXPECT_EQ(Open(kDialogCode), xtapi::kDialogAnswerCancelled);
  EXPECT_EQ(Journal("dialog-end"),
            (Lines{"code=0x1006 result=0 (host)", "code=0x1006 result=1 (host)", "code=0x1006 result=0"}));
  EXPECT_EQ(Journal("dialog-click").back(), "code=0x1006 escape item=1005");
  // Without a cancel item Escape is item 2, which the host handles.
  standIns[kDialogCode].react = nullptr;
  host_.Ui().QueueClick(xthost::UiRecorder::kEscapeClick);
  // With no cancel item set, Escape is item 2, which the host ends as a cancel.
  EXPECT_EQ(Open(kDialogCode), xtapi::kDialogAnswerCancelled);
}

TEST_F(HostDialogs, CheckBoxesToggleAndAConfirmedDialogMayOpenFurtherDialogs) {
  std::int32_t seen = -1;
  // seen is captured by reference and filled during kDialogConfirmed. This proves the item can
  // still be read after the confirming click.
  standIns[kDialogCode].react = [&](xtapi::XTDialogRec& message) {
    if (message.message == xtapi::kDialogSetUp) {
      // The check box starts at 0 and disabled at set-up, then is enabled on kDialogShown. The
      // three queued clicks therefore toggle it 1, 0, 1.
      Entry<xtapi::xcfh::SetItemValue>()(1001, 0);
      Entry<xtapi::xcfh::EnableItem>()(1001, 0);
    } else if (message.message == xtapi::kDialogShown) {
      Entry<xtapi::xcfh::EnableItem>()(1001, 1);
    } else if (message.message == xtapi::kDialogConfirmed) {
      Entry<xtapi::xcfh::GetItemValue>()(1001, &seen);
      // Opens the nested dialog while the outer one is confirming. It takes the next queued click,
      // 1005, and closes before the outer one, so dialog-closed lists 0x1007 first.
      Entry<xtapi::xcfh::OpenModalDialog>()(kNestedCode, nullptr);
    }
    EndOn(message, 1004, xtapi::kDialogResultConfirm);
  };
  standIns[kNestedCode].react = [](xtapi::XTDialogRec& message) { EndOn(message, 1005, xtapi::kDialogResultCancel); };
  // The queue is shared by both dialogs. Four clicks go to the outer dialog and 1005 is left for
  // the nested one.
  for (const std::int32_t click : {1001, 1001, 1001, 1004, 1005}) host_.Ui().QueueClick(click);
  EXPECT_EQ(Open(kDialogCode), xtapi::kDialogAnswerConfirmed);
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(Journal("dialog-click"),
            (Lines{"code=0x1006 item=1001 value=1", "code=0x1006 item=1001 value=0", "code=0x1006 item=1001 value=1",
                   "code=0x1006 item=1004", "code=0x1007 item=1005"}));
  EXPECT_EQ(Journal("dialog-closed"), (Lines{"code=0x1007 result=0", "code=0x1006 result=1"}));
  // Only calls made from the callback appear as dialog-item lines. Toggling by clicks is journaled
  // under dialog-click.
  EXPECT_EQ(Journal("dialog-item"), (Lines{"code=0x1006 item=1001 value=0", "code=0x1006 item=1001 disabled",
                                           "code=0x1006 item=1001 enabled"}));

  // A disabled box cannot be clicked, and the dialog stays as it was.
  standIns[kDialogCode].react = [](xtapi::XTDialogRec& message) {
    // Disabled at set-up and never enabled. The click is refused as "disabled", and the empty
    // queue then confirms by default.
    if (message.message == xtapi::kDialogSetUp) Entry<xtapi::xcfh::EnableItem>()(1001, 0);
  };
  host_.Ui().QueueClick(1001);
  EXPECT_EQ(Open(kDialogCode), xtapi::kDialogAnswerConfirmed);
  EXPECT_EQ(Journal("dialog-click").back(), "code=0x1006 item=1001 disabled");

  // Item calls check what they are given.
  standIns[kDialogCode].react = [](xtapi::XTDialogRec& message) {
    if (message.message != xtapi::kDialogSetUp) return;
    // Each refusal is for a different reason: a value on a button, enabling a static text, and a
    // cancel item the dialog does not have.
    EXPECT_EQ(Entry<xtapi::xcfh::SetItemValue>()(1004, 1), xtapi::kParamError);  // a button
    EXPECT_EQ(Entry<xtapi::xcfh::EnableItem>()(7, 1), xtapi::kParamError);       // a text
    EXPECT_EQ(Entry<xtapi::xcfh::SetCancelItem>()(99), xtapi::kParamError);
  };
  EXPECT_EQ(Open(kDialogCode), xtapi::kDialogAnswerConfirmed);
}

TEST_F(HostDialogs, TypingIntoAnEditItemChangesItsTextAndTellsTheDialog) {
  // The stand-in reads what was typed when it hears of it, and puts "kept"
  // back whenever the user types "undo".
  std::vector<std::string> heard;
  standIns[kDialogCode].resource = 107;
  standIns[kDialogCode].react = [&](xtapi::XTDialogRec& message) {
    if (message.message == xtapi::kDialogSetUp) {
      // Flags kEditPlainText, width 80, limit 12, range 0 to 100<<16, and height 26. The journal
      // shows these as flags=32 and range=0..100, so the upper bound is a 16.16 fixed value of
      // 100.
      EXPECT_EQ(Entry<xtapi::xcfh::SetUpEditItem>()(1009, xtapi::xcfh::kEditPlainText, 80, 12, 0, 100 << 16, 26),
                xtapi::kNoError);
      // Passing the flag value 32 directly, but for button 1008, is refused as "not that kind of
      // item".
      EXPECT_EQ(Entry<xtapi::xcfh::SetUpEditItem>()(1008, 32, 80, 12, 0, 0, 26), xtapi::kParamError);  // a button
      // Text set from the callback is journaled as a dialog-item text line, not as typing.
      EXPECT_EQ(Entry<xtapi::xcfh::SetItemText>()(1009, HostString("C:\\kvr")), xtapi::kNoError);
    }
    // Only edit notifications go past this point. Refused typing sends none, so heard gets two
    // entries for five queued typings.
    if (message.message != xtapi::kDialogItemEdited) return;
    std::uint32_t text = 0;
    ASSERT_EQ(Entry<xtapi::xcfh::GetItemText>()(message.itemId, &text), xtapi::kNoError);
    // Find can return null for an unknown ID. "?" then stands in the heard list, where a test
    // would see it.
    const std::u16string* const found = host_.State().objects.strings.Find(text);
    const std::u16string typed = found ? *found : u"?";
    heard.push_back(std::to_string(message.itemId) + " " + xthost::model::Utf16ToUtf8Lossy(typed));
    // Setting "kept" from inside the callback is journaled under dialog-item. It does not cause
    // another kDialogItemEdited, since heard ends with "undo".
    if (typed == u"undo") Entry<xtapi::xcfh::SetItemText>()(message.itemId, HostString("kept"));
  };
  host_.Ui().QueueTyping(1009, u"C:\\fr\u00e9");
  // Twenty characters against the limit of 12 set above: refused as "too long", and the text is
  // left unchanged.
  host_.Ui().QueueTyping(1009, u"a much too long text");  // more than the 12 characters it takes
  host_.Ui().QueueTyping(1008, u"x");                     // a button takes no typing
  host_.Ui().QueueTyping(4711, u"x");
  host_.Ui().QueueTyping(1009, u"undo");
  EXPECT_EQ(Open(kDialogCode), xtapi::kDialogAnswerConfirmed);
  EXPECT_EQ(heard, (std::vector<std::string>{"1009 C:\\fr\u00e9", "1009 undo"}));
  EXPECT_EQ(Journal("dialog-type"),
            (Lines{"code=0x1006 item=1009 text=\"C:\\fr\u00e9\"",
                   "code=0x1006 item=1009 text=\"a much too long text\" too long",
                   "code=0x1006 item=1008 text=\"x\" not an edit item", "code=0x1006 item=4711 text=\"x\" no such item",
                   "code=0x1006 item=1009 text=\"undo\""}));
  EXPECT_EQ(Journal("dialog-item"),
            (Lines{"code=0x1006 item=1009 edit flags=32 width=80 limit=12 range=0..100 height=26",
                   "code=0x1006 item=1008 refused (not that kind of item)", "code=0x1006 item=1009 text=\"C:\\kvr\"",
                   "code=0x1006 item=1009 text=\"kept\""}));
  EXPECT_EQ(Journal("dialog-shown"),
            Lines{"code=0x1006 resource=107 title=\"Fields\" items: [1009] edit \"\", [1008] button \"Select "
                  "folder\", [7] \"label\""});

  // Outside a dialog there is no item to read.
  std::uint32_t text = 0;
  // Once the dialog has closed there is no current dialog, so the call fails and leaves text at 0.
  EXPECT_EQ(Entry<xtapi::xcfh::GetItemText>()(1009, &text), xtapi::kParamError);
  EXPECT_EQ(text, 0u);
}

TEST_F(HostDialogs, DialogsOpeningDialogsInALoopAreStopped) {
  standIns[kDialogCode].react = [](xtapi::XTDialogRec& message) {
    // Every shown dialog opens another of the same code. The host refuses once at its depth limit,
    // and each opened level still closes, 16 in all.
    if (message.message == xtapi::kDialogShown) Entry<xtapi::xcfh::OpenModalDialog>()(kDialogCode, nullptr);
  };
  EXPECT_EQ(Open(kDialogCode), xtapi::kDialogAnswerConfirmed);
  EXPECT_EQ(Journal("dialog-refused"), Lines{"code=0x1006 nested too deep"});
  EXPECT_EQ(Journal("dialog-closed").size(), 16u);
}

TEST_F(HostDialogs, AModelessDialogKeepsItsItemsUntilItIsEnded) {
  standIns[kProgressCode].resource = 22300;
  std::uint32_t dialog = 0;
  // Creation gives a nonzero handle but does not make the dialog current, so the next EndDialog
  // has nothing to end.
  ASSERT_EQ(Entry<xtapi::xcfh::CreateModelessDialog>()(kProgressCode, &dialog), xtapi::kNoError);
  ASSERT_NE(dialog, 0u);
  EXPECT_EQ(Entry<xtapi::xcfh::EndDialog>()(0), xtapi::kParamError);  // nothing is current after the call
  const std::size_t mark = Mark();
  EXPECT_EQ(Entry<xtapi::xcfh::ShowDialogWindow>()(dialog), xtapi::kNoError);
  std::uint32_t previous = 77;
  // BeginDialogWork makes the dialog current and writes the former current dialog into previous.
  // Here it overwrites 77 with 0, since none was current.
  ASSERT_EQ(Entry<xtapi::xcfh::BeginDialogWork>()(dialog, &previous), xtapi::kNoError);
  EXPECT_EQ(previous, 0u);
  EXPECT_EQ(Entry<xtapi::xcfh::SetItemText>()(2, HostString("Analyzing")), xtapi::kNoError);
  // Arguments are item, maximum, value. 66 of 100 is stored, and 101 is above the maximum and
  // refused.
  EXPECT_EQ(Entry<xtapi::xzhe::SetProgress>()(1, 100, 66), xtapi::kNoError);
  EXPECT_EQ(Entry<xtapi::xzhe::SetProgress>()(1, 100, 101), xtapi::kParamError);
  EXPECT_EQ(Entry<xtapi::xzhe::SetProgress>()(2, 100, 5), xtapi::kParamError);  // not a progress control
  // Restoring previous, which is 0, leaves no dialog current. The next item call is refused as "no
  // current dialog".
  EXPECT_EQ(Entry<xtapi::xcfh::EndDialogWork>()(previous), xtapi::kNoError);
  EXPECT_EQ(Entry<xtapi::xcfh::SetItemText>()(2, HostString("x")), xtapi::kParamError);  // none current
  EXPECT_EQ(Entry<xtapi::xcfh::BeginDialogWork>()(4711, &previous), xtapi::kParamError);
  EXPECT_EQ(Since(mark, {"show-dialog", "begin-dialog-work", "dialog-item", "dialog-progress", "end-dialog-work"}),
            (Lines{"show-dialog code=0x1000", "begin-dialog-work code=0x1000",
                   "dialog-item code=0x1000 item=2 text=\"Analyzing\"", "dialog-progress code=0x1000 item=1 66/100",
                   "dialog-progress code=0x1000 item=1 101/100 refused",
                   "dialog-progress code=0x1000 item=2 refused (not that kind of item)", "end-dialog-work code=0x1000",
                   "dialog-item item=2 refused (no current dialog)", "begin-dialog-work dialog=4711 unknown"}));
  const xthost::HostDialog* const open = host_.Ui().Dialogs().Find(dialog);
  ASSERT_NE(open, nullptr);
  // items follow the template order, so items[0] is progress item 1 and items[1] is text item 2.
  EXPECT_EQ(open->items[0].value, 66);
  EXPECT_EQ(open->items[1].text, u"Analyzing");

  // Ended between begin and end, it goes at once; one left open is closed
  // with the plug-ins.
  ASSERT_EQ(Entry<xtapi::xcfh::BeginDialogWork>()(dialog, &previous), xtapi::kNoError);
  // The dialog is current, so ending it succeeds. It is removed by the time EndDialogWork returns,
  // and its close is journaled with result 0.
  EXPECT_EQ(Entry<xtapi::xcfh::EndDialog>()(0), xtapi::kNoError);
  EXPECT_EQ(Entry<xtapi::xcfh::EndDialogWork>()(previous), xtapi::kNoError);
  EXPECT_EQ(host_.Ui().Dialogs().Find(dialog), nullptr);
  EXPECT_EQ(Journal("dialog-closed"), Lines{"code=0x1000 result=0"});
  // A second modeless dialog, never ended. Unload closes it and journals it as "dialog-left-open".
  ASSERT_EQ(Entry<xtapi::xcfh::CreateModelessDialog>()(kProgressCode, &dialog), xtapi::kNoError);
  host_.Unload();
  EXPECT_EQ(Journal("dialog-left-open"), Lines{"code=0x1000"});
  EXPECT_EQ(Journal("create-dialog"), (Lines{"code=0x1000", "code=0x1000"}));
}

TEST_F(HostDialogs, HostAlertsAreWindowsThatATimedDialogCanClick) {
  // A modeless dialog with a timer looks for the host's alert and clicks
  // item 2, as the plug-in's "Opening..." dialog does.
  int periodic = 0;
  standIns[kTimerCode].resource = 22300;
  standIns[kTimerCode].react = [&](xtapi::XTDialogRec& message) {
    // The timer is asked for while the resource is chosen, with period 40 as journaled. From then
    // on the callback gets kDialogPeriodic messages.
    if (message.message == xtapi::kDialogWhichResource) Entry<xtapi::xcfh::SetDialogTimer>()(40, 0, 0);
    if (message.message != xtapi::kDialogPeriodic) return;
    ++periodic;
    // Looks up the host's alert window by class and title, and item 2 within it. Nothing is posted
    // unless both exist.
    const HWND alert = FindWindowA("#32770", "QuarkXPress (tm)");
    const HWND button = alert ? GetDlgItem(alert, 2) : nullptr;
    if (!button) return;
    // A press and a release on the same item make one click. Both are journaled with their message
    // numbers and this lParam.
    PostMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, 0x10001);
    PostMessageA(button, WM_LBUTTONUP, 0, 0x10001);
  };
  std::uint32_t dialog = 0;
  ASSERT_EQ(Entry<xtapi::xcfh::CreateModelessDialog>()(kTimerCode, &dialog), xtapi::kNoError);
  EXPECT_EQ(Journal("dialog-timer"), Lines{"code=0x100e 40"});

  // A modal dialog waiting for the user: the timer runs, no alert is found.
  host_.Ui().QueueClick(1);
  EXPECT_EQ(Open(kDialogCode), xtapi::kDialogAnswerConfirmed);
  // The periodic message arrives once before the modal dialog takes its queued click. No alert is
  // open then, so nothing is posted.
  EXPECT_EQ(periodic, 1);  // before it took the click
  EXPECT_TRUE(Journal("post-message").empty());

  // A document that brings up an alert while it opens: clicked away.
  std::filesystem::copy_file(DURNO_SAMPLES_DIR "/two-layouts.qxp", box_.Native("C:\\two.qxp"));
  // The queued alert appears while the document opens. The timer's periodic message then finds and
  // clicks it, giving the six entries checked below in this order.
  host_.Ui().QueueOpenAlert("Some fonts are missing.");
  const auto open = xtapi::TableEntry<xtapi::xddl::OpenDocument::Fn>(
      host_.Tables().Build(xtapi::xddl::kCode, nullptr, 0), xtapi::xddl::OpenDocument::kIndex);
  const std::uint32_t file = host_.State().objects.NewFileObject({"C:\\two.qxp", xtapi::kHostCreator});
  const std::size_t mark = Mark();
  EXPECT_EQ(open(file, xtapi::kOpenNormal), xtapi::kNoError);
  const Lines seen = Since(mark, {"find-window", "get-dialog-item", "post-message", "alert", "open-document"});
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[0].substr(0, 41), "find-window #32770|QuarkXPress (tm) -> wi");
  EXPECT_NE(seen[1].find(" item=2 -> handle="), std::string::npos) << seen[1];
  EXPECT_NE(seen[2].find(" item=2 0x201 1 0x10001"), std::string::npos) << seen[2];
  EXPECT_NE(seen[3].find(" item=2 0x202 0 0x10001"), std::string::npos) << seen[3];
  EXPECT_EQ(seen[4], "alert open \"Some fonts are missing.\" -> 2 (clicked)");
  EXPECT_EQ(seen[5].substr(0, 28), "open-document C:\\two.qxp fla");
  // After the click the alert window is gone from the window list.
  EXPECT_EQ(host_.Ui().Windows().Find("#32770", "QuarkXPress (tm)"), 0u);

  // Without the timed dialog the script answers the alert.
  std::uint32_t previous = 0;
  // Ends the timer dialog, so nothing clicks the next alert. The queued answer 1 is what ShowAlert
  // returns.
  ASSERT_EQ(Entry<xtapi::xcfh::BeginDialogWork>()(dialog, &previous), xtapi::kNoError);
  Entry<xtapi::xcfh::EndDialog>()(0);
  Entry<xtapi::xcfh::EndDialogWork>()(previous);
  host_.Ui().QueueAnswer(1);
  const auto showAlert = xtapi::TableEntry<xtapi::xate::ShowAlert::Fn>(
      host_.Tables().Build(xtapi::xate::kCode, nullptr, 0), xtapi::xate::ShowAlert::kIndex);
  EXPECT_EQ(showAlert(xtapi::xate::kMessageAlert), 1);
  EXPECT_EQ(Journal("alert").back(), "512 \"\" \"\" \"\" \"\" -> 1");

  // Clicks need a press and a release on the same item of an open window.
  xthost::WindowList& windows = host_.Ui().Windows();
  // Opens a window with items 1 and 2. A press on 1 followed by a release on 2 makes no click.
  const std::uint32_t window = windows.Open("#32770", "x", {1, 2});
  const HWND one = xthost::WindowList::ToHwnd(windows.Item(window, 1));
  const HWND two = xthost::WindowList::ToHwnd(windows.Item(window, 2));
  PostMessageA(one, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  PostMessageA(two, WM_LBUTTONUP, 0, 0);
  EXPECT_FALSE(windows.TakeClick(window));
  // Posting to a handle that no window has fails, and asking an open window for an item it lacks
  // gives null.
  EXPECT_FALSE(PostMessageA(xthost::WindowList::ToHwnd(4711), WM_LBUTTONUP, 0, 0));
  EXPECT_EQ(GetDlgItem(xthost::WindowList::ToHwnd(window), 3), nullptr);
}

TEST_F(HostDialogs, FileChoosersTakeTheScriptedFilesOrTheirDefault) {
  box_.WriteFile("C:\\in\\a.kvr", "x");
  box_.WriteFile("C:\\in\\b.kvr", "x");
  auto& objects = host_.State().objects;
  const auto table = host_.Tables().Build(xtapi::xfjo::kCode, nullptr, 0);
  const auto entry = [&](auto e) { return xtapi::TableEntry<typename decltype(e)::Fn>(table, decltype(e)::kIndex); };
  std::uint32_t dialog = 0;
  ASSERT_EQ(entry(xtapi::xfjo::NewFileDialog{})(&dialog), xtapi::kNoError);
  // The selector points at the filter's description. filter must outlive every dialog call that
  // uses the selector.
  xtapi::XTFileTypeFilter filter{u"Morvane Files", 14, 1, {'k', 'v', 'r', 0}};
  const xtapi::XTFileFilterSelector selector{filter.description, 0};
  const auto openDialog = entry(xtapi::xfjo::ShowOpenFileDialog{});
  const auto saveDialog = entry(xtapi::xfjo::ShowSaveFileDialog{});
  // Reads how many paths the last chooser run left in the dialog, or -1 if the call writes
  // nothing.
  const auto count = [&] {
    std::int32_t n = -1;
    entry(xtapi::xfjo::FileDialogItemCount{})(dialog, &n);
    return n;
  };
  const std::uint32_t prompt = HostString("Pick:");

  // Queued files are taken as the user's choice. count() and the item paths reflect only the most
  // recent run.
  host_.Ui().QueueFiles({"C:\\in\\a.kvr"});
  EXPECT_EQ(openDialog(dialog, prompt, &selector), xtapi::kNoError);
  EXPECT_EQ(count(), 1);
  std::uint32_t path = 0;
  ASSERT_EQ(entry(xtapi::xfjo::FileDialogItemPath{})(dialog, 0, &path), xtapi::kNoError);
  EXPECT_EQ(*objects.strings.Find(path), u"C:\\in\\a.kvr");
  // Index 1 is past the single path of this run, so it is refused.
  EXPECT_EQ(entry(xtapi::xfjo::FileDialogItemPath{})(dialog, 1, &path), xtapi::kParamError);
  host_.Ui().QueueFiles({"C:\\in\\a.kvr", "C:\\in\\b.kvr"});
  EXPECT_EQ(openDialog(dialog, prompt, &selector), xtapi::kNoError);
  EXPECT_EQ(count(), 2);
  host_.Ui().QueueFiles({"C:\\in\\missing.kvr"});
  // A chosen path that does not exist fails with kFileNotFound and leaves no paths, so count() is
  // 0.
  EXPECT_EQ(openDialog(dialog, prompt, &selector), xtapi::kFileNotFound);
  EXPECT_EQ(count(), 0);
  // Nothing queued and no filter: the open chooser has no default to confirm, so it cancels.
  EXPECT_EQ(openDialog(dialog, prompt, nullptr), xtapi::kUserCanceled);  // nothing to pick

  // Save: the default name is confirmed unless the script says otherwise.
  const std::uint32_t name = HostString("C:\\in\\new.kvr");
  // Nothing is queued here either, but save confirms the default name and returns it as the one
  // path.
  EXPECT_EQ(saveDialog(dialog, prompt, name, xtapi::kHostCreator, &selector), xtapi::kNoError);
  EXPECT_EQ(count(), 1);
  // An empty list cancels, a path in a missing folder fails with kFolderNotFound, and an empty
  // default name cancels.
  host_.Ui().QueueFiles({});
  EXPECT_EQ(saveDialog(dialog, prompt, name, xtapi::kHostCreator, &selector), xtapi::kUserCanceled);
  host_.Ui().QueueFiles({"C:\\nowhere\\x.kvr"});
  EXPECT_EQ(saveDialog(dialog, prompt, name, xtapi::kHostCreator, &selector), xtapi::kFolderNotFound);
  EXPECT_EQ(saveDialog(dialog, prompt, HostString(""), xtapi::kHostCreator, &selector), xtapi::kUserCanceled);
  // Disposing the dialog removes it from the host's objects, which the count checks.
  EXPECT_EQ(entry(xtapi::xfjo::DisposeFileDialog{})(dialog), xtapi::kNoError);
  EXPECT_EQ(objects.fileDialogs.Count(), 0u);

  const std::string filterText = "filter=\"Morvane Files\" (kvr, flag 1)";
  EXPECT_EQ(Journal("open-file-dialog"), (Lines{"\"Pick:\" " + filterText + " -> C:\\in\\a.kvr",
                                                "\"Pick:\" " + filterText + " -> C:\\in\\a.kvr; C:\\in\\b.kvr",
                                                "\"Pick:\" " + filterText + " -> C:\\in\\missing.kvr (no such file)",
                                                "\"Pick:\" filter=none -> cancel"}));
  const std::string saved = "\"Pick:\" name=\"C:\\in\\new.kvr\" creator=XPR3 " + filterText + " -> ";
  EXPECT_EQ(Journal("save-file-dialog"),
            (Lines{saved + "C:\\in\\new.kvr", saved + "cancel", saved + "C:\\nowhere\\x.kvr (no such folder)",
                   "\"Pick:\" name=\"\" creator=XPR3 " + filterText + " -> cancel"}));
}

TEST_F(HostDialogs, TheFolderChooserTakesTheScriptedFolderOrConfirmsTheFirstOne) {
  std::filesystem::create_directories(box_.Native("C:\\books\\old"));
  const auto browse = Entry<xtapi::xcfh::BrowseFolder>();
  const auto Browse = [&](const std::string& initial, std::int16_t& volume, std::int32_t& folder) {
    return browse(HostString("Pick"), HostString(initial), 0, &volume, &folder);
  };
  std::int16_t volume = 0;
  std::int32_t folder = 0;
  host_.Ui().QueueFolder("C:\\books");
  ASSERT_EQ(Browse("C:\\books\\old", volume, folder), xtapi::kNoError);
  // The chosen folder comes back as a volume and folder pair. PathOf turns that pair back into the
  // path the script gave.
  EXPECT_EQ(volume, -3);
  EXPECT_EQ(host_.State().specs.PathOf(volume, folder, ""), "C:\\books");

  // Nothing queued: the initial folder is confirmed as it stands.
  ASSERT_EQ(Browse("C:\\books\\old", volume, folder), xtapi::kNoError);  // nothing scripted: confirmed
  EXPECT_EQ(host_.State().specs.PathOf(volume, folder, ""), "C:\\books\\old");

  // A queued nullopt cancels, and a queued folder that does not exist fails with kFolderNotFound.
  host_.Ui().QueueFolder(std::nullopt);
  EXPECT_EQ(Browse("C:\\books", volume, folder), xtapi::kUserCanceled);
  host_.Ui().QueueFolder("C:\\missing");
  EXPECT_EQ(Browse("C:\\books", volume, folder), xtapi::kFolderNotFound);
  // An initial path of a single space cannot be confirmed when nothing is queued, so it cancels.
  EXPECT_EQ(Browse(" ", volume, folder), xtapi::kUserCanceled);  // nothing to confirm
  EXPECT_EQ(
      Journal("browse-folder"),
      (Lines{"\"Pick\" initial=\"C:\\books\\old\" -> C:\\books",
             "\"Pick\" initial=\"C:\\books\\old\" -> C:\\books\\old", "\"Pick\" initial=\"C:\\books\" -> cancel",
             "\"Pick\" initial=\"C:\\books\" -> C:\\missing (no such folder)", "\"Pick\" initial=\" \" -> cancel"}));
}

}  // namespace
