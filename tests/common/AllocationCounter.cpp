#include "AllocationCounter.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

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

#if QR_COUNT_THROUGH_SANITIZER
void countAllocation(const volatile void*, size_t) {
    if (gArmed.load(std::memory_order_relaxed))
        gCount.fetch_add(1, std::memory_order_relaxed);
}
void ignoreRelease(const volatile void*) {}
[[maybe_unused]] const int gHooks = __sanitizer_install_malloc_and_free_hooks(countAllocation, ignoreRelease);
#else
void* allocate(size_t size) {
    if (gArmed.load(std::memory_order_relaxed))
        gCount.fetch_add(1, std::memory_order_relaxed);
    void* p = std::malloc(size != 0 ? size : 1);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
#endif
}  // namespace

namespace testsupport {
void armAllocationCounter() noexcept {
    gCount.store(0);
    gArmed.store(true);
}
size_t disarmAllocationCounter() noexcept {
    gArmed.store(false);
    return gCount.load();
}
}  // namespace testsupport

#if !QR_COUNT_THROUGH_SANITIZER
void* operator new(size_t size) { return allocate(size); }
void* operator new[](size_t size) { return allocate(size); }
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
