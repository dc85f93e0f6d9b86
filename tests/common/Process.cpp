/*
 * Starts a program with its standard input read from the null device and both of its output
 * streams written to a fresh temporary file, waits for it to end, then reads the file back and
 * deletes it. Windows quotes each argument into one command line for CreateProcessW, and POSIX
 * passes an argv array to posix_spawn. Both branches fill the same ProcessResult, whose status
 * keeps -1 unless a started program's exit code is read. The same process-id-and-counter suffix
 * also names the scratch folders.
 */
#include "Process.hpp"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

#include "Utf8Path.hpp"

namespace testsupport {

namespace {

std::string uniqueSuffix() {
    // The counter is shared by every thread of the process, and fetch_add hands each call its own
    // number, so process 4312 yields "4312-0", then "4312-1".
    static std::atomic<unsigned> counter{0};
#ifdef _WIN32
    const unsigned long pid = GetCurrentProcessId();
#else
    const unsigned long pid = static_cast<unsigned long>(getpid());
#endif
    return std::to_string(pid) + "-" + std::to_string(counter.fetch_add(1));
}

std::filesystem::path outputFile() {
    return std::filesystem::temp_directory_path() / ("qr-process-" + uniqueSuffix() + ".txt");
}

// Reads the whole file in binary, and an unopenable file gives an empty string. The inner block
// closes the stream before the file is removed, and the error_code form of remove keeps a failed
// removal from throwing.
std::string readAndRemove(const std::filesystem::path& file) {
    std::string text;
    {
        std::ifstream in(file, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::error_code ec;
    std::filesystem::remove(file, ec);
    return text;
}

#ifdef _WIN32
// One argument quoted as CommandLineToArgvW reads it back.
std::wstring quoteArgument(const std::wstring& arg) {
    // An empty argument is still quoted, as "", so that it is not lost. Backslashes before a quote
    // are doubled and one more escapes the quote, so a\"b becomes "a\\\"b". Trailing backslashes
    // are doubled because the closing quote follows them.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return arg;
    std::wstring q = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"')
            q.append(backslashes * 2 + 1, L'\\');
        else
            q.append(backslashes, L'\\');
        backslashes = 0;
        q += c;
    }
    q.append(backslashes * 2, L'\\');
    return q + L"\"";
}
#endif

}  // namespace

std::filesystem::path makeScratchDir(const std::string& name) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / (name + "-" + uniqueSuffix());
    // Clears anything left under the same name, and these throwing forms raise filesystem_error on
    // failure.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments) {
    ProcessResult result;
    const std::filesystem::path file = outputFile();
#ifdef _WIN32
    std::wstring commandLine = quoteArgument(plughost::wideFromUtf8(program));
    for (const std::string& a : arguments)
        commandLine += L" " + quoteArgument(plughost::wideFromUtf8(a));

    // bInheritHandles is TRUE below, so these handles are marked inheritable to reach the child as
    // its standard handles.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    // If the file cannot be created, nothing is started, and the result keeps status -1 with empty
    // output.
    if (out == INVALID_HANDLE_VALUE)
        return result;
    HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                            nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = out;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command-line buffer, so it gets a writable copy.
    std::wstring mutableLine = commandLine;
    const BOOL started = CreateProcessW(nullptr, &mutableLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                        &startup, &process);
    // The parent drops its copies at once, so the child's inherited handles are the only ones left
    // open.
    CloseHandle(out);
    if (in != INVALID_HANDLE_VALUE)
        CloseHandle(in);
    if (started) {
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        if (GetExitCodeProcess(process.hProcess, &code))
            result.status = static_cast<int>(code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
#else
    std::vector<std::string> args;
    args.push_back(program);
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into args, which must outlive the posix_spawn call.
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Standard error becomes a copy of the file opened on descriptor 1, so both streams interleave
    // in one file.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    // The program is used as a path, with no PATH search.
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned == 0) {
        int status = 0;
        // A failing waitpid, such as one interrupted by a signal, is simply retried.
        while (waitpid(pid, &status, 0) < 0) {
        }
        // A child ended by a signal reports -1.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
#endif
    result.output = readAndRemove(file);
    return result;
}

}  // namespace testsupport
