// Runs a program as a process and collects what it printed, on Linux and on
// Windows alike. The output goes through a file, never a pipe: under wine a
// pipe can be held open by helper processes long after the program ended.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace testsupport {

struct ProcessResult {
    int status = -1;     // exit code; -1 when the program could not be started or did not exit normally
    std::string output;  // standard output and standard error, interleaved
};

// program and arguments are UTF-8; no shell is involved.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments);

// A new empty folder under the system's temporary folder, named from name,
// the process id and a counter, so parallel test programs never share one.
std::filesystem::path makeScratchDir(const std::string& name);

// Such a folder for the life of the object, removed with all it holds.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& name) : fPath(makeScratchDir(name)) {}
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(fPath, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return fPath; }

private:
    std::filesystem::path fPath;
};

}  // namespace testsupport
