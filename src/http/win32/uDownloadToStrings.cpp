#include "http/win32/uDownloadToStrings.h"

#include <windows.h>
#include <urlmon.h>

#include <atomic>
#include <memory>

#include "http/uWebAddress.h"
#include "util/uUtils.h"
#include "util/win32/uHandles.h"
#include "util/win32/uWideText.h"

namespace {

// What the download thread and the waiting thread share. The waiting thread may
// give up and return; the thread then finishes alone, holding its own reference.
struct TShared {
  std::string url;
  std::size_t maxBytes = 0;
  std::atomic<bool> abandoned{false};
  std::atomic<bool> tooLarge{false};
  std::atomic<int> status{0};
  THttpResult result;
};

// Watches the download: its size against the cap, the waiting thread giving up,
// and the server's status line.
class TBindWatch final : public IBindStatusCallback, public IHttpNegotiate {
public:
  explicit TBindWatch(std::shared_ptr<TShared> shared) : shared_(std::move(shared)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IBindStatusCallback)) {
      *object = static_cast<IBindStatusCallback*>(this);
    } else if (IsEqualIID(riid, IID_IHttpNegotiate)) {
      *object = static_cast<IHttpNegotiate*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE OnStartBinding(DWORD, IBinding*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetPriority(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnLowResource(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnProgress(ULONG progress, ULONG, ULONG statusCode, LPCWSTR) override {
    if (shared_->abandoned) return E_ABORT;
    if ((statusCode == BINDSTATUS_DOWNLOADINGDATA || statusCode == BINDSTATUS_ENDDOWNLOADDATA) &&
        progress > shared_->maxBytes) {
      shared_->tooLarge = true;
      return E_ABORT;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnStopBinding(HRESULT, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetBindInfo(DWORD*, BINDINFO*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }

  HRESULT STDMETHODCALLTYPE BeginningTransaction(LPCWSTR, LPCWSTR, DWORD, LPWSTR* additional) override {
    if (additional) *additional = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnResponse(DWORD code, LPCWSTR, LPCWSTR, LPWSTR* additional) override {
    if (additional) *additional = nullptr;
    shared_->status = static_cast<int>(code);
    return S_OK;
  }

private:
  std::atomic<ULONG> references_{1};
  std::shared_ptr<TShared> shared_;
};

std::string StatusReason(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 407: return "Proxy Authentication Required";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Download failed";
  }
}

THttpResult Fail(std::uint32_t code, int status, std::string reason) {
  THttpResult result;
  result.errorCode = code;
  result.statusCode = status;
  result.reasonPhrase = std::move(reason);
  return result;
}

void Download(TShared& shared, TBindWatch* watch) {
  // Wide: the cache lies in the user's profile, whose name may be outside the code page.
  wchar_t cacheName[MAX_PATH + 1] = {};
  const HRESULT hr = URLDownloadToCacheFileW(nullptr, Utf8ToWide(shared.url).c_str(), cacheName, MAX_PATH, 0, watch);
  const int status = shared.status;
  if (FAILED(hr) || (status != 0 && status != 200)) {
    if (cacheName[0] != L'\0') DeleteFileW(cacheName);
    if (shared.tooLarge) {
      shared.result = Fail(kHttpErrorBodyTooLarge, 0, "The answer is too large");
    } else if (status != 0 && status != 200) {
      shared.result = Fail(static_cast<std::uint32_t>(hr == S_OK ? E_FAIL : hr), status, StatusReason(status));
    } else {
      char text[64];
      wsprintfA(text, "Download failed (0x%08lX)", static_cast<unsigned long>(hr));
      shared.result = Fail(static_cast<std::uint32_t>(hr), 0, text);
    }
    return;
  }
  const TReadFileResult file = ReadFileToString(WideToUtf8(cacheName), shared.maxBytes);
  DeleteFileW(cacheName);
  if (!file.ok()) {
    shared.result = Fail(kHttpErrorBodyTooLarge, 0, "The answer is too large or unreadable");
    return;
  }
  shared.result.statusCode = 200;
  shared.result.reasonPhrase = "OK";
  shared.result.body = file.data;
}

DWORD WINAPI DownloadThread(LPVOID parameter) {
  // The thread's own reference: the waiting thread may be gone when this ends.
  std::shared_ptr<TShared> shared(std::move(*static_cast<std::shared_ptr<TShared>*>(parameter)));
  delete static_cast<std::shared_ptr<TShared>*>(parameter);
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  auto* watch = new TBindWatch(shared);
  Download(*shared, watch);
  watch->Release();
  if (SUCCEEDED(com)) CoUninitialize();
  return 0;
}

}  // namespace

THttpResult DownloadToString(const std::string& url, std::size_t maxBytes) {
  if (!IsWebAddress(url)) return Fail(kHttpErrorBadAddress, 0, "Not a web address");
  auto shared = std::make_shared<TShared>();
  shared->url = url;
  shared->maxBytes = maxBytes;
  auto* handOver = new std::shared_ptr<TShared>(shared);
  TKernelHandle thread(CreateThread(nullptr, 0, DownloadThread, handOver, 0, nullptr));
  if (!thread) {
    delete handOver;
    return Fail(GetLastError(), 0, "Could not start the download");
  }
  const DWORD wait = WaitForSingleObject(thread.get(), static_cast<DWORD>(kDownloadListDeadline.count()));
  if (wait != WAIT_OBJECT_0) {
    // The service cannot be interrupted from outside; the thread ends on its own
    // with its own reference to what it shares, and its result is dropped.
    shared->abandoned = true;
    return Fail(kHttpErrorDeadline, 0, "The request took too long");
  }
  return std::move(shared->result);
}

bool DownloadToStrings(const std::string& url, std::vector<std::string>* lines, std::size_t maxBytes,
                       THttpResult* failure) {
  if (!lines) return false;
  THttpResult result = DownloadToString(url, maxBytes);
  if (!result.ok()) {
    if (failure) *failure = std::move(result);
    return false;
  }
  *lines = SplitLines(result.body);
  return true;
}
