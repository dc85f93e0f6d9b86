// A process locale with a decimal comma, for the tests that prove number
// texts ignore the user's regional settings. Its name differs by platform.
#pragma once

#include <clocale>
#include <cstring>
#include <string>

namespace testsupport {

// Switches the process to a decimal-comma locale for the scope's lifetime and
// back to the previous one after. active() is false when none is installed.
class CommaLocale {
public:
    CommaLocale() {
        const char* previous = std::setlocale(LC_ALL, nullptr);
        fPrevious = previous != nullptr ? previous : "C";
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "German_Germany.1252", "de_DE"}) {
            if (std::setlocale(LC_ALL, name) != nullptr && std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
                fName = name;
                return;
            }
        }
        std::setlocale(LC_ALL, fPrevious.c_str());
    }
    ~CommaLocale() { std::setlocale(LC_ALL, fPrevious.c_str()); }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    bool active() const { return !fName.empty(); }
    const std::string& name() const { return fName; }

private:
    std::string fPrevious;
    std::string fName;
};

}  // namespace testsupport
