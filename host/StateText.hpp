// The NUL-terminated strings of a saved state, in order (the terminator byte
// 0xFE comes out as a string of its own).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plughost {

inline std::vector<std::string> stateStrings(const std::vector<uint8_t>& bytes) {
    std::vector<std::string> strings;
    std::string current;
    for (uint8_t b : bytes) {
        if (b == 0) {
            strings.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(b);
        }
    }
    return strings;
}

}  // namespace plughost
