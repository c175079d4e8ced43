// The progress of the launcher's button on the Windows taskbar (ITaskbarList3).

#include "windows/taskbar_progress.h"

#include <QWidget>

#include <shobjidl.h>
#include <windows.h>

struct TTaskbarProgress::TPlatform {
  QWidget* window = nullptr;
  ITaskbarList3* taskbar = nullptr;

  explicit TPlatform(QWidget* w) : window(w) {
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                reinterpret_cast<void**>(&taskbar))))
      taskbar = nullptr;
    if (taskbar != nullptr && FAILED(taskbar->HrInit())) {
      taskbar->Release();
      taskbar = nullptr;
    }
  }
  ~TPlatform() {
    if (taskbar != nullptr) taskbar->Release();
  }
  TPlatform(const TPlatform&) = delete;
  TPlatform& operator=(const TPlatform&) = delete;
};

TTaskbarProgress::TTaskbarProgress(QWidget* window) : platform_(std::make_unique<TPlatform>(window)) {}

TTaskbarProgress::~TTaskbarProgress() = default;

void TTaskbarProgress::Publish() {
  ITaskbarList3* taskbar = platform_->taskbar;
  if (taskbar == nullptr || platform_->window == nullptr) return;
  const HWND button = reinterpret_cast<HWND>(platform_->window->winId());
  switch (state_) {
    case TTaskbarState::None:
      taskbar->SetProgressState(button, TBPF_NOPROGRESS);
      return;
    case TTaskbarState::Normal:
      taskbar->SetProgressState(button, TBPF_NORMAL);
      break;
    case TTaskbarState::Error:
      taskbar->SetProgressState(button, TBPF_ERROR);
      break;
  }
  // Scaled to a fixed range: the taskbar takes 64-bit values, but a maximum
  // of 0 (size unknown) must show an empty bar.
  constexpr ULONGLONG Range = 10000;
  taskbar->SetProgressValue(button, static_cast<ULONGLONG>(Fraction() * Range), Range);
}
