// Counts the allocations of the whole process (the module's included) while
// a counter is armed: this test program replaces the global operator new.
#pragma once

#include <cstddef>

namespace testsupport {

void armAllocationCounter() noexcept;
// Allocations since the last arm; stops counting.
size_t disarmAllocationCounter() noexcept;

}  // namespace testsupport
