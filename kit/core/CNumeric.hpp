// Number texts in the "C" conventions whatever the user's regional settings:
// a point as the decimal separator, no grouping. One implementation on every
// platform (std::to_chars / std::from_chars), so that a state saved by the
// Windows module holds the same bytes as one saved on Linux: the Windows C
// runtime's printf rounds and writes exponents its own way. No locale is
// read or changed, on any thread.
#pragma once

#include <cstddef>

namespace DISTRHO {

// What snprintf(buffer, size, "%.*f", precision, value) writes in the "C"
// locale, and its result: the full length, the text cut to size - 1 bytes.
// -1 when buffer is null or size is 0.
int formatFixed(char* buffer, size_t size, double value, int precision) noexcept;

// The same for "%.*g".
int formatGeneral(char* buffer, size_t size, double value, int precision) noexcept;

// strtod in the "C" conventions, its grammar exactly: leading white space,
// at most one sign, then a decimal or hexadecimal ("0x") number with an
// optional exponent, "inf", "infinity" or "nan" with an optional "(chars)",
// letters in either case. Reading stops at the first character that cannot
// continue the number; text that does not begin with one reads as +0 with
// nothing read. A number beyond the range of double reads as an infinity
// (or 0, when too small). When end is given, it receives where reading
// stopped, as strtod's end pointer does (the text itself when nothing was
// read).
double parseCNumber(const char* text, const char** end = nullptr) noexcept;

}  // namespace DISTRHO
