#pragma once
// The one way onto a UI thread: a task posted from any thread runs later on
// the thread that made the queue, from that thread's message loop, in the
// order posted.
//
// The queue owns one message-only window of its thread; each post queues the
// task in the queue's own list and posts one message that runs the oldest
// task. A worker keeps a TUiPoster, which stays safe to post through after the
// queue is gone: closing the queue (its destructor) drops the tasks not run yet,
// destroying them on the queue's thread, and every later post fails. Nothing
// queued is ever run after the close, and nothing is lost with the window's
// messages: the tasks are not in them.
#include <windows.h>

#include <functional>
#include <memory>
#include <string_view>

#include "util/win32/uHandles.h"

using TUiTask = std::function<void()>;

// What a queue and its posters share; complete only in uUiQueue.cpp.
struct TUiQueueState;

// A handle on a queue for any thread, copyable; one made empty posts nothing.
class TUiPoster {
public:
  TUiPoster() noexcept = default;

  // Queues task to run on the queue's thread; true once it is queued. False
  // when the queue is closed (error: ERROR_INVALID_WINDOW_HANDLE) or the
  // system refused the post (error: the system's code; a full message queue,
  // say); the task is then destroyed here and never runs.
  bool Post(TUiTask task, DWORD* error = nullptr) const;

private:
  friend class TUiQueue;
  explicit TUiPoster(std::shared_ptr<TUiQueueState> state) noexcept : state_(std::move(state)) {}
  std::shared_ptr<TUiQueueState> state_;
};

class TUiQueue {
public:
  using TNewWindow = decltype(&::CreateWindowExA);

  // Made on the thread that is to run the tasks. Raises ENbError
  // "<failureContext>: <call> failed. <system text>" when its window cannot be
  // made; nothing is left behind then. newWindow makes the window: tests hand
  // in one that fails.
  explicit TUiQueue(std::string_view failureContext, TNewWindow newWindow = &::CreateWindowExA);
  // Closes the queue; on the queue's thread.
  ~TUiQueue();
  TUiQueue(const TUiQueue&) = delete;
  TUiQueue& operator=(const TUiQueue&) = delete;

  bool Post(TUiTask task, DWORD* error = nullptr) const { return poster_.Post(std::move(task), error); }
  // For a worker that may outlive this queue.
  TUiPoster Poster() const noexcept { return poster_; }
  // Drops the tasks not run yet and refuses later posts; on the queue's thread.
  // A task running now (the caller, say) finishes. Closing twice does nothing.
  void Close() noexcept;

private:
  TUiPoster poster_;
  TWindowHandle window_;  // what the tasks run through; destroyed when the queue closes
};
