// Counts every allocation of the process while armed.
#pragma once

#include <cstddef>

namespace vst3test {
void armAllocationCount() noexcept;
size_t disarmAllocationCount() noexcept;
}  // namespace vst3test
