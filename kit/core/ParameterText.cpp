#include "ParameterText.hpp"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "CNumeric.hpp"

namespace DISTRHO {

bool formatParameterValue(char* buffer, size_t size, double value, const char* unit) noexcept {
    if (buffer == nullptr || size == 0)
        return false;
    const int number = formatFixed(buffer, size, value, 2);
    const size_t unitLength = unit != nullptr ? std::strlen(unit) : 0;
    const size_t length = number < 0 ? 0 : static_cast<size_t>(number) + (unitLength > 0 ? 1 + unitLength : 0);
    if (number < 0 || length >= size) {
        buffer[0] = '\0';
        return false;
    }
    if (unitLength > 0) {
        buffer[number] = ' ';
        std::memcpy(buffer + number + 1, unit, unitLength + 1);
    }
    return true;
}

bool parseParameterText(const char* text, double& value) noexcept {
    const char* end = nullptr;
    const double parsed = parseCNumber(text, &end);
    if (end == text)
        return false;  // not a number: "", "abc", "--1", "-", ",5"
    // Parameters hold 32-bit floats: beyond the largest, a value means an
    // infinity, which would jump a parameter to an end of its range.
    if (!(std::fabs(parsed) <= static_cast<double>(FLT_MAX)))
        return false;
    value = parsed;
    return true;
}

}  // namespace DISTRHO
