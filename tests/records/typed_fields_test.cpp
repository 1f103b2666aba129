// Typed fields: the stored bytes of every element type, type checks on
// opening, strings too long to count, reads that end early, the code file's
// lifetime under counted handles, the first interface form, and final
// writes that fail.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kvl/code_folder.h"
#include "kvl/failure_report.h"
#include "kvl/kvl_folder.h"
#include "kvl/records.h"
#include "records_test_support.h"
#include "sandbox.h"
#include "storage_test_support.h"

namespace {

using namespace records_test;
using kvl::KVL_Handle;
using kvl::KVL_InFolder2;
using kvl::KVL_OutFolder2;
using storage_test::ErrorOf;
using testing_support::Sandbox;

// A root stream's name in the code file.
std::string Composed(const std::string& name) { return "\x01" + name; }

// Writes the raw stream "name" (index 0) into the root folder of a new
// C:\c.kvl, bypassing the typed layer.
void WriteRawStreams(const std::vector<std::pair<std::string, std::string>>& streams) {
  cf_test::WriteCodeFile(false, [&](kvl::CF_OutStorage& file) {
    const auto root = kvl::CreateCodeFolder(file);
    for (const auto& [name, bytes] : streams) cf_test::PutAll(*root->CreateStream(name.c_str(), 0, kvl::CF_Raw), bytes);
    root->Finish();
  });
}

struct FieldCase {
  std::string name;
  std::function<void(KVL_OutFolder2&)> write;
  std::function<void(KVL_InFolder2&)> check;
  std::string bytes;
};

template <typename T>
FieldCase Case(const std::string& name, const std::vector<T>& values, const std::string& bytes) {
  return {name,
          [=](KVL_OutFolder2& folder) { Put(*folder.CreateField(typeid(T), name.c_str(), 0), values); },
          [=](KVL_InFolder2& folder) {
            const auto field = folder.OpenField(typeid(T), name.c_str(), 0);
            ASSERT_TRUE(field) << name;
            EXPECT_EQ(field->Type(), typeid(T));
            EXPECT_EQ(Get<T>(*field, static_cast<std::uint32_t>(values.size() + 1)), values) << name;
          },
          bytes};
}

TEST(TypedFields, EachElementTypeIsStoredAsItsBytes) {
  Sandbox box;
  kvl::Variant text("ab");
  const std::vector<FieldCase> cases = {
      Case<bool>("bool", {true, false}, "01 00 01 00"),
      Case<char>("char", {'a', '\xFF'}, "02 00 61 FF"),
      Case<unsigned char>("uchar", {1, 255}, "03 00 01 FF"),
      Case<std::int16_t>("short", {1, -2}, "04 00 01 00 FE FF"),
      Case<std::uint16_t>("ushort", {0x1234, 0xFFFF}, "05 00 34 12 FF FF"),
      Case<std::int32_t>("long", {1, -1}, "06 00 01 00 00 00 FF FF FF FF"),
      Case<std::uint32_t>("ulong", {0x89ABCDEF}, "07 00 EF CD AB 89"),
      Case<float>("float", {1.0f, -0.5f}, "08 00 00 00 80 3F 00 00 00 BF"),
      Case<double>("double", {-2.0}, "09 00 00 00 00 00 00 00 00 C0"),
      Case<std::string>("string", {"ab", ""}, "0A 00 02 00 61 62 00 00"),
      Case<std::u16string>("wstring", {u"ab", u""}, "0B 00 02 00 61 00 62 00 00 00"),
      Case<kvl::Variant>("variant", {kvl::Variant(std::uint16_t{1}), text},
                         "0C 00 32 08 01 00 25 04 03 00 00 00 61 62 00"),
  };
  WriteFolder(false, [&](KVL_OutFolder2& root) {
    for (const FieldCase& c : cases) c.write(root);
    // A type outside the table is stored as the bytes passed.
    const auto raw = root.CreateField(typeid(std::int64_t), "raw", 0);
    EXPECT_EQ(raw->Type(), typeid(void));
    dynamic_cast<kvl::outstream<void>&>(*raw).PutData("xyz", 3);
  });

  for (const FieldCase& c : cases) EXPECT_EQ(Hex(StoredBytes(Composed(c.name))), c.bytes) << c.name;
  EXPECT_EQ(Hex(StoredBytes(Composed("raw"))), "00 00 78 79 7A");

  const KVL_Handle<KVL_InFolder2> root = ReadFolder();
  ASSERT_TRUE(root);
  for (const FieldCase& c : cases) c.check(*root);
  EXPECT_FALSE(root->OpenField(typeid(std::int64_t), "raw", 0));
  const auto raw = root->OpenField(typeid(void), "raw", 0);
  ASSERT_TRUE(raw);
  char bytes[8] = {};
  EXPECT_EQ(dynamic_cast<kvl::instream<void>&>(*raw).GetData(bytes, sizeof bytes), 3u);
  EXPECT_EQ(std::string(bytes, 3), "xyz");
}

TEST(TypedFields, OpeningChecksTheStoredType) {
  Sandbox box;
  WriteFolder(false, [](KVL_OutFolder2& root) {
    Put<std::u16string>(*root.CreateField(typeid(std::u16string), "text", 0), {u"ab", u""});
  });
  {
    const auto root = ReadFolder();
    EXPECT_FALSE(root->OpenField(typeid(std::string), "text", 0));
    EXPECT_FALSE(root->OpenField(typeid(std::u16string), "text", 1));
    EXPECT_FALSE(root->OpenField(typeid(std::u16string), "missing", 0));
    const auto text = root->OpenField(typeid(std::u16string), "text", 0);
    ASSERT_TRUE(text);
    EXPECT_EQ(Get<std::u16string>(*text, 3), (std::vector<std::u16string>{u"ab", u""}));
  }

  // Damaged fields: absent when the code cannot be read or names no type;
  // a read that ends inside an element reports the whole ones.
  WriteRawStreams({{"empty", ""},
                   {"half", "\x06"},
                   {"code13", std::string("\x0D\x00", 2)},
                   {"short", std::string("\x06\x00" "\x01\x00\x00\x00" "\x02", 7)},
                   {"cut", std::string("\x0B\x00" "\x01\x00" "a\x00" "\x05\x00" "b", 9)}});
  const auto root = ReadFolder();
  EXPECT_FALSE(root->OpenField(typeid(void), "empty", 0));
  EXPECT_FALSE(root->OpenField(typeid(std::int32_t), "half", 0));
  EXPECT_FALSE(root->OpenField(typeid(void), "code13", 0));
  const auto shortField = root->OpenField(typeid(std::int32_t), "short", 0);
  ASSERT_TRUE(shortField);
  EXPECT_EQ(Get<std::int32_t>(*shortField, 3), std::vector<std::int32_t>{1});
  const auto cut = root->OpenField(typeid(std::u16string), "cut", 0);
  ASSERT_TRUE(cut);
  EXPECT_EQ(Get<std::u16string>(*cut, 2), std::vector<std::u16string>{u"a"});
}

TEST(TypedFields, StringsLongerThanTheLengthCountAreRefused) {
  Sandbox box;
  const std::u16string longest(0xFFFF, u'w');
  WriteFolder(false, [&](KVL_OutFolder2& root) {
    const auto wide = root.CreateField(typeid(std::u16string), "wide", 0);
    EXPECT_EQ(ErrorOf([&] { Put<std::u16string>(*wide, {u"kept?", std::u16string(0x10000, u'x')}); }),
              kvl::OLE_ErrorInvalidArgument);
    Put<std::u16string>(*wide, {longest});
    const auto narrow = root.CreateField(typeid(std::string), "narrow", 0);
    EXPECT_EQ(ErrorOf([&] { Put<std::string>(*narrow, {std::string(70000, 'x')}); }), kvl::OLE_ErrorInvalidArgument);
  });
  // Nothing of a refused call was stored.
  EXPECT_EQ(Hex(StoredBytes(Composed("narrow"))), "0A 00");
  const auto root = ReadFolder();
  const auto wide = root->OpenField(typeid(std::u16string), "wide", 0);
  EXPECT_EQ(Get<std::u16string>(*wide, 2), std::vector<std::u16string>{longest});
}

TEST(TypedFields, HandlesShareObjectsAndKeepTheCodeFileOpen) {
  Sandbox box;
  {
    const kvl::OLEStorage root(kPath, kvl::CD_OpenCreate);
    KVL_Handle<KVL_OutFolder2> folder = kvl::CreateKVLFolder2(kvl::OLEStorage(root, kText, kvl::CD_OpenCreate), false);
    KVL_Handle<kvl::KVL_OutStream2> field = folder->CreateField(typeid(std::int32_t), "late", 0);
    EXPECT_EQ(field->AddRef(), 2u);
    EXPECT_EQ(field->Release(), 1u);
    KVL_Handle<kvl::KVL_OutStream2> copy = field;
    // A handle assigned to itself keeps its object (through an alias, so
    // that no compiler takes it for a slip).
    const KVL_Handle<kvl::KVL_OutStream2>& same = copy;
    copy = same;
    field = nullptr;
    // The root goes first; the field still writes into the open code file.
    folder = nullptr;
    Put<std::int32_t>(*copy, {42});
  }
  const auto root = ReadFolder();
  EXPECT_EQ(Get<std::int32_t>(*root->OpenField(typeid(std::int32_t), "late", 0), 2), std::vector<std::int32_t>{42});
}

// The first form hands each object to a processor and reports absence as
// false without a call.
TEST(TypedFields, FirstFormHandsObjectsToProcessors) {
  Sandbox box;
  struct WriteLong final : kvl::KVL_OutStreamProcessor {
    void Call(kvl::KVL_OutStream& field) override {
      const std::int32_t value = 7;
      dynamic_cast<kvl::outstream<std::int32_t>&>(field).PutData(&value, 1);
    }
  } writeLong;
  struct WriteSub final : kvl::KVL_OutFolderProcessor {
    explicit WriteSub(WriteLong& field) : m_field(field) {}
    void Call(kvl::KVL_OutFolder& folder) override { folder.ProcessField(m_field, typeid(std::int32_t), "x", 0); }
    WriteLong& m_field;
  } writeSub(writeLong);
  struct WriteRoot final : kvl::KVL_OutFolderProcessor {
    explicit WriteRoot(WriteSub& sub) : m_sub(sub) {}
    void Call(kvl::KVL_OutFolder& folder) override { folder.ProcessFolder(m_sub, "sub", 2); }
    WriteSub& m_sub;
  } writeRoot(writeSub);
  {
    const kvl::OLEStorage root(kPath, kvl::CD_OpenCreate);
    kvl::CreateKVLFolder(writeRoot, kvl::OLEStorage(root, kText, kvl::CD_OpenCreate), false);
  }

  struct ReadLong final : kvl::KVL_InStreamProcessor {
    bool Call(kvl::KVL_InStream& field) override {
      ++calls;
      return dynamic_cast<kvl::instream<std::int32_t>&>(field).GetData(&value, 1) == 1;
    }
    int calls = 0;
    std::int32_t value = 0;
  } readLong;
  struct ReadSub final : kvl::KVL_InFolderProcessor {
    explicit ReadSub(ReadLong& field) : m_field(field) {}
    bool Call(kvl::KVL_InFolder& folder) override {
      ++calls;
      EXPECT_FALSE(folder.ProcessField(m_field, typeid(std::int16_t), "x", 0));
      EXPECT_FALSE(folder.ProcessField(m_field, typeid(std::int32_t), "y", 0));
      return folder.ProcessField(m_field, typeid(std::int32_t), "x", 0);
    }
    ReadLong& m_field;
    int calls = 0;
  } readSub(readLong);
  struct NoBundle final : kvl::KVL_InBundleProcessor {
    bool Call(kvl::KVL_InBundle&) override {
      ADD_FAILURE() << "a folder without the record's columns is no bundle";
      return false;
    }
  };
  struct ReadRoot final : kvl::KVL_InFolderProcessor {
    explicit ReadRoot(ReadSub& sub) : m_sub(sub) {}
    bool Call(kvl::KVL_InFolder& folder) override {
      EXPECT_FALSE(folder.ProcessFolder(m_sub, "sub", 3));
      NoBundle noBundle;
      EXPECT_FALSE(folder.ProcessBundle(noBundle, kvl::KVL_NumberedString(), "sub", 2));
      return folder.ProcessFolder(m_sub, "sub", 2);
    }
    ReadSub& m_sub;
  };
  const kvl::OLEStorage root(kPath, kvl::CD_OpenRead);
  ReadRoot readRoot(readSub);
  EXPECT_TRUE(kvl::OpenKVLFolder(readRoot, kvl::OLEStorage(root, kText, kvl::CD_OpenRead)));
  EXPECT_EQ(readSub.calls, 1);
  EXPECT_EQ(readLong.calls, 1);
  EXPECT_EQ(readLong.value, 7);
}

// FinishContainer raises what the final writes hit; a tree completed only
// by its releases reports it as a warning and throws nothing.
TEST(TypedFields, FinishContainerRaisesAFailedFinalWrite) {
  Sandbox box;
  static std::vector<int> warnings;
  kvl::SetWarningMessenger([](const kvl::FilterException& report) { warnings.push_back(report.Id()); });
  const std::string data = storage_test::Pattern(300000);
  {
    const kvl::OLEStorage root(kPath, kvl::CD_OpenCreate);
    const auto folder = kvl::CreateKVLFolder2(kvl::OLEStorage(root, kText, kvl::CD_OpenCreate), false);
    Put(*folder->CreateField(typeid(char), "big", 0), std::vector<char>(data.begin(), data.end()));
    const storage_test::FileSizeCap cap(std::filesystem::file_size(box.Native(kPath)));
    EXPECT_EQ(ErrorOf([&] { folder->FinishContainer(); }), kvl::OLE_ErrorMediumFull);
  }

  warnings.clear();
  {
    const kvl::OLEStorage root("C:\\d.kvl", kvl::CD_OpenCreate);
    auto folder = kvl::CreateKVLFolder2(kvl::OLEStorage(root, kText, kvl::CD_OpenCreate), false);
    Put(*folder->CreateField(typeid(char), "big", 0), std::vector<char>(data.begin(), data.end()));
    const storage_test::FileSizeCap cap(std::filesystem::file_size(box.Native("C:\\d.kvl")));
    folder = nullptr;
  }
  kvl::SetWarningMessenger(nullptr);
  ASSERT_FALSE(warnings.empty());
  EXPECT_EQ(warnings.front(), kvl::OLE_ErrorMediumFull);
}

TEST(TypedFields, FinishedTreeReadsBackWhole) {
  Sandbox box;
  KVL_Handle<kvl::KVL_OutStream2> kept;
  WriteFolder(true, [&](KVL_OutFolder2& root) {
    const auto sub = root.CreateFolder("sub", -1);
    kept = sub->CreateField(typeid(double), "d", 5);
    Put<double>(*kept, {0.25, 1e300});
  });
  // Held past the container's finish: finished with it, so it neither
  // writes nor has anything left to write when released. The file, still
  // open through it, is already complete on disk.
  EXPECT_EQ(ErrorOf([&] { Put<double>(*kept, {3.0}); }), kvl::OLE_ErrorReverted);
  EXPECT_TRUE(ReadFolder()->OpenFolder("sub", -1));
  EXPECT_EQ(ErrorOf([&] { kept = nullptr; }), 0);
  const auto root = ReadFolder();
  const auto sub = root->OpenFolder("sub", -1);
  ASSERT_TRUE(sub);
  EXPECT_FALSE(root->OpenFolder("sub", 0));
  EXPECT_EQ(Get<double>(*sub->OpenField(typeid(double), "d", 5), 3), (std::vector<double>{0.25, 1e300}));
}

// Folder objects come and go in any order while a tree is written, refused
// ones among them, and the last one held keeps the code file open after
// the root went: every folder reads back with its own field.
TEST(TypedFields, FoldersComeAndGoInAnyOrder) {
  constexpr int kCount = 40;
  Sandbox box;
  KVL_Handle<KVL_OutFolder2> last;
  {
    const kvl::OLEStorage file(kPath, kvl::CD_OpenCreate);
    KVL_Handle<KVL_OutFolder2> root = kvl::CreateKVLFolder2(kvl::OLEStorage(file, kText, kvl::CD_OpenCreate), false);
    std::vector<KVL_Handle<KVL_OutFolder2>> held;
    for (int i = 0; i < kCount; ++i) {
      EXPECT_EQ(ErrorOf([&] { root->CreateFolder("bad\x01", i); }), kvl::OLE_ErrorInvalidName);
      held.push_back(root->CreateFolder("f", i));
      const std::int32_t value = 1000 + i;
      held.back()->CreateFolder("inner", 0)->WriteField(typeid(std::int32_t), "v", 0, &value, 1);
      // Every third step lets an earlier folder go, out of order.
      if (i % 3 == 2) held[static_cast<std::size_t>(i / 3)] = nullptr;
    }
    last = held.back();
    held.clear();
    root = nullptr;
  }
  last->FinishContainer();
  last = nullptr;
  const auto root = ReadFolder();
  for (int i = 0; i < kCount; ++i) {
    const auto folder = root->OpenFolder("f", i);
    ASSERT_TRUE(folder) << i;
    const auto inner = folder->OpenFolder("inner", 0);
    ASSERT_TRUE(inner) << i;
    std::int32_t value = 0;
    EXPECT_EQ(inner->ReadLongs("v", 0, &value, 1), 1u) << i;
    EXPECT_EQ(value, 1000 + i) << i;
  }
  EXPECT_FALSE(root->OpenFolder("bad\x01", 0));
}

}  // namespace
