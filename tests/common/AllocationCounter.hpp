// Counts the allocations made while a counter is armed, the module's
// included. This test program replaces the global operator new (in a
// sanitizer build it listens to the runtime's allocation hooks instead); on
// Linux the program exports it, so a loaded module's allocations come through
// it too. A Windows module carries its own static runtime, whose operator new
// calls the C runtime's malloc through the module's import table: there the
// counter patches that table (watchModuleAllocations).
#pragma once

#include <cstddef>

namespace testsupport {

void armAllocationCounter() noexcept;
// Allocations since the last arm; stops counting.
size_t disarmAllocationCounter() noexcept;

// Makes the counter see the allocations of a loaded module (its platform
// handle). Does nothing where the module already uses this program's
// operator new.
void watchModuleAllocations(void* moduleHandle) noexcept;

}  // namespace testsupport
