/*
 * Pairs one owner template with a traits struct per handle kind. The traits name the value meaning
 * none and the call that releases a held value. The owner closes a valid value once: on reset, on
 * move assignment or at destruction. Owners move but never copy, so a handle has one owner at a
 * time. Window DCs and paint DCs need the window to be released, so their owned value is a small
 * pair struct compared with ==. TSelectGuard owns no handle and only undoes a SelectObject.
 */
#pragma once
// One RAII owner per kind of OS handle. Feature code never calls CloseHandle,
// RegCloseKey and friends itself: it holds one of these.
#include <windows.h>
#include <commctrl.h>
#include <wininet.h>
#include <wincrypt.h>
#include <bcrypt.h>

#include <utility>

// T is the stored value, and Traits supplies the static Invalid() and Close(T). valid() negates
// ==, so T needs only operator==, which the pair structs define.
template <typename T, typename Traits>
class TUniqueHandle {
public:
  TUniqueHandle() noexcept = default;
  explicit TUniqueHandle(T handle) noexcept : handle_(handle) {}
  ~TUniqueHandle() { reset(); }

  TUniqueHandle(const TUniqueHandle&) = delete;
  TUniqueHandle& operator=(const TUniqueHandle&) = delete;
  TUniqueHandle(TUniqueHandle&& other) noexcept : handle_(other.release()) {}
  // Closes what this owner held, then takes the other's handle and leaves the other empty.
  TUniqueHandle& operator=(TUniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }

  T get() const noexcept { return handle_; }
  bool valid() const noexcept { return !(handle_ == Traits::Invalid()); }
  explicit operator bool() const noexcept { return valid(); }

  // Closes only a valid value, so reset on an empty owner just stores the new one.
  void reset(T handle = Traits::Invalid()) noexcept {
    if (valid()) Traits::Close(handle_);
    handle_ = handle;
  }
  // After release the caller must close the value; the owner is left empty and closes nothing.
  [[nodiscard]] T release() noexcept { return std::exchange(handle_, Traits::Invalid()); }
  // Address for an API that returns a new handle through a pointer; the old one is closed first.
  T* put() noexcept {
    reset();
    return &handle_;
  }

private:
  T handle_ = Traits::Invalid();
};

namespace handle_traits {

struct RegKey {
  static HKEY Invalid() noexcept { return nullptr; }
  static void Close(HKEY h) noexcept { RegCloseKey(h); }
};
// Kernel objects that use NULL for "none": processes, threads, events, mutexes.
struct Kernel {
  // Choose Kernel or File by what the creating call returns on failure. A null stored in a File
  // owner would count as valid and be passed to CloseHandle.
  static HANDLE Invalid() noexcept { return nullptr; }
  static void Close(HANDLE h) noexcept { CloseHandle(h); }
};
// Kernel objects that use INVALID_HANDLE_VALUE for "none": files, ToolHelp snapshots.
struct File {
  static HANDLE Invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static void Close(HANDLE h) noexcept { CloseHandle(h); }
};
struct Find {
  // Search handles from FindFirstFile go to FindClose, not CloseHandle, even though they also use
  // INVALID_HANDLE_VALUE for none.
  static HANDLE Invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static void Close(HANDLE h) noexcept { FindClose(h); }
};
struct Service {
  static SC_HANDLE Invalid() noexcept { return nullptr; }
  static void Close(SC_HANDLE h) noexcept { CloseServiceHandle(h); }
};
struct Internet {
  static HINTERNET Invalid() noexcept { return nullptr; }
  static void Close(HINTERNET h) noexcept { InternetCloseHandle(h); }
};
struct Module {
  static HMODULE Invalid() noexcept { return nullptr; }
  // FreeLibrary drops one reference, so only a handle that added one, such as one from
  // LoadLibrary, belongs here.
  static void Close(HMODULE h) noexcept { FreeLibrary(h); }
};
template <typename G>
struct Gdi {
  static G Invalid() noexcept { return nullptr; }
  // An object must not be deleted while it is selected into a DC: end its TSelectGuard before this
  // owner goes.
  static void Close(G h) noexcept { DeleteObject(h); }
};
struct Icon {
  static HICON Invalid() noexcept { return nullptr; }
  static void Close(HICON h) noexcept { DestroyIcon(h); }
};
struct MemoryDC {
  static HDC Invalid() noexcept { return nullptr; }
  // DeleteDC is for DCs the program created, such as with CreateCompatibleDC; a DC from GetDC goes
  // to WindowDC instead.
  static void Close(HDC h) noexcept { DeleteDC(h); }
};

struct ImageList {
  static HIMAGELIST Invalid() noexcept { return nullptr; }
  static void Close(HIMAGELIST h) noexcept { ImageList_Destroy(h); }
};
// Destroyed on the thread that created it, as the system requires.
struct Window {
  static HWND Invalid() noexcept { return nullptr; }
  static void Close(HWND h) noexcept { DestroyWindow(h); }
};
struct Menu {
  static HMENU Invalid() noexcept { return nullptr; }
  static void Close(HMENU h) noexcept { DestroyMenu(h); }
};
struct CertStore {
  static HCERTSTORE Invalid() noexcept { return nullptr; }
  // Flag 0 closes the store without forcing the release of contexts still in use.
  static void Close(HCERTSTORE h) noexcept { CertCloseStore(h, 0); }
};
struct CryptMsg {
  static HCRYPTMSG Invalid() noexcept { return nullptr; }
  static void Close(HCRYPTMSG h) noexcept { CryptMsgClose(h); }
};
struct CertContext {
  static PCCERT_CONTEXT Invalid() noexcept { return nullptr; }
  // Releases one reference of the certificate context.
  static void Close(PCCERT_CONTEXT h) noexcept { CertFreeCertificateContext(h); }
};
// The system's cryptography (CNG): algorithm providers, keys and hashes.
struct BcryptAlgorithm {
  static BCRYPT_ALG_HANDLE Invalid() noexcept { return nullptr; }
  static void Close(BCRYPT_ALG_HANDLE h) noexcept { BCryptCloseAlgorithmProvider(h, 0); }
};
struct BcryptKey {
  static BCRYPT_KEY_HANDLE Invalid() noexcept { return nullptr; }
  static void Close(BCRYPT_KEY_HANDLE h) noexcept { BCryptDestroyKey(h); }
};
struct BcryptHash {
  static BCRYPT_HASH_HANDLE Invalid() noexcept { return nullptr; }
  static void Close(BCRYPT_HASH_HANDLE h) noexcept { BCryptDestroyHash(h); }
};
struct LocalMemory {
  static HLOCAL Invalid() noexcept { return nullptr; }
  // For buffers the system hands over to be freed with LocalFree, such as the output of
  // CryptProtectData.
  static void Close(HLOCAL h) noexcept { LocalFree(h); }
};
// A window's DC from GetDC: released to the window it came from.
struct TWindowDCPair {
  // ReleaseDC needs the window as well as the DC, so both are kept; the all-null pair is the empty
  // value.
  HWND window = nullptr;
  HDC dc = nullptr;
  bool operator==(const TWindowDCPair& other) const noexcept { return window == other.window && dc == other.dc; }
};
struct WindowDC {
  static TWindowDCPair Invalid() noexcept { return {}; }
  static void Close(TWindowDCPair h) noexcept { ReleaseDC(h.window, h.dc); }
};
// A paint DC from BeginPaint: ended with the paint structure it was begun with.
struct TPaintDCPair {
  HWND window = nullptr;
  // The DC itself is paint->hdc; EndPaint needs the structure that BeginPaint filled.
  PAINTSTRUCT* paint = nullptr;
  bool operator==(const TPaintDCPair& other) const noexcept {
    return window == other.window && paint == other.paint;
  }
};
struct PaintDC {
  static TPaintDCPair Invalid() noexcept { return {}; }
  static void Close(TPaintDCPair h) noexcept { EndPaint(h.window, h.paint); }
};

}  // namespace handle_traits

using TRegKey = TUniqueHandle<HKEY, handle_traits::RegKey>;
using TKernelHandle = TUniqueHandle<HANDLE, handle_traits::Kernel>;
using TFileHandle = TUniqueHandle<HANDLE, handle_traits::File>;
using TFindHandle = TUniqueHandle<HANDLE, handle_traits::Find>;
using TServiceHandle = TUniqueHandle<SC_HANDLE, handle_traits::Service>;
using TInternetHandle = TUniqueHandle<HINTERNET, handle_traits::Internet>;
using TModuleHandle = TUniqueHandle<HMODULE, handle_traits::Module>;
using TFontHandle = TUniqueHandle<HFONT, handle_traits::Gdi<HFONT>>;
using TBrushHandle = TUniqueHandle<HBRUSH, handle_traits::Gdi<HBRUSH>>;
using TPenHandle = TUniqueHandle<HPEN, handle_traits::Gdi<HPEN>>;
using TBitmapHandle = TUniqueHandle<HBITMAP, handle_traits::Gdi<HBITMAP>>;
using TIconHandle = TUniqueHandle<HICON, handle_traits::Icon>;
using TMemoryDC = TUniqueHandle<HDC, handle_traits::MemoryDC>;
using TImageListHandle = TUniqueHandle<HIMAGELIST, handle_traits::ImageList>;
using TWindowHandle = TUniqueHandle<HWND, handle_traits::Window>;
using TMenuHandle = TUniqueHandle<HMENU, handle_traits::Menu>;
using TLocalMemory = TUniqueHandle<HLOCAL, handle_traits::LocalMemory>;
using TWindowDC = TUniqueHandle<handle_traits::TWindowDCPair, handle_traits::WindowDC>;
using TPaintDC = TUniqueHandle<handle_traits::TPaintDCPair, handle_traits::PaintDC>;
using TCertStoreHandle = TUniqueHandle<HCERTSTORE, handle_traits::CertStore>;
using TCryptMsgHandle = TUniqueHandle<HCRYPTMSG, handle_traits::CryptMsg>;
using TCertContextHandle = TUniqueHandle<PCCERT_CONTEXT, handle_traits::CertContext>;
using TBcryptAlgorithm = TUniqueHandle<BCRYPT_ALG_HANDLE, handle_traits::BcryptAlgorithm>;
using TBcryptKey = TUniqueHandle<BCRYPT_KEY_HANDLE, handle_traits::BcryptKey>;
using TBcryptHash = TUniqueHandle<BCRYPT_HASH_HANDLE, handle_traits::BcryptHash>;

// The screen's or a window's DC, released when the owner goes.
inline TWindowDC GetWindowDCOwner(HWND window) noexcept {
  HDC dc = GetDC(window);
  // GetDC(nullptr) gives the screen's DC, held as {nullptr, dc}. It counts as valid because only
  // the all-null pair is empty.
  return dc ? TWindowDC({window, dc}) : TWindowDC();
}
// BeginPaint for the owner's lifetime; `paint` must outlive it.
inline TPaintDC BeginPaintOwner(HWND window, PAINTSTRUCT& paint) noexcept {
  // On failure the owner is empty, so EndPaint is never called for a paint that did not begin.
  return BeginPaint(window, &paint) ? TPaintDC({window, &paint}) : TPaintDC();
}

// Selects a GDI object into a DC for the lifetime of this guard.
class TSelectGuard {
public:
  // old_ is what the DC held before. Destroying the guard selects it back, so the guard must end
  // before the selected object's owner does, for example by being declared after it.
  TSelectGuard(HDC dc, HGDIOBJ object) noexcept : dc_(dc), old_(SelectObject(dc, object)) {}
  ~TSelectGuard() { SelectObject(dc_, old_); }
  TSelectGuard(const TSelectGuard&) = delete;
  TSelectGuard& operator=(const TSelectGuard&) = delete;

private:
  HDC dc_;
  HGDIOBJ old_;
};
