#include "Filter/Exporter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "Filter/CodePage_DN.h"
#include "Filter/Filter_DN.h"
#include "Filter/Hidden.h"
#include "Filter/NumberText.h"
#include "Mixer/BoxModel.h"
#include "Mixer/HostQueries.h"
#include "PluginOptions.h"
#include "QAPI/HostCall.h"
#include "QAPI/HostObjects.h"
#include "ReportLog.h"
#include "XTension/DebugReport.h"
#include "XTension/DurnoException.h"
#include "XTension/DurnoInterface.h"
#include "XTension/ProgressWindow.h"
#include "xtapi/files.h"
#include "xtapi/text.h"

namespace {

constexpr char16_t kParagraphEnd = 13;

// Lines of the internal-error reports.
constexpr int kAnchorRefusedLine = 247;
constexpr int kEmptyReadLine = 415;

bool MultiDoc() { return DurnoInterface::Instance().IsMultiDocMode(); }

// Read once, at the first story of the process.
bool SkipProcessHidden() {
  static const bool skip = GlobalPluginOptions().IsSkipProcessHidden();
  return skip;
}

std::u16string Wide(const char* text) { return std::u16string(text, text + std::strlen(text)); }

// A number in decimal, NUL-terminated, without making a string.
std::array<char16_t, 16> DecimalText(std::int32_t value) {
  char digits[12];
  const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
  std::array<char16_t, 16> text{};
  std::copy(digits, written.ptr, text.begin());
  return text;
}

std::u16string StoryTypeText(std::int32_t kind, std::int32_t index) {
  const char* const names[] = {"layout_prn", "layout_web", "layout_cur"};
  char text[64];
  std::snprintf(text, sizeof text, "%s%d", names[kind - 1], static_cast<int>(index));
  return Wide(text);
}

}  // namespace

// The run's opcode: its kind, or for an object run the opcode the host
// stores there.
std::uint32_t RunOpcode(StoryText& story, const StoryText::RunCursor& cursor, std::uint32_t kind) {
  std::uint32_t opcode = kind;
  if (kind == xtapi::kRunFlagObject) {
    story.RefreshIfStale();
    qapi::HostCall<xtapi::xtyg::GetRunOpcode>(story.story, cursor.position, story.TextRef(), &opcode);
  }
  return opcode;
}

void CheckAnchor(StoryText& story, const StoryText::RunCursor& cursor, std::int32_t box) {
  story.RefreshIfStale();
  if (qapi::HostCall<xtapi::xtyg::AnchoredItemAt>(story.TextRef(), cursor.position, box) == 0) {
    ReportInternalError("Exporter", kAnchorRefusedLine);
  }
}

// ---- Exporter ---------------------------------------------------------------

Exporter::Exporter(Ref<QuarkDoc> project, Ref<DN_KVL::Export::IDoc> doc, ParagraphIds* ids)
    : mProject(std::move(project)), mDoc(std::move(doc)), mIds(ids) {
  mStoryCount = mMapper.Analyse();
}

Exporter::~Exporter() {
  mDoc.Reset();
  mProject.Reset();
}

std::unique_ptr<Exporter> Exporter::Create(Ref<QuarkDoc> project, Ref<DN_KVL::Export::IDoc> doc,
                                           ParagraphIds* ids) {
  if (!project || !doc) return nullptr;
  try {
    return std::unique_ptr<Exporter>(new Exporter(std::move(project), std::move(doc), ids));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::shared_ptr<const QFontList> Exporter::Fonts() const {
  // The project outlives every run of this exporter; the list is only lent.
  return std::shared_ptr<const QFontList>(std::shared_ptr<const QFontList>(), mProject->FontList());
}

void Exporter::Run() {
  ForEachStory([this](std::int32_t number, std::int32_t box) { ExportStory(number, box); });
}

void Exporter::ForEachStory(const std::function<void(std::int32_t number, std::int32_t box)>& visit) {
  const auto count = static_cast<std::uint32_t>(mStoryCount);
  for (std::int32_t number = 0;; ++number) {
    const std::int32_t box = mMapper.FindBox(number);
    if (box == 0) break;
    if (!MultiDoc() && count > 0 && Progress()) {
      Progress()->SetValue(30 + (40 * static_cast<std::uint32_t>(number)) / count);
    }
    visit(number, box);
  }
}

bool Exporter::TakeParagraphId(StoryText& story, std::int32_t position, std::int32_t& id) {
  char buffer[10] = {};
  ReadStoryChars(story, position, 9, buffer);
  id = -1;
  // The marker's number as "%8d" reads it; the buffer holds no more than
  // eight characters after the marker's first.
  if (!LeadingDecimal(buffer + 1, id)) return false;
  if (id > mHighestId) mHighestId = id;
  if (id == -1 || !mIds) return false;
  return mIds->Add(id);
}

void Exporter::ExportStory(std::int32_t number, std::int32_t box) {
  StoryText story(box);
  Ref<DN_KVL::Export::IStory> container = mDoc->CreateStory(number);
  if (mKind >= kPrintLayout && mKind <= kCurrentLayout) {
    container->AddAttr(u"story_type", StoryTypeText(mKind, mIndex).c_str());
  }

  std::int16_t masterIndex = 0;
  BoxClass boxClass{};
  if (box != 0) {
    if (GlobalPluginOptions().GetMasterPageMode() == 1) {
      const ct_Box record(box, false);
      boxClass = ClassifyBox(record, nullptr);
      if (boxClass == BoxClass::UsedMaster) {
        container->AddAttr(u"story_sub_type", u"master_page");
      } else if (boxClass == BoxClass::UnusedMaster) {
        container->AddAttr(u"story_sub_type", u"master_page_no_use");
        masterIndex = StoryPageOfIndex(mMapper, number);
      }
    } else if (HostIsOnMasterPage(box)) {
      if (!mMapper.mOnMasterPage) {
        container->AddAttr(u"story_sub_type", u"master_page");
      } else {
        container->AddAttr(u"story_sub_type", u"master_page_no_use");
        masterIndex = StoryPageOfIndex(mMapper, number);
      }
    }
  }
  if (DurnoInterface::Instance().IsExtendedMode()) WriteLayerAttrs(box, container, false, false);
  mPlacement.WriteParagraphAttrs(box, &story, *container, 0, 0, masterIndex, false, mMapper);
  const bool skipHidden = SkipProcessHidden();

  const std::u16string_view text = story.WideText();
  const std::shared_ptr<const QFontList> fonts = Fonts();
  const bool notMac = !mProject->InitialDocFlag();
  Ref<DN_KVL::Export::IPara> para;
  std::int32_t paragraph = 0;
  std::int32_t first = 0;
  std::int32_t last = 0;
  const auto finish = [&] {
    mPlacement.WriteParagraphAttrs(box, &story, *para, first, last, masterIndex, true, mMapper);
    para.Reset();
    ++paragraph;
  };
  StoryText::RunCursor cursor;
  for (cursor.Begin(story); cursor.HasMore();) {
    if (!para) {
      para = container->CreatePara(paragraph, -1);
      first = cursor.position;
    }
    const auto kind = static_cast<std::uint32_t>(cursor.Current());
    // What the analysis read of a marker or object run here (its opcode and
    // where its text run ends) is not asked of the host again.
    std::uint32_t opcode = kind;
    std::int32_t knownEnd = -1;
    if (kind != xtapi::kRunFlagText) {
      std::uint32_t keptOpcode = 0;
      if (!mMapper.mHidden || !mMapper.mHidden->KnownRun(story, cursor.position, kind, keptOpcode, knownEnd)) {
        opcode = RunOpcode(story, cursor, kind);
      } else if (kind == xtapi::kRunFlagObject) {
        opcode = keptOpcode;
      }
    }
    std::int32_t end = cursor.RunEnd();
    // The run's character attributes, made for the runs that write them,
    // with the export's colours and formats.
    const auto runAttribs = [&] { return Attribs(cursor, fonts, notMac, mMapper.PrivateId(cursor.CurrentChar())); };
    const auto shared = [this](Attribs& attribs) -> Attribs& {
      attribs.UseColours(mColours);
      attribs.UseFormats(mFormats);
      return attribs;
    };
    if (opcode == xtapi::kRunFlagText) {
      if (boxClass == BoxClass::LinkedAutotext) {
        LogTrace(ct_Box(box, false), "Export => skipping autotext box", -1);
      } else if (!TextRunWritesNothing(cursor)) {
        // A run that writes nothing (a paragraph end in a format of its
        // own) makes no attributes either.
        Attribs attribs = runAttribs();
        ExportTextRun(para, cursor, shared(attribs));
      }
    } else if (opcode == xtapi::kAnchoredItemOpcode) {
      CheckAnchor(story, cursor, box);
      WriteAnchoredObject(para, cursor, mMapper);
    } else if (opcode >= xtapi::kRunFlagPageLast && opcode <= xtapi::kRunFlagPageNext) {
      Attribs attribs = runAttribs();
      WritePageNumberRun(para, cursor, shared(attribs));
    } else if (opcode == xtapi::kParagraphIdOpcode) {
      std::int32_t id = -1;
      if (TakeParagraphId(story, cursor.position, id)) {
        para->AddAttr(u"uniqID", DecimalText(id).data());
      }
    } else if (skipHidden) {
      ReportLog() << "*** Object(s) not been exported: para=" << paragraph << "  opcode=" << opcode << '\n';
      ReportLog().flush();
    } else {
      Attribs attribs = runAttribs();
      WriteRefPoints(para, cursor, shared(attribs), mMapper);
    }
    // What a marker fences, and the rest of an opcode run, is written with
    // it or not at all: never as text.
    if (kind == xtapi::kRunFlagText) {
      cursor.Next();
    } else {
      end = SkipTextRun(cursor, nullptr, knownEnd);
    }
    last = end;
    if (end > 0 && end <= static_cast<std::int32_t>(text.size()) &&
        text[static_cast<std::size_t>(end) - 1] == kParagraphEnd) {
      finish();
    }
  }
  if (para) finish();
  // The paragraph after the last paragraph end holds nothing and is still
  // one of the story's paragraphs, as the one paragraph of an empty story
  // is; neither has a place of its own.
  if (paragraph == 0 || text.back() == kParagraphEnd) container->CreatePara(paragraph, -1);
}

// ---- Writer -----------------------------------------------------------------

Writer::Writer(const xtapi::XTFileSpec& spec, ProgressWindow* progress) : mProgress(progress) {
  qapi::HostFileObject object;
  xtapi::XTStatus status = qapi::HostCall<xtapi::xfjo::NewEmptyFileObject>(object.Out());
  if (status == xtapi::kNoError) status = qapi::HostCall<xtapi::xfjo::SetFileObjectSpec>(object.Value(), &spec);
  if (status == xtapi::kNoError) {
    status = qapi::HostCall<xtapi::xfjo::OpenFile>(object.Value(), xtapi::xfjo::kReadPermission, xtapi::kHostCreator,
                                                   &mFile);
  }
  if (status != xtapi::kNoError || mFile == 0) {
    mStatus = static_cast<std::int16_t>(status != xtapi::kNoError ? status : xtapi::kIoError);
    mFile = 0;
    mFailed = true;
    const std::string name(spec.name, strnlen(spec.name, sizeof spec.name));
    ReportError(DurnoException(kErrFileOpen, name.c_str()));
  }
}

Writer::~Writer() {
  if (mFile != 0) DebugCheck(qapi::HostCall<xtapi::xfjo::CloseFile>(mFile));
  if (!MultiDoc() && mProgress) mProgress->SetValue(85);
}

std::uint32_t Writer::Read(void* buffer, std::uint32_t count) {
  if (!MultiDoc() && mProgress) {
    mProgress->SetValue(static_cast<std::uint32_t>(25.0 / (mReads + 10000.0) * mReads + 70.0));
  }
  mReads += 1.0;
  // Nothing more comes from a file that ended or never opened.
  if (mStatus == xtapi::kEndOfFile || mFile == 0) return 0;
  auto wanted = static_cast<std::int32_t>(std::min<std::uint32_t>(count, 0x7FFFFFFF));
  const xtapi::XTStatus status = qapi::HostCall<xtapi::xfjo::ReadFile>(mFile, &wanted, buffer);
  mStatus = static_cast<std::int16_t>(status);
  const auto got = static_cast<std::uint32_t>(wanted < 0 ? 0 : wanted);
  if (status == xtapi::kEndOfFile) {
    // The next call reads again and finds the end.
    if (got > 0) mStatus = 0;
  } else if (status != xtapi::kNoError) {
    mFailed = true;
    ReportError(DurnoException(kErrFileRead, ""));
    // A refused read ends the file: the container must not keep asking.
    mStatus = xtapi::kEndOfFile;
  } else if (got == 0 && count > 0) {
    ReportInternalError("Exporter", kEmptyReadLine);
    // The container takes an empty read for the end: the project it would
    // store is cut short.
    mFailed = true;
    mStatus = xtapi::kEndOfFile;
  }
  return got;
}

std::uint32_t Writer::Size() {
  if (mFile == 0) return 0;
  std::int32_t size = 0;
  if (qapi::HostCall<xtapi::xfjo::GetFileEnd>(mFile, &size) != xtapi::kNoError || size < 0) return 0;
  return static_cast<std::uint32_t>(size);
}
