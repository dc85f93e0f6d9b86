// The test program replaces the global operator new and delete, so that
// allocations made by the loaded module are counted too (the executable
// exports them).
#include <atomic>
#include <cstdlib>
#include <new>

#include "AllocationCount.hpp"

namespace {
std::atomic<bool> gArmed{false};
std::atomic<size_t> gCount{0};

void* allocate(size_t size) {
    if (gArmed.load(std::memory_order_relaxed))
        gCount.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size != 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}
}  // namespace

namespace vst3test {
void armAllocationCount() noexcept {
    gCount.store(0);
    gArmed.store(true);
}
size_t disarmAllocationCount() noexcept {
    gArmed.store(false);
    return gCount.load();
}
}  // namespace vst3test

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
