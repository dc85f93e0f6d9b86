// A bounded single-producer single-consumer queue without locks: one thread
// pushes (the editor's), one thread pops (the audio thread). Neither side
// allocates or waits; a full queue refuses the push.
#pragma once

#include <atomic>
#include <cstddef>

namespace DISTRHO {

template <typename T, size_t Capacity>
class SpscQueue {
    static_assert(Capacity >= 2 && (Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");

public:
    bool push(const T& item) noexcept {
        const size_t head = fHead.load(std::memory_order_relaxed);
        const size_t tail = fTail.load(std::memory_order_acquire);
        if (head - tail >= Capacity)
            return false;
        fItems[head & (Capacity - 1)] = item;
        fHead.store(head + 1, std::memory_order_release);
        return true;
    }

    bool pop(T& item) noexcept {
        const size_t tail = fTail.load(std::memory_order_relaxed);
        const size_t head = fHead.load(std::memory_order_acquire);
        if (tail == head)
            return false;
        item = fItems[tail & (Capacity - 1)];
        fTail.store(tail + 1, std::memory_order_release);
        return true;
    }

    bool empty() const noexcept {
        return fTail.load(std::memory_order_acquire) == fHead.load(std::memory_order_acquire);
    }

private:
    T fItems[Capacity] = {};
    alignas(64) std::atomic<size_t> fHead{0};
    alignas(64) std::atomic<size_t> fTail{0};
};

}  // namespace DISTRHO
