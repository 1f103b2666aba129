#include "XTension/ProgressWindow.h"

#include "Filter/CodePage_DN.h"
#include "QAPI/HostCall.h"
#include "QAPI/HostDialogs.h"
#include "XTension/DialogResources.h"
#include "XTension/HostRegistration.h"

namespace {

namespace dr = dialog_resources;

// The custom code of the progress dialog's callback.
constexpr int kProgressDialog = 0;

void SetControl(std::uint32_t maximum, std::uint32_t value) {
  DebugCheck(qapi::HostCall<xtapi::xzhe::SetProgress>(dr::kProgressBar, static_cast<std::int32_t>(maximum),
                                                      static_cast<std::int32_t>(value)));
}

void EndDialog(std::uint32_t dialog) {
  const qapi::DialogWork work(dialog);
  if (work.Began()) DebugCheck(qapi::HostCall<xtapi::xcfh::EndDialog>(xtapi::kDialogResultCancel));
}

}  // namespace

ProgressWindow::ProgressWindow(std::string title, std::uint32_t count)
    : dialog_(&DialogHandle()),
      count_(count),
      // No step of an empty display is ever accepted, so its scale is never used.
      scale_(count ? 100.0 / count : 0.0) {
  Title() = std::move(title);
}

bool ProgressWindow::SetValue(std::uint32_t value) {
  if (value < current_ || value > count_) return false;
  current_ = value;
  ShowPercentage(static_cast<std::uint32_t>(value * scale_));
  return true;
}

void ProgressWindow::ShowPercentage(std::uint32_t percentage) {
  // Unsigned on purpose: a percentage below the last one shown (only the
  // first step of a long display can give one) redraws as well.
  if (percentage - lastShown_ <= 1) return;
  lastShown_ = percentage;
  // A dialog that is not open yet gets the percentage when Update makes it.
  if (*dialog_) {
    const qapi::DialogWork work(*dialog_);
    if (work.Began()) SetControl(controlMaximum_, lastShown_);
  }
  Update();
}

void ProgressWindow::Update() {
  if (*dialog_) return;
  std::uint32_t made = 0;
  if (DebugCheck(qapi::HostCall<xtapi::xcfh::CreateModelessDialog>(CustomCode(kProgressDialog), &made)) !=
          xtapi::kNoError ||
      made == 0) {
    return;
  }
  *dialog_ = made;
  const qapi::DialogWork work(made);
  if (!work.Began()) return;
  SetDialogItemText(dr::kProgressText, Title());
  SetControl(controlMaximum_, lastShown_);
}

void ProgressWindow::Close() {
  if (!*dialog_) return;
  SetValue(count_);
  if (!*dialog_) return;
  EndDialog(*dialog_);
  *dialog_ = 0;
}

std::uint32_t& ProgressWindow::DialogHandle() {
  static std::uint32_t handle = 0;
  return handle;
}

std::string& ProgressWindow::Title() {
  static std::string title = "Durno Processing...";
  return title;
}

std::uint32_t ProgressWindow::ClearText() {
  std::uint32_t dialog = 0;
  if (DebugCheck(qapi::HostCall<xtapi::xcfh::CreateModelessDialog>(CustomCode(kProgressDialog), &dialog)) !=
      xtapi::kNoError) {
    return 0;
  }
  DebugCheck(qapi::HostCall<xtapi::xcfh::ShowDialogWindow>(dialog));
  const qapi::DialogWork work(dialog);
  if (work.Began()) {
    SetDialogItemText(dr::kProgressText, "");
    SetControl(100, 0);
  }
  return dialog;
}

void ProgressWindow::SetText(std::uint32_t dialog, const std::string& text) {
  const qapi::DialogWork work(dialog);
  if (work.Began()) SetDialogItemText(dr::kProgressText, text);
}

void ProgressWindow::SetDialogProgress(std::uint32_t dialog, std::uint32_t maximum, std::uint32_t value) {
  if (value > maximum) return;
  const qapi::DialogWork work(dialog);
  if (work.Began()) SetControl(maximum, value);
}

void HostDialogUpdate(std::uint32_t dialog) { EndDialog(dialog); }
