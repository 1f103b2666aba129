// Item data and box queries as a plug-in reaches them: owners, copies in and
// out, the search of the current view (pages or every master spread, anchored
// and grouped items included), notifications, and master pages by number.
#include <gtest/gtest.h>

#include <cstring>

#include "core/Host.h"
#include "model/HostState.h"
#include "model/ItemSearch.h"
#include "sandbox.h"
#include "table_entry.h"
#include "xtapi/box_records.h"
#include "xtapi/boxes.h"
#include "xtapi/documents.h"
#include "xtapi/handles.h"
#include "xtapi/host_state.h"
#include "xtapi/itemdata.h"
#include "xtapi/strings.h"

namespace {

using xtapi::XTStatus;

class ItemData : public testing::Test {
 protected:
  // The host is built from the sandbox's root, which works because sandbox is declared before host
  // and so is constructed first; each test then starts with the sample "two-layouts.qxp" open, and
  // open points at what OpenSample returns for it.
  ItemData() : host({sandbox.Root() / "app", {}}) { open = &host_tests::OpenSample(host, sandbox, "two-layouts.qxp"); }

  template <typename E>
  typename E::Fn Entry() {
    // Looks up the host's table entry for the interface type E and hands it back as E's own
    // function type, so each call site is checked against that entry's signature.
    return host_tests::TableEntryOf<E>(host);
  }
  // Allocates a host handle of the bytes' size, then overwrites its contents with the bytes and
  // returns its number; the caller decides when to remove it.
  std::uint32_t Handle(const std::vector<std::uint8_t>& bytes) {
    const std::uint32_t handle = host.State().objects.NewHandle(bytes.size());
    *host.State().objects.handles.Find(handle) = bytes;
    return handle;
  }
  // Asks GetItemDataOwner for a box's owner; a nonzero status fails the current test but still
  // returns whatever the call left in owner, which starts at 0.
  std::uint32_t Owner(std::int32_t box) {
    std::uint32_t owner = 0;
    EXPECT_EQ(Entry<xtapi::xiof::GetItemDataOwner>()(box, &owner), 0) << box;
    return owner;
  }
  // The search and the notification calls take this ref for the first document, obtained for the
  // notify purpose, rather than the document id itself.
  std::int32_t DocRef() {
    std::int32_t ref = 0;
    EXPECT_EQ(Entry<xtapi::xiof::GetDocRefFor>()(open->docIds[0], xtapi::xiof::kNotifyPurpose, &ref), 0);
    return ref;
  }
  // Wraps the bytes in a temporary handle, searches with option 0 and removes the handle
  // afterwards, so repeated searches leave no handles behind; a search that matches nothing yields
  // box 0.
  std::int32_t Find(std::uint32_t tag, const std::vector<std::uint8_t>& bytes) {
    std::int32_t box = -1;
    const std::uint32_t handle = Handle(bytes);
    EXPECT_EQ(Entry<xtapi::xiof::FindItemByData>()(DocRef(), 0, tag, handle, &box), 0);
    host.State().objects.handles.Remove(handle);
    return box;
  }
  // Goes from the first document id to its doc ref and then to its view ref; the statuses of both
  // calls are ignored.
  std::int32_t View() {
    std::int32_t ref = 0;
    std::int32_t view = 0;
    Entry<xtapi::xddl::GetDocRef>()(open->docIds[0], &ref);
    Entry<xtapi::xddl::GetDocViewRef>()(ref, &view);
    return view;
  }

  testing_support::Sandbox sandbox;
  xthost::Host host;
  xthost::model::OpenProject* open = nullptr;
};

// The tag under which these tests store and search item data.
constexpr std::uint32_t kTag = 0x08414B42;

TEST_F(ItemData, CopiesGoInAndOutUnderTheirTags) {
  // Asking twice for one box gives the same owner and two boxes give different owners; an unknown
  // box (77) is refused and leaves the out value at 0.
  const std::uint32_t owner = Owner(1);
  EXPECT_EQ(Owner(1), owner);
  EXPECT_NE(Owner(4), owner);
  std::uint32_t none = 0;
  EXPECT_EQ(Entry<xtapi::xiof::GetItemDataOwner>()(77, &none), xtapi::kParamError);
  EXPECT_EQ(none, 0u);
  // Box 0 is the current box.
  open->CurrentView().currentBox = 4;
  EXPECT_EQ(Owner(0), Owner(4));

  const auto get = Entry<xtapi::xiof::GetItemData>();
  std::uint32_t handle = 99;
  // The handle starts at 99 so the check below shows that the call wrote it; tag 0x1 on box 1
  // already holds CA FE.
  ASSERT_EQ(get(owner, 0x00000001, &handle), 0);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(*host.State().objects.handles.Find(handle), (std::vector<std::uint8_t>{0xCA, 0xFE}));
  host.State().objects.handles.Remove(handle);
  // A tag the item lacks is not an error: the call succeeds and reports handle 0.
  EXPECT_EQ(get(owner, kTag, &handle), 0);
  EXPECT_EQ(handle, 0u);

  // The host keeps a copy: the caller's handle may change or go.
  const std::uint32_t bytes = Handle({0, 0, 0, 7});
  const auto set = Entry<xtapi::xiof::SetItemData>();
  EXPECT_EQ(set(owner, kTag, bytes), 0);
  // Changing the caller's handle after SetItemData leaves the stored bytes at 00 00 00 07.
  host.State().objects.handles.Find(bytes)->at(3) = 9;
  EXPECT_EQ(open->project.items.at(1).itemData.at(kTag), (std::vector<std::uint8_t>{0, 0, 0, 7}));
  EXPECT_TRUE(open->changed);
  // Handle 0 removes the tag, so a second removal finds nothing and is refused; 12345 is no live
  // handle, and 0x40FFFFFF matches no owner.
  EXPECT_EQ(set(owner, kTag, 0), 0);
  EXPECT_FALSE(open->project.items.at(1).itemData.count(kTag));
  EXPECT_EQ(set(owner, kTag, 0), xtapi::kParamError);
  EXPECT_EQ(set(owner, kTag, 12345), xtapi::kParamError);
  EXPECT_EQ(set(0x40FFFFFF, kTag, bytes), xtapi::kParamError);

  // Refused calls are journalled too, with result=-50, and the tag is printed in hex without
  // leading zeros.
  EXPECT_EQ(host.GetJournal().Details("set-item-data"),
            (std::vector<std::string>{"1 tag=0x8414b42 00 00 00 07 result=0", "1 tag=0x8414b42 remove result=0",
                                      "1 tag=0x8414b42 remove result=-50", "1 tag=0x8414b42 bad handle result=-50"}));
  EXPECT_EQ(host.GetJournal().Details("get-item-data"),
            (std::vector<std::string>{"1 tag=0x1 -> ca fe result=0", "1 tag=0x8414b42 -> (none) result=0"}));

  // Owners go with their project.
  host.State().documents.Close(open->ref);
  // After the project closes, the owner taken from it is refused.
  EXPECT_EQ(get(owner, 0x00000001, &handle), xtapi::kParamError);
}

TEST_F(ItemData, TheSearchCoversTheCurrentView) {
  // Pages: spread by spread, groups followed by their members, text boxes by
  // the items anchored in their story; master pages: every master spread.
  EXPECT_EQ(xthost::model::ItemsInView(open->project, 0, false),
            (std::vector<std::int32_t>{1, 6, 2, 3, 9, 7, 8, 4, 5, 21}));
  EXPECT_EQ(xthost::model::ItemsInView(open->project, 0, true), (std::vector<std::int32_t>{100}));
  // With the second argument 1 the order holds only item 20.
  EXPECT_EQ(xthost::model::ItemsInView(open->project, 1, false), (std::vector<std::int32_t>{20}));

  const std::uint32_t seven = Handle({0, 0, 0, 7});
  const auto set = Entry<xtapi::xiof::SetItemData>();
  // The same bytes go on boxes 8, 6 and 100, so the search must return the first of them in view
  // order; 100 stands only on a master spread.
  for (const std::int32_t box : {8, 6, 100}) ASSERT_EQ(set(Owner(box), kTag, seven), 0);
  EXPECT_EQ(Find(kTag, {0, 0, 0, 7}),
            6);                         // anchored in story 1, before the group's member
  // Searches that match nothing report box 0 rather than failing.
  EXPECT_EQ(Find(kTag, {0, 0, 7}), 0);  // the bytes must be equal, not a prefix
  EXPECT_EQ(Find(kTag + 1, {0, 0, 0, 7}), 0);
  // Showing master page 1 turns the search to the master spreads, where 100 is found; going back
  // to 0 restores the page search, as the journal's "in pages" shows.
  ASSERT_EQ(Entry<xtapi::xddl::ViewGotoMaster>()(View(), 1), 0);
  EXPECT_EQ(Find(kTag, {0, 0, 0, 7}), 100);
  ASSERT_EQ(Entry<xtapi::xddl::ViewGotoMaster>()(View(), 0), 0);
  EXPECT_EQ(host.GetJournal().Details("find-item-by-data").front(), "tag=0x8414b42 00 00 00 07 in pages -> 6 result=0");

  std::int32_t box = -1;
  // Option 1, an unknown handle (4242) and doc ref -1 are each refused, and the out box is set to
  // 0 even on refusal.
  EXPECT_EQ(Entry<xtapi::xiof::FindItemByData>()(DocRef(), 1, kTag, seven, &box), xtapi::kParamError);
  EXPECT_EQ(Entry<xtapi::xiof::FindItemByData>()(DocRef(), 0, kTag, 4242, &box), xtapi::kParamError);
  EXPECT_EQ(Entry<xtapi::xiof::FindItemByData>()(-1, 0, kTag, seven, &box), xtapi::kParamError);
  EXPECT_EQ(box, 0);
}

TEST_F(ItemData, MasterPagesByNumberAndNotifications) {
  const auto gotoMaster = Entry<xtapi::xddl::ViewGotoMaster>();
  // One master spread: master page 1 (spread 3) exists, 2 does not, and a
  // refused number leaves the view where it was.
  EXPECT_EQ(gotoMaster(View(), 1), 0);
  EXPECT_EQ(open->views[0].masterPage, 1);
  EXPECT_EQ(gotoMaster(View(), 2), xtapi::kParamError);
  EXPECT_EQ(gotoMaster(View(), -1), xtapi::kParamError);
  EXPECT_EQ(open->views[0].masterPage, 1);
  EXPECT_EQ(gotoMaster(View(), 0), 0);
  EXPECT_EQ(open->views[0].masterPage, 0);

  // NotifyDocument takes the doc ref from GetDocRefFor and refuses 7; GetDocRefFor itself refuses
  // purpose 2.
  EXPECT_EQ(Entry<xtapi::xiof::NotifyDocument>()(DocRef()), 0);
  EXPECT_EQ(Entry<xtapi::xiof::NotifyDocument>()(7), xtapi::kParamError);
  std::int32_t ref = 0;
  EXPECT_EQ(Entry<xtapi::xiof::GetDocRefFor>()(open->docIds[0], 2, &ref), xtapi::kParamError);
  // CheckStatus returns the status it is given and records it as the host's lastError, for 0 as
  // for -50.
  EXPECT_EQ(Entry<xtapi::xiof::CheckStatus>()(0), 0);
  EXPECT_EQ(host.State().lastError, 0);
  EXPECT_EQ(Entry<xtapi::xiof::CheckStatus>()(-50), -50);
  EXPECT_EQ(host.State().lastError, -50);

  // An unknown box (77) answers 0 like a non-text box, not an error.
  EXPECT_EQ(Entry<xtapi::xbyl::IsTextBox>()(1), 1);
  EXPECT_EQ(Entry<xtapi::xbyl::IsTextBox>()(2), 0);  // a picture
  EXPECT_EQ(Entry<xtapi::xbyl::IsTextBox>()(77), 0);
  // Boxes 1 and 4 form a chain 1 then 4; the chain's ends and the unchained picture 2 answer 0.
  EXPECT_EQ(Entry<xtapi::xbyl::PreviousInChain>()(4), 1);
  EXPECT_EQ(Entry<xtapi::xbyl::PreviousInChain>()(1), 0);
  EXPECT_EQ(Entry<xtapi::xbyl::PreviousInChain>()(2), 0);
  EXPECT_EQ(Entry<xtapi::xbyl::NextInChain>()(1), 4);
  EXPECT_EQ(Entry<xtapi::xbyl::NextInChain>()(4), 0);
  EXPECT_EQ(Entry<xtapi::xbyl::NextInChain>()(2), 0);
  EXPECT_EQ(host.GetJournal().Details("previous-in-chain"), (std::vector<std::string>{"4 -> 1", "1 -> 0", "2 -> 0"}));
}

// The search, the chains and the lines are kept between calls: they follow
// every change of item data, and an edit of the structure makes them anew.
TEST_F(ItemData, KeptAnswersFollowDataChangesAndDeletions) {
  const std::uint32_t seven = Handle({0, 0, 0, 7});
  const auto set = Entry<xtapi::xiof::SetItemData>();
  // Each change of item data is seen by the next search: clearing box 6 lets 8 be found, and
  // setting 6 again puts it back in front.
  for (const std::int32_t box : {8, 6}) ASSERT_EQ(set(Owner(box), kTag, seven), 0);
  EXPECT_EQ(Find(kTag, {0, 0, 0, 7}), 6);
  ASSERT_EQ(set(Owner(6), kTag, 0), 0);
  EXPECT_EQ(Find(kTag, {0, 0, 0, 7}), 8);
  ASSERT_EQ(set(Owner(6), kTag, seven), 0);
  EXPECT_EQ(Find(kTag, {0, 0, 0, 7}), 6);

  // Deleting: an anchored box leaves its story with its character, the first
  // box of a chain hands its text on, a group's members are asked for.
  const auto remove = Entry<xtapi::xbgl::DeleteBox>();
  // Flags 0 are refused, as is the unknown box 77.
  EXPECT_EQ(remove(6, 0), xtapi::kParamError);
  EXPECT_EQ(remove(77, 1), xtapi::kParamError);
  // Deleting the anchored box 6 shortens story 1 by exactly one character, while the chain 1 then
  // 4 stays.
  const std::size_t length = open->project.FindStory(1)->Text().size();
  ASSERT_EQ(remove(6, 1), 0);
  EXPECT_EQ(open->project.FindStory(1)->Text().size(), length - 1);
  EXPECT_EQ(Find(kTag, {0, 0, 0, 7}), 8);
  EXPECT_EQ(Entry<xtapi::xbyl::PreviousInChain>()(4), 1);
  // Deleting the current box 1, the chain's first box, leaves 4 with no previous box and resets
  // the view's current box to 0; Check is then expected to report nothing.
  open->CurrentView().currentBox = 1;
  ASSERT_EQ(remove(1, 1), 0);
  EXPECT_EQ(Entry<xtapi::xbyl::PreviousInChain>()(4), 0);
  EXPECT_EQ(open->CurrentView().currentBox, 0);
  EXPECT_EQ(open->project.Check(), "");

  std::uint32_t members = 0;
  std::int32_t count = 0;
  const auto group = Entry<xtapi::xbgl::GetGroupMembers>();
  // Group 9's members come back as a handle of raw int32 ids, two of them here, so eight bytes are
  // copied out: 7 then 8.
  ASSERT_EQ(group(9, &members, &count), 0);
  ASSERT_EQ(count, 2);
  std::vector<std::int32_t> ids(2);
  std::memcpy(ids.data(), host.State().objects.handles.Find(members)->data(), 8);
  EXPECT_EQ(ids, (std::vector<std::int32_t>{7, 8}));
  // Box 3 is no group: the call is refused and the members handle is reset to 0.
  EXPECT_EQ(group(3, &members, &count), xtapi::kParamError);
  EXPECT_EQ(members, 0u);
  EXPECT_EQ(host.GetJournal().Details("delete-box"),
            (std::vector<std::string>{"6 flags=0 result=-50", "77 flags=1 result=-50", "6 flags=1 result=0",
                                      "1 flags=1 result=0"}));

  std::int32_t page = -1;
  const auto shown = Entry<xtapi::xddl::GetViewMasterPage>();
  // The view shows pages (0) until it goes to master page 1; an unknown view ref (12345) is
  // refused.
  ASSERT_EQ(shown(View(), &page), 0);
  EXPECT_EQ(page, 0);
  ASSERT_EQ(Entry<xtapi::xddl::ViewGotoMaster>()(View(), 1), 0);
  ASSERT_EQ(shown(View(), &page), 0);
  EXPECT_EQ(page, 1);
  EXPECT_EQ(shown(12345, &page), xtapi::kParamError);
}

TEST_F(ItemData, KeptAnswersOutliveTextEditsButNotMovedAnchoredItems) {
  const std::uint32_t seven = Handle({0, 0, 0, 7});
  const auto set = Entry<xtapi::xiof::SetItemData>();
  for (const std::int32_t box : {8, 6}) ASSERT_EQ(set(Owner(box), kTag, seven), 0);
  EXPECT_EQ(Find(kTag, {0, 0, 0, 7}), 6);
  xthost::model::Project& project = open->project;
  // Scans story 1's special runs for the one whose item is the given id and returns its character
  // position, or -1 when the item is not anchored there.
  const auto anchorOf = [&](std::int32_t item) {
    for (const xthost::model::SpecialRun& special : project.FindStory(1)->Specials()) {
      if (special.run.item == item) return special.position;
    }
    return -1;
  };
  // Inserting text ahead of the anchors keeps both the search answer and the chain.
  ASSERT_TRUE(project.InsertText(1, 0, u"New "));
  EXPECT_EQ(Find(kTag, {0, 0, 0, 7}), 6);
  EXPECT_EQ(Entry<xtapi::xbyl::PreviousInChain>()(4), 1);

  // A copy of the anchored box, data and all, stands before it in the text.
  const std::int32_t at = anchorOf(6);
  // Copies the single anchor character of box 6 to position 0 of story 1; the copy is a new item
  // that carries the data and now precedes 6 in the text, so the search finds it first.
  ASSERT_TRUE(project.CopyText(1, at, at + 1, 1, 0));
  const std::int32_t copy = project.FindStory(1)->AnchoredItems().front();
  ASSERT_NE(copy, 6);
  EXPECT_EQ(Find(kTag, {0, 0, 0, 7}), copy);
  // The anchor of 6 is looked up again because the copy shifted it; deleting from 0 through it
  // removes both anchored boxes, so the search falls back to 8.
  ASSERT_TRUE(project.DeleteText(1, 0, anchorOf(6) + 1));
  EXPECT_EQ(Find(kTag, {0, 0, 0, 7}), 8);
  EXPECT_EQ(project.Check(), "");
}

TEST_F(ItemData, NewTextBoxesAreMadeFromNewRecords) {
  const auto newRecord = Entry<xtapi::xbgl::NewBoxRecord>();
  const auto convert = Entry<xtapi::xbgl::ConvertBoundsForPage>();
  const auto create = Entry<xtapi::xbgl::CreateBoxFromRecord>();
  const auto release = Entry<xtapi::xbgl::UnlockBoxRecord>();
  xtapi::XTBoxRecord* record = nullptr;
  // An unsupported class and kind are refused and leave the record pointer null.
  EXPECT_EQ(newRecord(3, 6, &record), xtapi::kParamError);
  EXPECT_EQ(record, nullptr);
  ASSERT_EQ(newRecord(xtapi::xbgl::kNewTextBoxClass, xtapi::xbgl::kNewTextBoxKind, &record), 0);
  EXPECT_EQ(record->box, 0);
  EXPECT_EQ(record->shapeCode, xtapi::kShapeRectangle);
  // Only bottom and right are set; the bounds are expected back unchanged after conversion for
  // page 2 and creation.
  record->bottom = 0x280000;
  record->right = 0x280000;
  EXPECT_EQ(convert(View(), 9, record),
            xtapi::kParamError);  // the layout has two pages
  ASSERT_EQ(convert(View(), 2, record), 0);
  std::int32_t box = 0;
  // Creating fills in the record's box with the new id; the same record cannot make a second box,
  // and the refused call sets again to 0.
  ASSERT_EQ(create(DocRef(), record, &box), 0);
  EXPECT_EQ(record->box, box);
  std::int32_t again = -1;
  EXPECT_EQ(create(DocRef(), record, &again), xtapi::kParamError);  // made once
  EXPECT_EQ(again, 0);
  // After the record is unlocked, the new box is the last item of the second spread in the first
  // layout.
  EXPECT_EQ(release(record, 0), 0);
  EXPECT_EQ(open->project.layouts[0].spreads[1].items.back(), box);
  EXPECT_EQ(open->project.items.at(box).bounds, (xthost::model::Bounds{0, 0, 0x280000, 0x280000}));
  EXPECT_EQ(open->project.Check(), "");

  // A locked record of a box that exists makes no new box.
  xtapi::XTBoxRecord* locked = nullptr;
  // A locked record of existing box 1 can be neither converted nor created from, and once unlocked
  // no box record stays in host state.
  ASSERT_EQ(Entry<xtapi::xbgl::LockBoxRecord>()(0, 1, 1, &locked), 0);
  EXPECT_EQ(convert(View(), 1, locked), xtapi::kParamError);
  EXPECT_EQ(create(DocRef(), locked, &again), xtapi::kParamError);
  EXPECT_EQ(release(locked, 0), 0);
  EXPECT_TRUE(host.State().boxRecords.empty());
}

TEST_F(ItemData, HostStringsOfSixteenBitText) {
  const auto make = Entry<xtapi::hstr::NewHostString>();
  const char16_t text[] = u"Caf\u00e9";
  std::uint32_t string = 0;
  // The length counts bytes: four 16-bit units make 8, and the odd byte count 7 is refused.
  ASSERT_EQ(make(reinterpret_cast<const char*>(text), xtapi::kEncodingUtf16, 8, &string), 0);
  EXPECT_EQ(*host.State().objects.strings.Find(string), u"Caf\u00e9");
  EXPECT_EQ(make(reinterpret_cast<const char*>(text), xtapi::kEncodingUtf16, 7, &string), xtapi::kParamError);
}

}  // namespace
