#include "http/win32/uHttpCli.h"

#include <wininet.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <utility>

#include "http/uHttpProxy.h"
#include "http/uWebAddress.h"
#include "util/uErrors.h"

namespace {

// Bytes asked of WinINet per read; the body grows in these steps.
constexpr DWORD kReadChunk = 64 * 1024;

std::string ErrorReason(DWORD error) {
  switch (error) {
    case ERROR_INTERNET_TIMEOUT: return "The request timed out";
    case ERROR_INTERNET_NAME_NOT_RESOLVED: return "The server name could not be resolved";
    case ERROR_INTERNET_CANNOT_CONNECT: return "Could not connect to the server";
    case ERROR_INTERNET_CONNECTION_ABORTED: return "The connection was aborted";
    case ERROR_INTERNET_CONNECTION_RESET: return "The connection was reset";
    case ERROR_INTERNET_INVALID_URL: return "Invalid address";
    case ERROR_INTERNET_UNRECOGNIZED_SCHEME: return "Invalid address";
    case ERROR_INTERNET_OPERATION_CANCELLED: return "The request was cancelled";
    case ERROR_HTTP_INVALID_SERVER_RESPONSE: return "The server sent an invalid answer";
    case ERROR_INTERNET_INCORRECT_HANDLE_STATE:
    case ERROR_INVALID_HANDLE: return "The request was cancelled";
    default: return "Connection error " + std::to_string(error);
  }
}

THttpResult Failure(std::uint32_t code, std::string reason) {
  THttpResult result;
  result.errorCode = code;
  result.reasonPhrase = std::move(reason);
  return result;
}

THttpResult SystemFailure() {
  const DWORD error = GetLastError();
  return Failure(error == 0 ? ERROR_INTERNET_INTERNAL_ERROR : error, ErrorReason(error));
}

bool SetTimeout(HINTERNET handle, DWORD option, std::chrono::milliseconds value) {
  DWORD ms = static_cast<DWORD>(value.count());
  return InternetSetOptionA(handle, option, &ms, sizeof ms) != FALSE;
}

std::string QueryText(HINTERNET request, DWORD what) {
  char buffer[1024];
  DWORD size = sizeof buffer - 1;
  if (!HttpQueryInfoA(request, what, buffer, &size, nullptr)) return {};
  return std::string(buffer, size);
}

bool IsRedirect(DWORD status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The proxy for InternetOpen: "host" or "host:port". Empty when it is not usable.
bool ProxyName(const THttpProxy& proxy, std::string& name) {
  name = proxy.Addr;
  if (proxy.Port.empty()) return true;
  if (proxy.Port.size() > 5) return false;
  unsigned port = 0;
  for (char c : proxy.Port) {
    if (c < '0' || c > '9') return false;
    port = port * 10 + static_cast<unsigned>(c - '0');
  }
  if (port == 0 || port > 65535) return false;
  name += ":" + proxy.Port;
  return true;
}

// Shared by the requesting thread and the worker: the request handle in use, so
// that closing the client can close it and end a blocked read at once.
struct TCancelState {
  std::atomic<bool> cancelled{false};
  std::atomic<HINTERNET> request{nullptr};
};

// Owns a request handle unless the cancelling thread took it first.
class TRequestSlot {
public:
  TRequestSlot(TCancelState* cancel, HINTERNET request) : cancel_(cancel), request_(request) {
    if (cancel_) cancel_->request.store(request);
  }
  ~TRequestSlot() {
    HINTERNET mine = cancel_ ? cancel_->request.exchange(nullptr) : request_;
    if (mine) InternetCloseHandle(mine);
  }
  TRequestSlot(const TRequestSlot&) = delete;
  TRequestSlot& operator=(const TRequestSlot&) = delete;
  HINTERNET get() const { return request_; }

private:
  TCancelState* cancel_;
  HINTERNET request_;
};

THttpResult Run(const std::string& startUrl, const std::string& acceptLanguage, const THttpProxy& proxy,
                const THttpLimits& limits, TCancelState* cancel) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + limits.deadline;
  if (!IsWebAddress(startUrl)) return Failure(kHttpErrorBadAddress, "Not a web address");
  std::string proxyName;
  if (!ProxyName(proxy, proxyName)) return Failure(kHttpErrorBadProxy, "Invalid proxy port");

  TInternetHandle root(InternetOpenA(kHttpAgent, proxyName.empty() ? INTERNET_OPEN_TYPE_DIRECT : INTERNET_OPEN_TYPE_PROXY,
                                     proxyName.empty() ? nullptr : proxyName.c_str(), nullptr, 0));
  if (!root) return SystemFailure();
  if (!SetTimeout(root.get(), INTERNET_OPTION_CONNECT_TIMEOUT, limits.connectTimeout) ||
      !SetTimeout(root.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, limits.receiveTimeout) ||
      !SetTimeout(root.get(), INTERNET_OPTION_SEND_TIMEOUT, limits.receiveTimeout)) {
    return SystemFailure();
  }
  std::string headers = std::string("Accept: ") + kHttpAccept + "\r\n";
  if (!acceptLanguage.empty()) headers += "Accept-Language: " + acceptLanguage + "\r\n";

  std::string url = startUrl;
  for (int redirects = 0;; ++redirects) {
    if (cancel && cancel->cancelled) return Failure(kHttpErrorCancelled, "The request was cancelled");
    char host[INTERNET_MAX_HOST_NAME_LENGTH + 1] = {};
    char path[INTERNET_MAX_PATH_LENGTH + 1] = {};
    char extra[INTERNET_MAX_PATH_LENGTH + 1] = {};
    URL_COMPONENTSA parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host;
    parts.dwHostNameLength = sizeof host;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = sizeof path;
    parts.lpszExtraInfo = extra;
    parts.dwExtraInfoLength = sizeof extra;
    if (!InternetCrackUrlA(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts) || host[0] == '\0') {
      return Failure(kHttpErrorBadAddress, "Invalid address");
    }
    const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    TInternetHandle connection(
        InternetConnectA(root.get(), host, parts.nPort, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    if (!connection) return SystemFailure();
    std::string object = std::string(path[0] ? path : "/") + extra;
    const DWORD flags = INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_RELOAD |
                        INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_UI | (secure ? INTERNET_FLAG_SECURE : 0);
    TRequestSlot request(cancel, HttpOpenRequestA(connection.get(), "GET", object.c_str(), kHttpRequestVersion,
                                                  nullptr, nullptr, flags, 0));
    if (!request.get()) return SystemFailure();
    // Set on the request too: some WinINet versions take the receive time-out
    // only from the handle that reads.
    SetTimeout(request.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, limits.receiveTimeout);
    SetTimeout(request.get(), INTERNET_OPTION_SEND_TIMEOUT, limits.receiveTimeout);
    if (!proxy.UserName.empty()) {
      InternetSetOptionA(request.get(), INTERNET_OPTION_PROXY_USERNAME, const_cast<char*>(proxy.UserName.c_str()),
                         static_cast<DWORD>(proxy.UserName.size() + 1));
      InternetSetOptionA(request.get(), INTERNET_OPTION_PROXY_PASSWORD, const_cast<char*>(proxy.Password.c_str()),
                         static_cast<DWORD>(proxy.Password.size() + 1));
    }
    if (!HttpSendRequestA(request.get(), headers.c_str(), static_cast<DWORD>(headers.size()), nullptr, 0)) {
      return SystemFailure();
    }
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!HttpQueryInfoA(request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr)) {
      return SystemFailure();
    }
    if (IsRedirect(status)) {
      const std::string location = QueryText(request.get(), HTTP_QUERY_LOCATION);
      if (!location.empty()) {
        if (redirects == kHttpMaxRedirects) {
          return Failure(kHttpErrorTooManyRedirects, "Too many redirections");
        }
        char combined[INTERNET_MAX_URL_LENGTH + 1];
        DWORD length = sizeof combined;
        if (!InternetCombineUrlA(url.c_str(), location.c_str(), combined, &length, ICU_NO_ENCODE) ||
            !IsWebAddress(combined)) {
          return Failure(kHttpErrorBadAddress, "Redirected to an invalid address");
        }
        url = combined;
        continue;
      }
    }

    THttpResult result;
    result.statusCode = static_cast<int>(status);
    result.reasonPhrase = QueryText(request.get(), HTTP_QUERY_STATUS_TEXT);
    DWORD declared = 0;
    size = sizeof declared;
    if (HttpQueryInfoA(request.get(), HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &declared, &size,
                       nullptr) &&
        declared > limits.maxBodyBytes) {
      return Failure(kHttpErrorBodyTooLarge, "The answer is too large");
    }
    size = sizeof declared;
    const bool hasDeclared = HttpQueryInfoA(request.get(), HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER,
                                            &declared, &size, nullptr) != FALSE;
    char buffer[kReadChunk];
    for (;;) {
      if (cancel && cancel->cancelled) return Failure(kHttpErrorCancelled, "The request was cancelled");
      if (Clock::now() > deadline) return Failure(kHttpErrorDeadline, "The request took too long");
      DWORD read = 0;
      if (!InternetReadFile(request.get(), buffer, sizeof buffer, &read)) return SystemFailure();
      if (read == 0) break;
      if (read > limits.maxBodyBytes - result.body.size()) {
        return Failure(kHttpErrorBodyTooLarge, "The answer is too large");
      }
      result.body.append(buffer, read);
    }
    // A connection that closes early ends the read like a complete body: only
    // the announced length tells a file cut short from a whole one, and half an
    // update file or half a list must never be taken for the whole.
    if (hasDeclared && result.body.size() != declared) {
      return Failure(kHttpErrorIncomplete, result.body.size() < declared
                                               ? "The answer was cut short (" + std::to_string(result.body.size()) +
                                                     " of " + std::to_string(declared) + " bytes)"
                                               : "The answer is longer than announced");
    }
    return result;
  }
}

}  // namespace

struct THttpCli::TWorker {
  std::string url;
  std::string acceptLanguage;
  THttpProxy proxy;
  THttpLimits limits;
  // Runs the end of an asynchronous request on the client's thread; empty for Get.
  std::function<void(const std::shared_ptr<TWorker>&)> onDone;
  TUiPoster doneQueue;
  TCancelState cancel;
  THttpResult result;
  TKernelHandle thread;

  static DWORD WINAPI Main(LPVOID parameter) {
    // The thread's own reference: a cancelled client lets go of its own and
    // does not wait, so this may be the last.
    const std::shared_ptr<TWorker> worker(std::move(*static_cast<std::shared_ptr<TWorker>*>(parameter)));
    delete static_cast<std::shared_ptr<TWorker>*>(parameter);
    worker->result = Run(worker->url, worker->acceptLanguage, worker->proxy, worker->limits, &worker->cancel);
    if (worker->onDone && !worker->cancel.cancelled) {
      // The completion names its worker without keeping it alive: a cancelled
      // request's late completion finds a worker that is gone, or not the
      // client's current one, and must not finish the next request. A post
      // that fails (the client is gone) leaves nobody to tell.
      static_cast<void>(worker->doneQueue.Post(
          [onDone = worker->onDone, done = std::weak_ptr<TWorker>(worker)] {
            if (const std::shared_ptr<TWorker> ended = done.lock()) onDone(ended);
          }));
    }
    return 0;
  }
  // Starts the thread with its own reference; false when it cannot.
  static bool Launch(const std::shared_ptr<TWorker>& worker) {
    auto* handOver = new std::shared_ptr<TWorker>(worker);
    worker->thread.reset(CreateThread(nullptr, 0, &TWorker::Main, handOver, 0, nullptr));
    if (worker->thread) return true;
    const DWORD error = GetLastError();
    delete handOver;
    SetLastError(error);  // for the caller's report
    return false;
  }
};

THttpResult THttpCli::Execute(const std::string& url, const std::string& acceptLanguage,
                              const THttpLimits& limits) {
  return Run(url, acceptLanguage, HttpProxy(), limits, nullptr);
}

THttpCli::THttpCli(TUiQueue::TNewWindow newWindow) {
  try {
    queue_ = std::make_unique<TUiQueue>("Cannot start a download", newWindow);
  } catch (const ENbError& e) {
    // Kept, not raised: the synchronous requests need no queue, and each
    // asynchronous one reports this as its failure.
    queueFailure_ = e.what();
  }
}

THttpCli::~THttpCli() { Cancel(); }  // a completion still queued is dropped with the queue

bool THttpCli::Cancel() {
  if (!worker_) return false;
  worker_->cancel.cancelled = true;
  // Closing the request handle ends a read that is waiting for the server
  // where the system allows it; where it does not, the thread ends at its
  // receive time-out, unwaited for.
  if (HINTERNET request = worker_->cancel.request.exchange(nullptr)) InternetCloseHandle(request);
  worker_.reset();
  result_ = Failure(kHttpErrorCancelled, "The request was cancelled");
  return true;
}

bool THttpCli::Start() {
  if (worker_) return false;
  auto worker = std::make_shared<TWorker>();
  worker->url = URL;
  worker->acceptLanguage = AcceptLanguage;
  worker->limits = Limits;
  // Read now, on the thread that owns the settings: the worker sees a copy.
  worker->proxy = HttpProxy();
  worker_ = std::move(worker);
  return true;
}

void THttpCli::Finish() {
  WaitForSingleObject(worker_->thread.get(), INFINITE);  // already at its end: it posted or returned
  result_ = std::move(worker_->result);
  worker_.reset();
}

std::uint32_t THttpCli::Get() {
  if (!Start()) {
    result_ = Failure(kHttpErrorBusy, "A request is still running");
    return result_.errorCode;
  }
  // Held here too: a handler run by the loop below may cancel, which lets go
  // of the client's reference.
  const std::shared_ptr<TWorker> worker = worker_;
  if (!TWorker::Launch(worker)) {
    worker_.reset();
    result_ = SystemFailure();
    return result_.errorCode;
  }
  bool quit = false;
  WPARAM quitCode = 0;
  HANDLE thread = worker->thread.get();
  while (!worker->cancel.cancelled) {
    const DWORD wait = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT);
    if (wait == WAIT_OBJECT_0 || wait == WAIT_FAILED) break;
    MSG message;
    while (!worker->cancel.cancelled && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        // The program is ending: nothing is left to wait for.
        quit = true;
        quitCode = message.wParam;
        Cancel();
        break;
      }
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
  if (worker->cancel.cancelled) {
    if (worker_ == worker) Cancel();
    result_ = Failure(kHttpErrorCancelled, "The request was cancelled");
  } else {
    Finish();
  }
  if (quit) PostQuitMessage(static_cast<int>(quitCode));
  return result_.errorCode;
}

bool THttpCli::GetASync() {
  if (!queue_) {
    result_ = Failure(kHttpErrorNoCompletionQueue, queueFailure_);
    return false;
  }
  if (!Start()) {
    result_ = Failure(kHttpErrorBusy, "A request is still running");
    return false;
  }
  // Runs only while the queue is open, which is while this client exists.
  worker_->onDone = [this](const std::shared_ptr<TWorker>& done) { AsyncRequestDone(done); };
  worker_->doneQueue = queue_->Poster();
  if (!TWorker::Launch(worker_)) {
    result_ = SystemFailure();
    worker_.reset();
    return false;
  }
  return true;
}

void THttpCli::AsyncRequestDone(const std::shared_ptr<TWorker>& done) {
  if (worker_ != done) return;  // cancelled meanwhile, maybe with the next request started
  // The handler's own failure is swallowed here: the request is over either
  // way, and nothing is left to undo.
  try {
    Finish();
    if (OnRequestDone) OnRequestDone(*this, THttpRequestKind::Get, result_.errorCode);
  } catch (...) {
  }
}
