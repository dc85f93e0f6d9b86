// Saved states as the tests write them: the kit's NUL-terminated strings,
// closed by the terminator 0xFE, 0.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// The strings given, each NUL-terminated, then the terminator unless told
// otherwise.
inline std::vector<uint8_t> stateOf(std::initializer_list<const char*> strings, bool terminated = true) {
    std::vector<uint8_t> bytes;
    for (const char* s : strings)
        bytes.insert(bytes.end(), s, s + std::strlen(s) + 1);
    if (terminated) {
        bytes.push_back(0xFE);
        bytes.push_back(0);
    }
    return bytes;
}

// The program entry, then the given (symbol, value text) pairs between the
// parameter section's markers.
inline std::vector<uint8_t> stateText(int program,
                                      std::initializer_list<std::pair<const char*, const char*>> params) {
    const std::string number = std::to_string(program);
    std::vector<uint8_t> bytes = stateOf({"__dpf_program__", number.c_str(), "__dpf_parameters_begin__"}, false);
    for (const auto& p : params) {
        const std::vector<uint8_t> pair = stateOf({p.first, p.second}, false);
        bytes.insert(bytes.end(), pair.begin(), pair.end());
    }
    const std::vector<uint8_t> end = stateOf({"__dpf_parameters_end__"});
    bytes.insert(bytes.end(), end.begin(), end.end());
    return bytes;
}

// What a fresh instance saves: program 0 and every input's default, in 164
// bytes.
inline std::vector<uint8_t> defaultState() {
    return stateOf({"__dpf_program__", "0", "__dpf_parameters_begin__", "input", "0", "improve", "45", "low", "35",
                    "punch", "25", "clean", "35", "definition", "0", "character", "15", "mix", "100", "output", "0",
                    "bypass", "0", "__dpf_parameters_end__"});
}

}  // namespace testsupport
