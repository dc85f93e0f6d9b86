// The value texts that hosts show and type for a parameter: one formatter
// and one reader, so that both modules show the same numbers and accept and
// refuse the same texts. Each wrapper only adds its format's range rule.
#pragma once

#include <cstddef>

namespace DISTRHO {

// A value as hosts show it: two decimals in the "C" conventions (what
// "%.2f" gives), then a space and the unit when unit is neither null nor
// empty. False, with an empty text where there is room for one, when the
// whole text and its NUL do not fit size bytes: a host is never shown a
// number cut short.
bool formatParameterValue(char* buffer, size_t size, double value, const char* unit) noexcept;

// A text typed for a value: a number as strtod reads it in the "C"
// conventions (leading white space, one optional sign, decimal or "0x"
// hexadecimal, an optional exponent) whose magnitude is at most the
// largest 32-bit float; whatever follows the number, its unit or anything
// else, is ignored. False, leaving value as it was, for a text that does
// not begin with a number, for an infinity or not-a-number, and for a
// number too large to be any parameter's value.
bool parseParameterText(const char* text, double& value) noexcept;

}  // namespace DISTRHO
