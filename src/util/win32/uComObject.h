#pragma once
// Owners for COM: an interface pointer released when its owner goes, and the
// calling thread's apartment entered for as long as one lives (left again
// only when this owner entered it).
#include <objbase.h>

#include <utility>

template <typename I>
class TComObject {
public:
  TComObject() = default;
  ~TComObject() { reset(); }
  TComObject(const TComObject&) = delete;
  TComObject& operator=(const TComObject&) = delete;
  TComObject(TComObject&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  TComObject& operator=(TComObject&& other) noexcept {
    if (this != &other) {
      reset();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }

  I* get() const noexcept { return p_; }
  I* operator->() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  // The address a creating call writes the new pointer to; what was held goes first.
  void** put() noexcept {
    reset();
    return reinterpret_cast<void**>(&p_);
  }
  void reset() noexcept {
    if (p_) std::exchange(p_, nullptr)->Release();
  }

private:
  I* p_ = nullptr;
};

class TComApartment {
public:
  TComApartment() {
    const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // A thread already in another apartment stays there, and COM works in it.
    entered_ = SUCCEEDED(result);
    usable_ = entered_ || result == RPC_E_CHANGED_MODE;
  }
  ~TComApartment() {
    if (entered_) CoUninitialize();
  }
  TComApartment(const TComApartment&) = delete;
  TComApartment& operator=(const TComApartment&) = delete;
  bool usable() const noexcept { return usable_; }

private:
  bool entered_ = false;
  bool usable_ = false;
};
