// Reading and making the kit's saved-state text on the host's side.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace plughost {

// The NUL-terminated strings of a saved state, in order (the terminator byte
// 0xFE comes out as a string of its own).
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

// The (symbol, value text) pairs of the parameter section of a saved state:
// every input parameter by symbol, in index order.
inline std::vector<std::pair<std::string, std::string>> stateParameters(const std::vector<uint8_t>& bytes) {
    const std::vector<std::string> strings = stateStrings(bytes);
    std::vector<std::pair<std::string, std::string>> pairs;
    bool inside = false;
    for (size_t i = 0; i < strings.size(); ++i) {
        if (strings[i] == "__dpf_parameters_begin__") {
            inside = true;
        } else if (strings[i] == "__dpf_parameters_end__") {
            break;
        } else if (inside && i + 1 < strings.size()) {
            pairs.emplace_back(strings[i], strings[i + 1]);
            ++i;
        }
    }
    return pairs;
}

// Replaces the value of one pair of the parameter section; false when the
// symbol is not there.
inline bool replaceStateValue(std::vector<uint8_t>& bytes, const std::string& symbol, const std::string& value) {
    std::vector<uint8_t> out;
    bool inside = false, keyTurn = true, replaceNext = false, found = false;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = start;
        while (end < bytes.size() && bytes[end] != 0)
            ++end;
        std::string s(bytes.begin() + static_cast<long>(start), bytes.begin() + static_cast<long>(end));
        if (!inside) {
            inside = s == "__dpf_parameters_begin__";
        } else if (s == "__dpf_parameters_end__") {
            inside = false;
        } else if (keyTurn) {
            replaceNext = s == symbol;
            keyTurn = false;
        } else {
            if (replaceNext) {
                s = value;
                found = true;
                replaceNext = false;
            }
            keyTurn = true;
        }
        out.insert(out.end(), s.begin(), s.end());
        if (end < bytes.size())
            out.push_back(0);
        start = end + 1;
    }
    if (found)
        bytes = std::move(out);
    return found;
}

// A state that holds nothing but a program entry: restoring it loads that
// program and leaves it the current one.
inline std::vector<uint8_t> programOnlyState(uint32_t program) {
    const std::string text = std::string("__dpf_program__") + '\0' + std::to_string(program) + '\0' + '\xFE' + '\0';
    return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace plughost
