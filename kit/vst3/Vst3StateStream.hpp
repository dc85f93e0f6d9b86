// Stream adapters for the kit's state writer and reader: the processor's
// getState and setState and the controller's setComponentState.
#pragma once

#include "PluginInstance.hpp"
#include "State.hpp"
#include "Vst3Abi.hpp"

namespace vst3 {
namespace wrapper {

tresult writeStateToStream(const DISTRHO::PluginInstance& instance, IBStream* stream);

// complete: the whole state was read and applied.
tresult readStateFromStream(DISTRHO::PluginInstance& instance, IBStream* stream,
                            const DISTRHO::StateReadPolicy& policy, DISTRHO::StateReadListener* listener,
                            bool& complete);

}  // namespace wrapper
}  // namespace vst3
