// The batch settings file: a small ini file, named by the option
// BatchFilePath, that orders an unattended export or import of a folder. The
// idle loop asks it whether a run is ordered and may start; the end of a run is
// written back, the file archived under a time-stamped name and deleted.
#pragma once

#include <string>
#include <vector>

#include "CDataFile.h"

struct BatchKeyDescriptor {
  int keyId = 9;
  int sectionId = 3;
  int type = 6;
  std::string comment;
};

class BatchSettings {
 public:
  enum Key : int { kMode = 0, kRecursive, kWaitOnIdle, kSource, kTarget, kPdfDir, kCount, kTotal, kActive };
  enum Mode : int { kNone = 0, kExport = 1, kImport = 2, kDone = 3 };

  // The settings of the run.
  static BatchSettings& Instance();

  bool Load();
  // Drops the loaded order without writing it back: it belongs to another
  // instance, which may finish and remove it while this one still holds it.
  void Forget();
  std::string GetFileName() const { return filePath_; }

  BatchKeyDescriptor FindKey(int keyId) const;
  std::string SectionOfKey(int keyId) const;
  int TypeOfKey(int keyId) const { return FindKey(keyId).type; }
  std::string CommentOfKey(int keyId) const { return FindKey(keyId).comment; }
  // The file's value, "" when missing (no default).
  std::string GetValueText(int keyId) const;

  int GetMode() const;
  bool IsRecursive() const { return GetBool(kRecursive); }
  bool IsWaitOnIdle() const { return GetBool(kWaitOnIdle); }
  bool ReadActive() const { return GetBool(kActive); }
  // Keys 3-5: the value, "" for a single blank; "" for any other key.
  std::string GetPathValue(int keyId) const;
  void GetPaths(std::string& source, std::string& target, std::string& pdfDir) const;

  bool IsValid() const;
  bool IsRunning() const;
  bool IsActive() const;
  bool MarkStarted() const { return IsRunning(); }

  bool SetValue(int keyId, const std::string& value, bool mayCreate, bool save);
  bool SetMode(int mode, bool mayCreate, bool save);
  bool SetActive(bool active, bool mayCreate, bool save);
  bool SetCount(int count, bool mayCreate, bool save);
  bool SetTotal(int total, bool mayCreate, bool save);
  bool SaveAs(const std::string& fileName, bool save);

  bool UpdateRunState(bool finish);
  bool FinishRun();
  // A run stopped by a request to stop the process: the order is marked
  // inactive and moved to InterruptedPath(), where no start of the host
  // takes it up again by itself; later writes of the settings go there.
  bool InterruptRun();
  static std::string InterruptedPath(const std::string& orderPath) { return orderPath + ".interrupted"; }

  // Set when the settings' folder exists at start and after each run that
  // ended with WaitOnIdle; the idle loop then waits for the next order.
  bool WaitOnIdleRun() const { return waitOnIdleRun_; }
  void SetWaitOnIdleRun(bool wait) { waitOnIdleRun_ = wait; }

 private:
  bool GetBool(int keyId) const;
  std::string KeyName(int keyId) const;

  std::vector<BatchKeyDescriptor> descriptors_;
  CDataFile data_;
  bool loaded_ = false;
  std::string filePath_;
  bool waitOnIdleRun_ = false;
};

// Deletes a file, trying again `retries` times 20 ms apart; false at once when
// the path does not exist (`isFolder` is handed to that test).
bool DeleteFileRetry(const std::string& path, int retries, bool* isFolder = nullptr);
