/*
 * Adapts an IBStream to the kit's state writer and reader, which work through byte-count
 * callbacks. Each callback turns a stream write or read into the count the kit expects, or -1 on
 * failure. On failure it keeps the stream's own result so that result can be returned instead of a
 * generic one. writeStateToStream builds the whole state as a string before any byte is written.
 * readStateFromStream reports through `complete` whether the full state was read and applied.
 */
#include "Vst3StateStream.hpp"

#include <string>

namespace vst3 {
namespace wrapper {
namespace {

// A result other than ok and false is an error a stream reports.
bool isErrorResult(tresult r) noexcept { return r != kResultOk && r != kResultFalse; }

}  // namespace

tresult writeStateToStream(const DISTRHO::PluginInstance& instance, IBStream* stream) {
    if (stream == nullptr)
        return kInvalidArgument;
    const std::string bytes = DISTRHO::buildStateBytes(instance);
    tresult failure = kInternalError;
    const bool ok = DISTRHO::writeStateBytes(bytes, [&](const char* data, uint64 size) -> int64 {
        int32 written = 0;
        // IBStream counts in int32, so a request above 0x7FFFFFFF bytes is cut to that size, and
        // the callback returns what the stream reports written.
        const int32 chunk = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32>(size);
        const tresult r = stream->write(const_cast<char*>(data), chunk, &written);
        // Only results other than kResultOk and kResultFalse are errors; the stream's own code is
        // kept in `failure` and returned in place of kInternalError.
        if (isErrorResult(r)) {
            failure = r;
            return -1;
        }
        return written;
    });
    // `failure` is still kInternalError when writeStateBytes fails with no stream error behind it.
    return ok ? kResultOk : failure;
}

tresult readStateFromStream(DISTRHO::PluginInstance& instance, IBStream* stream,
                            const DISTRHO::StateReadPolicy& policy, DISTRHO::StateReadListener* listener,
                            bool& complete) {
    complete = false;
    if (stream == nullptr)
        return kInvalidArgument;
    tresult readError = kInternalError;
    const DISTRHO::StateReadResult result = DISTRHO::readState(
        instance,
        [&](unsigned char* buffer, uint32 maxBytes) -> int64 {
            int32 got = 0;
            const tresult r = stream->read(buffer, static_cast<int32>(maxBytes), &got);
            if (isErrorResult(r)) {
                readError = r;
                return -1;
            }
            // A negative count from the stream is read as 0 bytes.
            return got > 0 ? got : 0;
        },
        policy, listener);
    // Stream end and format errors carry no stream code, so both fall through to kInternalError
    // with `complete` left false.
    switch (result.outcome) {
    case DISTRHO::StateReadOutcome::Complete:
        complete = true;
        return kResultOk;
    case DISTRHO::StateReadOutcome::ReadError:
        return readError;
    case DISTRHO::StateReadOutcome::StreamEnded:
    case DISTRHO::StateReadOutcome::FormatError:
        break;
    }
    return kInternalError;
}

}  // namespace wrapper
}  // namespace vst3
