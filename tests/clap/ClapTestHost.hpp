// A small CLAP host for the module tests: loads the built .clap as a host
// does and uses clap_entry only, with the host's objects of plughost (event
// lists whose room is made up front, so process calls can be counted).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AllocationCounter.hpp"
#include "ClapAbi.hpp"
#include "ClapHostObjects.hpp"
#include "ModuleLibrary.hpp"

namespace claptest {

// The module, loaded once per test program.
struct Module {
    plughost::ModuleLibrary library;
    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_factory_t* factory = nullptr;

    static Module& get() {
        static Module module;
        return module;
    }

    bool load() {
        if (entry != nullptr)
            return true;
        std::string error;
        if (!library.open(QR_CLAP_MODULE, error))
            return false;
        testsupport::watchModuleAllocations(library.handle());
        entry = static_cast<const clap_plugin_entry_t*>(library.symbol("clap_entry"));
        if (entry == nullptr || !entry->init(QR_CLAP_MODULE))
            return false;
        factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(kitclap::kPluginFactoryId));
        return factory != nullptr;
    }
};

using claphost::InputEvents;
using claphost::MemoryStreams;
using claphost::OutputEvents;

// A plug-in instance with its extension tables, destroyed with the object.
struct Instance {
    claphost::Host host{"clap module test"};
    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_state_t* state = nullptr;
    const clap_plugin_audio_ports_t* ports = nullptr;
    bool active = false;
    const InputEvents noEvents;
    OutputEvents discarded;  // what a block reports that nobody reads

    explicit Instance(bool offerHostParams = true) {
        host.offersParams = offerHostParams;
        Module& m = Module::get();
        plugin = m.factory->create_plugin(m.factory, &host.host, "audio.quorbel.rumbelo");
        if (plugin == nullptr || !plugin->init(plugin))
            return;
        params = static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, kitclap::kExtParams));
        state = static_cast<const clap_plugin_state_t*>(plugin->get_extension(plugin, kitclap::kExtState));
        ports = static_cast<const clap_plugin_audio_ports_t*>(plugin->get_extension(plugin, kitclap::kExtAudioPorts));
    }
    ~Instance() {
        if (plugin == nullptr)
            return;
        if (active) {
            plugin->stop_processing(plugin);
            plugin->deactivate(plugin);
        }
        plugin->destroy(plugin);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    void activate(double rate = 48000.0, uint32_t maxFrames = 4096) {
        ASSERT_TRUE(plugin->activate(plugin, rate, 1, maxFrames));
        ASSERT_TRUE(plugin->start_processing(plugin));
        active = true;
    }
    void deactivate() {
        plugin->stop_processing(plugin);
        plugin->deactivate(plugin);
        active = false;
    }

    // A value set outside processing, through a flush.
    void flushValue(clap_id id, double value) {
        InputEvents in;
        in.add(id, value);
        OutputEvents out;
        params->flush(plugin, &in.list, &out.list);
    }

    double value(clap_id id) const {
        double v = -12345.0;
        EXPECT_TRUE(params->get_value(plugin, id, &v));
        return v;
    }

    // One stereo block: the same buffers as the plug-in sees them.
    clap_process_status process(const float* inL, const float* inR, float* outL, float* outR, uint32_t frames,
                                const InputEvents* in = nullptr, OutputEvents* out = nullptr) {
        float* inChannels[2] = {const_cast<float*>(inL), const_cast<float*>(inR)};
        float* outChannels[2] = {outL, outR};
        discarded.clear();
        const claphost::OneBusBlock block(inChannels, 2, outChannels, 2, frames,
                                          in != nullptr ? &in->list : &noEvents.list,
                                          out != nullptr ? &out->list : &discarded.list);
        return plugin->process(plugin, &block.process);
    }
};

}  // namespace claptest
