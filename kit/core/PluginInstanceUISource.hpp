// The editor bridge's view of a PluginInstance: its value cache, current
// program and marks for the editor.
#pragma once

#include "PluginInstance.hpp"
#include "UIBridge.hpp"

namespace DISTRHO {

class PluginInstanceUISource final : public UIBridgeSource {
public:
    explicit PluginInstanceUISource(PluginInstance& instance) noexcept : fInstance(instance) {}

    uint32 getParameterCount() const noexcept override { return fInstance.getParameterCount(); }
    bool isParameterInput(uint32 index) const noexcept override { return fInstance.isParameterInput(index); }
    float getCachedValue(uint32 index) const noexcept override { return fInstance.getCachedValue(index); }
    uint32 getCurrentProgram() const noexcept override { return fInstance.getCurrentProgram(); }
    uint64 takeEditorMarks() noexcept override { return fInstance.takeEditorMarks(); }
    bool takeProgramMark() noexcept override { return fInstance.takeProgramMark(); }

private:
    PluginInstance& fInstance;
};

}  // namespace DISTRHO
