// QuarkDoc: a counted handle on one open host project, made on the current
// document. Every operation that acts on its document first makes it the
// current one, since host calls work on the front document. A document that
// the plug-in opened itself can be closed when the last reference goes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "QAPI/QFontList.h"
#include "XTension/RefObject.h"
#include "xtapi/documents.h"
#include "xtapi/filespec.h"

class QuarkDoc : public RefObject {
 public:
  // On the current document.
  QuarkDoc();
  ~QuarkDoc() override;

  // Opens the file and answers a handle on the document that became current;
  // null when the open failed or the current document did not change. The
  // host's answer to the open in `status` when asked for.
  static Ref<QuarkDoc> Open(const xtapi::XTFileSpec& spec, bool secondMode, xtapi::XTStatus* status = nullptr);

  // Makes this document current; answers the document that was current
  // before (kNoDocument when there was none, and then nothing changes).
  std::uint16_t Activate();
  // kNoRecord when no document is current.
  xtapi::XTStatus GetFileSpec(xtapi::XTFileSpec& spec);
  // Whether the project was changed since it was last saved.
  bool GetViewFlag();
  bool InitialDocFlag() const { return initialDocFlag_; }
  void RebuildFontList();
  const xtapi::XTDocRecord* GetDocInfo();
  // Saves the project into the current conversion's file (retrying once when
  // the host reports a duplicate), or to its own file when the host reports
  // it busy; answers whether the save succeeded.
  bool Save();
  // Saves unless a batch run or server mode is on.
  void SaveInteractive();

  std::uint16_t DocId() const { return docId_; }
  void SetDocId(std::uint16_t docId) { docId_ = docId; }
  bool CloseOnRelease() const { return closeOnRelease_; }
  void SetCloseOnRelease(bool close) { closeOnRelease_ = close; }
  // Null when it could not be built.
  const QFontList* FontList() const { return fontList_.get(); }

 private:
  std::uint16_t docId_;
  bool closeOnRelease_ = false;
  bool initialDocFlag_;
  std::unique_ptr<QFontList> fontList_;
};

// The documents the plug-in opened for its own work; CloseOwnDocuments
// closes them without saving and forgets them; CloseOpenedDocuments does
// that, then saves `project` unless the run is unattended (a batch run or
// server mode).
std::vector<std::uint16_t>& OpenedDocuments();
void CloseOwnDocuments();
void CloseOpenedDocuments(QuarkDoc& project);
