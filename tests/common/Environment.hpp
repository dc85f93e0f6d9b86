// Setting and clearing an environment variable of the test process, on
// Linux and on Windows alike.
#pragma once

#include <cstdlib>

namespace testsupport {

inline void setEnvironment(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
}

inline void clearEnvironment(const char* name) {
#ifdef _WIN32
    _putenv_s(name, "");  // an empty value removes the variable
#else
    unsetenv(name);
#endif
}

}  // namespace testsupport
