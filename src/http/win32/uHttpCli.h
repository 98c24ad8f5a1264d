#pragma once
// The update client's HTTP/1.0 client over WinINet. One object serves the
// version check (a synchronous request that keeps the window's messages
// flowing) and the file downloads (asynchronous: the completion event runs on
// the thread that created the client, through its message loop).
//
// Every request reads the proxy settings from HttpProxy() afresh, follows at
// most kHttpMaxRedirects redirections, keeps at most kHttpMaxBodyBytes of body
// and ends after the time-outs of uHttpResult.h; any of these ends it as an
// error with a reason phrase that says which.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "http/uHttpResult.h"
#include "util/win32/uHandles.h"
#include "util/win32/uUiQueue.h"

enum class THttpRequestKind { Get };

class THttpCli;
// Completion of an asynchronous request: the client, the kind, the error code
// (0 when an answer arrived; StatusCode then says which).
using THttpRequestDone = std::function<void(THttpCli& sender, THttpRequestKind kind, std::uint32_t errorCode)>;

// The fixed request settings.
inline constexpr char kHttpAgent[] = "Ambervale";
inline constexpr char kHttpAccept[] = "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";
inline constexpr char kHttpRequestVersion[] = "HTTP/1.0";

class THttpCli {
public:
  // Made on the thread that is to receive the completion events. When the
  // queue they come through cannot be made, the client still serves Get;
  // GetASync then fails, its result naming the failed call (newWindow: tests
  // hand in one that fails).
  explicit THttpCli(TUiQueue::TNewWindow newWindow = &::CreateWindowExA);
  ~THttpCli();  // cancels a running request (see Cancel)
  THttpCli(const THttpCli&) = delete;
  THttpCli& operator=(const THttpCli&) = delete;

  std::string URL;
  // Sent as Accept-Language once not empty.
  std::string AcceptLanguage;
  THttpRequestDone OnRequestDone;
  THttpLimits Limits = kHttpLimits;

  // Runs a GET of URL to its end while dispatching the thread's messages; the
  // error code (0 when an answer arrived). A WM_QUIT seen meanwhile cancels the
  // request (the program is ending) and is posted again.
  std::uint32_t Get();
  // Starts a GET of URL and returns at once; OnRequestDone runs later on this
  // thread. False (and no event) when a request is still running (the
  // result's error kHttpErrorBusy) or the request cannot be started: the client
  // has no completion queue (kHttpErrorNoCompletionQueue) or no thread for it
  // (the system's error); ErrorCode and ReasonPhrase then say why.
  bool GetASync();
  bool Busy() const noexcept { return worker_ != nullptr; }
  // Ends the running request at once: its handle is closed and nobody waits for
  // its thread, which ends by itself (within the receive time-out at the
  // latest) holding only what it owns. A Get in progress returns
  // kHttpErrorCancelled; an asynchronous request raises no event. True when a
  // request was running.
  bool Cancel();

  int StatusCode() const noexcept { return result_.statusCode; }
  const std::string& ReasonPhrase() const noexcept { return result_.reasonPhrase; }
  std::uint32_t ErrorCode() const noexcept { return result_.errorCode; }
  // The body of the last request.
  const std::string& RcvdData() const noexcept { return result_.body; }
  // Releases the receive buffer.
  void ClearRcvdData() { std::string().swap(result_.body); }

  // One request on the calling thread; what the worker runs. Public for the
  // tools and tests that need no message loop.
  static THttpResult Execute(const std::string& url, const std::string& acceptLanguage,
                             const THttpLimits& limits = kHttpLimits);

private:
  struct TWorker;
  bool Start();
  void Finish();  // joins the finished worker and takes its result
  // Runs on this client's thread when the worker `done` has ended.
  void AsyncRequestDone(const std::shared_ptr<TWorker>& done);

  // Where an asynchronous request's completion runs; null when it could not be
  // made, queueFailure_ then saying why.
  std::unique_ptr<TUiQueue> queue_;
  std::string queueFailure_;
  // Shared with the worker's thread, which keeps its own reference: a
  // cancelled request's thread may outlive this client.
  std::shared_ptr<TWorker> worker_;
  THttpResult result_;
};
