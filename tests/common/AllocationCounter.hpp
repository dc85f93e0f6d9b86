// Counts the allocations of the whole process (the module's included) while
// a counter is armed: this test program replaces the global operator new,
// or in a sanitizer build listens to the runtime's allocation hooks.
#pragma once

#include <cstddef>

namespace testsupport {

void armAllocationCounter() noexcept;
// Allocations since the last arm; stops counting.
size_t disarmAllocationCounter() noexcept;

}  // namespace testsupport
