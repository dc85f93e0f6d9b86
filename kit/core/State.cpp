/*
 * Writes and reads the saved state as a series of NUL-ended strings. buildStateBytes takes the
 * current program and each input parameter's value from a PluginInstance. StateReader takes the
 * bytes one host read at a time, keeps a half-read key or value across reads, follows which marker
 * section it is in, and applies each finished entry to the instance at once. The marks it sets are
 * recorded, so a failed read can take back exactly those.
 */
#include "State.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CNumeric.hpp"

namespace DISTRHO {

static const char kProgramKey[] = "__dpf_program__";
static const char kStateBegin[] = "__dpf_state_begin__";
static const char kStateEnd[] = "__dpf_state_end__";
static const char kParametersBegin[] = "__dpf_parameters_begin__";
static const char kParametersEnd[] = "__dpf_parameters_end__";

// Placed between strings while the text is built, then turned into NUL at the end; the terminator
// byte tells a reader where to stop.
static constexpr char kSeparator = '\xFF';
static constexpr char kTerminator = '\xFE';

std::string buildStateBytes(const PluginInstance& instance) {
    std::string text;
    text.reserve(512);
    char number[64];

    text += kProgramKey;
    text += kSeparator;
    std::snprintf(number, sizeof(number), "%u", instance.getCurrentProgram());
    text += number;
    text += kSeparator;
    text += kParametersBegin;
    text += kSeparator;

    for (uint32 i = 0; i < instance.getParameterCount(); ++i) {
        if (instance.isParameterOutput(i))
            continue;
        const Parameter& p = instance.getParameter(i);
        const float value = instance.getParameterValue(i);
        text += p.symbol.buffer();
        text += kSeparator;
        // Integer parameters are rounded half away from zero, so 2.5 is saved as 3 and -2.5 as -3;
        // all others go through formatGeneral with precision 12.
        if ((p.hints & kParameterIsInteger) != 0)
            std::snprintf(number, sizeof(number), "%d", static_cast<int>(std::lround(value)));
        else
            formatGeneral(number, sizeof(number), static_cast<double>(value), 12);
        text += number;
        text += kSeparator;
    }

    text += kParametersEnd;
    text += kSeparator;
    text += kTerminator;

    for (char& c : text)
        if (c == kSeparator)
            c = '\0';
    text += '\0';  // the text's own terminating NUL is written too
    return text;
}

StateReader::StateReader(PluginInstance& instance, const StateReadPolicy& policy, StateReadListener* listener)
    : fInstance(instance), fPolicy(policy), fListener(listener) {
    fKey.reserve(64);
    fValue.reserve(64);
}

StateReader::Status StateReader::feed(const unsigned char* data, size_t size) {
    size_t i = 0;
    while (i < size) {
        // The terminator counts only as the first byte of a string, so a 0xFE inside a key or
        // value stays text; bytes after it in the chunk are ignored.
        if (fAtStringStart && data[i] == static_cast<unsigned char>(kTerminator))
            return Status::Complete;
        fAtStringStart = false;

        const void* nul = std::memchr(data + i, 0, size - i);
        const size_t end = nul != nullptr ? static_cast<size_t>(static_cast<const unsigned char*>(nul) - data) : size;
        std::string& target = fHaveKey ? fValue : fKey;
        // target never exceeds the limit, so comparing the new bytes with the room left needs no
        // sum that could grow past it.
        if (end - i > kStateMaxStringLength - target.size())
            return Status::Failed;  // a malformed state: nothing of this string is applied
        target.append(reinterpret_cast<const char*>(data + i), end - i);
        if (nul == nullptr)
            break;  // the string goes on in the next read
        i = end + 1;
        fAtStringStart = true;

        if (fHaveKey) {
            valueCompleted();
        } else if (!keyCompleted()) {
            return Status::Failed;
        }
    }
    return Status::NeedMore;
}

// markForHost and markForEditor say whether a bit was newly set, so these masks hold only this
// reader's marks and leave marks set earlier by others in place.
void StateReader::withdrawMarks() noexcept {
    fInstance.unmarkForHost(fHostMarksSet);
    fInstance.unmarkForEditor(fEditorMarksSet);
    fHostMarksSet = 0;
    fEditorMarksSet = 0;
}

bool StateReader::keyCompleted() {
    const char* key = fKey.c_str();
    const auto markerDone = [this] { fKey.clear(); fValue.clear(); };

    // Markers divide the stream into sections. Either begin marker is accepted only at the start
    // or between sections, and each end marker only inside its own section. A marker makes no
    // value due, so the next string is read as a key. After the parameters' end, no further marker
    // is accepted.
    if (std::strcmp(key, kStateBegin) == 0) {
        if (fSection != Section::Start && fSection != Section::Between)
            return false;
        fSection = Section::Custom;
        markerDone();
        return true;
    }
    if (std::strcmp(key, kStateEnd) == 0) {
        if (fSection != Section::Custom)
            return false;
        fSection = Section::Between;
        markerDone();
        return true;
    }
    if (std::strcmp(key, kParametersBegin) == 0) {
        if (fSection != Section::Start && fSection != Section::Between)
            return false;
        fSection = Section::Parameters;
        markerDone();
        return true;
    }
    if (std::strcmp(key, kParametersEnd) == 0) {
        if (fSection != Section::Parameters)
            return false;
        fSection = Section::AfterParameters;
        markerDone();
        return true;
    }
    // The program key is accepted only as the very first string; anywhere else it fails the read.
    if (std::strcmp(key, kProgramKey) == 0 && fSection != Section::Start)
        return false;

    fHaveKey = true;
    return true;
}

void StateReader::valueCompleted() {
    if (fKey == kProgramKey) {
        // Leading digits; text that is not a number reads as 0.
        const long long program = std::strtoll(fValue.c_str(), nullptr, 10);
        // With three programs, "7" stores 7 as the current program; the plug-in is left as it is,
        // the cache is not refreshed, and the listener hears 7. "-1" changes nothing but still
        // moves the reader to Between.
        if (program >= 0) {
            const uint32 p = program > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32>(program);
            fInstance.setCurrentProgram(p);
            fInstance.loadProgram(p);
            // The program set the plug-in's values behind the kit's back; the
            // cache (what an editor is shown) must hold them too.
            if (p < fInstance.getProgramCount())
                fInstance.refreshCacheFromPlugin();
            if (fListener != nullptr)
                fListener->programEntryRead(p);
        }
        fSection = Section::Between;
    } else if (fSection == Section::Parameters) {
        // Only input parameters are found, so unknown symbols and outputs are skipped; keys in any
        // other section are skipped as well.
        const int32 index = fInstance.findInputParameterBySymbol(fKey.c_str());
        if (index >= 0) {
            const uint32 i = static_cast<uint32>(index);
            const float value = static_cast<float>(parseCNumber(fValue.c_str()));
            // The cache is written before the marks, so whoever takes a mark reads the restored
            // value.
            fInstance.setCachedValue(i, value);
            const uint64 bit = uint64(1) << i;
            if (fPolicy.markForHost && fInstance.markForHost(i))
                fHostMarksSet |= bit;
            if (fPolicy.markForEditor && fInstance.markForEditor(i))
                fEditorMarksSet |= bit;
            fInstance.setParameterValue(i, value);
        }
    }
    fKey.clear();
    fValue.clear();
    fHaveKey = false;
}

}  // namespace DISTRHO
