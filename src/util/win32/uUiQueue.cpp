#include "util/win32/uUiQueue.h"

#include <deque>
#include <mutex>
#include <utility>

#include "util/win32/uCallbackGuard.h"
#include "util/win32/uHandles.h"
#include "util/win32/uSystemError.h"

namespace {

constexpr char kQueueWindowClass[] = "NettlebaneUiQueue";
// Runs the oldest queued task; the window's own class, so no other sender.
constexpr UINT kRunTaskMessage = WM_APP;

}  // namespace

struct TUiQueueState {
  std::mutex mutex;
  // The queue's window while it is open; cleared, under the lock, when it
  // closes, so no post reaches a window that is being destroyed.
  HWND window = nullptr;
  // One per message posted and not yet handled, oldest first.
  std::deque<TUiTask> tasks;
};

namespace {

// Takes the oldest task; an empty one when the queue has none (closed meanwhile).
TUiTask TakeOldestTask(TUiQueueState& state) {
  std::lock_guard lock(state.mutex);
  if (state.tasks.empty()) return {};
  TUiTask task = std::move(state.tasks.front());
  state.tasks.pop_front();
  return task;
}

LRESULT CALLBACK QueueWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kRunTaskMessage) return DefWindowProcA(window, message, wParam, lParam);
  // Cleared before the window goes: the state may go with the queue.
  auto* state = reinterpret_cast<TUiQueueState*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (!state) return 0;
  // Run outside the lock and touching nothing of the queue afterwards: a task
  // may post again, run a message loop, or close and destroy the queue itself.
  TUiTask task = TakeOldestTask(*state);
  if (task) GuardCallback([&] { task(); });
  return 0;
}

}  // namespace

bool TUiPoster::Post(TUiTask task, DWORD* error) const {
  DWORD failure = ERROR_INVALID_WINDOW_HANDLE;  // closed, or a poster made empty
  if (state_) {
    std::lock_guard lock(state_->mutex);
    if (state_->window) {
      state_->tasks.push_back(std::move(task));
      if (PostMessageA(state_->window, kRunTaskMessage, 0, 0)) return true;
      failure = GetLastError();
      // Taken back, to be destroyed outside the lock with the rest of this call.
      task = std::move(state_->tasks.back());
      state_->tasks.pop_back();
    }
  }
  if (error) *error = failure;
  return false;
}

TUiQueue::TUiQueue(std::string_view failureContext, TNewWindow newWindow)
    : poster_(std::make_shared<TUiQueueState>()) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = QueueWindowProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = kQueueWindowClass;
  if (RegisterClassExA(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    FailCall(failureContext, "RegisterClassExA");
  }
  // Message-only: never shown, never enumerated, gets only what is posted to it.
  window_.reset(CheckedCall(failureContext, "CreateWindowExA",
                            newWindow(0, kQueueWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      GetModuleHandleA(nullptr), nullptr)));
  SetWindowLongPtrA(window_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(poster_.state_.get()));
  std::lock_guard lock(poster_.state_->mutex);
  poster_.state_->window = window_.get();
}

TUiQueue::~TUiQueue() { Close(); }

void TUiQueue::Close() noexcept {
  std::deque<TUiTask> dropped;
  {
    std::lock_guard lock(poster_.state_->mutex);
    poster_.state_->window = nullptr;
    dropped.swap(poster_.state_->tasks);
  }
  // Messages still queued for the window go with it, finding nothing to run.
  if (window_) SetWindowLongPtrA(window_.get(), GWLP_USERDATA, 0);
  window_.reset();
  // Destroyed here, on the queue's thread and outside the lock: what a task
  // holds may belong to this thread, and its destructor may post (and fail).
  dropped.clear();
}
