#pragma once

// The little COM the web view's interfaces need, written by hand because MinGW-w64 ships no WRL:
// an owning interface pointer and event or completion handlers made from a function.

#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace shell::win::webview2 {

// Owns one reference to a COM object.
template <class T>
class Com {
 public:
  Com() = default;
  Com(std::nullptr_t) {}
  Com(const Com& other) : p_(other.p_) {
    if (p_) p_->AddRef();
  }
  Com(Com&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  Com& operator=(Com other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~Com() {
    if (p_) p_->Release();
  }
  // Takes over a reference the caller already holds.
  static Com adopt(T* p) {
    Com c;
    c.p_ = p;
    return c;
  }
  // Adds a reference of its own.
  static Com share(T* p) {
    if (p) p->AddRef();
    return adopt(p);
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For an out-parameter: releases what was held and lends the slot.
  T** put() {
    *this = nullptr;
    return &p_;
  }
  // The same object through another of its interfaces, or empty.
  template <class U>
  Com<U> as(REFIID iid) const {
    Com<U> other;
    if (p_) p_->QueryInterface(iid, reinterpret_cast<void**>(other.put()));
    return other;
  }

 private:
  T* p_ = nullptr;
};

// Reference counting and interface queries for an object of our own that implements the COM
// interface `Base`: it answers to IUnknown, to `own` and, when given, to `extra` (an interface
// that `Base` derives from or extends).
template <class Base>
class Unknown : public Base {
 public:
  explicit Unknown(const IID& own, const IID* extra = nullptr) : own_(own), extra_(extra) {}
  virtual ~Unknown() = default;
  Unknown(const Unknown&) = delete;
  Unknown& operator=(const Unknown&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, own_) ||
        (extra_ && IsEqualIID(iid, *extra_))) {
      *out = static_cast<Base*>(this);
      this->AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 private:
  const IID& own_;  // the IIDs are constants of static lifetime
  const IID* extra_;
  std::atomic<ULONG> refs_{1};
};

// A handler interface (one Invoke) that calls a function. The web view keeps the handler for as
// long as it may call it; the function must stay valid that long, so it holds what it needs.
template <class Interface, class... Args>
class Handler final : public Unknown<Interface> {
 public:
  using Function = std::function<HRESULT(Args...)>;
  static Com<Interface> make(const IID& iid, Function f) {
    return Com<Interface>::adopt(new Handler(iid, std::move(f)));
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return f_(args...); }

 private:
  Handler(const IID& iid, Function f) : Unknown<Interface>(iid), f_(std::move(f)) {}
  Function f_;
};

// UTF-8 at the shell's edges, UTF-16 at the web view's.
std::wstring wide(std::string_view text);
std::string narrow(std::wstring_view text);
// A text the web view allocated (CoTaskMemAlloc), as UTF-8; frees it.
std::string take_text(LPWSTR text);

}  // namespace shell::win::webview2
