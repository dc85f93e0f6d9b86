// Number texts in the "C" conventions whatever the user's regional settings:
// a point as the decimal separator, no grouping. Only the calling thread is
// affected, and only for the time of the call.
#pragma once

#include <cstddef>

namespace DISTRHO {

// printf-style formatting of one double (e.g. "%.12g") into buffer.
// Returns the length written, or -1.
int formatCNumber(char* buffer, size_t size, const char* format, double value) noexcept;

// strtod in the "C" conventions: reading stops at the first character that
// cannot continue the number; text that does not begin with one reads as 0.
double parseCNumber(const char* text) noexcept;

}  // namespace DISTRHO
