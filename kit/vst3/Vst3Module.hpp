// What the VST3 module's files share: the module-wide data, the makers of
// the two objects the factory hands out, the host's parameter ids and the
// rule of the program parameter. Internal to the module: nothing here is
// exported.
#pragma once

#include <cmath>
#include <memory>
#include <string>

#include "PluginInstance.hpp"
#include "Vst3Abi.hpp"

namespace vst3 {
namespace wrapper {

// Host parameter ids 0 and 1 are the kit's block size and sample rate (not
// published here), 2 the program parameter; plug-in parameter i is i + 3.
constexpr ParamID kProgramParamId = 2;
constexpr ParamID kFirstPluginParamId = 3;

// The program the host is shown for a side's current program: a number
// beyond the list (a restored state may hold one) shows as the last.
inline uint32 shownProgram(uint32 programCount, uint32 current) noexcept {
    return current < programCount ? current : programCount - 1;
}

// The one rule of the program parameter, for both objects: a host value n
// in [0, 1] names program (count - 1) n rounded, halves away from zero. It
// is a change only when that is not the program the host is shown already,
// so a host that re-sends what it shows changes nothing on either side, and
// what the controller shows stays what the processor runs.
inline bool namesAnotherProgram(uint32 programCount, uint32 current, double n, uint32& program) noexcept {
    if (programCount == 0 || !(n >= 0.0 && n <= 1.0))
        return false;
    program = static_cast<uint32>(std::round(n * (programCount - 1)));
    return program != shownProgram(programCount, current);
}

// ---------------------------------------------------------------------------
// Module-wide data: the information object and what is read from it once.

struct ModuleData {
    std::unique_ptr<DISTRHO::PluginInstance> info;
    std::string bundlePath;
    Tuid16 processorCid{};
    Tuid16 controllerCid{};
    char version[64] = {};
};

// Made by the module's first entry (or by GetPluginFactory), null again
// after its last exit.
extern ModuleData* gModule;

// The audio-module and edit-controller objects, each with one reference;
// they throw what their construction throws.
FUnknown* newComponent();
FUnknown* newController();

}  // namespace wrapper
}  // namespace vst3
