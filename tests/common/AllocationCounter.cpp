/*
 * Counts the heap allocations made while the counter is armed, both in this program and in a
 * loaded plug-in module. One relaxed atomic flag decides whether count() adds to an atomic total;
 * arming resets the total and disarming returns it. Allocations reach count() by one of three
 * routes: replaced global operator new and new[], a sanitizer runtime's malloc hooks when one is
 * built in, or, on Windows, a module's patched import slots for the C runtime allocators. Releases
 * are never counted.
 */
#include "AllocationCounter.hpp"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#ifdef _WIN32
#include <windows.h>
#endif

// A sanitizer runtime brings its own operator new; there the counter listens
// to the runtime's allocation hooks instead of replacing it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QR_COUNT_THROUGH_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QR_COUNT_THROUGH_SANITIZER 1
#endif
#endif

#if QR_COUNT_THROUGH_SANITIZER
#include <sanitizer/allocator_interface.h>
#endif

namespace {
std::atomic<bool> gArmed{false};
std::atomic<size_t> gCount{0};

// Relaxed ordering is enough because only the running total matters, read after disarming.
void count() noexcept {
    if (gArmed.load(std::memory_order_relaxed))
        gCount.fetch_add(1, std::memory_order_relaxed);
}

#if QR_COUNT_THROUGH_SANITIZER
void countAllocation(const volatile void*, size_t) { count(); }
void ignoreRelease(const volatile void*) {}
// The hooks are installed during static initialisation by initialising this constant; the release
// hook does nothing since only allocations count.
[[maybe_unused]] const int gHooks = __sanitizer_install_malloc_and_free_hooks(countAllocation, ignoreRelease);
#else
void* allocate(size_t size) {
    count();
    // A zero-byte request asks malloc for one byte so operator new(0) still gets its own non-null
    // pointer; failure throws bad_alloc as plain new must.
    void* p = std::malloc(size != 0 ? size : 1);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
#endif

#ifdef _WIN32
// The C runtime's allocation functions as a module imports them, and the
// counting stand-ins that the module's import table is pointed at.
using MallocFn = void* (*)(size_t);
using CallocFn = void* (*)(size_t, size_t);
using ReallocFn = void* (*)(void*, size_t);
using AlignedMallocFn = void* (*)(size_t, size_t);
using AlignedReallocFn = void* (*)(void*, size_t, size_t);
// Each holds the real function from the first slot patched, and every later call through a
// counting function goes to it.
MallocFn gMalloc = nullptr;
CallocFn gCalloc = nullptr;
ReallocFn gRealloc = nullptr;
AlignedMallocFn gAlignedMalloc = nullptr;
AlignedReallocFn gAlignedRealloc = nullptr;

void* countingMalloc(size_t n) {
    count();
    return gMalloc(n);
}
void* countingCalloc(size_t n, size_t size) {
    count();
    return gCalloc(n, size);
}
void* countingRealloc(void* p, size_t n) {
    count();
    return gRealloc(p, n);
}
void* countingAlignedMalloc(size_t n, size_t alignment) {
    count();
    return gAlignedMalloc(n, alignment);
}
void* countingAlignedRealloc(void* p, size_t n, size_t alignment) {
    count();
    return gAlignedRealloc(p, n, alignment);
}

// Makes the import slot writable, keeps the first original it sees, writes the counting function
// and restores the old protection; false when the slot cannot be made writable.
template <typename Fn>
bool swapSlot(void** slot, Fn& original, Fn replacement) noexcept {
    DWORD protection = 0;
    if (!VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &protection))
        return false;
    // Only the first capture is kept, so patching a later slot for the same function still
    // forwards to the real one.
    if (original == nullptr)
        original = reinterpret_cast<Fn>(*slot);
    *slot = reinterpret_cast<void*>(replacement);
    DWORD unused = 0;
    VirtualProtect(slot, sizeof(void*), protection, &unused);
    return true;
}
#endif
}  // namespace

namespace testsupport {
// The count is cleared before the flag is set, so an arm always starts from zero.
void armAllocationCounter() noexcept {
    gCount.store(0);
    gArmed.store(true);
}
// Counting stops before the total is read, so the returned figure is final.
size_t disarmAllocationCounter() noexcept {
    gArmed.store(false);
    return gCount.load();
}

void watchModuleAllocations(void* moduleHandle) noexcept {
#ifdef _WIN32
    if (moduleHandle == nullptr)
        return;
    BYTE* base = static_cast<BYTE*>(moduleHandle);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0)
        return;
    // Walks the module's import descriptors until the one whose Name is zero; each names a DLL and
    // pairs a table of import names with the table of slots the loader filled.
    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name != 0;
         ++d) {
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // Imports by ordinal carry no name to match, so they are skipped.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const char* name =
                reinterpret_cast<const char*>(reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name);
            void** slot = reinterpret_cast<void**>(&slots->u1.Function);
            if (std::strcmp(name, "malloc") == 0)
                swapSlot(slot, gMalloc, &countingMalloc);
            else if (std::strcmp(name, "calloc") == 0)
                swapSlot(slot, gCalloc, &countingCalloc);
            else if (std::strcmp(name, "realloc") == 0)
                swapSlot(slot, gRealloc, &countingRealloc);
            else if (std::strcmp(name, "_aligned_malloc") == 0)
                swapSlot(slot, gAlignedMalloc, &countingAlignedMalloc);
            else if (std::strcmp(name, "_aligned_realloc") == 0)
                swapSlot(slot, gAlignedRealloc, &countingAlignedRealloc);
        }
    }
#else
    (void)moduleHandle;
#endif
}
}  // namespace testsupport

#if !QR_COUNT_THROUGH_SANITIZER
// The global forms all go through allocate and free with std::free, matching the malloc allocate
// uses.
void* operator new(size_t size) { return allocate(size); }
void* operator new[](size_t size) { return allocate(size); }
// The nothrow forms turn a failed allocation into null instead of an exception.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
#endif
