// A stand-in for DirectComposition (dcomp.dll), for the end-to-end run of the program under
// wine, whose own DirectComposition makes no device. It serves what a web view hosted as a
// visual needs of it: a device, a target for the window, a visual and commits, and answers every
// other method E_NOTIMPL, recording it. Each object is a vtable of plain functions laid out as
// the compiler lays out the interfaces of dcomp.h (the slot of a method is read from a pointer to
// it), so no interface has to be written out method by method.

#include <windows.h>
#include <dcomp.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "log.hpp"

namespace {

constexpr int kSlots = 64;

// The interfaces' identifiers, as dcomp.h declares them.
constexpr GUID kVisual{
    0x4d93059d, 0x097b, 0x4651, {0x9a, 0x60, 0xf0, 0xf2, 0x51, 0x16, 0xe2, 0xf3}};
constexpr GUID kVisual2{
    0xe8de1639, 0x4331, 0x4b26, {0xbc, 0x5f, 0x6a, 0x32, 0x1d, 0x34, 0x7a, 0x85}};
constexpr GUID kTarget{
    0xeacdd04c, 0x117e, 0x4e17, {0x88, 0xf4, 0xd1, 0xb1, 0x2b, 0x0e, 0x3d, 0x89}};
constexpr GUID kDevice{
    0xc37ea93a, 0xe7aa, 0x450d, {0xb1, 0x6f, 0x97, 0x46, 0xcb, 0x04, 0x07, 0xf3}};
constexpr GUID kDevice2{
    0x75f6468d, 0x1b8e, 0x447c, {0x9b, 0xc6, 0x75, 0xfe, 0xa8, 0x0b, 0x5b, 0x25}};
constexpr GUID kDesktopDevice{
    0x5f4633fe, 0x1e08, 0x4cb8, {0x8c, 0x75, 0xce, 0x24, 0x33, 0x3f, 0x56, 0x02}};

struct Object {
  void** vtable;
  std::atomic<ULONG> refs{1};
  const char* name;
  const IID* iids[3];
};

// The vtable slot of a virtual member function, from its pointer (Itanium C++ ABI: the offset
// into the vtable plus one).
template <class Method>
int slot(Method method) {
  static_assert(sizeof(Method) == 2 * sizeof(std::uintptr_t), "not a member function pointer");
  std::uintptr_t raw[2];
  std::memcpy(raw, &method, sizeof raw);
  return static_cast<int>((raw[0] - 1) / sizeof(void*));
}

HRESULT STDMETHODCALLTYPE query(Object* self, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  bool known = IsEqualIID(iid, IID_IUnknown);
  for (const IID* own : self->iids) known = known || (own && IsEqualIID(iid, *own));
  if (!known) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ++self->refs;
  *out = self;
  return S_OK;
}
ULONG STDMETHODCALLTYPE add_ref(Object* self) { return ++self->refs; }
ULONG STDMETHODCALLTYPE release(Object* self) {
  const ULONG left = --self->refs;
  if (left == 0) delete self;
  return left;
}

template <int N>
HRESULT STDMETHODCALLTYPE not_served(Object* self) {
  standin::log_line(std::string("dcomp ") + self->name + " slot " + std::to_string(N) +
                    " not served");
  return E_NOTIMPL;
}

template <std::size_t... N>
void fill(void** table, std::index_sequence<N...>) {
  ((table[N] = reinterpret_cast<void*>(&not_served<static_cast<int>(N)>)), ...);
  table[0] = reinterpret_cast<void*>(&query);
  table[1] = reinterpret_cast<void*>(&add_ref);
  table[2] = reinterpret_cast<void*>(&release);
}

struct Table {
  void* entries[kSlots];
  Table() { fill(entries, std::make_index_sequence<kSlots>()); }
};

Object* make(void** vtable, const char* name, std::initializer_list<const IID*> iids) {
  auto* object = new Object{vtable, {1}, name, {nullptr, nullptr, nullptr}};
  int i = 0;
  for (const IID* iid : iids) object->iids[i++] = iid;
  return object;
}

HRESULT STDMETHODCALLTYPE commit(Object*) {
  standin::log_line("dcomp commit");
  return S_OK;
}

HRESULT STDMETHODCALLTYPE set_root(Object*, Object* visual) {
  standin::log_line(visual ? "dcomp root visual" : "dcomp root none");
  return S_OK;
}

void** visual_table() {
  static Table table;
  return table.entries;
}

void** target_table() {
  static Table table = [] {
    Table t;
    t.entries[slot(&IDCompositionTarget::SetRoot)] = reinterpret_cast<void*>(&set_root);
    return t;
  }();
  return table.entries;
}

HRESULT STDMETHODCALLTYPE create_visual(Object*, Object** out) {
  if (!out) return E_POINTER;
  *out = make(visual_table(), "visual", {&kVisual, &kVisual2});
  standin::log_line("dcomp visual");
  return S_OK;
}

HRESULT STDMETHODCALLTYPE create_target(Object*, HWND window, BOOL topmost, Object** out) {
  if (!out) return E_POINTER;
  *out = make(target_table(), "target", {&kTarget});
  standin::log_line(
      "dcomp target " +
      standin::hex(static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(window))) +
      (topmost ? " topmost" : " bottom"));
  return S_OK;
}

// IDCompositionDevice (DCompositionCreateDevice).
void** device_table() {
  static Table table = [] {
    Table t;
    t.entries[slot(&IDCompositionDevice::Commit)] = reinterpret_cast<void*>(&commit);
    t.entries[slot(&IDCompositionDevice::CreateTargetForHwnd)] =
        reinterpret_cast<void*>(&create_target);
    t.entries[slot(&IDCompositionDevice::CreateVisual)] = reinterpret_cast<void*>(&create_visual);
    return t;
  }();
  return table.entries;
}

// IDCompositionDesktopDevice (DCompositionCreateDevice2 and 3).
void** desktop_table() {
  static Table table = [] {
    Table t;
    t.entries[slot(&IDCompositionDesktopDevice::Commit)] = reinterpret_cast<void*>(&commit);
    t.entries[slot(&IDCompositionDesktopDevice::CreateTargetForHwnd)] =
        reinterpret_cast<void*>(&create_target);
    t.entries[slot(&IDCompositionDesktopDevice::CreateVisual)] =
        reinterpret_cast<void*>(&create_visual);
    return t;
  }();
  return table.entries;
}

HRESULT make_device(const char* entry, IUnknown* rendering, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  std::string line = std::string("dcomp ") + entry + (rendering ? " with a device" : " alone");
  Object* device = nullptr;
  if (IsEqualIID(iid, kDevice))
    device = make(device_table(), "device", {&kDevice});
  else if (IsEqualIID(iid, kDesktopDevice) || IsEqualIID(iid, kDevice2))
    device = make(desktop_table(), "desktop device", {&kDesktopDevice, &kDevice2});
  standin::log_line(line + (device ? "" : ": interface not served"));
  if (!device) return E_NOINTERFACE;
  *out = device;
  return S_OK;
}

}  // namespace

// Exported by name through dcomp.def.
extern "C" {

HRESULT WINAPI DCompositionCreateDevice(IDXGIDevice* dxgi, REFIID iid, void** out) {
  return make_device("DCompositionCreateDevice", reinterpret_cast<IUnknown*>(dxgi), iid, out);
}

HRESULT WINAPI DCompositionCreateDevice2(IUnknown* rendering, REFIID iid, void** out) {
  return make_device("DCompositionCreateDevice2", rendering, iid, out);
}

HRESULT WINAPI DCompositionCreateDevice3(IUnknown* rendering, REFIID iid, void** out) {
  return make_device("DCompositionCreateDevice3", rendering, iid, out);
}
}
