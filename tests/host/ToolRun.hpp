// The host tools (plughost, make-demo-loop, editor-shot) run as processes,
// on Linux and under wine alike, and the files they write read back.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Process.hpp"
#include "Utf8Path.hpp"

namespace toolrun {

using Args = std::vector<std::string>;

struct RunResult {
    int status;
    std::string out;  // standard output and error, with Windows line ends read as plain ones
};

inline RunResult run(const std::string& program, const Args& arguments) {
    const testsupport::ProcessResult r = testsupport::runProcess(program, arguments);
    std::string out;
    for (size_t i = 0; i < r.output.size(); ++i)
        if (!(r.output[i] == '\r' && i + 1 < r.output.size() && r.output[i + 1] == '\n'))
            out += r.output[i];
    return RunResult{r.status, out};
}

inline Args operator+(Args a, const Args& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline std::string readBytes(const std::string& path) {
    std::ifstream in(plughost::pathFromUtf8(path), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace toolrun
