#include "CNumeric.hpp"

#include <clocale>
#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#include <locale.h>
#else
#include <locale.h>
#endif

namespace DISTRHO {

#if defined(_WIN32)

static _locale_t cLocale() noexcept {
    static _locale_t locale = _create_locale(LC_NUMERIC, "C");
    return locale;
}

int formatCNumber(char* buffer, size_t size, const char* format, double value) noexcept {
    if (buffer == nullptr || size == 0)
        return -1;
    const int n = _snprintf_l(buffer, size, format, cLocale(), value);
    buffer[size - 1] = '\0';
    return n;
}

double parseCNumber(const char* text) noexcept {
    if (text == nullptr)
        return 0.0;
    return _strtod_l(text, nullptr, cLocale());
}

#else

static locale_t cLocale() noexcept {
    static locale_t locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

namespace {
// Switches the calling thread to the "C" numeric conventions and back.
class ScopedCNumeric {
public:
    ScopedCNumeric() noexcept : fPrevious(static_cast<locale_t>(0)) {
        const locale_t c = cLocale();
        if (c != static_cast<locale_t>(0))
            fPrevious = uselocale(c);
    }
    ~ScopedCNumeric() {
        if (fPrevious != static_cast<locale_t>(0))
            uselocale(fPrevious);
    }
    ScopedCNumeric(const ScopedCNumeric&) = delete;
    ScopedCNumeric& operator=(const ScopedCNumeric&) = delete;

private:
    locale_t fPrevious;
};
}  // namespace

int formatCNumber(char* buffer, size_t size, const char* format, double value) noexcept {
    if (buffer == nullptr || size == 0)
        return -1;
    const ScopedCNumeric c;
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
    return std::snprintf(buffer, size, format, value);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
}

double parseCNumber(const char* text) noexcept {
    if (text == nullptr)
        return 0.0;
    const locale_t c = cLocale();
    if (c == static_cast<locale_t>(0))
        return std::strtod(text, nullptr);
    return strtod_l(text, nullptr, c);
}

#endif

}  // namespace DISTRHO
