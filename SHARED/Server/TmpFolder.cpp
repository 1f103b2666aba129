#include <string>

#include "CnvTools/PathFunctions.h"
#include "ConversionBase.h"
#include "DateTime.h"
#include "PluginOptions.h"
#include "ServerTrace.h"
#include "WriteLog.h"
#include "platform/win_files.h"
#include "platform/win_system.h"

namespace {

constexpr int kWarning = 6;
constexpr const char* kIncoming = "incoming";
// The job folder's name is 36 characters: "ORVA_", a 14-digit time stamp,
// "_" and the letters.
constexpr std::size_t kNameLetters = 16;
// A name taken already is tried again with other letters; 26^16 names per
// second make a second clash all but impossible, so few tries suffice.
constexpr int kNameTries = 16;

std::string Title(int line) { return ServerTitle("ConversionBase", line, "ct_ConversionBase::CreateTmpFolder"); }

// A capital drawn evenly from the system's random source.
bool RandomLetter(char& letter) {
  // The largest multiple of 26 that 32 bits hold: values above it would
  // favour the first letters.
  constexpr unsigned int kEvenLimit = 0xFFFFFFFFu - 0xFFFFFFFFu % 26u;
  for (;;) {
    unsigned int value = 0;
    if (rand_s(&value) != 0) return false;
    if (value < kEvenLimit) {
      letter = static_cast<char>('A' + value % 26u);
      return true;
    }
  }
}

bool JobFolderName(const std::string& stamp, std::string& name) {
  name = "ORVA_" + stamp + "_";
  for (std::size_t i = 0; i < kNameLetters; ++i) {
    char letter = 0;
    if (!RandomLetter(letter)) return false;
    name.push_back(letter);
  }
  return true;
}

std::string BaseFolder() {
  const PluginOptions& options = GlobalPluginOptions();
  std::string base = options.GetPath(PluginOptions::kTemporaryPath);
  if (base.empty() || options.IsDefault(PluginOptions::kTemporaryPath)) base = getTempFolder<std::string>();
  trimTrailing(base, '\\');
  return base;
}

}  // namespace

bool ct_ConversionBase::CreateTmpFolder() {
  if (m_tmpFolder || m_incomingFolder) {
    if (!ClearTempFolder()) WriteLog(Title(__LINE__), "Warning: unable to remove previous temporary folder!", kWarning);
    // The earlier job's nodes name folders that are gone, or are no longer
    // this job's.
    ReleaseNodes(Title(__LINE__));
  }
  const std::string base = BaseFolder();
  if (base.empty()) return false;

  DateTime now;
  GetDateTime(now);
  const std::string stamp = FormatTimeStamp(now, false);
  // Made afresh, never taken over: a folder or link that stands at the name
  // already belongs to someone else.
  std::string name;
  bool made = false;
  for (int attempt = 0; attempt < kNameTries && !made; ++attempt) {
    if (!JobFolderName(stamp, name)) return false;
    made = xtplatform::CreatePrivateDirectory((base + "\\" + name).c_str()) != FALSE;
    if (!made && GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  if (!made) return false;
  m_tmpFolder = NewNode<Folder>(kFolderLabel, Title(__LINE__), name, base, false, false);

  if (!xtplatform::CreatePrivateDirectory((m_tmpFolder->GetPath() + "\\" + kIncoming).c_str())) return false;
  m_incomingFolder = NewNode<Folder>(kFolderLabel, Title(__LINE__), std::string(kIncoming), m_tmpFolder.get(), false);
  return m_tmpFolder->Exists(true) && m_incomingFolder->Exists(true);
}
