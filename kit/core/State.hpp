// The saved state, one format for both modules: NUL-terminated strings (the
// program entry, then the input parameters by symbol between two markers),
// then 0xFE and a NUL. The differences between the modules (how a read or a
// write fails, what a restored state marks) are passed in by the wrappers.
#pragma once

#include <cstdint>
#include <string>

#include "PluginInstance.hpp"

namespace DISTRHO {

// The whole state of the object as it is now, terminating NUL included.
std::string buildStateBytes(const PluginInstance& instance);

// Hands the bytes to write(data, size) -> int64 (bytes taken) again and again
// until all are written. Returns false as soon as a call takes 0 or fewer.
template <typename WriteFn>
bool writeStateBytes(const std::string& bytes, WriteFn&& write) {
    size_t done = 0;
    while (done < bytes.size()) {
        const int64_t n = write(bytes.data() + done, static_cast<uint64_t>(bytes.size() - done));
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n) < bytes.size() - done ? static_cast<size_t>(n) : bytes.size() - done;
    }
    return true;
}

enum class StateReadOutcome {
    Complete,     // the terminator was reached
    StreamEnded,  // a read delivered nothing before the terminator
    ReadError,    // a read reported an error
    FormatError,  // a marker or the program key where none may stand, or an overlong text
};

struct StateReadResult {
    StateReadOutcome outcome;
    bool deliveredBytes;  // at least one read delivered bytes
};

// What a restored parameter is marked for, by module and side.
struct StateReadPolicy {
    bool markForHost = false;
    bool markForEditor = false;
};

class StateReadListener {
public:
    virtual ~StateReadListener() = default;
    // After a program entry has set the current program (and loaded it).
    virtual void programEntryRead(uint32 program) = 0;
};

// The reader's walk over the bytes; fed read after read.
class StateReader {
public:
    StateReader(PluginInstance& instance, const StateReadPolicy& policy, StateReadListener* listener);

    enum class Status { NeedMore, Complete, Failed };
    Status feed(const unsigned char* data, size_t size);

    // A read that did not reach its terminator refreshes nobody: the marks
    // this reader set (and only those) are taken back.
    void withdrawMarks() noexcept;

private:
    enum class Section { Start, Between, Custom, Parameters, AfterParameters };

    bool keyCompleted();    // false: reading fails
    void valueCompleted();

    PluginInstance& fInstance;
    StateReadPolicy fPolicy;
    StateReadListener* fListener;
    Section fSection = Section::Start;
    std::string fKey;
    std::string fValue;
    bool fHaveKey = false;      // a key is complete and its value is due
    bool fAtStringStart = true;
    uint64 fHostMarksSet = 0;
    uint64 fEditorMarksSet = 0;
};

// The largest read the reader asks of a host stream.
static constexpr uint32 kStateReadChunk = 511;
// The longest key or value text the reader collects: far beyond any real
// state, it keeps a stream without NULs from growing the buffers without end.
static constexpr size_t kStateMaxStringLength = size_t(1) << 20;

// Reads the host's stream with read(buffer, maxBytes) -> int64 (> 0 bytes
// delivered, 0 the end, < 0 an error) and applies what it holds at once.
template <typename ReadFn>
StateReadResult readState(PluginInstance& instance, ReadFn&& read, const StateReadPolicy& policy,
                          StateReadListener* listener) {
    StateReader reader(instance, policy, listener);
    unsigned char buffer[kStateReadChunk + 1];
    bool delivered = false;
    for (;;) {
        const int64_t n = read(buffer, kStateReadChunk);
        if (n < 0) {
            reader.withdrawMarks();
            return {StateReadOutcome::ReadError, delivered};
        }
        if (n == 0) {
            reader.withdrawMarks();
            return {StateReadOutcome::StreamEnded, delivered};
        }
        delivered = true;
        const size_t size = static_cast<uint64_t>(n) > kStateReadChunk ? kStateReadChunk : static_cast<size_t>(n);
        switch (reader.feed(buffer, size)) {
        case StateReader::Status::Complete:
            return {StateReadOutcome::Complete, delivered};
        case StateReader::Status::Failed:
            reader.withdrawMarks();
            return {StateReadOutcome::FormatError, delivered};
        case StateReader::Status::NeedMore:
            break;
        }
    }
}

}  // namespace DISTRHO
