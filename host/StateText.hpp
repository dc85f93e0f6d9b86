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

// The string after the first one equal to key (an input's value text, when
// key is its symbol), or "<missing>".
inline std::string stateValue(const std::vector<uint8_t>& bytes, const std::string& key) {
    const std::vector<std::string> strings = stateStrings(bytes);
    for (size_t i = 0; i + 1 < strings.size(); ++i)
        if (strings[i] == key)
            return strings[i + 1];
    return "<missing>";
}

}  // namespace plughost
